// SPDX-License-Identifier: MIT
#include "run/PageAddressList.h"

namespace torvash {

void PageAddressList::clear()
{
    const std::scoped_lock guard(m_lock);
    m_entries.clear();
}

void PageAddressList::append(const SharedText& address)
{
    const std::scoped_lock guard(m_lock);
    m_entries.push_back(address);
}

int32_t PageAddressList::count() const
{
    const std::scoped_lock guard(m_lock);
    return static_cast<int32_t>(m_entries.size());
}

Text PageAddressList::entryAt(int32_t index) const
{
    const std::scoped_lock guard(m_lock);
    // With three entries, index 3 or -1 gives the empty text rather than a read outside the
    // vector.
    if (index < 0 || static_cast<size_t>(index) >= m_entries.size())
        return {};
    // The text is copied while the lock is held, before another thread can clear or append.
    return m_entries[static_cast<size_t>(index)].text();
}

} // namespace torvash
