// SPDX-License-Identifier: MIT
#include "fetch/wininet/FetchPageOnWorker.h"

#include "fakes/RecordingHttpLayer.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace torvash {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kAddress = "http://example.test/p";
// The header block the fake layer returns for each scripted request. The first test expects the
// caller's header text to equal it byte for byte.
constexpr const char* kHeaderBlock = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n";

/** Reads played by a routine that also gets the session's stop, which the fetch asks for when it
 *  abandons the worker. */
using ReadRoutine = std::function<int32_t(int64_t read, std::span<char> buffer, std::stop_token stop)>;

// Builds a layer whose reads go through `routine`, handing it the stop of the session the layer
// currently holds. The routine needs the layer it lives in, but the layer is built from the script
// that holds the routine. So the lambda captures a box that is filled only after construction. The
// box holds a raw pointer rather than a shared_ptr. A shared_ptr would make the layer keep itself
// alive, and `workerEnds`, which waits for a use count of 1, could never succeed.
std::shared_ptr<RecordingHttpLayer> layerReading(ReadRoutine routine)
{
    auto self = std::make_shared<RecordingHttpLayer*>(nullptr);
    RecordingHttpLayer::Script script;
    script.headerBlock = kHeaderBlock;
    // `sessionLimits()` is looked up at every read rather than once, so the routine always sees
    // the stop of the session the fetch opened for this request.
    script.readRoutine = [self, routine = std::move(routine)](int64_t read, std::span<char> buffer) {
        return routine(read, buffer, (*self)->sessionLimits()->stop);
    };
    // The box is filled before the layer is returned, so it is set before any fetch can call the
    // routine.
    auto layer = std::make_shared<RecordingHttpLayer>(std::move(script));
    *self = layer.get();
    return layer;
}

/** Holds the worker until its session is stopped, or for `longest`. */
void waitForStop(const std::stop_token& stop, std::chrono::milliseconds longest)
{
    // The mutex and condition variable are local and nothing ever notifies them. Because the
    // predicate is always false, only the stop token's wake-up or the `longest` time-out ends the
    // wait.
    std::mutex lock;
    std::condition_variable_any woken;
    std::unique_lock guard(lock);
    woken.wait_for(guard, stop, longest, [] { return false; });
}

// Writes one 'x' into the first slot and reports one byte. The buffer must hold at least one byte.
int32_t oneByte(std::span<char> buffer)
{
    buffer[0] = 'x';
    return 1;
}

/** A body of one byte after each of the reads before `last`. */
ReadRoutine bytesUntil(int64_t last, std::function<void(int64_t, const std::stop_token&)> before = {})
{
    // Reads are numbered from 0, and each read below `last` yields one byte, while read `last`
    // yields 0 and ends the body. Example: `bytesUntil(2)` gives 'x', 'x', then 0, for a body of
    // "xx" in three reads. The `before` hook runs first, so it can hold the worker at any chosen
    // read.
    return [last, before](int64_t read, std::span<char> buffer, std::stop_token stop) {
        if (before)
            before(read, stop);
        return read < last ? oneByte(buffer) : 0;
    };
}

/** Waits until only the test holds the layer: the worker has ended and let go of it. */
bool workerEnds(const std::shared_ptr<RecordingHttpLayer>& layer)
{
    // Polls every 10 ms for up to 10 s. A use count of 1 means the worker thread has dropped its
    // copy of the layer, which is the sign that it has finished. The function gives false if the
    // 10 s pass first.
    for (const auto until = Clock::now() + 10s; Clock::now() < until; std::this_thread::sleep_for(10ms))
        if (layer.use_count() == 1)
            return true;
    return false;
}

