// SPDX-License-Identifier: MIT
#include "ui/win32/WindowSearchRunner.h"

#include <algorithm>
#include <system_error>

namespace torvash {

// Runs SearchRun on a jthread and marks with a manual-reset event, created set, when no run is in
// progress. StartSearchRun resets the event, and the run's thread sets it again on finishing.
// waitUntilEnded waits on that event while still carrying out messages sent to this thread. This
// lets a run blocked on a send to the window finish.
WindowSearchRunner::WindowSearchRunner(SearchRunSetup setup)
    : m_setup(std::move(setup))
    , m_idle(CreateEventW(nullptr, TRUE, TRUE, nullptr))
{}

WindowSearchRunner::~WindowSearchRunner()
{
    requestStop();
    waitUntilEnded(std::chrono::milliseconds::max());
}

bool WindowSearchRunner::StartSearchRun()
{
    // exchange returns the old flag, so of two starts only the first sees false; with no event
    // nothing starts.
    if (!m_idle || m_running.exchange(true))
        return false;
    if (m_thread.joinable())
        m_thread.join(); // the last run's thread, which has ended
    ResetEvent(m_idle.get());
    try {
        m_thread = std::jthread([this](const std::stop_token& stop) {
            SearchRun(m_setup, stop);
            // Cleared before the event is set, so a waiter woken by the event finds running()
            // false.
            m_running = false;
            SetEvent(m_idle.get());
        });
    } catch (const std::system_error&) {
        m_running = false;
        SetEvent(m_idle.get());
        return false;
    }
    return true;
}

void WindowSearchRunner::requestStop()
{
    m_thread.request_stop();
}

bool WindowSearchRunner::waitUntilEnded(std::chrono::milliseconds limit)
{
    using Clock = std::chrono::steady_clock;
    // milliseconds::max() means no limit; adding it to now() would overflow.
    const bool forever = limit == std::chrono::milliseconds::max();
    const Clock::time_point deadline = forever ? Clock::time_point::max() : Clock::now() + limit;
    const HANDLE idle = m_idle.get();
    for (;;) {
        // Carries out the calls sent to this thread, and takes no other message off its queue.
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        DWORD wait = INFINITE;
        if (!forever) {
            // Rounded up, so 0.4 ms left waits 1 ms, and a passed deadline gives 0, which polls
            // once.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            wait = static_cast<DWORD>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }
        const DWORD woken = MsgWaitForMultipleObjectsEx(1, &idle, wait, QS_SENDMESSAGE, 0);
        if (woken == WAIT_OBJECT_0) {
            if (m_thread.joinable())
                m_thread.join();
            return true;
        }
        // WAIT_OBJECT_0 + 1 means a message was sent; the loop goes round so PeekMessageW carries
        // it out.
        if (woken != WAIT_OBJECT_0 + 1)
            return false; // the time is up, or the wait failed
    }
}

} // namespace torvash
