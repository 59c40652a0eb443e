// SPDX-License-Identifier: MIT
// The main window's ways into the tracker: its system menu's item, and the row menu's item that tracks
// the last search's keyword and seller.
#include "ui/win32/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace torvash {
namespace {

// System-command id the window is expected to give its tracker item, sent below as WM_SYSCOMMAND's
// wParam.
constexpr UINT kOpenTrackerCommand = 0x0110;

// Reads each item's text and type by position, writing a separator as "-" so menus compare as
// string lists; texts are cut at 127 characters.
std::vector<std::wstring> menuItems(HMENU menu)
{
    std::vector<std::wstring> items;
    for (int index = 0; index < GetMenuItemCount(menu); ++index) {
        wchar_t text[128] = {};
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_STRING | MIIM_FTYPE;
        item.dwTypeData = text;
        item.cch = 128;
        GetMenuItemInfoW(menu, static_cast<UINT>(index), TRUE, &item);
        items.push_back((item.fType & MFT_SEPARATOR) != 0 ? L"-" : text);
    }
    return items;
}

using TrackerMenuTest = WindowTest;

// setTrackerOpener is called twice, yet the system menu must grow by one separator and one item
// only, and the command must run an opener exactly once, which the shared counter would show as 2
// otherwise.
TEST_F(TrackerMenuTest, SystemMenuGainsTheTrackerItemOnceAndItOpensTheTracker)
{
    const size_t before = menuItems(GetSystemMenu(m_window->handle(), FALSE)).size();
    int opened = 0;
    m_window->setTrackerOpener([&opened] { ++opened; });
    m_window->setTrackerOpener([&opened] { ++opened; });
    const std::vector<std::wstring> items = menuItems(GetSystemMenu(m_window->handle(), FALSE));
    ASSERT_EQ(items.size(), before + 2);
    EXPECT_EQ(items[before], L"-");
    EXPECT_EQ(items[before + 1], std::wstring(L"排名追踪…"));

    // SendMessageW runs the handler before returning, so the count can be checked at once.
    SendMessageW(m_window->handle(), WM_SYSCOMMAND, kOpenTrackerCommand, 0);
    EXPECT_EQ(opened, 1);
}

// The row menu must hand the tracker the keyword and seller of the search that ran, converted to
// GBK, and gain a separator and a third item after its two.
TEST_F(TrackerMenuTest, RowMenuTracksTheLastSearchsKeywordAndSeller)
{
    std::optional<std::pair<Text, Text>> tracked;
    // Gives the search button a starter to call, so the click counts as a search without fetching
    // anything.
    m_window->setSearchStarter([] {});
    m_window->setSearchTracker(
        [&tracked](const Text& keyword, const Text& seller) { tracked.emplace(keyword, seller); });
    SendMessageW(control(ControlId::KeywordField), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"茶叶"));
    SendMessageW(control(ControlId::SellerField), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"茶叶旗舰店"));
    SendMessageW(control(ControlId::SearchButton), BM_CLICK, 0, 0);
    // The fields change after the search started: the search's own words are tracked.
    SendMessageW(control(ControlId::KeywordField), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"绿茶"));
    addRow("001", "x", "//item.demo.test/item.htm?id=1");
    m_addresses.append("http://127.0.0.1:9/search?q=x&tab=coefp");
    selectListRow(list(), 0);

    DialogWatcher watcher(m_window->handle());
    watcher.choice = std::wstring(L"加入排名追踪");
    rightClickInList();
    // Waits up to 2 s for the chosen item to reach the tracker callback.
    pump([&tracked] { return tracked.has_value(); }, 2s);

    ASSERT_EQ(watcher.menus.size(), 1u);
    const auto& items = watcher.menus[0].items;
    ASSERT_EQ(items.size(), 4u);
    EXPECT_NE(items[2].type & MFT_SEPARATOR, 0u);
    EXPECT_EQ(items[3].text, std::wstring(L"加入排名追踪"));
    ASSERT_TRUE(tracked.has_value());
    EXPECT_EQ(tracked->first, Text("\xB2\xE8\xD2\xB6"));                          // 茶叶
    EXPECT_EQ(tracked->second, Text("\xB2\xE8\xD2\xB6\xC6\xEC\xBD\xA2\xB5\xEA")); // 茶叶旗舰店
}

TEST_F(TrackerMenuTest, RowMenuHasNoTrackerItemBeforeAnySearch)
{
    // A tracker callback alone is not enough: with no search run, the menu keeps its two items.
    m_window->setSearchTracker([](const Text&, const Text&) {});
    addRow("001", "x", "//item.demo.test/item.htm?id=1");
    selectListRow(list(), 0);
    DialogWatcher watcher(m_window->handle());
    rightClickInList();
    ASSERT_EQ(watcher.menus.size(), 1u);
    EXPECT_EQ(watcher.menus[0].items.size(), 2u);
}

} // namespace
} // namespace torvash
