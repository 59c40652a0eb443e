// SPDX-License-Identifier: MIT
#include "fetch/wininet/FetchPageOnWorker.h"

#include "fetch/FetchChannel.h"
#include "fetch/RequestWorker.h"
#include "system/win32/Win32Handles.h"

#include <windows.h>

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <thread>

// A stop callback's removal must not wait on libstdc++'s own semaphore here (see the top CMakeLists.txt).
#if defined(__GLIBCXX__) && !_GLIBCXX_USE_POSIX_SEMAPHORE
#error "the Windows build needs _GLIBCXX_USE_POSIX_SEMAPHORE=1"
#endif

namespace torvash {

namespace {

/** What a fetch and its worker share; the last of the two to let go frees it. */
struct WorkerShare
{
    WorkerShare(std::shared_ptr<HttpLayer> http, ProgressRoutine progress)
        : http(std::move(http))
        , progress(std::move(progress))
    {}

    /** The caller stops waiting: nothing the worker does from now on reaches it. */
    void abandon()
    {
        {
            const std::scoped_lock guard(lock);
            abandoned = true;
        }
        stop.request_stop();
    }

    const std::shared_ptr<HttpLayer> http;
    // The caller's before the worker starts and after it has ended; the worker's in between.
    FetchChannel channel;
    std::stop_source stop; // the worker's session stops with it
    std::mutex lock;
    bool abandoned = false; // under `lock`
    const ProgressRoutine progress;
};

/** The worker's thread: the job from the channel, the request, the reply back unless abandoned. */
void runWorker(const std::shared_ptr<WorkerShare>& share, std::chrono::seconds timeout)
{
    FetchJob job;
    if (!job.readFrom(share->channel))
        return;
    share->channel.clear();
    ProgressRoutine progress;
    if (share->progress) {
        progress = [&share](intptr_t expected, intptr_t received, intptr_t third,
                            intptr_t fourth) -> intptr_t {
            const std::scoped_lock guard(share->lock);
            return share->abandoned ? 0 : share->progress(expected, received, third, fourth);
        };
    }
    FetchReply reply =
        RequestWorker(job, *share->http, SessionLimits{timeout, share->stop.get_token()}, progress);
    const std::scoped_lock guard(share->lock);
    if (!share->abandoned)
        std::move(reply).writeTo(share->channel);
}

/**
 * Dispatches the messages waiting for this thread, leaving a quit message where it is. Peeking without
 * removing also marks the quit message as seen, so that the next wait does not wake for it again.
 */
void dispatchWaitingMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE) && message.message != WM_QUIT) {
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            return;
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

enum class WaitEnd
{
    WorkerEnded,
    TimedOut,
    Stopped,
    Failed,
};

WaitEnd waitForWorker(HANDLE worker, HANDLE stopEvent, std::chrono::seconds timeout)
{
    const auto milliseconds =
        static_cast<DWORD>(std::min<int64_t>(timeout.count(), INFINITE / 1000 - 1) * 1000);
    const HANDLE handles[] = {worker, stopEvent};
    for (;;) {
        // Sent messages wake it too, so that a thread sending to one of this thread's windows is not held
        // for the whole wait.
        const DWORD woken = MsgWaitForMultipleObjects(2, handles, FALSE, milliseconds, QS_ALLINPUT);
        dispatchWaitingMessages();
        switch (woken) {
        case WAIT_OBJECT_0:
            return WaitEnd::WorkerEnded;
        case WAIT_OBJECT_0 + 1:
            return WaitEnd::Stopped;
        case WAIT_OBJECT_0 + 2:
            continue; // messages: the full wait again
        case WAIT_TIMEOUT:
            return WaitEnd::TimedOut;
        default:
            return WaitEnd::Failed;
        }
    }
}

FetchResult failed(FetchFailure failure)
{
    return {{}, {failure, 0}};
}

} // namespace

FetchResult fetchPageOnWorker(std::shared_ptr<HttpLayer> http, TextView address, const FetchOptions& options)
{
    if (options.responseHeaders != nullptr)
        *options.responseHeaders = Text();
    if (options.stop.stop_requested())
        return failed(FetchFailure::Stopped);
    const std::chrono::seconds timeout = fetchTimeoutOf(options);

    const UniqueHandle stopEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stopEvent)
        return failed(FetchFailure::Broken);
    const std::stop_callback signalStop(options.stop, [event = stopEvent.get()] { SetEvent(event); });

    auto share = std::make_shared<WorkerShare>(std::move(http), options.progress);
    fetchJobOf(address, options).writeTo(share->channel);
    std::thread worker;
    try {
        worker = std::thread([share, timeout] { runWorker(share, timeout); });
    } catch (const std::system_error&) {
        return failed(FetchFailure::Broken);
    }

    // The thread's handle stays open while the thread is neither joined nor detached.
    const WaitEnd end = waitForWorker(pthread_gethandle(worker.native_handle()), stopEvent.get(), timeout);
    if (end != WaitEnd::WorkerEnded) {
        share->abandon();
        worker.detach();
        return failed(end == WaitEnd::TimedOut  ? FetchFailure::TimedOut
                      : end == WaitEnd::Stopped ? FetchFailure::Stopped
                                                : FetchFailure::Broken);
    }
    worker.join();

    return fetchResultOf(FetchReply::readFrom(share->channel), options);
}

} // namespace torvash
