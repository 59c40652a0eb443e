// SPDX-License-Identifier: MIT
#pragma once

#include "fetch/HttpLayer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace torvash {

/** Failures by name in test messages, rather than as the bytes of an enum. */
inline void PrintTo(FetchFailure failure, std::ostream* out)
{
    *out << failureName(failure);
}

/**
 * An HTTP layer that plays a scripted response and records every call, with its arguments, in order.
 * An absent optional argument is recorded as <null>. Handles are numbered from 1 in opening order.
 */
class RecordingHttpLayer final : public HttpLayer
{
public:
    struct Script
    {
        bool sessionFails = false;
        bool connectFails = false;
        bool requestFails = false;
        /** The raw header block, NUL excluded; absent: the query delivers nothing. */
        std::optional<std::string> headerBlock = "HTTP/1.1 200 OK\r\n\r\n";
        /** Bytes each read hands back, in turn, before the reads that return 0. */
        std::vector<std::string> reads = {};
        /** When set, plays every read instead of `reads`: it gets the read's number (from 0) and the
         *  buffer, and returns the count. Such reads are not recorded, so that a body of many reads
         *  costs no memory in the record. */
        std::function<int32_t(int64_t, std::span<char>)> readRoutine = {};
        TransferOutcome outcome = {FetchFailure::None, 200};
    };

    // Not one constructor with "= {}": GCC 12 rejects a default argument built from the member
    // initialisers of a class nested in the one being defined.
    RecordingHttpLayer() = default;
    explicit RecordingHttpLayer(Script script) : m_script(std::move(script)) {}

    std::vector<std::string> calls() const
    {
        const std::scoped_lock guard(m_lock);
        return m_calls;
    }

    /** The limits the latest session was opened with; none before a session was asked for. */
    std::optional<SessionLimits> sessionLimits() const
    {
        const std::scoped_lock guard(m_lock);
        return m_sessionLimits;
    }

    /** How many reads were made, scripted or routine-played. */
    int64_t readCount() const
    {
        const std::scoped_lock guard(m_lock);
        return m_reads;
    }

    HttpHandle openSession(TextView userAgent, std::optional<TextView> proxyList,
                           const SessionLimits& limits) override
    {
        {
            const std::scoped_lock guard(m_lock);
            m_sessionLimits = limits;
        }
        record("openSession(" + text(userAgent) + ", " + text(proxyList) + ")");
        return m_script.sessionFails ? HttpHandle() : nextHandle();
    }

    HttpHandle connect(HttpHandle session, TextView host, int32_t port, std::optional<TextView> userName,
                       std::optional<TextView> password) override
    {
        record("connect(" + number(session) + ", " + text(host) + ", " + std::to_string(port) + ", " +
               text(userName) + ", " + text(password) + ")");
        return m_script.connectFails ? HttpHandle() : nextHandle();
    }

    HttpHandle openRequest(HttpHandle connection, std::optional<TextView> verb, TextView path,
                           TextView version, RequestMode mode) override
    {
        record("openRequest(" + number(connection) + ", " + text(verb) + ", " + text(path) + ", " +
               text(version) + ", " + (mode.secure ? "secure" : "plain") + ", " +
               (mode.reload ? "reload" : "cached") + ")");
        return m_script.requestFails ? HttpHandle() : nextHandle();
    }

    void sendRequest(HttpHandle request, TextView headerLines, std::optional<TextView> body) override
    {
        record("sendRequest(" + number(request) + ", " + text(headerLines) + ", " + text(body) + ")");
    }

    void queryRawHeaders(HttpHandle request, std::span<char> buffer) override
    {
        record("queryRawHeaders(" + number(request) + ", " + std::to_string(buffer.size()) + ")");
        if (m_script.headerBlock && m_script.headerBlock->size() + 1 <= buffer.size()) {
            std::memcpy(buffer.data(), m_script.headerBlock->data(), m_script.headerBlock->size());
            buffer[m_script.headerBlock->size()] = '\0';
        }
    }

    int32_t readBody(HttpHandle request, std::span<char> buffer) override
    {
        int64_t read = 0;
        {
            const std::scoped_lock guard(m_lock);
            read = m_reads++;
        }
        if (m_script.readRoutine)
            return m_script.readRoutine(read, buffer);
        std::string chunk;
        if (static_cast<size_t>(read) < m_script.reads.size())
            chunk = m_script.reads[static_cast<size_t>(read)];
        chunk.resize(std::min(chunk.size(), buffer.size()));
        std::memcpy(buffer.data(), chunk.data(), chunk.size());
        record("readBody(" + number(request) + ", " + std::to_string(buffer.size()) +
               ") = " + std::to_string(chunk.size()));
        return static_cast<int32_t>(chunk.size());
    }

    TransferOutcome queryOutcome(HttpHandle request) override
    {
        record("queryOutcome(" + number(request) + ")");
        return m_script.outcome;
    }

    void closeHandle(HttpHandle handle) override { record("closeHandle(" + number(handle) + ")"); }

    void setCookie(TextView address, std::optional<TextView> name, TextView data) override
    {
        record("setCookie(" + text(address) + ", " + text(name) + ", " + text(data) + ")");
    }

private:
    static std::string text(std::optional<TextView> value)
    {
        return value ? "\"" + std::string(value->bytes()) + "\"" : "<null>";
    }
    static std::string number(HttpHandle handle)
    {
        return std::to_string(reinterpret_cast<uintptr_t>(handle.object()));
    }

    HttpHandle nextHandle()
    {
        const std::scoped_lock guard(m_lock);
        return HttpHandle(reinterpret_cast<void*>(++m_handles));
    }

    void record(std::string call)
    {
        const std::scoped_lock guard(m_lock);
        m_calls.push_back(std::move(call));
    }

    Script m_script;
    // The layer's contract allows calls from several threads, each on its own handles.
    mutable std::mutex m_lock;
    std::vector<std::string> m_calls;
    std::optional<SessionLimits> m_sessionLimits;
    uintptr_t m_handles = 0;
    int64_t m_reads = 0;
};

} // namespace torvash
