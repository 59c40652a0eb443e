// SPDX-License-Identifier: MIT
#pragma once

#include "run/SearchRun.h"
#include "system/win32/Win32Handles.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace torvash {

/**
 * Runs searches one at a time on a thread of their own, for a front end whose calls are carried out on
 * the window's thread while the run waits. Waiting for a run therefore carries out the calls it sends
 * meanwhile, or the two threads would wait for each other.
 */
class WindowSearchRunner
{
public:
    explicit WindowSearchRunner(SearchRunSetup setup);
    /** Stops a run in progress and waits for its thread. */
    ~WindowSearchRunner();
    WindowSearchRunner(const WindowSearchRunner&) = delete;
    WindowSearchRunner& operator=(const WindowSearchRunner&) = delete;

    /** Starts a run and returns at once; starts nothing, and says false, while a run is starting or in
     *  progress, or when no thread can be started. */
    bool StartSearchRun();
    [[nodiscard]] bool running() const { return m_running; }
    /** Asks a run in progress to stop before its next step; returns at once. */
    void requestStop();
    /** Waits until no run is in progress, at most `limit`, carrying out the calls the run sends to this
     *  thread meanwhile; whether the run has ended. */
    bool waitUntilEnded(std::chrono::milliseconds limit);

private:
    SearchRunSetup m_setup;
    std::atomic<bool> m_running = false;
    UniqueHandle m_idle; // set while no run is in progress
    std::jthread m_thread;
};

} // namespace torvash
