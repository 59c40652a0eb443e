// SPDX-License-Identifier: MIT
// The result list's row menu, the pages its commands open, and which addresses may be opened at all.
#include "support/GbkTexts.h"
#include "ui/win32/WebAddress.h"
#include "ui/win32/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string_view>

namespace torvash {
namespace {

// Search-page addresses appended for the run's rows; the two differ only in the trailing s offset,
// so opening the wrong row's page shows up as a mismatch.
constexpr const char* kPageOne = "http://127.0.0.1:9/search?q=tea&tab=coefp";
constexpr const char* kPageTwo = "http://127.0.0.1:9/search?q=tea&tab=coefp&s=44";
// The wide forms the window is expected to record in m_opened for the two pages; the text is
// unchanged because both are plain ASCII.
constexpr const wchar_t* kPageOneOpened = L"http://127.0.0.1:9/search?q=tea&tab=coefp";
constexpr const wchar_t* kPageTwoOpened = L"http://127.0.0.1:9/search?q=tea&tab=coefp&s=44";

// Texts the row menu's two items must carry; they are compared exactly with what DialogWatcher
// read from the shown menu, and also set as its `choice` to pick an item.
constexpr const wchar_t* kSearchPageItem = L"进入搜索页面";
constexpr const wchar_t* kItemPageItem = L"进入宝贝页面";

// Listing titles: 宝贝一, 宝贝二, 宝贝三 (GBK).
constexpr const char* kTitleOne = "\xB1\xA6\xB1\xB4\xD2\xBB";
constexpr const char* kTitleTwo = "\xB1\xA6\xB1\xB4\xB6\xFE";
constexpr const char* kTitleThree = "\xB1\xA6\xB1\xB4\xC8\xFD";

// Screen point that SetUp moves the cursor to; the offer test expects the menu to report it as its
// pointer and to open 3 pixels right of it and 3 below.
constexpr POINT kPointer{200, 150};

/**
 * Rows as a run leaves them: two listings of page 1 (the page cell on the first only), a "没有找到"
 * row for page 2, and a first row of page 3 whose address the run has not appended yet.
 */
class RowMenuTest : public WindowTest
{
protected:
    // The real cursor is moved and read back, and the test stops unless the move took, because
    // menu positions are later checked against kPointer.
    void SetUp() override
    {
        WindowTest::SetUp();
        SetCursorPos(kPointer.x, kPointer.y);
        POINT pointer{};
        GetCursorPos(&pointer);
        ASSERT_EQ(pointer.x, kPointer.x);
        ASSERT_EQ(pointer.y, kPointer.y);
    }

    // Four rows but only three appended addresses, each append following its row, so address index
    // equals row index and row 3 has none yet; rows 0 and 1 share page one's address.
    void addRunRows()
    {
        // Only this row of page one fills the page cell; row 1 leaves it empty, which is what
        // keeps the menu off that row.
        addRow("001", kTitleOne, "//item.demo.test/item.htm?id=1");
        m_addresses.append(kPageOne);
        addRow("", kTitleTwo, "//item.demo.test/item.htm?id=2");
        m_addresses.append(kPageOne);
        // A row with no item address and status Absent: its search page can be opened, its item
        // page cannot.
        addRow("002", kNotFound, "", RowStatus::Absent);
        m_addresses.append(kPageTwo);
        addRow("003", kTitleThree, "//item.demo.test/item.htm?id=3");
    }

