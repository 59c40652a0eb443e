// SPDX-License-Identifier: MIT
// The result list's row menu, the pages its commands open, and which addresses may be opened at all.
#include "ui/qt/WindowTestSupport.h"

#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

namespace torvash {
namespace {

using namespace std::chrono_literals;

// The run's search addresses for pages 1 and 2. addRunRows appends them to m_addresses, and the
// command cases expect exactly these strings to be opened, so if either changes, the expected URLs
// below must change with it.
constexpr const char* kPageOne = "http://127.0.0.1:9/search?q=tea&tab=coefp";
constexpr const char* kPageTwo = "http://127.0.0.1:9/search?q=tea&tab=coefp&s=44";

// Texts of the menu's two items. They are compared, after utf8 conversion, with what DialogWatcher
// saw, and used as the watcher's choice to pick an item.
constexpr const char* kSearchPageItem = "进入搜索页面";
constexpr const char* kItemPageItem = "进入宝贝页面";

// The pointer is put here before each test. The menu is expected at this point plus (3, 3), that
// is at (203, 153).
const QPoint kPointer(200, 150);

/**
 * Rows as a run leaves them: two listings of page 1 (the page cell on the first only), a "没有找到"
 * row for page 2, and a first row of page 3 whose address the run has not appended yet.
 */
class RowMenuTest : public WindowTest
{
protected:
    void SetUp() override
    {
        showWindow();
        QCursor::setPos(kPointer);
        // Asserted here because the menu-position check depends on the cursor really being at
        // kPointer. A platform that ignored setPos would otherwise fail later with a less clear
        // message.
        ASSERT_EQ(QCursor::pos(), kPointer);
    }

    void addRunRows()
    {
        addRow("001", kTitleOne, "//item.demo.test/item.htm?id=1");
        m_addresses.append(kPageOne);
        addRow("", kTitleTwo, "//item.demo.test/item.htm?id=2");
        m_addresses.append(kPageOne);
        // The not-found row has an empty link, so its item-page command has nothing to open.
        addRow("002", kNotFound, "");
        m_addresses.append(kPageTwo);
        // No append follows, so m_addresses holds three entries, indexed by row, for four rows.
        // Row 3's search page has nothing to open, while its item page still opens from its link
        // cell.
        addRow("003", kTitleThree, "//item.demo.test/item.htm?id=3");
    }

