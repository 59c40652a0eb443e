// SPDX-License-Identifier: MIT
#include "console/posix/InterruptWatch.h"

#include <pthread.h>

namespace torvash {

namespace {

constexpr int kDone = SIGUSR2; // sent by the watch's own end, to wake its thread

} // namespace

InterruptWatch::InterruptWatch()
{
    sigemptyset(&m_signals);
    sigaddset(&m_signals, SIGINT);
    sigaddset(&m_signals, SIGTERM);
    sigaddset(&m_signals, kDone);
    pthread_sigmask(SIG_BLOCK, &m_signals, nullptr);
    m_thread = std::thread([this] {
        int signal = 0;
        if (sigwait(&m_signals, &signal) == 0 && signal != kDone)
            m_stop.request_stop();
    });
}

InterruptWatch::~InterruptWatch()
{
    pthread_kill(m_thread.native_handle(), kDone);
    m_thread.join();
}

} // namespace torvash
