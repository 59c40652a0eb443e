// SPDX-License-Identifier: MIT
// Start-up to the window shown, beside a minimal Win32 window built the same way:
//   torvash_windows_start_bench PROGRAM   both in turns; prints the ratio (exit 1 when the target is missed)
//   torvash_windows_start_bench --minimal a bare top-level window of the same size, shown, until closed
// Each is timed from its process's creation until a top-level window of that process is visible and
// painted (nothing of it left to paint); it is then closed, and the next round starts once it has
// exited.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 9;
constexpr double kLimit = 1.3;
constexpr DWORD kLongestStartMs = 30000;

LRESULT CALLBACK minimalProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

int minimalWindow()
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = minimalProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = L"MinimalWindow";
    RegisterClassW(&windowClass);
    HWND window =
        CreateWindowExW(0, windowClass.lpszClassName, L"Minimal", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                        CW_USEDEFAULT, 594, 393, nullptr, nullptr, windowClass.hInstance, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

struct WindowSearch
{
    DWORD process;
    HWND found = nullptr;
};

BOOL CALLBACK findVisibleWindow(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<WindowSearch*>(context);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != search->process || !IsWindowVisible(window) || GetWindow(window, GW_OWNER) != nullptr ||
        GetUpdateRect(window, nullptr, FALSE))
        return TRUE;
    search->found = window;
    return FALSE;
}

double seconds(LARGE_INTEGER from, LARGE_INTEGER to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

/** Seconds from the start of `commandLine` to its first top-level window shown and painted; negative on
 *  failure. */
double timeToWindow(std::wstring commandLine)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return -1;
    WindowSearch search{process.dwProcessId};
    const ULONGLONG deadline = GetTickCount64() + kLongestStartMs;
    while (search.found == nullptr && GetTickCount64() < deadline) {
        EnumWindows(findVisibleWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found == nullptr)
            Sleep(1);
    }
    LARGE_INTEGER shown;
    QueryPerformanceCounter(&shown);
    if (search.found != nullptr)
        PostMessageW(search.found, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.hProcess, kLongestStartMs) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return search.found != nullptr ? seconds(start, shown) : -1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int compare(const std::wstring& self, const std::wstring& program)
{
    std::vector<double> minimal;
    std::vector<double> torvash;
    for (int round = 0; round < kRounds; ++round) {
        const double a = timeToWindow(L"\"" + self + L"\" --minimal");
        const double b = timeToWindow(L"\"" + program + L"\"");
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "a window did not show within %lu ms\n", kLongestStartMs);
            return 1;
        }
        minimal.push_back(a);
        torvash.push_back(b);
    }
    const double ratio = median(torvash) / median(minimal);
    std::printf("start-up to the window shown and painted, median of %d: minimal %.1f ms, Torvash %.1f ms\n",
                kRounds, median(minimal) * 1e3, median(torvash) * 1e3);
    std::printf("%s: %.2fx (target <= %.2fx)\n", ratio <= kLimit ? "met" : "MISSED", ratio, kLimit);
    return ratio <= kLimit ? 0 : 1;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 2 && std::wcscmp(argv[1], L"--minimal") == 0)
        return minimalWindow();
    if (argc != 2) {
        std::fprintf(stderr, "usage: torvash_windows_start_bench PROGRAM | --minimal\n");
        return 2;
    }
    return compare(argv[0], argv[1]);
}