    /** Lets a command queued by the menu run, and a message box it shows be seen and closed. */
    void settle(const DialogWatcher& watcher)
    {
        // Waits up to 50 ms for a URL opened or a box seen, then spins 10 ms more so that a second
        // open or box following the first is also caught. Cases that open nothing spend the full
        // 50 ms.
        spinUntil([&] { return !m_opened.empty() || !watcher.boxes.empty(); }, 50ms);
        spinFor(10ms);
    }
};

// One right-click case: whether rows are added, which row is selected, and whether the two-item
// menu should appear.
struct OfferCase
{
    const char* id;
    bool rows;
    int selectedRow; // -1: none
    bool offered;
};

// Lets gtest print a case by its id instead of dumping the struct's bytes; the other PrintTo
// overloads below do the same.
void PrintTo(const OfferCase& offer, std::ostream* out)
{
    *out << offer.id;
}

class RowMenuOfferTest : public RowMenuTest, public ::testing::WithParamInterface<OfferCase>
{};

// A menu appears only when the selected row has a filled page cell: the first row of a page, the
// not-found row included. No rows, no selection, or a later row of the same page gives no menu.
TEST_P(RowMenuOfferTest, MenuIsOfferedOnlyWhereThePageCellIsFilled)
{
    const OfferCase& offer = GetParam();
    if (offer.rows)
        addRunRows();
    if (offer.selectedRow >= 0)
        selectRow(offer.selectedRow);
    // Makes sure the selection reached the window, so that a failure below is about the menu and
    // not about selectRow.
    ASSERT_EQ(m_window->SelectedResultRow(), offer.selectedRow);
    DialogWatcher watcher;

    rightClickInList();
    spinFor(20ms); // a menu opened without waiting for it would show by now

    // Opening the menu must neither open a page nor show a box in any case; only choosing an item
    // may do that.
    EXPECT_TRUE(m_opened.empty());
    EXPECT_TRUE(watcher.boxes.empty());
    if (!offer.offered) {
        EXPECT_TRUE(watcher.menus.empty());
        return;
    }
    // Exactly one menu, with exactly two plain items: enabled, not checkable, no shortcut and no
    // separator.
    ASSERT_EQ(watcher.menus.size(), 1U);
    const DialogWatcher::SeenMenu& menu = watcher.menus[0];
    EXPECT_EQ(menu.objectName, utf8("菜单"));
    ASSERT_EQ(menu.actions.size(), 2U);
    const char* const items[] = {kSearchPageItem, kItemPageItem};
    for (size_t index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        const DialogWatcher::SeenAction& action = menu.actions[index];
        EXPECT_EQ(action.text, utf8(items[index]));
        EXPECT_TRUE(action.enabled);
        EXPECT_FALSE(action.checkable);
        EXPECT_FALSE(action.hasShortcut);
        EXPECT_FALSE(action.separator);
    }
    // The menu's top-left is 3 pixels right of and below the pointer the watcher recorded, and
    // that pointer must be kPointer itself.
    EXPECT_EQ(menu.topLeft, menu.cursor + QPoint(3, 3));
    EXPECT_EQ(menu.cursor, kPointer);
}

INSTANTIATE_TEST_SUITE_P(Rows, RowMenuOfferTest,
                         ::testing::Values(OfferCase{"EmptyList", false, -1, false},
                                           OfferCase{"NoSelection", true, -1, false},
                                           OfferCase{"FirstRowOfAPage", true, 0, true},
                                           OfferCase{"LaterRowOfTheSamePage", true, 1, false},
                                           OfferCase{"NotFoundRow", true, 2, true}),
                         [](const auto& info) { return std::string(info.param.id); });

// How the watcher picks the item, or, for DirectCall, the command is called with no menu at all.
enum class Choosing
{
    LeftClick,
    RightClick,
    // EnterKey and DirectCall both map to Qt::NoButton in chooseWith below.
    EnterKey,
    DirectCall, // the command is called as its item would call it, on a row the menu skips
};

struct CommandCase
{
    const char* id;
    int selectedRow;
    const char* item;
    Choosing choosing;
    const char* opens; // nullptr: nothing
    // Whether exactly one message box is expected; when false, no box may appear.
    bool tellsNothingWasFound;
};

void PrintTo(const CommandCase& command, std::ostream* out)
{
    *out << command.id;
}

class RowCommandTest : public RowMenuTest, public ::testing::WithParamInterface<CommandCase>
{};

TEST_P(RowCommandTest, OpensThePageOfTheSelectedRow)
{
    const CommandCase& command = GetParam();
    // Only DirectCall needs this, to decide whether to call OpenSearchPage or OpenItemPage itself.
    const bool searchPage = std::string_view(command.item) == kSearchPageItem;
    addRunRows();
    if (command.selectedRow >= 0)
        selectRow(command.selectedRow);
    ASSERT_EQ(m_window->SelectedResultRow(), command.selectedRow);
    DialogWatcher watcher;
    watcher.choice = utf8(command.item);
    // Maps the case to the button the watcher clicks the item with; the keyboard and direct cases
    // use NoButton.
    watcher.chooseWith = command.choosing == Choosing::LeftClick    ? Qt::LeftButton
                         : command.choosing == Choosing::RightClick ? Qt::RightButton
                                                                    : Qt::NoButton;

    if (command.choosing != Choosing::DirectCall)
        rightClickInList();
    else if (searchPage)
        m_window->OpenSearchPage();
    else
        m_window->OpenItemPage();
    // Both the menu path and the direct call may queue their work, so the result is only read
    // after settle.
    settle(watcher);

    // The direct cases must show no menu; every other case shows exactly one.
    EXPECT_EQ(watcher.menus.size(), command.choosing == Choosing::DirectCall ? 0U : 1U);
    if (command.opens == nullptr) {
        // On failure this prints the first URL that was opened anyway.
        EXPECT_TRUE(m_opened.empty()) << m_opened.front().toString().toStdString();
    } else {
        // Exactly one URL, equal to the expected one, so a second open fails here too. A
        // scheme-less link comes back with http: prepended.
        EXPECT_EQ(m_opened, std::vector<QUrl>{QUrl(utf8(command.opens))});
    }
    if (!command.tellsNothingWasFound) {
        EXPECT_TRUE(watcher.boxes.empty());
        return;
    }
    // The not-found row's item command shows a fixed information box with only an Ok button, no
    // icon and no owner widget.
    ASSERT_EQ(watcher.boxes.size(), 1U);
    const DialogWatcher::SeenBox& box = watcher.boxes[0];
    EXPECT_EQ(box.text, utf8("都说没找到了，哪有宝贝"));
    EXPECT_EQ(box.caption, utf8("信息："));
    EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(box.icon, QMessageBox::NoIcon);
    EXPECT_FALSE(box.hasOwner);
}

// The items can be chosen with either mouse button or the keyboard.
INSTANTIATE_TEST_SUITE_P(
    Commands, RowCommandTest,
    ::testing::Values(
        CommandCase{"SearchPageOfAFirstRow", 0, kSearchPageItem, Choosing::LeftClick, kPageOne, false},
        CommandCase{"ItemPageOfAFirstRow", 0, kItemPageItem, Choosing::RightClick,
                    "http://item.demo.test/item.htm?id=1", false},
        CommandCase{"SearchPageOfANotFoundRow", 2, kSearchPageItem, Choosing::RightClick, kPageTwo, false},
        CommandCase{"ItemPageOfANotFoundRowOpensNothing", 2, kItemPageItem, Choosing::LeftClick, nullptr,
                    true},
        CommandCase{"SearchPageOfARowWithoutItsAddressYet", 3, kSearchPageItem, Choosing::EnterKey, nullptr,
                    false},
        CommandCase{"ItemPageOfARowWithoutItsAddressYet", 3, kItemPageItem, Choosing::EnterKey,
                    "http://item.demo.test/item.htm?id=3", false},
        // Every row of a page has that page's address.
        CommandCase{"SearchPageOfALaterRowOfAPage", 1, kSearchPageItem, Choosing::DirectCall, kPageOne,
                    false},
        CommandCase{"SearchPageWithoutSelection", -1, kSearchPageItem, Choosing::DirectCall, nullptr, false}),
    [](const auto& info) { return std::string(info.param.id); });

// The selection moves from row 0 to row 2 inside mayClose, after the menu opened but before the
// item runs. The page opened is page 2's, so the command reads the selection when it runs.
TEST_F(RowMenuTest, CommandReadsTheSelectionWhenItRunsNotWhenTheMenuOpened)
{
    addRunRows();
    selectRow(0);
    DialogWatcher watcher;
    watcher.choice = utf8(kSearchPageItem);
    // Moved while the menu is open, just before the item is chosen.
    watcher.mayClose = [this] {
        selectRow(2);
        // Returning true lets the menu close and the chosen item go ahead.
        return true;
    };

    rightClickInList();
    settle(watcher);

    ASSERT_EQ(watcher.menus.size(), 1U);
    EXPECT_EQ(m_opened, std::vector<QUrl>{QUrl(utf8(kPageTwo))});
}

// The label's link opens the forum address only on a left click. Right and middle clicks must open
// nothing.
TEST_F(RowMenuTest, HyperlinkOpensTheForumOnALeftPressOnly)
{
    QWidget* hyperlink = control<QLabel>("超级链接框1");
    ASSERT_NE(hyperlink, nullptr);

    QTest::mouseClick(hyperlink, Qt::RightButton);
    QTest::mouseClick(hyperlink, Qt::MiddleButton);
    EXPECT_TRUE(m_opened.empty());

    QTest::mouseClick(hyperlink, Qt::LeftButton);
    EXPECT_EQ(m_opened, std::vector<QUrl>{QUrl(QStringLiteral("http://forum.morvale.example"))});
}

// One address as the run stores it (GBK bytes) and the URL it must become, if any.
struct AddressCase
{
    const char* id;
    const char* address; // GBK
    const char* opens;   // UTF-8; nullptr: nothing may be opened
};

void PrintTo(const AddressCase& address, std::ostream* out)
{
    *out << address.id;
}

// No window is needed here, so this is a plain parameterized test without the window fixture.
class WebAddressTest : public ::testing::TestWithParam<AddressCase>
{};

// webAddressOf gives a URL only for http or https, in any letter case, with a host and no user
// part. A scheme-less address is taken as http, and GBK bytes in the path come back as the UTF-8
// characters of the QUrl.
TEST_P(WebAddressTest, OnlyWebAddressesReachTheBrowser)
{
    const AddressCase& address = GetParam();
    const std::optional<QUrl> url = webAddressOf(address.address);
    if (address.opens == nullptr) {
        // url-> is only reached when the check fails, that is when a URL was made, and shows which
        // one.
        EXPECT_FALSE(url.has_value()) << url->toString().toStdString();
        return;
    }
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(*url, QUrl(utf8(address.opens))) << url->toString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, WebAddressTest,
    ::testing::Values(AddressCase{"Http", "http://item.demo.test/x?id=1", "http://item.demo.test/x?id=1"},
                      AddressCase{"HttpInCapitals", "HTTP://item.demo.test/x", "http://item.demo.test/x"},
                      AddressCase{"Https", "https://item.demo.test/x", "https://item.demo.test/x"},
                      AddressCase{"HttpsInMixedCase", "hTTpS://item.demo.test/x", "https://item.demo.test/x"},
                      AddressCase{"WithoutScheme", "//item.demo.test/x", "http://item.demo.test/x"},
                      AddressCase{"BareHost", "example.com/x", "http://example.com/x"},
                      // 茶
                      AddressCase{"GbkInThePath", "//item.demo.test/\xB2\xE8", "http://item.demo.test/茶"},
                      AddressCase{"Javascript", "javascript:alert(1)", nullptr},
                      AddressCase{"JavascriptWithSlashes", "javascript://item.demo.test/%0Aalert(1)",
                                  nullptr},
                      AddressCase{"File", "file:///etc/passwd", nullptr},
                      AddressCase{"Ftp", "ftp://x", nullptr}, AddressCase{"Empty", "", nullptr},
                      AddressCase{"SchemeWithoutHost", "http://", nullptr},
                      AddressCase{"NewlineInside", "http://item.demo.test/x\nfile:///etc/passwd", nullptr},
                      AddressCase{"ReturnInside", "http://item.demo.test/x\rfile:///etc/passwd", nullptr},
                      AddressCase{"UserNameBeforeTheHost", "http://localhost@127.0.0.1:9/x", nullptr},
                      AddressCase{"UserAndPasswordBeforeTheHost", "//shop:pw@item.demo.test/x", nullptr}),
    [](const auto& info) { return std::string(info.param.id); });

} // namespace
} // namespace torvash

