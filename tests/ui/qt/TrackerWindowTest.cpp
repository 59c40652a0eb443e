// SPDX-License-Identifier: MIT
// The tracker window, offscreen: its states, a check against the demo marketplace from its button to the
// row and the chart, the dialog's refusals, the export, and a failed check drawn as a gap.
#include "ui/qt/TrackerWindow.h"
#include "DemoMarket.h"
#include "console/qt/QtConsoleText.h"
#include "stack/HistoryStack.h"
#include "store/sqlite/SqliteHistoryStore.h"
#include "support/TemporaryFolder.h"
#include "ui/qt/RankChartView.h"
#include "ui/qt/TrackedKeywordDialog.h"
#include "ui/qt/TrackerModels.h"
#include "ui/qt/WindowTestSupport.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTableView>

#include <gtest/gtest.h>

#include <future>

namespace torvash {
namespace {

using namespace std::chrono_literals;

// One console text shared by the stores setup() opens and by the chart layout in midwayColour.
const QtConsoleText kText;

// Each test gets its own demo market and a temporary folder holding the history file's path.
// Windows are built from setup().
class TrackerWindowTest : public ::testing::Test
{
protected:
    // Each call builds a fresh TrackerSetup. Its openHistory opens a new store on the same file
    // every time it is called, so several windows, or the window and its reading thread, share one
    // history.
    TrackerSetup setup()
    {
        return TrackerSetup{.openHistory =
                                [this] {
                                    // Wrapped as unique_ptr<HistoryStore> so that the lambda
                                    // returns the base type its caller expects.
                                    return std::unique_ptr<HistoryStore>(std::make_unique<SqliteHistoryStore>(
                                        SqliteStoreSettings{.file = m_file, .text = kText, .processId = 1}));
                                },
                            // A stack without the user's cookies, and no waits between pages.
                            .runCheck =
                                trackedCheckRunner(SearchStackSettings{}, Pace{{0ms, 0ms}, {0ms, 0ms}}),
                            .siteRoot = Text(std::string_view(m_market.root())),
                            .text = kText};
    }

    void SetUp() override
    {
        // The market must bind, which gives a positive result, before it starts, so that no window
        // is built against a market that is not listening.
        ASSERT_GT(m_market.bind(0), 0);
        m_market.start();
    }

    // Finds a child by object name; the result is nullptr if the name or type does not match.
    template <typename Control> Control* control(const TrackerWindow& window, const char* name)
    {
        return window.findChild<Control*>(QString::fromUtf8(name));
    }

    /** Shows the window once it has read its keywords, as a user first sees it whole. */
    static void showLoaded(TrackerWindow& window)
    {
        window.show();
        // Fails the test if the session is still loading after kPatience.
        ASSERT_TRUE(spinUntil([&] { return !window.session().isLoading(); }, kPatience));
    }

    // Returns an empty string when the label is hidden, so a hidden message and an absent message
    // read the same.
    QString stateMessage(const TrackerWindow& window)
    {
        const auto* shown = control<QLabel>(window, "stateMessage");
        return shown->isVisibleTo(&window) ? shown->text() : QString();
    }

