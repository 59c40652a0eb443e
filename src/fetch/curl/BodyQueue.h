// SPDX-License-Identifier: MIT
#pragma once

#include "fetch/RequestWorker.h"
#include "text/Text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string_view>

namespace torvash {

/**
 * The body bytes a transfer delivered that the reader has not taken yet, kept in chunks as they come,
 * each freed once read: one round of a transfer may decode many megabytes, and a queue of chunks never
 * copies them again to make room.
 *
 * Where pausing is allowed, a delivery that finds `pauseAt` bytes waiting is not kept: the transfer is
 * to pause and deliver it again once the queue has run dry, so the bytes waiting stay few and in the
 * cache. A decoded or HTTP/2 transfer must not pause (its library would gather all that one receive
 * decodes to and copy it whole again on every pause, which takes quadratic time); there one round may
 * bring many megabytes, but never past the cap.
 */
class BodyQueue
{
public:
    static constexpr size_t kPauseAt = 256 * 1024;

    enum class Delivery
    {
        Kept,
        Pause,   // not kept: to be delivered again after the transfer resumes
        Refused, // past the cap, or no memory for it: the transfer is to end
    };

    explicit BodyQueue(uint64_t cap = static_cast<uint64_t>(kBodyCap), size_t pauseAt = kPauseAt)
        : m_cap(cap)
        , m_pauseAt(pauseAt)
    {}

    /** Decided by the final headers, before the first delivery. */
    void allowPausing(bool allowed) { m_mayPause = allowed; }

    Delivery deliver(std::string_view bytes);

    /** Whether the transfer is to resume now: it paused and nothing is left to read. Asked once per
     *  pause; the resumed transfer may deliver at once, so the pause is over before this returns. */
    bool takeResume()
    {
        if (!m_paused || unreadInFirst() > 0)
            return false;
        m_paused = false;
        return true;
    }

    /** Copies bytes into the buffer from one chunk only, so the count may be short of both the buffer
     *  and what waits; 0 when nothing waits. */
    size_t read(std::span<char> buffer)
    {
        // In line: a 100 MiB body is some 200,000 reads of 512 bytes, and a call each cost it a tenth.
        if (unreadInFirst() == 0)
            return 0;
        const std::string_view chunk = m_chunks.front().bytes();
        const size_t count = std::min(buffer.size(), chunk.size() - m_readFrom);
        std::copy_n(chunk.begin() + static_cast<std::ptrdiff_t>(m_readFrom), count, buffer.begin());
        m_readFrom += count;
        if (m_readFrom == chunk.size())
            dropReadChunk();
        return count;
    }

    [[nodiscard]] bool hasUnread() const { return unreadInFirst() > 0; }
    /** Bytes kept and not read yet, in all chunks. */
    [[nodiscard]] size_t waiting() const;
    /** A delivery was refused; nothing delivered after it is kept. */
    [[nodiscard]] bool refused() const { return m_refused; }

private:
    [[nodiscard]] size_t unreadInFirst() const
    {
        return m_chunks.empty() ? 0 : m_chunks.front().bytes().size() - m_readFrom;
    }
    void keep(std::string_view bytes);
    void dropReadChunk();

    uint64_t m_cap;
    size_t m_pauseAt;
    bool m_mayPause = false;
    bool m_paused = false;
    bool m_refused = false;
    std::deque<Bytes> m_chunks;
    size_t m_readFrom = 0;    // in the first chunk
    uint64_t m_delivered = 0; // decoded body bytes, the cap's measure
};

} // namespace torvash
