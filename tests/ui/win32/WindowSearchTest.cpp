// SPDX-License-Identifier: MIT
// Searches started from the window's button through the real stack (WinINet on a worker per fetch):
// against the demo marketplace, which runs natively beside Wine, the rows the Linux build gives for the
// same search; the run's field messages; and closing the window while a run is under way.
#include "stack/SearchStack.h"
#include "ui/win32/WindowSearchRunner.h"
#include "ui/win32/WindowTestSupport.h"

#include <winsock2.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <set>
#include <string>

namespace torvash {
namespace {

using Clock = std::chrono::steady_clock;

/** The demo marketplace's root, "http://127.0.0.1:PORT", as the test script started it. */
std::string demoMarketRoot()
{
    const char* root = std::getenv("TORVASH_DEMO_MARKET");
    return root != nullptr ? root : "";
}

std::wstring fromUtf8(const std::string& text)
{
    if (text.empty())
        return {};
    std::wstring wide(text.size(), L'\0');
    wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                                        static_cast<int>(text.size()), wide.data(),
                                                        static_cast<int>(wide.size()))));
    return wide;
}

using Rows = std::vector<std::vector<std::wstring>>;

/** Rows the Linux build's command line wrote for a search: page, title and link, tab-separated UTF-8. */
Rows linuxRows(const std::string& fileName)
{
    const char* folder = std::getenv("TORVASH_LINUX_ROWS");
    Rows rows;
    if (folder == nullptr)
        return rows;
    std::ifstream file(std::string(folder) + "/" + fileName, std::ios::binary);
    for (std::string line; std::getline(file, line);) {
        std::vector<std::wstring> cells;
        size_t start = 0;
        for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
            cells.push_back(fromUtf8(line.substr(start, tab - start)));
            start = tab + 1;
        }
        cells.push_back(fromUtf8(line.substr(start)));
        rows.push_back(std::move(cells));
    }
    return rows;
}

Rows shownRows(HWND list)
{
    Rows rows;
    for (int row = 0; row < listRowCount(list); ++row)
        rows.push_back({listCell(list, row, 0), listCell(list, row, 1), listCell(list, row, 2)});
    return rows;
}

/** The window with a search runner behind its button, wired as the program wires them. */
class SearchWindowTest : public WindowTest
{
protected:
    void TearDown() override
    {
        WindowTest::TearDown(); // the window first: its closing step stops the run
        m_runner.reset();
        m_stack.reset();
    }

    void wireRunner(const std::string& siteRoot)
    {
        m_stack =
            std::make_unique<SearchStack>(SearchStackSettings{.siteRoot = Text(std::string_view(siteRoot))});
        SearchRunSetup setup = m_stack->runSetup(controls());
        // The window reads the fixture's address list, so the run writes there too.
        m_runner = std::make_unique<WindowSearchRunner>(
            SearchRunSetup{setup.frontEnd, m_addresses, std::move(setup.fetchPage), setup.siteRoot});
        m_window->setSearchStarter([this] { m_runner->StartSearchRun(); });
        m_window->setClosingStep([this] { m_runner->requestStop(); });
    }

    void fillFields(const wchar_t* keyword, const wchar_t* seller)
    {
        SendMessageW(control(ControlId::KeywordField), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(keyword));
        SendMessageW(control(ControlId::SellerField), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(seller));
    }

    void clickSearch() { SendMessageW(control(ControlId::SearchButton), BM_CLICK, 0, 0); }

    std::unique_ptr<SearchStack> m_stack;
    std::unique_ptr<WindowSearchRunner> m_runner;
};

struct DemoSearchCase
{
    const char* id;
    const wchar_t* keyword;
    const wchar_t* seller;
    const char* linuxRows;     // the file the test script wrote from the Linux build's run
    const char* firstPageTail; // the first page's address after the root, as the request sent it
};

void PrintTo(const DemoSearchCase& search, std::ostream* out)
{
    *out << search.id;
}

class DemoSearchTest : public SearchWindowTest, public ::testing::WithParamInterface<DemoSearchCase>
{};

