// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace torvash::bench {

/**
 * A TCP forwarder on 127.0.0.1 to a local port that hands on every chunk it reads a fixed delay after
 * it arrived, in both directions, without holding back what follows it: a connection with that much
 * latency each way and no less bandwidth. Its bytes are left as they are, TLS or not. Its destruction
 * closes every connection through it.
 */
class DelayingForwarder
{
public:
    DelayingForwarder(int targetPort, std::chrono::milliseconds delay);
    ~DelayingForwarder();
    DelayingForwarder(const DelayingForwarder&) = delete;
    DelayingForwarder& operator=(const DelayingForwarder&) = delete;

    [[nodiscard]] int port() const { return m_port; }

private:
    struct Link;

    void acceptLoop();

    const int m_targetPort;
    const std::chrono::milliseconds m_delay;
    int m_listener = -1;
    int m_port = 0;
    std::mutex m_lock;
    std::list<std::unique_ptr<Link>> m_links;
    std::thread m_acceptor;
};

} // namespace torvash::bench
