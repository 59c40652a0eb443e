// SPDX-License-Identifier: MIT
// torvash-screenshot FILE: runs a search in the real window against the demo marketplace, headless,
// and saves a picture of the window once the run has ended.
// torvash-screenshot --tracker FILE HISTORY: fills the history file HISTORY afresh with four weeks of
// daily checks of the demo marketplace and saves a picture of the tracker on it (the Windows build's
// picture is taken on the same file). Run with QT_QPA_PLATFORM=offscreen.
#include "DemoMarket.h"
#include "TrackerHistory.h"
#include "run/SearchRun.h"
#include "stack/SearchStack.h"
#include "store/sqlite/SqliteHistoryStore.h"
#include "text/iconv/IconvText.h"
#include "ui/qt/MainWindow.h"
#include "ui/qt/TrackerWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include <iostream>

namespace {

constexpr int kTrackedDays = 28;

int trackerScreenshot(const char* picture, const std::filesystem::path& history)
{
    using namespace torvash;
    fillTrackerHistory(history, kTrackedDays);
    const IconvUtf8Conversion text;
    TrackerWindow window(TrackerSetup{.openHistory =
                                          [&] {
                                              return std::unique_ptr<HistoryStore>(
                                                  std::make_unique<SqliteHistoryStore>(
                                                      SqliteStoreSettings{.file = history, .text = text}));
                                          },
                                      .runCheck = {},
                                      .siteRoot = {},
                                      .text = text});
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (window.session().isLoading() && waited.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
    const bool saved = window.grab().save(QString::fromLocal8Bit(picture));
    window.close();
    return saved ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace torvash;
    QApplication application(argc, argv);
    if (argc == 4 && std::string_view(argv[1]) == "--tracker") {
        std::filesystem::remove(argv[3]); // a history of its own, made afresh
        return trackerScreenshot(argv[2], argv[3]);
    }
    if (argc != 2) {
        std::cerr << "usage: torvash-screenshot FILE.png | --tracker FILE.png HISTORY\n";
        return 2;
    }
    demo::DemoMarket market;
    if (market.bind(0) < 0)
        return 1;
    market.start();

    // No cookie file: a picture needs none.
    SearchStack stack(SearchStackSettings{.siteRoot = Text(std::string_view(market.root()))});
    int exitCode = 1;
    {
        MainWindow window(stack.addresses(), [](const QUrl&) { return false; });
        SearchRunner runner(stack.runSetup(window.controls()));
        window.setSearchStarter([&runner] { runner.StartSearchRun(); });
        window.setClosingStep([&runner] { runner.stopAndWait(); });
        window.show();
        // The keyword whose page 5 always fails: found, absent and failed rows all show.
        window.findChild<QLineEdit*>(QString::fromUtf8("编辑框1"))->setText(QString::fromUtf8("绿茶"));
        window.findChild<QLineEdit*>(QString::fromUtf8("编辑框2"))->setText(QString::fromUtf8("茶叶旗舰店"));
        auto* button = window.findChild<QPushButton*>(QString::fromUtf8("按钮1"));
        button->click();
        QElapsedTimer waited;
        waited.start();
        do
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        while ((runner.running() || !button->isEnabled()) && waited.elapsed() < 30000);
        // Nothing selected, so that each row shows its status's own colours.
        window.findChild<QTreeView*>(QString::fromUtf8("超级列表框1"))->setFocus();
        QApplication::processEvents();
        if (!runner.running() && window.grab().save(QString::fromLocal8Bit(argv[1])))
            exitCode = 0;
        window.close();
    }
    market.stop();
    return exitCode;
}
