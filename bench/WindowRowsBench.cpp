// SPDX-License-Identifier: MIT
// How fast the window takes a search's rows with its real event loop, headless:
//   torvash_window_rows_bench [ROWS]   result pages of 1,000 of the seller's listings each, ROWS
//                                      (default 10,000) in all, from a server on loopback; prints the
//                                      time from the button's click to the run's end with every row in
//                                      the list, and rows a second.
#include "run/SearchRun.h"
#include "stack/SearchStack.h"
#include "ui/qt/MainWindow.h"

#include <httplib.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRowsAPage = 1000; // as many as a page lists

/** Result page `number` of `pages`: kRowsAPage listings of the seller "shop", and the next page's link. */
std::string resultPage(int number, int pages)
{
    std::string page = "<html><body>";
    for (int i = 1; i <= kRowsAPage; ++i)
        page += "<div data-x=\"EventCanSelect\"><a title=\"listing " + std::to_string(i) +
                "\" href=\"//item.example/" + std::to_string(i) + "\">pic</a><span>shop</span></div>\n";
    if (number < pages) // 下一页
        page +=
            "<a href=\"/search?q=tea&amp;p=" + std::to_string(number + 1) + "\">\xCF\xC2\xD2\xBB\xD2\xB3</a>";
    return page + "</body></html>";
}

} // namespace

int main(int argc, char** argv)
{
    const int pages = std::max(1, (argc > 1 ? std::atoi(argv[1]) : 10000) / kRowsAPage);
    const int rows = pages * kRowsAPage;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);

    httplib::Server server;
    server.Get("/search", [pages](const httplib::Request& request, httplib::Response& response) {
        const int number = request.has_param("p") ? std::atoi(request.get_param_value("p").c_str()) : 1;
        response.set_content(resultPage(number, pages), "text/html; charset=gbk");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&server] { server.listen_after_bind(); });

    double seconds = -1;
    {
        torvash::SearchStackSettings settings;
        settings.siteRoot = torvash::Text(("http://127.0.0.1:" + std::to_string(port)).c_str());
        torvash::SearchStack stack(settings);
        torvash::MainWindow window(stack.addresses(), [](const QUrl&) { return true; });
        torvash::SearchRunner runner(stack.runSetup(window.controls()));
        window.setSearchStarter([&runner] { runner.StartSearchRun(); });
        window.setClosingStep([&runner] { runner.stopAndWait(); });
        window.show();
        window.findChild<QLineEdit*>(QString::fromUtf8("编辑框1"))->setText(QStringLiteral("tea"));
        window.findChild<QLineEdit*>(QString::fromUtf8("编辑框2"))->setText(QStringLiteral("shop"));
        const QAbstractItemModel* list =
            window.findChild<QTreeView*>(QString::fromUtf8("超级列表框1"))->model();

        Clock::time_point clicked;
        QTimer::singleShot(0, &window, [&] {
            clicked = Clock::now();
            window.findChild<QPushButton*>(QString::fromUtf8("按钮1"))->click();
        });
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (clicked != Clock::time_point() && !runner.running() && list->rowCount() >= rows) {
                seconds = std::chrono::duration<double>(Clock::now() - clicked).count();
                QApplication::quit();
            }
        });
        poll.start(1);
        QApplication::exec();
        runner.stopAndWait();
    } // the stack lets its connection go before the server stops
    server.stop();
    serving.join();

    std::printf("%d rows into the window in %.3f s: %.0f rows a second\n", rows, seconds, rows / seconds);
    return seconds > 0 ? 0 : 1;
}
