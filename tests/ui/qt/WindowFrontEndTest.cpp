// SPDX-License-Identifier: MIT
// The run's front end on the real window, from the user-interface thread and from others.
#include "app/EndToEndSupport.h"
#include "text/qt/GbkText.h"
#include "ui/qt/ResultTableModel.h"
#include "ui/qt/WindowTestSupport.h"

#include <QColor>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <climits>
#include <future>
#include <ostream>
#include <string>

namespace torvash {
namespace {

/** A link of exactly 2000 bytes, with double-byte characters (茶) along it. */
Text longLink()
{
    // The 34-byte ASCII prefix is padded to 2000 bytes: where the length is a multiple of 7, a
    // two-byte GBK character goes in if it still fits, otherwise an 'a'. For example, 34 gets an
    // 'a' and 35 starts a character. At 1995 the character ends at 1997 and three 'a's finish the
    // link, so no character is ever split at the end.
    std::string link = "http://item.demo.test/item.htm?id=";
    while (link.size() < 2000)
        link += link.size() % 7 == 0 && link.size() + 2 <= 2000 ? "\xB2\xE8" : "a";
    return Text(std::string_view(link));
}

class WindowFrontEndTest : public WindowTest
{
protected:
    void SetUp() override { showWindow(); }
};

// The bool parameter chooses whether the row is added from another thread or from the test's own
// thread.
class LongCellTest : public WindowFrontEndTest, public ::testing::WithParamInterface<bool>
{};

TEST_P(LongCellTest, ComesBackWhole)
{
    const bool offUiThread = GetParam();
    const Text link = longLink();
    ASSERT_EQ(link.length(), 2000);
    const auto add = [&] { controls().AddResultRow(ResultRow{.page = "001", .link = link}); };

    if (offUiThread)
        ASSERT_TRUE(runOffUiThread(add));
    else
        add();

    ASSERT_EQ(rows()->rowCount(), 1);
    // The cell returns the same 2000 GBK bytes it was given, and the model shows them decoded.
    EXPECT_EQ(m_window->ResultCellText(0, kLinkColumn), link);
    EXPECT_EQ(rows()->index(0, kLinkColumn).data().toString(), decodeGbk(link));
}

INSTANTIATE_TEST_SUITE_P(Threads, LongCellTest, ::testing::Bool(), [](const auto& info) {
    return info.param ? "FromAnotherThread" : "FromTheUiThread";
});

// One typed entry: the field's object name, which input it is read as, the UTF-8 typed and the GBK
// bytes expected.
struct TypedCase
{
    const char* id;
    const char* field;
    InputField which;
    const char* typed;    // UTF-8
    const char* expected; // GBK
};

void PrintTo(const TypedCase& typed, std::ostream* out)
{
    *out << typed.id;
}

class FieldTextTest : public WindowFrontEndTest, public ::testing::WithParamInterface<TypedCase>
{};

TEST_P(FieldTextTest, ReadsTheTypedTextAsGbk)
{
    const TypedCase& typed = GetParam();
    QLineEdit* field = control<QLineEdit>(typed.field);
    ASSERT_NE(field, nullptr);
    // Focus first, so the typed keys go to this field.
    field->setFocus(Qt::OtherFocusReason);
    typeInto(field, utf8(typed.typed));
    // Confirms the field holds exactly what was typed before FieldText reads it.
    ASSERT_EQ(field->text(), utf8(typed.typed));
    const InputField other = typed.which == InputField::Keyword ? InputField::Seller : InputField::Keyword;

    // FieldText keeps spaces and turns characters without a GBK form into '?'. The other field
    // must still read empty.
    EXPECT_EQ(controls().FieldText(typed.which).bytes(), typed.expected);
    EXPECT_EQ(controls().FieldText(other).bytes(), "");
    Text fromRun;
    ASSERT_TRUE(runOffUiThread([&] { fromRun = controls().FieldText(typed.which); }));
    EXPECT_EQ(fromRun.bytes(), typed.expected);

    // A scan reads the seller at every listing of the seller: a run's read is answered while the
    // window's thread is busy elsewhere and turns no event.
    auto read = std::async(std::launch::async, [this, &typed] { return controls().FieldText(typed.which); });
    // The read must finish within five seconds while this thread spins no events. If it does not,
    // events are spun until it ends, so the future's destructor does not block on a read left
    // waiting.
    const bool answered = read.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!answered)
        spinUntil([&] { return read.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                  kPatience);
    EXPECT_TRUE(answered) << "the read waited for the window's event loop";
    EXPECT_EQ(read.get().bytes(), typed.expected);
}

// 茶叶, 茶叶旗舰店
INSTANTIATE_TEST_SUITE_P(
    Fields, FieldTextTest,
    ::testing::Values(TypedCase{"Keyword", "编辑框1", InputField::Keyword, "茶叶", "\xB2\xE8\xD2\xB6"},
                      TypedCase{"SellerWithSpacesKept", "编辑框2", InputField::Seller, "  茶叶旗舰店 ",
                                "  \xB2\xE8\xD2\xB6\xC6\xEC\xBD\xA2\xB5\xEA "},
                      TypedCase{"OnlySpaces", "编辑框1", InputField::Keyword, "   ", "   "},
                      TypedCase{"CharacterWithoutGbkForm", "编辑框2", InputField::Seller,
                                "a\xF0\x9F\x98\x80"
                                "b",
                                "a?b"},
                      TypedCase{"Nothing", "编辑框1", InputField::Keyword, "", ""}),
    [](const auto& info) { return std::string(info.param.id); });

// Clearing removes the rows and the selection, and a row added afterwards is not selected.
TEST_F(WindowFrontEndTest, ClearingTakesEveryRowAndTheSelection)
{
    EXPECT_EQ(m_window->SelectedResultRow(), -1);
    for (const char* title : {"a", "b", "c"})
        addRow("001", title, "");
    selectRow(1);
    EXPECT_EQ(m_window->SelectedResultRow(), 1);

    controls().ClearResultRows();

    EXPECT_EQ(rows()->rowCount(), 0);
    EXPECT_EQ(m_window->SelectedResultRow(), -1);
    addRow("001", "d", "");
    EXPECT_EQ(m_window->ResultCellText(0, kTitleColumn).bytes(), "d");
    EXPECT_EQ(m_window->SelectedResultRow(), -1);
}

// One status: the row added and the look and tooltip its title cell must have.
struct StatusCase
{
    const char* id;
    ResultRow row;
    bool marked;      // the found rows' background
    bool failedColor; // the failed rows' text colour
    const char* tip;  // UTF-8
};

void PrintTo(const StatusCase& status, std::ostream* out)
{
    *out << status.id;
}

class RowStatusTest : public WindowFrontEndTest, public ::testing::WithParamInterface<StatusCase>
{};

TEST_P(RowStatusTest, EachStatusLooksItsOwnAndItsTooltipTellsItsPlaceOrItsReason)
{
    const StatusCase& status = GetParam();
    // An absent row goes first, so the row under test is row 1, and row 0's empty tooltip is
    // checked as well.
    addRow("001", "before", "", RowStatus::Absent);

    controls().AddResultRow(status.row);

    const QModelIndex title = rows()->index(1, kTitleColumn);
    // Each colour is compared with the model's constant, so the flag tells whether the cell uses
    // that exact colour.
    EXPECT_EQ(title.data(Qt::BackgroundRole).value<QColor>() == ResultTableModel::kFoundBackground,
              status.marked);
    EXPECT_EQ(title.data(Qt::ForegroundRole).value<QColor>() == ResultTableModel::kFailedText,
              status.failedColor);
    EXPECT_EQ(title.data(Qt::ToolTipRole).toString(), utf8(status.tip));
    EXPECT_EQ(rows()->index(0, kTitleColumn).data(Qt::ToolTipRole).toString(), QString());
}

// 没有找到, 加载失败：HTTP 503
INSTANTIATE_TEST_SUITE_P(
    Statuses, RowStatusTest,
    ::testing::Values(StatusCase{"Found",
                                 ResultRow{.page = "007",
                                           .title = "tea",
                                           .link = "//item/1",
                                           .status = RowStatus::Found,
                                           .pageNumber = 7,
                                           .position = 3,
                                           .rank = 267},
                                 true, false, "第 007 页，本页第 3 个，总第 267 个"},
                      StatusCase{"Absent",
                                 ResultRow{.page = "008",
                                           .title = "\xC3\xBB\xD3\xD0\xD5\xD2\xB5\xBD",
                                           .status = RowStatus::Absent,
                                           .pageNumber = 8},
                                 false, false, ""},
                      StatusCase{"Failed",
                                 ResultRow{.page = "009",
                                           .title = "\xBC\xD3\xD4\xD8\xCA\xA7\xB0\xDC\xA3\xBAHTTP 503",
                                           .status = RowStatus::Failed,
                                           .reason = "HTTP 503",
                                           .pageNumber = 9},
                                 false, true, "第 009 页：加载失败：HTTP 503"},
                      // 页面没有商品
                      StatusCase{"Empty",
                                 ResultRow{.page = "010",
                                           .title = "\xD2\xB3\xC3\xE6\xC3\xBB\xD3\xD0\xC9\xCC\xC6\xB7",
                                           .status = RowStatus::Empty,
                                           .pageNumber = 10},
                                 false, true, "第 010 页：页面没有商品"}),
    [](const auto& info) { return std::string(info.param.id); });

// While a run is going, the caption carries its progress and the start button is off; at its end
// both come back.
TEST_F(WindowFrontEndTest, TheCaptionShowsARunsProgressUntilItEnds)
{
    ASSERT_EQ(m_window->windowTitle(), QStringLiteral("Torvash"));

    ASSERT_TRUE(runOffUiThread([this] {
        controls().SetRunning(true);
        controls().ShowProgress(37);
    }));
    // Progress 37 is shown as 37 out of 100 after the window's name.
    EXPECT_EQ(m_window->windowTitle(), utf8("Torvash — 37/100"));
    EXPECT_FALSE(control<QPushButton>("按钮1")->isEnabled());

    ASSERT_TRUE(runOffUiThread([this] {
        controls().SetRunning(false);
        controls().RunEnded(RunSummary{RunEnding::ResultsEnd, 37, {}});
    }));
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("Torvash"));
    EXPECT_TRUE(control<QPushButton>("按钮1")->isEnabled());
}

// One cell outside the single row or its three columns.
struct CellCase
{
    const char* id;
    int32_t row;
    int32_t column;
};

void PrintTo(const CellCase& cell, std::ostream* out)
{
    *out << cell.id;
}

class MissingCellTest : public WindowFrontEndTest, public ::testing::WithParamInterface<CellCase>
{};

// An out-of-range cell reads as empty and leaves the real row readable, from INT32_MIN to
// INT32_MAX rows and columns -1 and 3.
TEST_P(MissingCellTest, ReadsEmpty)
{
    const CellCase& cell = GetParam();
    addRow("001", "title", "//item.demo.test/1");

    EXPECT_EQ(m_window->ResultCellText(cell.row, cell.column).bytes(), "");
    ASSERT_EQ(rows()->rowCount(), 1);
    EXPECT_EQ(m_window->ResultCellText(0, kPageColumn).bytes(), "001");
    EXPECT_EQ(m_window->ResultCellText(0, kTitleColumn).bytes(), "title");
    EXPECT_EQ(m_window->ResultCellText(0, kLinkColumn).bytes(), "//item.demo.test/1");
}

INSTANTIATE_TEST_SUITE_P(Cells, MissingCellTest,
                         ::testing::Values(CellCase{"RowMinusOne", -1, kPageColumn},
                                           CellCase{"RowPastTheEnd", 1, kPageColumn},
                                           CellCase{"LargestRow", INT32_MAX, kLinkColumn},
                                           CellCase{"SmallestRow", INT32_MIN, kTitleColumn},
                                           CellCase{"ColumnThree", 0, 3}, CellCase{"ColumnMinusOne", 0, -1}),
                         [](const auto& info) { return std::string(info.param.id); });

enum class Modal
{
    Message, // the run's message, shown from its thread
    RowMenu,
};

void PrintTo(Modal modal, std::ostream* out)
{
    *out << (modal == Modal::Message ? "message" : "row menu");
}

class ModalTest : public WindowFrontEndTest, public ::testing::WithParamInterface<Modal>
{};

// While a message box or the row menu runs its own loop, another thread's row add and its waiting
// field read must still be carried out.
TEST_P(ModalTest, CallsFromOtherThreadsAreCarriedOutWhileItIsOpen)
{
    // 请稍候
    constexpr const char* kMessage = "\xC7\xEB\xC9\xD4\xBA\xF2";
    addRow("001", "title", "//item.demo.test/1");
    selectRow(0);
    // Shared between mayClose on the window's thread, the caller thread and, for messages, the
    // messenger thread.
    std::atomic<bool> open = false;
    std::atomic<bool> callsDone = false;
    std::atomic<bool> closed = false;
    std::atomic<bool> callerEnded = false;
    // Written only in mayClose on the window's thread and read after the joins, so it needs no
    // atomic.
    bool callsDoneBeforeClosing = false;
    std::chrono::steady_clock::time_point openedAt;
    DialogWatcher watcher;
    // Runs inside the box's or the menu's own event loop: it stays open until the calls are through, or
    // until it is clear that they wait for it, which they would do for good.
    watcher.mayClose = [&] {
        // The first call marks the time the box or menu opened and lets the caller start.
        if (!open) {
            openedAt = std::chrono::steady_clock::now();
            open = true;
        }
        // Keeps the box or menu open until the calls are done, or until kPatience has passed since
        // it opened. When time runs out, the flag records false and the test fails instead of
        // hanging.
        if (!callsDone && std::chrono::steady_clock::now() - openedAt < kPatience)
            return false;
        callsDoneBeforeClosing = callsDone;
        return true;
    };
    int rowsWhileOpen = -1;
    std::thread caller([&] {
        // The calls are made only once the box or menu is open; if it never opens, nothing is
        // called and callsDone stays false.
        if (waitFor([&] { return open.load(); }, kPatience)) {
            controls().AddResultRow(ResultRow{.page = "002", .title = "while it is open"});
            controls().FieldText(InputField::Seller); // a call that waits for its answer
            // Set only after both calls have returned, the field read included.
            rowsWhileOpen = 2;
            callsDone = true;
        }
        callerEnded = true;
    });
    std::thread messenger;
    if (GetParam() == Modal::Message) {
        messenger = std::thread([&] {
            // ShowMessage returns only when the box has closed.
            controls().ShowMessage(kMessage);
            closed = true;
        });
    } else {
        // On this path the menu's loop runs on the test's own thread, so closed is set once the
        // menu has closed.
        rightClickInList();
        closed = true;
    }

    // Spins events so that the calls queued for the window can run, for up to three times
    // kPatience.
    const bool ended = spinUntil([&] { return closed && callerEnded; }, 3 * kPatience);
    if (!ended)
        m_window->close(); // lets every caller go
    // Joined only after the spin, since the messenger may be waiting for the box that the spin
    // lets close.
    if (messenger.joinable())
        messenger.join();
    caller.join();

    ASSERT_TRUE(ended);
    ASSERT_TRUE(callsDone) << "it never opened";
    EXPECT_TRUE(callsDoneBeforeClosing) << "the calls waited for it to close";
    EXPECT_EQ(rowsWhileOpen, 2);
    ASSERT_EQ(rows()->rowCount(), 2);
    EXPECT_EQ(m_window->ResultCellText(1, kTitleColumn).bytes(), "while it is open");
    if (GetParam() == Modal::RowMenu) {
        EXPECT_EQ(watcher.menus.size(), 1U);
        return;
    }
    ASSERT_EQ(watcher.boxes.size(), 1U);
    // The box shows the run's GBK message decoded, with the fixed caption and no owner.
    EXPECT_EQ(watcher.boxes[0].text, decodeGbk(kMessage));
    EXPECT_EQ(watcher.boxes[0].caption, utf8("信息："));
    EXPECT_FALSE(watcher.boxes[0].hasOwner);
}

INSTANTIATE_TEST_SUITE_P(Modals, ModalTest, ::testing::Values(Modal::Message, Modal::RowMenu),
                         [](const auto& info) {
                             return info.param == Modal::Message ? "Message" : "RowMenu";
                         });

} // namespace
} // namespace torvash

namespace torvash {
namespace {

// A character without a GBK form gives nullopt from encodeGbk and '?' from encodeGbkLossy, and
// later conversions on the same thread still work.
TEST(GbkText, AConversionThatFailedLeavesTheNextOnesOnTheSameThreadAlone)
{
    const QString tea = utf8("茶");
    const QString smile = utf8("😀");
    EXPECT_EQ(encodeGbkLossy(utf8("a😀b")).bytes(), "a?b");
    EXPECT_EQ(encodeGbk(tea), std::optional<Text>("\xB2\xE8"));
    EXPECT_EQ(encodeGbk(smile), std::nullopt);
    EXPECT_EQ(encodeGbk(tea), std::optional<Text>("\xB2\xE8"));
    EXPECT_EQ(decodeGbk("\xB2\xE8"), tea);
}

} // namespace
} // namespace torvash