namespace torvash {
namespace {

// With a tracker adder installed, the menu has a separator and a track item after the two page
// items. Choosing the track item passes the keyword and seller of the last started search, as GBK
// bytes, and opens no page.
TEST_F(RowMenuTest, WithATrackerTheMenuOffersToTrackTheLastSearchAfterASeparator)
{
    std::vector<std::pair<std::string, std::string>> tracked;
    // Copies the bytes out at once, so the recorded pair does not depend on the Text objects
    // living on.
    m_window->setTrackerAdder([&](const Text& keyword, const Text& seller) {
        tracked.emplace_back(std::string(keyword.bytes()), std::string(seller.bytes()));
    });
    // A starter that does nothing, so the button click below records the search's texts without
    // starting a run.
    m_window->setSearchStarter([] {});
    typeInto(control<QLineEdit>("编辑框1"), utf8("茶叶"));
    typeInto(control<QLineEdit>("编辑框2"), utf8("茶叶旗舰店"));
    QTest::mouseClick(control<QPushButton>("按钮1"), Qt::LeftButton);
    // Edited after the search: the search's own texts are the ones tracked.
    typeInto(control<QLineEdit>("编辑框1"), utf8("x"));
    addRunRows();
    selectRow(0);
    DialogWatcher watcher;
    watcher.choice = utf8("加入排名追踪");

    rightClickInList();
    settle(watcher);
    // The adder may be called after the menu closes, and settle only watches opened URLs and
    // boxes, so this waits up to 100 ms for the adder separately.
    spinUntil([&] { return !tracked.empty(); }, 100ms);

    ASSERT_EQ(watcher.menus.size(), 1U);
    const std::vector<DialogWatcher::SeenAction>& actions = watcher.menus[0].actions;
    // Two page items, a separator and the track item, in that order.
    ASSERT_EQ(actions.size(), 4U);
    EXPECT_EQ(actions[0].text, utf8(kSearchPageItem));
    EXPECT_EQ(actions[1].text, utf8(kItemPageItem));
    EXPECT_TRUE(actions[2].separator);
    EXPECT_EQ(actions[3].text, utf8("加入排名追踪"));
    EXPECT_TRUE(m_opened.empty());
    ASSERT_EQ(tracked.size(), 1U);
    // These are the texts typed before the click, not the "x" typed afterwards.
    EXPECT_EQ(tracked[0].first, "\xB2\xE8\xD2\xB6");                          // 茶叶
    EXPECT_EQ(tracked[0].second, "\xB2\xE8\xD2\xB6\xC6\xEC\xBD\xA2\xB5\xEA"); // 茶叶旗舰店
}

} // namespace
} // namespace torvash
