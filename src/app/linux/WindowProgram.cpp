// SPDX-License-Identifier: MIT
#include "app/linux/WindowProgram.h"

#include "console/qt/QtConsoleText.h"
#include "run/SearchRun.h"
#include "stack/HistoryStack.h"
#include "stack/SearchStack.h"
#include "store/HistoryRecorder.h"
#include "ui/qt/MainWindow.h"
#include "ui/qt/TrackerWindow.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>

#include <cstdio>
#include <cstring>
#include <optional>

namespace torvash {

namespace {

// Builds the tracker's setup. The history opener keeps `text` by reference and opens a fresh store
// each time it is called, so `text` must outlive every tracker made from this setup.
TrackerSetup userTrackerSetup(const Utf8Conversion& text, const Text& siteRoot)
{
    return TrackerSetup{.openHistory = [&text] { return openHistoryStore(defaultHistoryFile(), text); },
                        .runCheck = userTrackedCheckRunner(),
                        .siteRoot = siteRoot,
                        .text = text};
}

bool wantsTracker(int argc, char** argv)
{
    // Only exactly one argument, "--tracker", picks the tracker; with no arguments the search
    // window runs.
    return argc == 2 && std::strcmp(argv[1], "--tracker") == 0;
}

int runTracker(const Utf8Conversion& text)
{
    // The tracker alone: no search stack, history recorder or main window is made, and the event
    // loop's code is returned.
    TrackerWindow tracker(userTrackerSetup(text, SearchSiteRoot()));
    tracker.show();
    return QApplication::exec();
}

} // namespace

int runWindowProgram(int argc, char** argv, const std::function<void(MainWindow&)>& shown)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName("torvash");
    // With no screen, nothing else is built: a message box is shown and -1 returned.
    if (QGuiApplication::primaryScreen() == nullptr) {
        QMessageBox::critical(nullptr, QStringLiteral("Torvash"),
                              QStringLiteral("The window cannot be made."));
        return -1;
    }
    // Declared before the tracker and the window, so it is destroyed after them, as the references
    // the tracker setups keep to it require.
    const QtConsoleText text;
    if (wantsTracker(argc, argv))
        return runTracker(text);

    SearchStack stack(SearchStack::userSettings()); // made before the window, and gone after it
    // Each search is kept in the history; a history that cannot be opened costs the window nothing.
    std::unique_ptr<HistoryStore> history;
    try {
        history = openHistoryStore(defaultHistoryFile(), text);
    } catch (const StoreError& error) {
        std::fprintf(stderr, "torvash: searches are not kept in the history: %s\n", error.what());
    }
    // Declared before the runner, so it is destroyed after it; the setup holds only a pointer to
    // it.
    std::optional<HistoryRecorder> recorder;
    MainWindow window(stack.addresses(), [](const QUrl& url) { return QDesktopServices::openUrl(url); });
    SearchRunSetup setup = stack.runSetup(window.controls());
    // Without a history, the recorder stays unset and runs are not recorded.
    if (history)
        setup.recorder = &recorder.emplace(*history, CheckOrigin::Window, stack.siteRoot());
    SearchRunner runner(std::move(setup));
    window.setSearchStarter([&runner] { runner.StartSearchRun(); });
    window.setClosingStep([&runner] { runner.stopAndWait(); });

    // Opened from the row menu, and kept until the program ends.
    std::unique_ptr<TrackerWindow> tracker;
    // The first call makes the tracker; later calls reuse it and bring it to the front again.
    window.setTrackerAdder([&](const Text& keyword, const Text& seller) {
        if (!tracker)
            tracker = std::make_unique<TrackerWindow>(userTrackerSetup(text, stack.siteRoot()));
        tracker->trackAndSelect(keyword, seller);
        tracker->show();
        tracker->raise();
        tracker->activateWindow();
    });
    window.show();
    if (shown)
        shown(window);
    const int code = QApplication::exec();
    tracker.reset(); // its run stops before the stack goes
    return code;
}

} // namespace torvash
