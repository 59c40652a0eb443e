// SPDX-License-Identifier: MIT
#include "app/linux/WindowProgram.h"

#include "run/SearchRun.h"
#include "stack/SearchStack.h"
#include "ui/qt/MainWindow.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>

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
    MainWindow window(stack.addresses(), [](const QUrl& url) { return QDesktopServices::openUrl(url); });
    SearchRunner runner(stack.runSetup(window.controls()));
    window.setSearchStarter([&runner] { runner.StartSearchRun(); });
    window.setClosingStep([&runner] { runner.stopAndWait(); });
    window.show();
    if (shown)
        shown(window);
    return QApplication::exec();
}

} // namespace torvash
