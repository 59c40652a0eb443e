// SPDX-License-Identifier: MIT
#include "text/Text.h"

#include "text/LargePages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace torvash {

Text::Text(std::string_view storage)
{
    const size_t nul = storage.find('\0');
    const size_t length = std::min({nul == std::string_view::npos ? storage.size() : nul,
                                    static_cast<size_t>(std::numeric_limits<int32_t>::max())});
    m_bytes.assign(storage.substr(0, length));
}

void Bytes::Release::operator()(char* storage) const
{
    std::free(storage);
}

Bytes& Bytes::operator=(const Bytes& other)
{
    if (this != &other)
        *this = Bytes(other);
    return *this;
}

Bytes& Bytes::operator=(Bytes&& other) noexcept
{
    m_data = std::move(other.m_data);
    m_size = std::exchange(other.m_size, 0);
    m_capacity = std::exchange(other.m_capacity, 0);
    return *this;
}

void Bytes::append(std::string_view more)
{
    if (more.empty())
        return;
    if (more.size() > m_capacity - m_size) {
        if (more.size() > std::numeric_limits<size_t>::max() / 2 - m_size)
            throw std::bad_alloc();
        // realloc, not new and copy: a large block grows where it stands or is remapped.
        const size_t capacity = std::max(m_size + more.size(), m_capacity + m_capacity / 2);
        char* grown = static_cast<char*>(std::realloc(m_data.get(), capacity));
        if (grown == nullptr)
            throw std::bad_alloc();
        (void)m_data.release();
        m_data.reset(grown);
        m_capacity = capacity;
        PreferLargePages(grown, capacity);
    }
    std::memcpy(m_data.get() + m_size, more.data(), more.size());
    m_size += more.size();
}

} // namespace torvash