    // Declaration order matters: m_folder must be built before m_file, whose initializer reads
    // m_folder's path.
    demo::DemoMarket m_market;
    TemporaryFolder m_folder;
    std::filesystem::path m_file = m_folder.path() / "history.sqlite";
};

// With nothing tracked, only the add button is on and the state label tells how to begin.
TEST_F(TrackerWindowTest, AnEmptyHistorySaysHowToStartAndOnlyAddingIsOffered)
{
    TrackerWindow window(setup());
    showLoaded(window);
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("Torvash 排名追踪"));
    EXPECT_EQ(stateMessage(window), QString::fromUtf8(kNoTrackedKeywords));
    EXPECT_TRUE(control<QPushButton>(window, "addButton")->isEnabled());
    for (const char* name : {"editButton", "removeButton", "checkNowButton", "exportButton"})
        EXPECT_FALSE(control<QPushButton>(window, name)->isEnabled()) << name;
}

// openHistory is wrapped so that the first call goes through and every later call waits until the
// promise is set. The loading state can then be seen while reading hangs.
TEST_F(TrackerWindowTest, WhileItsKeywordsAreReadTheWindowIsShownAndSaysSo)
{
    std::promise<void> readingMayGoOn;
    std::shared_future<void> mayGoOn = readingMayGoOn.get_future().share();
    TrackerSetup slow = setup();
    int opened = 0;
    // The previous openHistory is captured by value before slow is moved into the window.
    slow.openHistory = [this, mayGoOn, &opened, open = slow.openHistory] {
        if (++opened > 1) // the reading thread's
            mayGoOn.wait();
        return open();
    };
    TrackerWindow window(std::move(slow));
    window.show();
    // Gives the window 20 ms of events to show its loading message; reading cannot finish yet
    // because the later open is waiting.
    spinFor(20ms);
    EXPECT_EQ(stateMessage(window), QString::fromUtf8(kLoadingHistory));
    EXPECT_TRUE(window.session().isLoading());
    // While loading, every button of the layout is off, the add button included.
    for (const TrackerButtonLayout& button : kTrackerButtons)
        EXPECT_FALSE(control<QPushButton>(window, button.objectName)->isEnabled()) << button.objectName;
    // Releases the waiting open, after which loading must end with the empty-history message.
    readingMayGoOn.set_value();
    ASSERT_TRUE(spinUntil([&] { return !window.session().isLoading(); }, kPatience));
    EXPECT_EQ(stateMessage(window), QString::fromUtf8(kNoTrackedKeywords));
}

// The history path holds 4096 bytes of 'x' instead of a database.
TEST_F(TrackerWindowTest, AHistoryThatCannotBeOpenedSaysWhyAndWhatToDo)
{
    {
        QFile notAHistory(QString::fromStdString(m_file.string()));
        ASSERT_TRUE(notAHistory.open(QIODevice::WriteOnly));
        notAHistory.write(QByteArray(4096, 'x'));
    }
    TrackerWindow window(setup());
    showLoaded(window);
    const QString message = stateMessage(window);
    // The message must begin with the store error and end with its help text; what lies between is
    // left open.
    EXPECT_TRUE(message.startsWith(QString::fromUtf8(kStoreNotOpened))) << message.toStdString();
    EXPECT_TRUE(message.endsWith(QString::fromUtf8(kStoreNotOpenedHelp))) << message.toStdString();
    for (const TrackerButtonLayout& button : kTrackerButtons)
        EXPECT_FALSE(control<QPushButton>(window, button.objectName)->isEnabled()) << button.objectName;
    // Opening a file that is not a history must not truncate or rewrite it.
    EXPECT_EQ(QFile(QString::fromStdString(m_file.string())).size(), 4096) << "the file is left as it was";
}

TEST_F(TrackerWindowTest,
       ACheckFromItsButtonFillsTheRowTheChartAndTheTableAndTheKeywordCanBeExportedAndRemoved)
{
    TrackerWindow window(setup());
    auto* list = control<QTableView>(window, "trackedList");
    auto* checks = control<QTableView>(window, "checkTable");
    // Fatal testers abort the test on any model-rule break in either view's model during
    // everything that follows.
    QAbstractItemModelTester listTester(list->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester checksTester(checks->model(),
                                          QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Asked before the keywords are in, as the row menu asks a tracker it has just opened.
    window.show();
    window.trackAndSelect("\xB2\xE8\xD2\xB6", "\xB2\xE8\xD2\xB6\xC6\xEC\xBD\xA2\xB5\xEA"); // 茶叶, 茶叶旗舰店
    showLoaded(window);
    // Asked a second time once loading has ended; the list still has one row, so a pair asked
    // twice is tracked once.
    window.trackAndSelect("\xB2\xE8\xD2\xB6", "\xB2\xE8\xD2\xB6\xC6\xEC\xBD\xA2\xB5\xEA");
    ASSERT_EQ(list->model()->rowCount(), 1) << "tracked once";
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), QString::fromUtf8("茶叶"));
    ASSERT_TRUE(window.selectedId().has_value());

    auto* checkNow = control<QPushButton>(window, "checkNowButton");
    QTest::mouseClick(checkNow, Qt::LeftButton);
    // The button is off right after the click, before any event is spun, so a second check cannot
    // start.
    EXPECT_FALSE(checkNow->isEnabled()) << "one run at a time";
    // Allows four times kPatience for the check to search the demo market and turn the button back
    // on.
    ASSERT_TRUE(spinUntil([&] { return checkNow->isEnabled(); }, 4 * kPatience)) << "the check did not end";

    // The rank cell must parse as a positive integer; the isNumber flag rules out text that toInt
    // would read as 0.
    const QString rank = list->model()->index(0, static_cast<int>(TrackerColumn::Rank)).data().toString();
    bool isNumber = false;
    EXPECT_GT(rank.toInt(&isNumber), 0) << rank.toStdString();
    EXPECT_TRUE(isNumber);
    EXPECT_TRUE(list->model()
                    ->index(0, static_cast<int>(TrackerColumn::LastCheck))
                    .data()
                    .toString()
                    .contains(QString::fromUtf8("完成")));
    // One check gives one row in the check table and one ranked mark on the chart.
    EXPECT_EQ(checks->model()->rowCount(), 1);
    const ChartScene& scene = control<RankChartView>(window, "rankChart")->scene();
    ASSERT_EQ(scene.marks.size(), 1U);
    EXPECT_EQ(scene.marks[0].kind, ChartScene::MarkKind::Ranked);

    const std::filesystem::path csvFile = m_folder.path() / "history.csv";
    ASSERT_TRUE(window.exportCsvTo(QString::fromStdString(csvFile.string())));
    QFile csv(QString::fromStdString(csvFile.string()));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray exported = csv.readAll();
    // The export begins with the UTF-8 byte-order mark, holds the GBK keyword re-encoded as quoted
    // UTF-8, and ends lines with CRLF.
    EXPECT_TRUE(exported.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(exported.contains("\"\xE8\x8C\xB6\xE5\x8F\xB6\"")) << "the keyword, quoted UTF-8";
    EXPECT_TRUE(exported.contains("\r\n"));

    // The removal question is modal, so click() below blocks inside its loop. The zero-delay timer
    // runs within that loop, waits for the box, checks its name and answers Yes; a failed ASSERT
    // leaves only the lambda.
    QTimer::singleShot(0, [&] {
        spinUntil([] { return QApplication::activeModalWidget() != nullptr; }, kPatience);
        auto* ask = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(ask, nullptr);
        EXPECT_EQ(ask->objectName(), QStringLiteral("removeQuestion"));
        ask->button(QMessageBox::Yes)->click();
    });
    control<QPushButton>(window, "removeButton")->click();
    // After Yes, the row is gone and the empty-history message is back.
    EXPECT_EQ(list->model()->rowCount(), 0);
    EXPECT_EQ(stateMessage(window), QString::fromUtf8(kNoTrackedKeywords));
}

TEST_F(TrackerWindowTest, TheWindowComesBackAtTheSizeItWasClosedAt)
{
    {
        TrackerWindow window(setup());
        showLoaded(window);
        window.resize(720, 540);
        // Waits for the resize to take effect before closing, so the size recorded at close is the
        // new one.
        ASSERT_TRUE(spinUntil([&] { return window.size() == QSize(720, 540); }, kPatience));
        window.close();
    }
    TrackerWindow window(setup());
    // The second window has the size as soon as it is constructed, before it is shown.
    EXPECT_EQ(window.size(), QSize(720, 540));
}

// One set of dialog entries, as UTF-8, and the prefix of the refusal expected, if any.
struct RefusalCase
{
    const char* keyword;
    const char* sellers;
    const char* every;
    const char* at;
    const char* refusal; // empty: accepted
};

class TrackedKeywordDialogTest : public ::testing::TestWithParam<RefusalCase>
{};

TEST_P(TrackedKeywordDialogTest, RefusesWhatCannotBeTrackedAndSaysWhy)
{
    const RefusalCase& entered = GetParam();
    // Built with no parent; only its fields and refusal() are used, and it is never shown.
    TrackedKeywordDialog dialog(nullptr);
    dialog.findChild<QLineEdit*>(QStringLiteral("keywordField"))->setText(QString::fromUtf8(entered.keyword));
    dialog.findChild<QLineEdit*>(QStringLiteral("sellersField"))->setText(QString::fromUtf8(entered.sellers));
    // The interval is set as combo-box text, so values outside its list, such as 5m or 7h, reach
    // the check as typed.
    dialog.findChild<QComboBox*>(QStringLiteral("everyField"))
        ->setCurrentText(QString::fromUtf8(entered.every));
    dialog.findChild<QLineEdit*>(QStringLiteral("atField"))->setText(QString::fromUtf8(entered.at));
    // refusal() gives nullopt when the entries are accepted, and otherwise the reason.
    const std::optional<QString> refusal = dialog.refusal();
    // An accepted entry gives the keyword and sellers as GBK Text. The sellers are split on both
    // ASCII and full-width commas and trimmed, so "茶叶旗舰店, rival，third" becomes three sellers.
    if (*entered.refusal == '\0') {
        EXPECT_EQ(refusal, std::nullopt) << refusal->toStdString();
        EXPECT_EQ(dialog.tracked().keyword, Text("\xB2\xE8\xD2\xB6"));
        EXPECT_EQ(dialog.tracked().sellers,
                  (std::vector<Text>{"\xB2\xE8\xD2\xB6\xC6\xEC\xBD\xA2\xB5\xEA", "rival", "third"}));
    } else {
        ASSERT_TRUE(refusal.has_value());
        // Only the start of the refusal is fixed, so the rest of the message may carry details,
        // such as the range allowed.
        EXPECT_TRUE(refusal->startsWith(QString::fromUtf8(entered.refusal))) << refusal->toStdString();
    }
}

// The first row is accepted. Each later row breaks one field: a blank keyword, sellers made only
// of separators, a character without a GBK form, a 5m interval, a 25:00 time, and a time given
// with a 7h interval.
INSTANTIATE_TEST_SUITE_P(Fields, TrackedKeywordDialogTest,
                         ::testing::Values(RefusalCase{"茶叶", "茶叶旗舰店, rival，third", "1d", "09:00", ""},
                                           RefusalCase{"  ", "shop", "1d", "", "请填写关键词"},
                                           RefusalCase{"茶叶", " , ，", "1d", "", "请至少填写一个卖家"},
                                           RefusalCase{"茶叶😀", "shop", "1d", "", "这个字符无法用于搜索：😀"},
                                           RefusalCase{"茶叶", "shop", "5m", "", "检查间隔应在"},
                                           RefusalCase{"茶叶", "shop", "1d", "25:00", "时刻应像"},
                                           RefusalCase{"茶叶", "shop", "7h", "09:00", "指定时刻时"}));

/** Paints one seller's three daily checks and reads the colour halfway between the first and the last. */
QColor midwayColour(Standing middle)
{
    // Builds one check per day, a day being 86400 seconds after a fixed start, ranked first at
    // position 1 of page 1.
    const auto checkOn = [](int day, Standing standing) {
        SellerStanding seen{
            .seller = "shop", .standing = standing, .rank = 1, .page = 1, .position = 1, .coveredPages = 100};
        return ChartSeries::Check{1797120000 + day * 86400, seen};
    };
    // A single user-shop series with three checks a day apart; only the middle check's standing
    // varies.
    const std::vector<ChartSeries> series = {ChartSeries{
        .seller = "shop",
        .userShop = true,
        .checks = {checkOn(0, Standing::Ranked), checkOn(1, middle), checkOn(2, Standing::Ranked)}}};
    const ChartScene scene = layOutRankChart(ChartInput{.series = series,
                                                        .from = 1797120000,
                                                        .to = 1797120000 + 2 * 86400,
                                                        .width = 400,
                                                        .height = 200,
                                                        .localOffset = 0},
                                             kText);
    // A white RGB32 canvas, so that any pixel off the line is white or the grey of the grid.
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintRankChart(painter, scene, series);
    painter.end();
    // A quarter of the way: on the line from the first check to the second, away from both marks.
    const ChartPoint first = scene.marks.front().at;
    const ChartPoint last = scene.marks.back().at;
    // All three marks sit at rank 1, so the sample stays at the first mark's height. With first.x
    // 40 and last.x 360, for example, the pixel read is at x 120.
    return image.pixelColor(static_cast<int>(first.x + (last.x - first.x) / 4), static_cast<int>(first.y));
}

TEST(RankChartPainting, AFailedCheckIsAGapInTheLineAndACompleteOneIsNot)
{
    // With a ranked middle check, the sampled pixel is exactly the user shop's line colour.
    EXPECT_EQ(midwayColour(Standing::Ranked),
              QColor(kUserShopLine.red, kUserShopLine.green, kUserShopLine.blue));
    const QColor gap = midwayColour(Standing::Failed);
    EXPECT_NE(gap, QColor(kUserShopLine.red, kUserShopLine.green, kUserShopLine.blue));
    // Equal red, green and blue mean grey or white, so no line was drawn through the failed check.
    EXPECT_EQ(gap.red(), gap.green()) << "no line colour, only the grey of the grid or white";
    EXPECT_EQ(gap.green(), gap.blue());
}

} // namespace
} // namespace torvash
