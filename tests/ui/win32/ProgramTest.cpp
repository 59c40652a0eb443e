// SPDX-License-Identifier: MIT
// Torvash.exe itself, started as a user starts it: its window, and how promptly the process ends when
// the window is closed in the middle of a run.
#include "system/win32/Win32Handles.h"
#include "ui/win32/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torvash {
namespace {

using Clock = std::chrono::steady_clock;

std::wstring programPath()
{
    std::wstring path(MAX_PATH, L'\0');
    // GetModuleFileNameW returns the number of characters copied, so the string is cut to the test
    // executable's full path.
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    // Everything after the last slash or backslash is dropped and the separator is kept. The
    // program's file name is then appended to that directory.
    path.resize(path.find_last_of(L"\\/") + 1);
    return path + TORVASH_PROGRAM_FROM_TESTS;
}

/** The program's main window, once it shows. */
HWND windowOfProcess(DWORD process)
{
    struct Search
    {
        DWORD process;
        HWND found;
    } search{process, nullptr};
    // A lambda with no captures converts to the plain callback EnumWindows needs. The search state
    // travels through the LPARAM instead.
    EnumWindows(
        [](HWND window, LPARAM context) {
            auto& search = *reinterpret_cast<Search*>(context);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == search.process && IsWindowVisible(window) &&
                className(window) == L"TorvashMainWindow") {
                search.found = window;
                // Returning FALSE stops the enumeration at the first visible window of that class
                // owned by the process.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    // The result stays null until such a window is showing, so callers poll.
    return search.found;
}

class Program
{
public:
    Program()
    {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        // The path is quoted so that spaces in it do not split the command line. CreateProcessW
        // may write into this buffer, which is why it is a non-const std::wstring.
        std::wstring commandLine = L"\"" + programPath() + L"\"";
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &started))
            return;
        m_process.reset(started.hProcess);
        // Only the process handle is kept, so the thread handle is closed at once.
        CloseHandle(started.hThread);
        m_id = started.dwProcessId;
    }
    ~Program()
    {
        // A zero-length wait returns WAIT_TIMEOUT only while the process still runs. A program
        // left running is ended with exit code 99.
        if (m_process && WaitForSingleObject(m_process.get(), 0) == WAIT_TIMEOUT)
            TerminateProcess(m_process.get(), 99);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    [[nodiscard]] HANDLE process() const { return m_process.get(); }
    [[nodiscard]] DWORD id() const { return m_id; }

private:
    UniqueHandle m_process;
    DWORD m_id = 0;
};

TEST(Program, OpensItsWindowAndEndsPromptlyWhenClosedMidRun)
{
    const Program program;
    ASSERT_NE(program.process(), nullptr) << "Torvash.exe did not start";
    HWND window = nullptr;
    // The program gets up to 20 seconds to show its window.
    ASSERT_TRUE(pumpUntil([&] { return (window = windowOfProcess(program.id())) != nullptr; }, 20s));
    EXPECT_EQ(windowText(window), L"Torvash");
    RECT outer{};
    GetWindowRect(window, &outer);
    EXPECT_EQ(placeOf(outer).width, 594);
    EXPECT_EQ(placeOf(outer).height, 393);

    // The build's own site: whether it answers, refuses or is missing, a run of 100 pages is still
    // under way a moment after it starts.
    SendMessageW(GetDlgItem(window, static_cast<int>(ControlId::KeywordField)), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(L"茶叶"));
    SendMessageW(GetDlgItem(window, static_cast<int>(ControlId::SellerField)), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(L"茶叶旗舰店"));
    SendMessageW(GetDlgItem(window, static_cast<int>(ControlId::SearchButton)), BM_CLICK, 0, 0);
    // A caption with progress after the dash is the sign that a run has begun.
    ASSERT_TRUE(pumpUntil([&] { return windowText(window).starts_with(L"Torvash \u2014 "); }, 5s))
        << "no run started";
    pumpFor(200ms);

    const Clock::time_point closing = Clock::now();
    // PostMessageW queues the close without waiting on the program's window procedure, so the
    // timing starts cleanly.
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_EQ(WaitForSingleObject(program.process(), 10000), WAIT_OBJECT_0) << "the program did not end";
    // Below the program's own last resort for a run that will not stop (2 s), so that a run which
    // holds the process up fails here.
    EXPECT_LT(Clock::now() - closing, 1500ms);
    // Presetting 99 means a failed GetExitCodeProcess cannot pass as a clean exit of 0.
    DWORD exitCode = 99;
    GetExitCodeProcess(program.process(), &exitCode);
    EXPECT_EQ(exitCode, 0U);
}

TEST(Program, CarriesItsIconAtEverySizeTheShellAsksForAndItsVersion)
{
    const std::wstring program = programPath();
    const HMODULE image =
        LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(image, nullptr) << GetLastError();
    // Both the icon group and the icons loaded below use resource id 1.
    EXPECT_NE(FindResourceW(image, MAKEINTRESOURCEW(1), RT_GROUP_ICON), nullptr);
    for (const int size : {16, 32, 48, 256}) {
        const auto icon =
            static_cast<HICON>(LoadImageW(image, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
        ASSERT_NE(icon, nullptr) << size;
        ICONINFO parts{};
        ASSERT_TRUE(GetIconInfo(icon, &parts));
        BITMAP colour{};
        GetObjectW(parts.hbmColor, sizeof colour, &colour);
        // The colour bitmap's width confirms that an image of the requested size was loaded.
        // GetIconInfo creates both bitmaps, so they are deleted along with the icon.
        EXPECT_EQ(colour.bmWidth, size);
        DeleteObject(parts.hbmColor);
        DeleteObject(parts.hbmMask);
        DestroyIcon(icon);
    }
    FreeLibrary(image);

    DWORD ignored = 0;
    // A size of 0 means the file has no version resource, and the ASSERT below stops there.
    std::vector<char> information(GetFileVersionInfoSizeW(program.c_str(), &ignored));
    ASSERT_FALSE(information.empty());
    ASSERT_TRUE(
        GetFileVersionInfoW(program.c_str(), 0, static_cast<DWORD>(information.size()), information.data()));
    const auto value = [&information](const wchar_t* name) {
        void* text = nullptr;
        UINT length = 0;
        // The block 040904B0 is US English with the Unicode code page. Any other language block
        // reads as an empty string.
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        if (!VerQueryValueW(information.data(), path.c_str(), &text, &length) || length == 0)
            return std::wstring();
        return std::wstring(static_cast<const wchar_t*>(text));
    };
    EXPECT_EQ(value(L"ProductName"), L"Torvash");
    EXPECT_EQ(value(L"ProductVersion"), TORVASH_VERSION_W);
    EXPECT_EQ(value(L"OriginalFilename"), L"Torvash.exe");
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(information.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // This fixed signature marks a valid VS_FIXEDFILEINFO root block.
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDU);
}

} // namespace
} // namespace torvash
