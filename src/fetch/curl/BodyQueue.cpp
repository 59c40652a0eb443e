// SPDX-License-Identifier: MIT
#include "fetch/curl/BodyQueue.h"

#include <algorithm>
#include <new>
#include <utility>

namespace torvash {

BodyQueue::Delivery BodyQueue::deliver(std::string_view bytes)
{
    if (m_refused)
        return Delivery::Refused;
    if (m_mayPause && waiting() >= m_pauseAt) {
        m_paused = true;
        return Delivery::Pause;
    }
    m_delivered += bytes.size();
    if (m_delivered > m_cap) {
        m_refused = true;
        return Delivery::Refused;
    }
    try {
        keep(bytes);
    } catch (const std::bad_alloc&) {
        m_refused = true;
        return Delivery::Refused;
    }
    return Delivery::Kept;
}

void BodyQueue::dropReadChunk()
{
    // A chunk read to its end goes, unless it is the only one: that one is used again.
    if (m_chunks.size() > 1)
        m_chunks.pop_front();
    else
        m_chunks.front().clear();
    m_readFrom = 0;
}

size_t BodyQueue::waiting() const
{
    size_t total = 0;
    for (const Bytes& chunk : m_chunks)
        total += chunk.bytes().size();
    return total - m_readFrom;
}

/** In the last chunk while it has room, else in a new one twice its size, up to 8 MiB; those of 2 MiB
 *  and more lie in large pages of their own, handed back whole once read. */
void BodyQueue::keep(std::string_view bytes)
{
    constexpr size_t kFirstChunk = 64 * 1024;
    constexpr size_t kLargestChunk = 8 << 20;
    if (m_chunks.empty() || m_chunks.back().capacity() - m_chunks.back().bytes().size() < bytes.size()) {
        const size_t last = m_chunks.empty() ? kFirstChunk / 2 : m_chunks.back().capacity();
        Bytes chunk; // made whole before it joins the queue, so a failed one leaves none behind
        chunk.reserve(std::max(bytes.size(), std::min(last * 2, kLargestChunk)));
        m_chunks.push_back(std::move(chunk));
    }
    m_chunks.back().append(bytes);
}

} // namespace torvash