TEST_P(DemoSearchTest, FillsTheListWithTheRowsOfTheLinuxBuildAndOpensTheFirstPageFetched)
{
    const DemoSearchCase& search = GetParam();
    const std::string root = demoMarketRoot();
    const Rows expected = linuxRows(search.linuxRows);
    if (root.empty() || expected.empty())
        GTEST_SKIP()
            << "needs TORVASH_DEMO_MARKET and TORVASH_LINUX_ROWS (scripts/test-windows.sh sets them)";
    wireRunner(root);
    fillFields(search.keyword, search.seller);
    const HWND button = control(ControlId::SearchButton);
    std::set<std::wstring> captions;

    clickSearch();
    ASSERT_TRUE(m_runner->running());
    const bool ended = pump(
        [&] {
            captions.insert(windowText(m_window->handle()));
            return !m_runner->running();
        },
        60s);
    ASSERT_TRUE(ended) << "the run did not end";
    pumpFor(20ms, m_window.get());

    EXPECT_TRUE(IsWindowEnabled(button));
    EXPECT_EQ(windowText(m_window->handle()), L"Torvash");
    EXPECT_TRUE(captions.contains(L"Torvash \u2014 1/100")) << "no progress in the caption";
    const Rows shown = shownRows(list());
    EXPECT_EQ(shown.size(), expected.size());
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(m_addresses.count(), listRowCount(list()));

    // The first row's menu opens the page the run fetched it from, as the request sent it.
    selectListRow(list(), 0);
    DialogWatcher watcher(m_window->handle());
    watcher.choice = L"进入搜索页面";
    rightClickInList();
    pump([this] { return !m_opened.empty(); }, 2s);
    const std::string opened = root + search.firstPageTail;
    EXPECT_EQ(m_opened, std::vector<std::wstring>{std::wstring(opened.begin(), opened.end())});
}

INSTANTIATE_TEST_SUITE_P(
    DemoMarket, DemoSearchTest,
    ::testing::Values(
        // Found and absent rows over all 100 pages.
        DemoSearchCase{"AllPages", L"茶叶", L"茶叶旗舰店", "tea.tsv", "/search?q=%B2%E8%D2%B6&tab=coefp"},
        // Page 5 always answers 503: found and absent rows, then a failed one, and the run ends there.
        DemoSearchCase{"EndsAtAFailedPage", L"绿茶", L"茶叶旗舰店", "green-tea.tsv",
                       "/search?q=%C2%CC%B2%E8&tab=coefp"}),
    [](const auto& info) { return std::string(info.param.id); });

struct EmptyFieldCase
{
    const char* id;
    const wchar_t* keyword;
    const wchar_t* seller;
    const wchar_t* message;
};

void PrintTo(const EmptyFieldCase& empty, std::ostream* out)
{
    *out << empty.id;
}

class EmptyFieldTest : public SearchWindowTest, public ::testing::WithParamInterface<EmptyFieldCase>
{};

TEST_P(EmptyFieldTest, RunShowsItsMessageLeavesTheListEmptyAndTheButtonEnabled)
{
    const EmptyFieldCase& empty = GetParam();
    wireRunner("http://127.0.0.1:9"); // nothing is fetched
    addRow("001", "x", "//item.demo.test/item.htm?id=1");
    m_addresses.append("http://127.0.0.1:9/search?q=x&tab=coefp");
    fillFields(empty.keyword, empty.seller);
    DialogWatcher watcher(m_window->handle());

    clickSearch();
    ASSERT_TRUE(pump([this] { return !m_runner->running(); }, 10s));

    ASSERT_EQ(watcher.boxes.size(), 1U);
    EXPECT_EQ(watcher.boxes[0].text, empty.message);
    EXPECT_EQ(watcher.boxes[0].caption, L"信息：");
    EXPECT_EQ(watcher.boxes[0].buttons.size(), 1U);
    EXPECT_FALSE(watcher.boxes[0].hasOwner);
    EXPECT_TRUE(watcher.boxes[0].windowDisabled) << "the message is not modal for the window's task";
    EXPECT_EQ(listRowCount(list()), 0);
    EXPECT_EQ(m_addresses.count(), 0);
    EXPECT_EQ(m_window->SelectedResultRow(), -1);
    EXPECT_TRUE(IsWindowEnabled(control(ControlId::SearchButton)));
}

