// SPDX-License-Identifier: MIT
// Searches started from the window's button, through the real fetching stack, against the demo
// marketplace in this process.
#include "DemoMarket.h"
#include "app/EndToEndSupport.h"
#include "fetch/Address.h"
#include "fetch/FetchPage.h"
#include "fetch/curl/CurlHttpLayer.h"
#include "run/SearchRun.h"
#include "stack/SearchStack.h"
#include "support/TestServers.h"
#include "ui/qt/ResultTableModel.h"
#include "ui/qt/WindowTestSupport.h"

#include <QColor>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>

namespace torvash {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const CurlGlobal kCurl; // before any test starts a thread

// A run carried out on the window's thread would stall its event loop for the whole run, half a second
// or more in a debug build. Virtual machines pause a thread now and then by themselves: a bare loop of
// 5 ms sleeps sees gaps of up to 120 ms on the machines this is tested on, so the bound sits above those.
// A busy machine stretches the run and the window's share of the work alike, so the bound grows with the
// run as measured; a stall of the whole run stays far above it.
constexpr auto kLongestStall = 250ms;

/** Far above what ending a run takes on the busiest machine, far below the default time-out of the page
 *  that a run which was not stopped would wait out. */
constexpr auto kPromptly = 10s;

/** Every change of a widget's enabled state, in order. */
class EnabledChanges : public QObject
{
public:
    explicit EnabledChanges(QWidget* widget) : m_widget(widget) { widget->installEventFilter(this); }

    std::vector<bool> changes;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::EnabledChange)
            changes.push_back(m_widget->isEnabled());
        return false;
    }

private:
    QWidget* m_widget;
};

/** The longest gap between the ticks of a 5 ms timer: how long the event loop could not run. */
class StallMeter
{
public:
    explicit StallMeter(std::function<void()> onTick = {}) : m_onTick(std::move(onTick))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const Clock::time_point now = Clock::now();
            if (m_last != Clock::time_point())
                m_longest = std::max(m_longest, now - m_last);
            m_last = now;
            if (m_onTick)
                m_onTick();
        });
        m_timer.start(5);
    }
    void stop() { m_timer.stop(); }
    [[nodiscard]] std::chrono::microseconds longest() const
    {
        return std::chrono::duration_cast<std::chrono::microseconds>(m_longest);
    }

private:
    std::function<void()> m_onTick;
    QTimer m_timer;
    Clock::time_point m_last;
    Clock::duration m_longest{};
};

/** The window with a search runner behind its button, wired as the program wires them. */
class SearchWindowTest : public WindowTest
{
protected:
    void SetUp() override
    {
        ASSERT_GT(m_market.bind(0), 0);
        m_market.start();
    }

    void TearDown() override
    {
        m_runner.reset();
        m_window.reset();
    }

    void wireRunner(const std::string& siteRoot, PageFetcher fetch = {})
    {
        // The window reads the fixture's address list, so the run writes there too.
        const SearchRunSetup stacked =
            m_stack.runSetup(m_window->controls(), Text(std::string_view(siteRoot)), 0);
        m_runner = std::make_unique<SearchRunner>(SearchRunSetup{m_window->controls(), m_addresses,
                                                                 fetch ? std::move(fetch) : stacked.fetchPage,
                                                                 stacked.siteRoot, kShortRetryDelays});
        m_window->setSearchStarter([this] { m_runner->StartSearchRun(); });
        m_window->setClosingStep([this] { m_runner->stopAndWait(); });
    }

    QPushButton* button() const { return control<QPushButton>("按钮1"); }

    void typeFields(const char* keyword, const char* seller)
    {
        typeInto(control<QLineEdit>("编辑框1"), utf8(keyword));
        typeInto(control<QLineEdit>("编辑框2"), utf8(seller));
    }

    demo::DemoMarket m_market;
    TemporaryFolder m_folder;
    SearchStack m_stack{SearchStackSettings{.cookieFile = m_folder.path() / "cookies.txt"}};
    std::unique_ptr<SearchRunner> m_runner;
};

