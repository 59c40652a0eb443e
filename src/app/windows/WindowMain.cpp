// SPDX-License-Identifier: MIT
// Torvash.exe: the window. The command-line search is a console program of its own beside it.
#include "TrackerProgram.h"
#include "console/windows/WindowsConsole.h"
#include "stack/HistoryStack.h"
#include "stack/SearchStack.h"
#include "store/HistoryRecorder.h"
#include "system/win32/LibrarySearch.h"
#include "ui/win32/MainWindow.h"
#include "ui/win32/WebAddress.h"
#include "ui/win32/WindowSearchRunner.h"

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace {

/** How long a run still under way when the window has closed may take to reach its next step. A stop
 *  ends a waiting fetch at once, so this is only reached when something holds the run elsewhere. */
constexpr std::chrono::milliseconds kRunEndWait{2000};

/** Whether the command line (without the program's name) asks for the tracker alone. */
bool asksForTracker(const wchar_t* commandLine)
{
    std::wistringstream words(commandLine != nullptr ? commandLine : L"");
    for (std::wstring word; words >> word;) {
        if (word == L"--tracker")
            return true;
    }
    return false;
}

/** The message loop, each message offered to the windows' keys first; the loop's exit code. */
int runMessageLoop(const std::function<bool(MSG&)>& windowKeys)
{
    MSG message{};
    int got = 0;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) {
        if (!windowKeys(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return got == 0 ? static_cast<int>(message.wParam) : 1;
}

int runTrackerAlone(int showCommand)
{
    using namespace torvash;
    TrackerProgram tracker(SearchSiteRoot(), [] { PostQuitMessage(0); });
    if (!tracker.open(showCommand)) {
        MessageBoxW(nullptr, L"The window cannot be made.", L"Torvash", MB_OK | MB_ICONERROR);
        return -1;
    }
    return runMessageLoop([&tracker](MSG& message) { return tracker.translateWindowKeys(message); });
}

int runWindow(int showCommand)
{
    using namespace torvash;
    SearchStack stack(SearchStack::userSettings()); // made before the window, and gone after it
    MainWindow window(stack.addresses(), &openInBrowser);
    if (!window.create()) {
        MessageBoxW(nullptr, L"The window cannot be made.", MainWindow::title().c_str(),
                    MB_OK | MB_ICONERROR);
        return -1;
    }
    // Each search is kept in the history; a history that cannot be opened costs the window nothing.
    const WindowsConsoleText text;
    std::unique_ptr<HistoryStore> history;
    try {
        history = openHistoryStore(defaultHistoryFile(), text);
    } catch (const StoreError&) {
    }
    std::optional<HistoryRecorder> recorder;
    SearchRunSetup setup = stack.runSetup(window.controls());
    if (history)
        setup.recorder = &recorder.emplace(*history, CheckOrigin::Window, stack.siteRoot());
    WindowSearchRunner runner(std::move(setup));
    window.setSearchStarter([&runner] { runner.StartSearchRun(); });
    window.setClosingStep([&runner] {
        runner.requestStop();
        PostQuitMessage(0);
    });
    // Made after the main window, and gone before it.
    TrackerProgram tracker(stack.siteRoot());
    window.setTrackerOpener([&tracker] { tracker.open(); });
    window.setSearchTracker(
        [&tracker](const Text& keyword, const Text& seller) { tracker.track(keyword, seller); });
    window.show(showCommand);

    const int exitCode = runMessageLoop([&window, &tracker](MSG& message) {
        return window.translateWindowKeys(message) || tracker.translateWindowKeys(message);
    });
    // The program ends without waiting for a run that cannot stop: what the run still uses is left
    // to the end of the process rather than freed under it.
    if (!runner.waitUntilEnded(kRunEndWait))
        ExitProcess(static_cast<UINT>(exitCode));
    return exitCode;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int showCommand)
{
    torvash::loadLibrariesFromTheSystemFolderOnly();
    return asksForTracker(commandLine) ? runTrackerAlone(showCommand) : runWindow(showCommand);
}
