// SPDX-License-Identifier: MIT
// torvash-screenshot FILE: runs a search in the real window against the demo marketplace, headless,
// and saves a picture of the window once the run has ended. Run with QT_QPA_PLATFORM=offscreen.
#include "DemoMarket.h"
#include "run/SearchRun.h"
#include "stack/SearchStack.h"
#include "ui/qt/MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include <iostream>

int main(int argc, char** argv)
{
    using namespace torvash;
    QApplication application(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: torvash-screenshot FILE.png\n";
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