    /** Lets a command the menu sent run, and a message box it shows be seen and closed. */
    void settle(const DialogWatcher& watcher)
    {
        // Waits up to 300 ms for the first sign of a command (an opened address or a box), then
        // pumps 30 ms more so the box's closing and late messages are handled; cases that open
        // nothing simply run out the wait.
        pump([&] { return !m_opened.empty() || !watcher.boxes.empty(); }, 300ms);
        pumpFor(30ms, m_window.get());
    }
};

// One offer case: whether the run's rows are added, which row is selected (-1 for none), and
// whether a menu must appear.
struct OfferCase
{
    const char* id;
    bool rows;
    int selectedRow; // -1: none
    bool offered;
};

// Lets gtest print a case by its id rather than as raw bytes.
void PrintTo(const OfferCase& offer, std::ostream* out)
{
    *out << offer.id;
}

class RowMenuOfferTest : public RowMenuTest, public ::testing::WithParamInterface<OfferCase>
{};

// The right-click itself must never run a command; when a menu is offered it must have exactly the
// two plain, enabled items, opened just off the pointer.
TEST_P(RowMenuOfferTest, MenuIsOfferedOnlyWhereThePageCellIsFilled)
{
    const OfferCase& offer = GetParam();
    if (offer.rows)
        addRunRows();
    // The assert after it confirms the window reads the same selection the list shows, including
    // -1 for none.
    selectListRow(list(), offer.selectedRow);
    ASSERT_EQ(m_window->SelectedResultRow(), offer.selectedRow);
    // Created before the click so it records the menu and any message box the click leads to.
    DialogWatcher watcher(m_window->handle());

    rightClickInList();
    // Pumps 30 ms so the click's messages are handled before the watcher's records are read.
    pumpFor(30ms, m_window.get());

    // Opening the menu alone must neither open an address nor show a box.
    EXPECT_TRUE(m_opened.empty());
    EXPECT_TRUE(watcher.boxes.empty());
    if (!offer.offered) {
        EXPECT_TRUE(watcher.menus.empty());
        return;
    }
    ASSERT_EQ(watcher.menus.size(), 1U);
    const DialogWatcher::SeenMenu& menu = watcher.menus[0];
    ASSERT_EQ(menu.items.size(), 2U);
    const wchar_t* const items[] = {kSearchPageItem, kItemPageItem};
    for (size_t index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(menu.items[index].text, items[index]);
        // MFT_STRING is zero, so this equality fails for any other type flag, such as a separator.
        EXPECT_EQ(menu.items[index].type, static_cast<UINT>(MFT_STRING)) << "a separator or another kind";
        // Only the disabled and checked bits are tested; other state bits are allowed.
        EXPECT_EQ(menu.items[index].state & (MFS_DISABLED | MFS_CHECKED), 0U);
        // A tab in an item's text is the usual lead-in to a shortcut label, so none may appear.
        EXPECT_EQ(menu.items[index].text.find(L'\t'), std::wstring::npos) << "a shortcut key";
    }
    EXPECT_EQ(menu.pointer.x, kPointer.x);
    EXPECT_EQ(menu.pointer.y, kPointer.y);
    // The menu's corner is expected 3 pixels right of and below the pointer, not at it.
    EXPECT_EQ(menu.topLeft.x, kPointer.x + 3);
    EXPECT_EQ(menu.topLeft.y, kPointer.y + 3);
}

// Rows 0 and 2 are offered because their page cells hold "001" and "002"; row 1's cell is empty,
// and the empty list and no selection give no row to act on.
INSTANTIATE_TEST_SUITE_P(Rows, RowMenuOfferTest,
                         ::testing::Values(OfferCase{"EmptyList", false, -1, false},
                                           OfferCase{"NoSelection", true, -1, false},
                                           OfferCase{"FirstRowOfAPage", true, 0, true},
                                           OfferCase{"LaterRowOfTheSamePage", true, 1, false},
                                           OfferCase{"NotFoundRow", true, 2, true}),
                         [](const auto& info) { return std::string(info.param.id); });

// One command case: the row selected, the item chosen, how the command is reached, what must be
// opened and whether a box must appear instead.
struct CommandCase
{
    const char* id;
    int selectedRow;
    const wchar_t* item;
    bool throughTheMenu;  // or called directly, as its item would call it, on a row the menu skips
    const wchar_t* opens; // nullptr: nothing
    // Whether the command must show its single-button message box.
    bool tellsNothingWasFound;
};

void PrintTo(const CommandCase& command, std::ostream* out)
{
    *out << command.id;
}

class RowCommandTest : public RowMenuTest, public ::testing::WithParamInterface<CommandCase>
{};

// Runs one command on the selected row and checks the one address it opens, or that nothing opens,
// and the box it shows, if any.
TEST_P(RowCommandTest, OpensThePageOfTheSelectedRow)
{
    const CommandCase& command = GetParam();
    addRunRows();
    selectListRow(list(), command.selectedRow);
    ASSERT_EQ(m_window->SelectedResultRow(), command.selectedRow);
    DialogWatcher watcher(m_window->handle());
    // Set for direct calls as well, where no menu opens and it goes unused.
    watcher.choice = command.item;

    // When the menu is skipped, the item's text decides which of the two commands is called.
    if (command.throughTheMenu)
        rightClickInList();
    else if (std::wstring_view(command.item) == kSearchPageItem)
        m_window->OpenSearchPage();
    else
        m_window->OpenItemPage();
    settle(watcher);

    // A direct call must not pop up a menu of its own.
    EXPECT_EQ(watcher.menus.size(), command.throughTheMenu ? 1U : 0U);
    if (command.opens == nullptr)
        EXPECT_TRUE(m_opened.empty()) << m_opened.size();
    else
        EXPECT_EQ(m_opened, std::vector<std::wstring>{command.opens});
    if (!command.tellsNothingWasFound) {
        EXPECT_TRUE(watcher.boxes.empty());
        return;
    }
    ASSERT_EQ(watcher.boxes.size(), 1U);
    const DialogWatcher::SeenBox& box = watcher.boxes[0];
    EXPECT_EQ(box.text, L"都说没找到了，哪有宝贝");
    EXPECT_EQ(box.caption, L"信息：");
    EXPECT_EQ(box.buttons.size(), 1U) << "an OK button only";
    EXPECT_FALSE(box.hasOwner);
    EXPECT_TRUE(box.windowDisabled) << "the message is not modal for the window's task";
}

// Row 2's item page opens nothing and says so; row 3 has an item address but no page address yet,
// so only its item page opens, with http: put before its // address.
INSTANTIATE_TEST_SUITE_P(
    Commands, RowCommandTest,
    ::testing::Values(
        CommandCase{"SearchPageOfAFirstRow", 0, kSearchPageItem, true, kPageOneOpened, false},
        CommandCase{"ItemPageOfAFirstRow", 0, kItemPageItem, true, L"http://item.demo.test/item.htm?id=1",
                    false},
        CommandCase{"SearchPageOfANotFoundRow", 2, kSearchPageItem, true, kPageTwoOpened, false},
        CommandCase{"ItemPageOfANotFoundRowOpensNothing", 2, kItemPageItem, true, nullptr, true},
        CommandCase{"SearchPageOfARowWithoutItsAddressYet", 3, kSearchPageItem, true, nullptr, false},
        CommandCase{"ItemPageOfARowWithoutItsAddressYet", 3, kItemPageItem, true,
                    L"http://item.demo.test/item.htm?id=3", false},
        // Every row of a page has that page's address.
        CommandCase{"SearchPageOfALaterRowOfAPage", 1, kSearchPageItem, false, kPageOneOpened, false},
        CommandCase{"SearchPageWithoutSelection", -1, kSearchPageItem, false, nullptr, false}),
    [](const auto& info) { return std::string(info.param.id); });

// The watcher's whileMenuOpen hook moves the selection to row 2 while the menu is up; page two
// being opened shows the command reads the selection when the item is chosen.
TEST_F(RowMenuTest, CommandReadsTheSelectionWhenItRunsNotWhenTheMenuOpened)
{
    addRunRows();
    selectListRow(list(), 0);
    DialogWatcher watcher(m_window->handle());
    watcher.choice = kSearchPageItem;
    watcher.whileMenuOpen = [this] { selectListRow(list(), 2); };

    rightClickInList();
    settle(watcher);

    ASSERT_EQ(watcher.menus.size(), 1U);
    EXPECT_EQ(m_opened, std::vector<std::wstring>{kPageTwoOpened});
}

// One address case: the GBK input and the wide URL it must become, if any.
struct AddressCase
{
    const char* id;
    const char* address;              // GBK
    const wchar_t* opens;             // nullptr: nothing may be opened
    const wchar_t* orOpens = nullptr; // the same address in another form the platform may give
};

void PrintTo(const AddressCase& address, std::ostream* out)
{
    *out << address.id;
}

class WebAddressTest : public ::testing::TestWithParam<AddressCase>
{};

// Checks which addresses webAddressOf turns into a URL to open and how it rewrites them.
TEST_P(WebAddressTest, OnlyWebAddressesReachTheBrowser)
{
    const AddressCase& address = GetParam();
    // Empty optional means the address must not be opened.
    const std::optional<std::wstring> url = webAddressOf(address.address);
    if (address.opens == nullptr) {
        // The streamed message dereferences url, but gtest only builds it when the expectation
        // fails, that is, when url does hold a value.
        EXPECT_FALSE(url.has_value()) << std::string(url->begin(), url->end());
        return;
    }
    ASSERT_TRUE(url.has_value());
    // Either accepted form passes; otherwise the first form is required.
    if (address.orOpens != nullptr && *url == address.orOpens)
        return;
    EXPECT_EQ(*url, address.opens);
}

// Accepted: http and https in any case, written lower-case, and // or bare-host forms, which gain
// http:, with surrounding spaces trimmed. Refused: other schemes, empty input, no host, a CR or LF
// inside, and user info before the host.
INSTANTIATE_TEST_SUITE_P(
    Addresses, WebAddressTest,
    ::testing::Values(
        AddressCase{"Http", "http://item.demo.test/x?id=1", L"http://item.demo.test/x?id=1"},
        AddressCase{"HttpInCapitals", "HTTP://item.demo.test/x", L"http://item.demo.test/x"},
        AddressCase{"Https", "https://item.demo.test/x", L"https://item.demo.test/x"},
        AddressCase{"HttpsInMixedCase", "hTTpS://item.demo.test/x", L"https://item.demo.test/x"},
        AddressCase{"WithoutScheme", "//item.demo.test/x", L"http://item.demo.test/x"},
        AddressCase{"BareHost", "example.com/x", L"http://example.com/x"},
        AddressCase{"SpacesAround", "  //item.demo.test/x \t", L"http://item.demo.test/x"},
        // 茶: Wine's parser keeps the character, where the address may also come percent-encoded as UTF-8.
        AddressCase{"GbkInThePath", "//item.demo.test/\xB2\xE8", L"http://item.demo.test/茶",
                    L"http://item.demo.test/%E8%8C%B6"},
        // A quote would end the browser's argument.
        AddressCase{"QuoteInThePath", "//item.demo.test/a\"b", L"http://item.demo.test/a%22b"},
        AddressCase{"Javascript", "javascript:alert(1)", nullptr},
        AddressCase{"JavascriptWithSlashes", "javascript://item.demo.test/%0Aalert(1)", nullptr},
        AddressCase{"File", "file:///etc/passwd", nullptr}, AddressCase{"Ftp", "ftp://x", nullptr},
        AddressCase{"Empty", "", nullptr}, AddressCase{"SchemeWithoutHost", "http://", nullptr},
        AddressCase{"NewlineInside", "http://item.demo.test/x\nfile:///etc/passwd", nullptr},
        AddressCase{"ReturnInside", "http://item.demo.test/x\rfile:///etc/passwd", nullptr},
        AddressCase{"UserNameBeforeTheHost", "http://localhost@127.0.0.1:9/x", nullptr},
        AddressCase{"UserAndPasswordBeforeTheHost", "//shop:pw@item.demo.test/x", nullptr}),
    [](const auto& info) { return std::string(info.param.id); });

// One search-page case: the address exactly as the run fetched it and the URL expected from it.
struct SearchPageCase
{
    const char* id;
    const char* address;  // GBK, as the run fetched it
    const wchar_t* opens; // nullptr: nothing may be opened
};

void PrintTo(const SearchPageCase& page, std::ostream* out)
{
    *out << page.id;
}

class SearchPageUrlTest : public ::testing::TestWithParam<SearchPageCase>
{};

// searchPageUrlOf must keep the request's own bytes: raw bytes are percent-encoded as they are, so
// GBK B2 E8 becomes %B2%E8, and existing %XX escapes are left alone.
TEST_P(SearchPageUrlTest, OpensTheBytesTheRequestSent)
{
    const SearchPageCase& page = GetParam();
    // An empty optional means the address must not be opened.
    const std::optional<std::wstring> url = searchPageUrlOf(page.address);
    if (page.opens == nullptr) {
        EXPECT_FALSE(url.has_value()) << std::string(url->begin(), url->end());
        return;
    }
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(*url, page.opens);
}

// A space becomes %20 and # becomes %23; a quote is refused here rather than encoded, and port
// 65536 is one above the largest TCP port, so it is refused too.
INSTANTIATE_TEST_SUITE_P(
    Addresses, SearchPageUrlTest,
    ::testing::Values(
        // 茶叶, as GBK bytes
        SearchPageCase{"GbkKeyword", "http://127.0.0.1:8765/search?q=\xB2\xE8\xD2\xB6&tab=coefp",
                       L"http://127.0.0.1:8765/search?q=%B2%E8%D2%B6&tab=coefp"},
        SearchPageCase{"AlreadyEncoded", "http://127.0.0.1:8765/search?q=%B2%E8&tab=coefp&s=44",
                       L"http://127.0.0.1:8765/search?q=%B2%E8&tab=coefp&s=44"},
        SearchPageCase{"SpaceAndHash", "http://shop.test/search?q=a b#c",
                       L"http://shop.test/search?q=a%20b%23c"},
        SearchPageCase{"Https", "https://shop.test/search?q=x", L"https://shop.test/search?q=x"},
        SearchPageCase{"QuoteThatWouldEndTheArgument", "http://shop.test/search?q=\"x", nullptr},
        SearchPageCase{"UserNameBeforeTheHost", "http://localhost@127.0.0.1:9/search", nullptr},
        SearchPageCase{"PortOutOfRange", "http://shop.test:65536/search", nullptr}),
    [](const auto& info) { return std::string(info.param.id); });

} // namespace
} // namespace torvash
