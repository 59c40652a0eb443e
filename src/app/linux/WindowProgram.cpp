// SPDX-License-Identifier: MIT
#include "app/linux/WindowProgram.h"

#include "console/qt/QtConsoleText.h"
#include "run/SearchRun.h"
#include "stack/HistoryStack.h"
#include "stack/SearchStack.h"
#include "store/HistoryRecorder.h"
#include "ui/qt/MainWindow.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>

#include <cstdio>
#include <optional>

namespace torvash {

int runWindowProgram(int argc, char** argv, const std::function<void(MainWindow&)>& shown)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName("torvash");
    if (QGuiApplication::primaryScreen() == nullptr) {
        QMessageBox::critical(nullptr, QStringLiteral("Torvash"),
                              QStringLiteral("The window cannot be made."));
        return -1;
    }

    SearchStack stack(SearchStack::userSettings()); // made before the window, and gone after it
    // Each search is kept in the history; a history that cannot be opened costs the window nothing.
    const QtConsoleText text;
    std::unique_ptr<HistoryStore> history;
    try {
        history = openHistoryStore(defaultHistoryFile(), text);
    } catch (const StoreError& error) {
        std::fprintf(stderr, "torvash: searches are not kept in the history: %s\n", error.what());
    }
    std::optional<HistoryRecorder> recorder;
    MainWindow window(stack.addresses(), [](const QUrl& url) { return QDesktopServices::openUrl(url); });
    SearchRunSetup setup = stack.runSetup(window.controls());
    if (history)
        setup.recorder = &recorder.emplace(*history, CheckOrigin::Window, stack.siteRoot());
    SearchRunner runner(std::move(setup));
    window.setSearchStarter([&runner] { runner.StartSearchRun(); });
    window.setClosingStep([&runner] { runner.stopAndWait(); });
    window.show();
    if (shown)
        shown(window);
    return QApplication::exec();
}

} // namespace torvash
