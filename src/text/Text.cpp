// SPDX-License-Identifier: MIT
#include "text/Text.h"

#include "text/LargePages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace torvash {

namespace {

/** Storage as a text holds it: up to the first NUL, and no longer than a text's length can say. */
std::string_view textPartOf(std::string_view storage)
{
    const size_t nul = storage.find('\0');
    return storage.substr(0, std::min({nul == std::string_view::npos ? storage.size() : nul,
                                       static_cast<size_t>(std::numeric_limits<int32_t>::max())}));
}

} // namespace

Text::Text(std::string_view storage) : m_bytes(textPartOf(storage)) {}

TextView bytesAsText(const Bytes& bytes)
{
    return TextView(textPartOf(bytes.bytes()));
}

namespace {

constexpr size_t kReservedFrom = kLargePageWorthy;
// Far beyond any body the fetch keeps, so that none outgrows its reservation; only address space.
constexpr size_t kFirstReservation = size_t{512} << 20;

} // namespace

void Bytes::Release::operator()(char* storage) const
{
    if (reserved != 0)
        releaseLargeBlock(storage, reserved);
    else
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
    std::memcpy(roomAtEnd(more.size()).data(), more.data(), more.size());
    m_size += more.size();
}

std::span<char> Bytes::roomAtEnd(size_t count)
{
    if (count > m_capacity - m_size) {
        if (count > std::numeric_limits<size_t>::max() / 4 - m_size)
            throw std::bad_alloc();
        const size_t capacity = std::max(m_size + count, m_capacity + m_capacity / 2);
        growTo(capacity, std::max(kFirstReservation, capacity * 2));
    }
    return {m_data.get() + m_size, count};
}

void Bytes::reserve(size_t capacity)
{
    if (capacity > std::numeric_limits<size_t>::max() / 4)
        throw std::bad_alloc();
    if (capacity > m_capacity)
        growTo(capacity, capacity);
}

/** Room for `capacity` bytes: from `capacity` on in a reservation of `reservation` bytes, below it or
 *  where none can be had on the C heap. */
void Bytes::growTo(size_t capacity, size_t reservation)
{
    if (capacity >= kReservedFrom && moveToReservation(reservation))
        return;
    if (m_data.get_deleter().reserved != 0) {
        moveToHeap(capacity);
        return;
    }
    // realloc, not new and copy: a large block grows where it stands or is remapped.
    char* grown = static_cast<char*>(std::realloc(m_data.get(), capacity));
    if (grown == nullptr)
        throw std::bad_alloc();
    (void)m_data.release();
    m_data.reset(grown);
    m_capacity = capacity;
    preferLargePages(grown, capacity);
}

bool Bytes::moveToReservation(size_t capacity)
{
    char* block = reserveLargeBlock(capacity);
    if (block == nullptr)
        return false;
    std::memcpy(block, data(), m_size);
    m_data = std::unique_ptr<char, Release>(block, Release{capacity});
    m_capacity = capacity;
    return true;
}

/** Where no reservation can be had, not even a larger one for bytes that outgrew theirs. */
void Bytes::moveToHeap(size_t capacity)
{
    auto* block = static_cast<char*>(std::malloc(capacity));
    if (block == nullptr)
        throw std::bad_alloc();
    std::memcpy(block, data(), m_size);
    m_data = std::unique_ptr<char, Release>(block, Release{});
    m_capacity = capacity;
}

} // namespace torvash
