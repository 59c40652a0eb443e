// SPDX-License-Identifier: MIT
#pragma once

#include <signal.h>

#include <stop_token>
#include <thread>

namespace torvash {

/** Turns an interrupt or termination into a stop, on a thread of its own. Make it before any other
 *  thread starts, so that they all leave the signals to it. */
class InterruptWatch
{
public:
    InterruptWatch();
    ~InterruptWatch();

    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    [[nodiscard]] std::stop_token stopToken() const { return m_stop.get_token(); }

private:
    sigset_t m_signals{};
    std::stop_source m_stop;
    std::thread m_thread;
};

} // namespace torvash