TEST_F(SearchWindowTest, ButtonSearchFillsTheListPageByPageWhileTheWindowStaysResponsive)
{
    wireRunner(m_market.root());
    showWindow();
    typeFields("茶叶", "茶叶旗舰店");
    EnabledChanges buttonStates(button());
    bool rowsShownDuringTheRun = false;
    StallMeter meter([&] {
        const int shown = rows()->rowCount();
        rowsShownDuringTheRun = rowsShownDuringTheRun || (m_runner->running() && shown > 0 && shown < 100);
    });

    const Clock::time_point clicked = Clock::now();
    QTest::mouseClick(button(), Qt::LeftButton);
    ASSERT_TRUE(m_runner->running());
    const bool ended = spinUntil([this] { return !m_runner->running(); }, 2 * kPatience);
    const Clock::duration runTook = Clock::now() - clicked;
    meter.stop();
    ASSERT_TRUE(ended) << "the run did not end";

    EXPECT_EQ(buttonStates.changes, (std::vector<bool>{false, true}));
    EXPECT_TRUE(button()->isEnabled());
    EXPECT_TRUE(rowsShownDuringTheRun) << "rows were not shown as they came";
    const int rowCount = rows()->rowCount();
    EXPECT_GE(rowCount, 100);
    EXPECT_EQ(m_addresses.count(), rowCount);
    std::vector<std::string> pageCells;
    for (int row = 0; row < rowCount; ++row)
        if (const Text cell = m_window->ResultCellText(row, kPageColumn); !cell.empty())
            pageCells.emplace_back(cell.bytes());
    std::vector<std::string> expectedCells;
    for (int page = 1; page <= kResultPages; ++page) {
        char cell[8];
        std::snprintf(cell, sizeof cell, "%03d", page);
        expectedCells.emplace_back(cell);
    }
    EXPECT_EQ(pageCells, expectedCells);
    std::printf("[          ] longest event-loop stall during the run: %.1f ms of %.1f ms\n",
                static_cast<double>(meter.longest().count()) / 1000.0,
                std::chrono::duration<double, std::milli>(runTook).count());
    RecordProperty("longest_stall_us", static_cast<int>(meter.longest().count()));
    EXPECT_LT(meter.longest(), std::max<Clock::duration>(kLongestStall, runTook / 2));

    // The first row's menu opens the page the run fetched it from.
    selectRow(0);
    DialogWatcher watcher;
    watcher.choice = utf8("进入搜索页面");
    rightClickInList();
    spinUntil([this] { return !m_opened.empty(); }, kPatience);
    ASSERT_EQ(m_opened.size(), 1U);
    const QUrl& opened = m_opened[0];
    EXPECT_EQ(opened.host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ("http://127.0.0.1:" + std::to_string(opened.port()), m_market.root());
    EXPECT_EQ(opened.path(), QStringLiteral("/search"));
    // The keyword's GBK bytes, percent-encoded as the request sent them, so the browser shows that search.
    EXPECT_EQ(opened.toEncoded(QUrl::FullyEncoded).toStdString(),
              m_market.root() + "/search?q=%B2%E8%D2%B6&tab=coefp");
    EXPECT_EQ(opened.toEncoded(QUrl::FullyEncoded).toStdString(),
              m_market.root() + requestTarget(PathOfAddress(m_addresses.entryAt(0))));
}

TEST_F(SearchWindowTest, KeywordMarksReachTheMarketplaceAsTypedAndTheMenuOpensTheSameBytes)
{
    wireRunner(m_market.root());
    showWindow();
    typeFields("a&tab=zzz %41+=", "茶叶旗舰店");

    QTest::mouseClick(button(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([this] { return !m_runner->running(); }, 2 * kPatience));

    // The demo puts the keyword it decoded into its titles, as markup writes it.
    ASSERT_GE(rows()->rowCount(), 1);
    EXPECT_NE(m_window->ResultCellText(0, kTitleColumn).bytes().find("a&amp;tab=zzz %41+="),
              std::string::npos)
        << m_window->ResultCellText(0, kTitleColumn).bytes();
    selectRow(0);
    DialogWatcher watcher;
    watcher.choice = utf8("进入搜索页面");
    rightClickInList();
    spinUntil([this] { return !m_opened.empty(); }, kPatience);
    ASSERT_EQ(m_opened.size(), 1U);
    EXPECT_EQ(m_opened[0].toEncoded(QUrl::FullyEncoded).toStdString(),
              m_market.root() + "/search?q=a%26tab%3Dzzz%20%2541%2B%3D&tab=coefp");
}

TEST_F(SearchWindowTest, APageWithoutListingsShowsAsAWarningAndItsMenuOpensThatPage)
{
    // The demo's 乌龙 shows a verification page as its page 3.
    wireRunner(m_market.root());
    showWindow();
    typeFields("乌龙", "nobody");

    QTest::mouseClick(button(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([this] { return !m_runner->running(); }, 2 * kPatience));

    ASSERT_EQ(rows()->rowCount(), 3);
    const QModelIndex title = rows()->index(2, kTitleColumn);
    EXPECT_EQ(title.data().toString(), utf8("页面没有商品"));
    EXPECT_EQ(title.data(Qt::ForegroundRole).value<QColor>(), ResultTableModel::kFailedText);
    EXPECT_NE(rows()->index(1, kTitleColumn).data(Qt::ForegroundRole).value<QColor>(),
              ResultTableModel::kFailedText);
    selectRow(2);
    DialogWatcher watcher;
    watcher.choice = utf8("进入搜索页面");
    rightClickInList();
    spinUntil([this] { return !m_opened.empty(); }, kPatience);
    ASSERT_EQ(m_opened.size(), 1U);
    EXPECT_EQ(m_opened[0].toEncoded(QUrl::FullyEncoded).toStdString(),
              m_market.root() + "/search?q=%CE%DA%C1%FA&tab=coefp&s=88");
}

struct EmptyFieldCase
{
    const char* id;
    const char* keyword;
    const char* seller;
    const char* message;
};

void PrintTo(const EmptyFieldCase& empty, std::ostream* out)
{
    *out << empty.id;
}

class EmptyFieldTest : public SearchWindowTest, public ::testing::WithParamInterface<EmptyFieldCase>
{};

TEST_P(EmptyFieldTest, RunAsksForTheFieldAndLeavesAnEmptyListWithoutMenu)
{
    const EmptyFieldCase& empty = GetParam();
    std::atomic<int> fetches = 0;
    wireRunner(m_market.root(), [&](TextView, std::stop_token) {
        ++fetches;
        return FetchResult{};
    });
    showWindow();
    addRow("001", "from the last run", "//item.demo.test/1");
    m_addresses.append("http://127.0.0.1:9/search?q=tea&tab=coefp");
    typeFields(empty.keyword, empty.seller);
    DialogWatcher watcher;

    QTest::mouseClick(button(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([this] { return !m_runner->running(); }, kPatience));

    ASSERT_EQ(watcher.boxes.size(), 1U);
    EXPECT_EQ(watcher.boxes[0].text, utf8(empty.message));
    EXPECT_EQ(watcher.boxes[0].caption, utf8("信息："));
    EXPECT_EQ(fetches, 0);
    EXPECT_TRUE(button()->isEnabled());
    EXPECT_EQ(rows()->rowCount(), 0);
    EXPECT_EQ(m_addresses.count(), 0);

    rightClickInList();
    spinFor(20ms);
    EXPECT_TRUE(watcher.menus.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Fields, EmptyFieldTest,
    ::testing::Values(EmptyFieldCase{"Keyword", "", "茶叶旗舰店", "请输入查询的关键词"},
                      EmptyFieldCase{"Seller", "茶叶", "", "请输入查询的旺旺名"},
                      EmptyFieldCase{"Both", "", "", "请输入查询的关键词"},
                      EmptyFieldCase{"BlankKeyword", "  　 ", "茶叶旗舰店", "请输入查询的关键词"},
                      EmptyFieldCase{"BlankSeller", "茶叶", "   ", "请输入查询的旺旺名"}),
    [](const auto& info) { return std::string(info.param.id); });

TEST_F(SearchWindowTest, ACharacterWithoutAGbkFormIsNamedAndNoSearchStartsUntilItIsGone)
{
    std::atomic<int> fetches = 0;
    wireRunner(m_market.root(), [&](TextView, std::stop_token) {
        ++fetches;
        return FetchResult{};
    });
    showWindow();
    typeFields("茶😀叶", "茶叶旗舰店");
    DialogWatcher watcher;

    QTest::mouseClick(button(), Qt::LeftButton);
    spinUntil([&] { return !watcher.boxes.empty(); }, kPatience);
    spinFor(50ms); // time for a second box, or a run, that should not come

    ASSERT_EQ(watcher.boxes.size(), 1U);
    EXPECT_TRUE(watcher.boxes[0].text.contains(utf8("😀"))) << watcher.boxes[0].text.toStdString();
    EXPECT_EQ(watcher.boxes[0].caption, utf8("信息："));
    EXPECT_FALSE(m_runner->running());
    EXPECT_EQ(fetches, 0);

    // Once the character is gone, the same button searches.
    control<QLineEdit>("编辑框1")->clear();
    control<QLineEdit>("编辑框2")->clear();
    typeFields("茶叶", "茶叶旗舰店");
    QTest::mouseClick(button(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return fetches > 0 && !m_runner->running(); }, kPatience));
    EXPECT_EQ(watcher.boxes.size(), 1U);
}

enum class Site
{
    Silent,     // takes the request and never answers
    DemoMarket, // rows keep coming
};

void PrintTo(Site site, std::ostream* out)
{
    *out << (site == Site::Silent ? "Silent" : "DemoMarket");
}

enum class Closing
{
    CloseCall,
    EscKey,
};

void PrintTo(Closing closing, std::ostream* out)
{
    *out << (closing == Closing::CloseCall ? "close()" : "Esc");
}

class ClosingMidRunTest : public SearchWindowTest,
                          public ::testing::WithParamInterface<std::tuple<Site, Closing>>
{};

TEST_P(ClosingMidRunTest, ReturnsAtOnceAndNothingReachesTheWindowAfterwards)
{
    const auto [site, closing] = GetParam();
    RawResponder silent(neverAnswer);
    wireRunner(site == Site::Silent ? silent.address("") : m_market.root());
    showWindow();
    typeFields("茶叶", "茶叶旗舰店");
    QTest::mouseClick(button(), Qt::LeftButton);
    if (site == Site::Silent)
        ASSERT_TRUE(spinUntil([&] { return silent.requestHeads().size() == 1; }, kPatience));
    else
        ASSERT_TRUE(spinUntil([this] { return rows()->rowCount() >= 10; }, kPatience));
    ASSERT_TRUE(m_runner->running());
    EnabledChanges buttonStates(button());
    QSignalSpy inserted(rows(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(rows(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(rows(), &QAbstractItemModel::modelReset);

    const Clock::time_point started = Clock::now();
    if (closing == Closing::CloseCall) {
        m_window->close();
    } else {
        list()->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(list(), Qt::Key_Escape);
    }
    const Clock::duration took = Clock::now() - started;

    EXPECT_FALSE(m_window->isVisible());
    EXPECT_LT(took, kPromptly);
    EXPECT_FALSE(m_runner->running());
    const int rowsAtClose = rows()->rowCount();
    spinFor(100ms);
    EXPECT_EQ(rows()->rowCount(), rowsAtClose);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_TRUE(buttonStates.changes.empty());
    if (site == Site::DemoMarket) {
        EXPECT_LT(m_addresses.count(), kResultPages) << "the run had ended before the window closed";
    }
}

INSTANTIATE_TEST_SUITE_P(Sites, ClosingMidRunTest,
                         ::testing::Combine(::testing::Values(Site::Silent, Site::DemoMarket),
                                            ::testing::Values(Closing::CloseCall, Closing::EscKey)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == Site::Silent ? "Silent"
                                                                                        : "DemoMarket") +
                                    (std::get<1>(info.param) == Closing::CloseCall ? "_Close" : "_Esc");
                         });

} // namespace
} // namespace torvash