INSTANTIATE_TEST_SUITE_P(
    Fields, EmptyFieldTest,
    ::testing::Values(EmptyFieldCase{"Keyword", L"", L"茶叶旗舰店", L"请输入查询的关键词"},
                      EmptyFieldCase{"Seller", L"茶叶", L"", L"请输入查询的旺旺名"},
                      EmptyFieldCase{"BlankKeyword", L" \u3000 ", L"茶叶旗舰店", L"请输入查询的关键词"},
                      EmptyFieldCase{"BlankSeller", L"茶叶", L"   ", L"请输入查询的旺旺名"}),
    [](const auto& info) { return std::string(info.param.id); });

/** A server on 127.0.0.1 that takes connections into its backlog and never answers them. */
class SilentServer
{
public:
    SilentServer()
    {
        WSADATA data;
        m_started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
        m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof address;
        if (m_socket == INVALID_SOCKET ||
            bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(m_socket, 8) != 0 ||
            getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_root = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }
    ~SilentServer()
    {
        if (m_socket != INVALID_SOCKET)
            closesocket(m_socket);
        if (m_started)
            WSACleanup();
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    [[nodiscard]] const std::string& root() const { return m_root; }

private:
    bool m_started = false;
    SOCKET m_socket = INVALID_SOCKET;
    std::string m_root;
};

// The run stops before its next step and a waiting fetch gives up its worker at once; what is left is
// the window's own teardown and Wine's thread switches, well below this even on a loaded machine.
constexpr auto kPromptly = 1s;

TEST_F(SearchWindowTest, ClosingWhileAPageIsBeingFetchedEndsTheRunPromptly)
{
    const SilentServer server;
    ASSERT_FALSE(server.root().empty());
    wireRunner(server.root());
    fillFields(L"茶叶", L"茶叶旗舰店");
    clickSearch();
    ASSERT_TRUE(pump([this] { return windowText(m_window->handle()) == L"Torvash \u2014 1/100"; }, 5s));
    pumpFor(200ms, m_window.get()); // the request is out, and waits for an answer that never comes

    const Clock::time_point closing = Clock::now();
    PostMessageW(m_window->handle(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(pump([this] { return !m_window->isOpen(); }, 5s));
    EXPECT_TRUE(m_runner->waitUntilEnded(5s));
    EXPECT_LT(Clock::now() - closing, kPromptly);
    EXPECT_FALSE(m_runner->running());
}

TEST_F(SearchWindowTest, EscWhileRowsArriveClosesTheWindowAndEndsTheRunPromptly)
{
    const std::string root = demoMarketRoot();
    if (root.empty())
        GTEST_SKIP() << "needs TORVASH_DEMO_MARKET (scripts/test-windows.sh sets it)";
    wireRunner(root);
    fillFields(L"茶叶", L"茶叶旗舰店");
    clickSearch();
    ASSERT_TRUE(pump([this] { return listRowCount(list()) >= 3; }, 10s));
    ASSERT_TRUE(m_runner->running());
    const HWND focus = GetFocus();
    ASSERT_TRUE(focus != nullptr && IsChild(m_window->handle(), focus))
        << "the disabled button took the focus along";

    const Clock::time_point closing = Clock::now();
    INPUT keys[2] = {};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = VK_ESCAPE;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
    ASSERT_TRUE(pump([this] { return !m_window->isOpen(); }, 5s));
    EXPECT_TRUE(m_runner->waitUntilEnded(5s));
    EXPECT_LT(Clock::now() - closing, kPromptly);
    EXPECT_LT(m_addresses.count(), 100) << "the run went on to its end";
}

} // namespace
} // namespace torvash