std::chrono::milliseconds since(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// Two reads ("he", "llo") must come back joined, and the progress callback must see running
// totals. Those totals are 2 after "he", 5 after "llo", and 5 once more with no new bytes. Every
// one of those calls must run off the caller's thread.
TEST(FetchPageOnWorker, ReturnsThePageAndItsHeadersWithProgressCalledOnTheWorker)
{
    RecordingHttpLayer::Script script;
    script.headerBlock = kHeaderBlock;
    script.reads = {"he", "llo"};
    auto layer = std::make_shared<RecordingHttpLayer>(std::move(script));
    std::vector<intptr_t> totals;
    std::vector<std::thread::id> threads;
    Text headers;

    const FetchResult result =
        fetchPageOnWorker(layer, kAddress,
                          FetchOptions{.responseHeaders = &headers,
                                       .progress = [&](intptr_t, intptr_t received, intptr_t, intptr_t) {
                                           totals.push_back(received);
                                           threads.push_back(std::this_thread::get_id());
                                           return intptr_t{0};
                                       }});

    EXPECT_TRUE(result.loaded());
    EXPECT_EQ(result.outcome.status, 200);
    EXPECT_EQ(result.body, Bytes("hello"));
    EXPECT_EQ(headers, Text(kHeaderBlock));
    EXPECT_EQ(totals, (std::vector<intptr_t>{2, 5, 5}));
    // A count of zero shows that no progress call ran on the test's thread. Every call therefore
    // came from the worker.
    EXPECT_EQ(std::count(threads.begin(), threads.end(), std::this_thread::get_id()), 0);
    // The worker must let go of the layer once the fetch has returned.
    EXPECT_TRUE(workerEnds(layer));
}

TEST(FetchPageOnWorker, AWorkerThatEndsEarlyIsNotWaitedOutAndItsReasonComesBack)
{
    // `what` labels the case in failure traces, `verb` is the request method, which is empty for
    // the default, and `failure` and `body` are what the fetch must return.
    struct Case
    {
        const char* what;
        const char* verb;
        RecordingHttpLayer::Script script;
        FetchFailure failure;
        const char* body;
    };
    using enum FetchFailure;
    // clang-format off
    const Case cases[] = {
        {"an error status", "", {.reads = {"gone"}, .outcome = {None, 404}}, HttpStatus, "gone"},
        {"a verb other than GET and POST", "PUT", {}, Unsupported, ""},
        {"no connection", "", {.connectFails = true}, CannotConnect, ""},
        {"a transfer broken off", "", {.reads = {"par"}, .outcome = {Broken, 200}}, Broken, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The 404 case keeps its body "gone", while the broken transfer drops the "par" it had
        // already read. So a failure returns the body only for an error status.
        SCOPED_TRACE(c.what);
        auto layer = std::make_shared<RecordingHttpLayer>(c.script);
        const auto start = Clock::now();

        const FetchResult result =
            fetchPageOnWorker(layer, kAddress, FetchOptions{.verb = c.verb, .timeoutSeconds = 30});

        // The time-out is 30 s, so a return within 5 s shows the fetch noticed the worker ending
        // rather than waiting out the time-out.
        EXPECT_LT(since(start), 5s);
        EXPECT_EQ(result.outcome.failure, c.failure);
        EXPECT_EQ(result.body, Bytes(c.body));
    }
}

// With a 1 s time-out the fetch must give up on the held worker after about a second and return
// `TimedOut` with no body. The later steps then check that nothing the worker does afterwards
// reaches the caller.
TEST(FetchPageOnWorker, ATimeOutAbandonsTheWorkerWhoseLaterProgressAndReplyGoNowhere)
{
    // The second read holds the worker past the time-out; when the stop lets it go on, it reads on,
    // replies and closes its handles, all after the fetch has returned.
    auto layer = layerReading(bytesUntil(2, [](int64_t read, const std::stop_token& stop) {
        if (read == 1)
            waitForStop(stop, 10s);
    }));
    // The counter lives in a shared_ptr captured by value, so it stays valid for any copy of the
    // progress closure after `options` is destroyed.
    auto progressCalls = std::make_shared<std::atomic<int>>(0);
    auto headers = std::make_unique<Text>();
    auto options = std::make_unique<FetchOptions>(
        FetchOptions{.timeoutSeconds = 1,
                     .responseHeaders = headers.get(),
                     .progress = [progressCalls](intptr_t, intptr_t, intptr_t, intptr_t) {
                         ++*progressCalls;
                         return intptr_t{0};
                     }});
    const auto start = Clock::now();

    const FetchResult result = fetchPageOnWorker(layer, kAddress, *options);

    const auto waited = since(start);
    // Taken the moment the fetch returns, so that the later check can tell calls made after
    // abandonment apart from earlier ones.
    const int callsWhenAbandoned = *progressCalls;
    options.reset(); // the caller's side is gone: the worker must not need it
    EXPECT_EQ(result.outcome.failure, FetchFailure::TimedOut);
    EXPECT_EQ(result.body, Bytes());
    EXPECT_GE(waited, 900ms);
    EXPECT_LT(waited, 2500ms);
    // Only read 0 produced a byte before read 1 blocked, so exactly one progress call happened
    // before the time-out.
    EXPECT_EQ(callsWhenAbandoned, 1);
    EXPECT_TRUE(layer->sessionLimits()->stop.stop_requested()) << "the worker is told to stop";

    ASSERT_TRUE(workerEnds(layer));
    // Reads 0, 1 and 2 (the last one ending the body) all took place. The worker finished its own
    // work after being stopped rather than being cut off mid-read.
    EXPECT_EQ(layer->readCount(), 3) << "the worker read on after the fetch returned";
    EXPECT_EQ(*progressCalls, callsWhenAbandoned);
    // The headers are kept alive past the fetch only so this check can show that the worker never
    // wrote its reply into them once abandoned.
    EXPECT_EQ(*headers, Text());
    const std::vector<std::string> calls = layer->calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "closeHandle(1)") << "it closed its handles down to the session";
}

// The time-out is 30 s, so only the caller's stop, asked for at about 300 ms, can end this fetch.
// The fetch must return within 100 ms of the request.
TEST(FetchPageOnWorker, AStopEndsTheWaitWithin100Milliseconds)
{
    auto layer =
        layerReading(bytesUntil(1, [](int64_t, const std::stop_token& stop) { waitForStop(stop, 10s); }));
    std::stop_source stop;
    // Holds the moment of the stop request as a raw clock count written on the stopper thread. The
    // test thread turns it back into a time point after the join.
    std::atomic<Clock::rep> askedAt{0};
    std::jthread stopper([&] {
        std::this_thread::sleep_for(300ms);
        askedAt = Clock::now().time_since_epoch().count();
        stop.request_stop();
    });

    const FetchResult result =
        fetchPageOnWorker(layer, kAddress, FetchOptions{.timeoutSeconds = 30, .stop = stop.get_token()});

    const Clock::time_point returned = Clock::now();
    stopper.join();
    EXPECT_EQ(result.outcome.failure, FetchFailure::Stopped);
    EXPECT_LT(returned - Clock::time_point(Clock::duration(askedAt.load())), 100ms);
    EXPECT_TRUE(workerEnds(layer));
}

// A token already stopped must end the fetch before anything touches the layer. The layer's empty
// call log shows that no worker or handle was started.
TEST(FetchPageOnWorker, AStopAskedForBeforeTheCallStartsNoWorker)
{
    auto layer = std::make_shared<RecordingHttpLayer>();
    std::stop_source stop;
    stop.request_stop();

    const FetchResult result = fetchPageOnWorker(layer, kAddress, FetchOptions{.stop = stop.get_token()});

    EXPECT_EQ(result.outcome.failure, FetchFailure::Stopped);
    EXPECT_TRUE(layer->calls().empty());
}

/** A message-only window of the test's thread that counts the WM_APP messages dispatched to it. */
class CountingWindow
{
public:
    // Registers the window class and creates a message-only window, whose parent is
    // `HWND_MESSAGE`. It then stores `this` in the window's user data so the static procedure can
    // find the object.
    CountingWindow()
    {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &CountingWindow::procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kClassName;
        RegisterClassW(&windowClass);
        m_window = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
        SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~CountingWindow() { DestroyWindow(m_window); }
    CountingWindow(const CountingWindow&) = delete;
    CountingWindow& operator=(const CountingWindow&) = delete;

    [[nodiscard]] HWND handle() const { return m_window; }
    [[nodiscard]] int count() const { return m_count; }
    [[nodiscard]] bool onItsThread() const { return m_onItsThread; }

private:
    static constexpr const wchar_t* kClassName = L"TorvashTestCountingWindow";

    // Messages that arrive before the user data is set find a null pointer and fall through to the
    // default procedure, as do all messages other than WM_APP.
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = reinterpret_cast<CountingWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_APP && self != nullptr) {
            ++self->m_count;
            // Once a WM_APP is dispatched on a thread other than the window's own, the flag stays
            // false for good.
            self->m_onItsThread =
                self->m_onItsThread && GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    HWND m_window = nullptr;
    int m_count = 0;
    bool m_onItsThread = true;
};

// A poster thread sends a WM_APP every 250 ms, six times, ending at 1.5 s. The fetch, with a 1 s
// time-out, must dispatch each one on the test thread and restart its full second after each. The
// wait can therefore end no sooner than 1.5 + 1 = 2.5 s.
TEST(FetchPageOnWorker, MessagesDuringTheWaitAreDispatchedAndEachStartsTheFullWaitAgain)
{
    // The single read holds the worker until it is stopped or 10 s pass, so only the time-out ends
    // this fetch.
    auto layer =
        layerReading(bytesUntil(1, [](int64_t, const std::stop_token& stop) { waitForStop(stop, 10s); }));
    CountingWindow window;
    ASSERT_NE(window.handle(), nullptr);
    constexpr int kMessages = 6;
    std::jthread poster([target = window.handle()] {
        for (int i = 0; i < kMessages; ++i) {
            std::this_thread::sleep_for(250ms);
            PostMessageW(target, WM_APP, 0, 0);
        }
    });
    const auto start = Clock::now();

    const FetchResult result = fetchPageOnWorker(layer, kAddress, FetchOptions{.timeoutSeconds = 1});

    const auto waited = since(start);
    EXPECT_EQ(result.outcome.failure, FetchFailure::TimedOut);
    EXPECT_EQ(window.count(), kMessages);
    EXPECT_TRUE(window.onItsThread());
    // The last message comes at 1.5 s; only a full second without any ends the wait.
    EXPECT_GE(waited, 2300ms);
    EXPECT_LT(waited, 4000ms);
    EXPECT_TRUE(workerEnds(layer));
}

// The current thread's CPU time in seconds, kernel plus user, not wall-clock time. FILETIME counts
// 100 ns units, so 5,000,000 units come to 0.5 s.
double threadSeconds()
{
    FILETIME created;
    FILETIME exited;
    FILETIME kernel;
    FILETIME user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    const auto hundredsOfNanoseconds = [](FILETIME time) {
        return static_cast<double>((static_cast<uint64_t>(time.dwHighDateTime) << 32U) | time.dwLowDateTime);
    };
    return (hundredsOfNanoseconds(kernel) + hundredsOfNanoseconds(user)) / 1e7;
}

TEST(FetchPageOnWorker, AQuitMessageStaysQueuedAndTheWaitStillSleeps)
{
    auto layer = layerReading(bytesUntil(2, [](int64_t read, const std::stop_token&) {
        if (read == 0)
            std::this_thread::sleep_for(1s);
    }));
    PostQuitMessage(7);
    const double busyBefore = threadSeconds();

    // The 10 s time-out leaves room for the 1 s read, so the fetch must still succeed.
    const FetchResult result = fetchPageOnWorker(layer, kAddress, FetchOptions{.timeoutSeconds = 10});

    const double busy = threadSeconds() - busyBefore;
    EXPECT_TRUE(result.loaded());
    EXPECT_EQ(result.body, Bytes("xx"));
    EXPECT_LT(busy, 0.3) << "the wait spun instead of sleeping";
    MSG message{};
    // The quit message posted with exit code 7 is still queued after the fetch returns.
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 7U);
}

} // namespace
} // namespace torvash
