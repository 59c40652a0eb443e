// SPDX-License-Identifier: MIT
// The tracker window under Wine on a temporary history: its empty and error states, a keyword added
// through the dialog, a check run against the demo marketplace (the list, the chart and the table
// follow it, and closing the window in the middle keeps what was fetched), removing with the question
// first, the CSV export, the chart's ranges and the remembered place.
#include "ui/win32/TrackerWindow.h"
#include "fetch/FetchPage.h"
#include "stack/HistoryStack.h"
#include "stack/SearchStack.h"
#include "text/win32/GbkText.h"
#include "text/win32/Utf8Text.h"
#include "track/TrackedCheck.h"
#include "ui/win32/TrackedKeywordDialog.h"
#include "ui/win32/WindowPlacementStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace torvash {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// 茶叶 and 茶叶旗舰店, as the demo marketplace lists them.
const Text kTea("\xB2\xE8\xD2\xB6");
const Text kTeaShop("\xB2\xE8\xD2\xB6\xC6\xEC\xBD\xA2\xB5\xEA");
// Registry value for the window's remembered place, used only here and deleted in SetUp so each
// test starts without one.
constexpr const wchar_t* kPlacementValue = L"TrackerWindowTestPlacement";

std::string demoMarketRoot()
{
    const char* root = std::getenv("TORVASH_DEMO_MARKET");
    return root != nullptr ? root : "";
}

/** Handles this thread's messages until `condition` holds or `timeout` passes; whether it held. */
bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    // WM_QUIT is swallowed so a quit posted by a closing window does not end the loop; the
    // condition is tested after each message and after each drain.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT)
                continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
            if (condition())
                return true;
        }
        if (condition())
            return true;
        // Rounding up keeps a deadline a fraction of a millisecond away from ending the wait
        // early.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // Sleeps at most 5 ms for new input, so thread timers such as ModalAnswerer's still fire
        // promptly.
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(std::min<long long>(left.count(), 5)),
                                    QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

// Collects this thread's visible top-level windows whose class name matches exactly; dialogs and
// message boxes are found this way.
std::vector<HWND> visibleThreadWindows(const wchar_t* className)
{
    struct Search
    {
        const wchar_t* className;
        std::vector<HWND> found;
    } search{className, {}};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM context) {
            auto& search = *reinterpret_cast<Search*>(context);
            wchar_t name[256] = {};
            GetClassNameW(window, name, 256);
            if (IsWindowVisible(window) && std::wstring_view(name) == search.className)
                search.found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring textOf(HWND window)
{
    // One extra character for the terminator, then cut to the length actually copied.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

int rowCount(HWND list)
{
    return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
}

// Reads up to 511 characters of one cell of a report-view list.
std::wstring cellOf(HWND list, int row, int column)
{
    wchar_t text[512] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 512;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

/**
 * Answers the modal windows the window opens, from a timer of this thread (it fires inside their own
 * loops): the add/edit dialog gets `form` typed in and accepted, and is cancelled if it is still open
 * after refusing it; each message box is recorded and answered with `boxAnswer`. One at a time.
 */
class ModalAnswerer
{
public:
    // A windowless thread timer calls tick every 20 ms; the thread-local pointer is how the static
    // callback finds this object, and the destructor clears it with the timer.
    ModalAnswerer() : m_timer(SetTimer(nullptr, 0, 20, &ModalAnswerer::tick)) { t_answerer = this; }
    ~ModalAnswerer()
    {
        KillTimer(nullptr, m_timer);
        t_answerer = nullptr;
    }
    ModalAnswerer(const ModalAnswerer&) = delete;
    ModalAnswerer& operator=(const ModalAnswerer&) = delete;

    std::optional<TrackedKeywordForm> form;
    int boxAnswer = IDOK;
    std::vector<std::wstring> boxTexts;
    int dialogsSeen = 0;

private:
    // Ticks arriving without an answerer are ignored.
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD)
    {
        if (t_answerer != nullptr)
            t_answerer->look();
    }

    void look()
    {
        // Message boxes have the standard dialog class "#32770"; a new one has its 0xFFFF
        // control's text recorded and gets a posted click of boxAnswer, while m_box keeps one
        // still closing from being answered twice.
        for (const HWND box : visibleThreadWindows(L"#32770")) {
            if (box == m_box)
                continue;
            m_box = box;
            boxTexts.push_back(textOf(GetDlgItem(box, 0xFFFF)));
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(boxAnswer, BN_CLICKED), 0);
            // Only one box per tick; the dialog under it waits for a later tick.
            return;
        }
        for (const HWND dialog : visibleThreadWindows(TrackedKeywordDialog::kClassName)) {
            if (!IsWindowEnabled(dialog))
                continue; // a message box of its own is up
            // A dialog already filled and still open: a box since the fill means the form was
            // refused, so it is cancelled; without one its OK may still be in progress and it is
            // left alone.
            if (dialog == m_filled) {
                if (boxTexts.size() > m_boxesAtFill)
                    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                continue;
            }
            m_filled = dialog;
            m_boxesAtFill = boxTexts.size();
            ++dialogsSeen;
            // With no form set, each add/edit dialog is cancelled unfilled.
            if (!form) {
                PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                continue;
            }
            const auto field = [dialog](KeywordDialogControl id) {
                return GetDlgItem(dialog, static_cast<int>(id));
            };
            SetWindowTextW(field(KeywordDialogControl::Keyword), form->keyword.c_str());
            SetWindowTextW(field(KeywordDialogControl::Sellers), form->sellers.c_str());
            SetWindowTextW(field(KeywordDialogControl::Interval), form->interval.c_str());
            SetWindowTextW(field(KeywordDialogControl::TimeOfDay), form->timeOfDay.c_str());
            // Posted rather than sent, so the click is handled by the dialog's own loop after this
            // tick returns.
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        }
    }

    // Thread-local because the timer callback carries no context of its own.
    static inline thread_local ModalAnswerer* t_answerer = nullptr;
    UINT_PTR m_timer;
    HWND m_box = nullptr;
    HWND m_filled = nullptr;
    size_t m_boxesAtFill = 0;
};

/** The demo marketplace's checks as the program runs them, but with no wait between pages. */
TrackedCheckRunner unpacedRunner()
{
    return trackedCheckRunner(SearchStackSettings{},
                              Pace{.betweenPages = {0ms, 0ms}, .betweenChecks = {0ms, 0ms}});
}

class TrackerWindowTest : public ::testing::Test
{
protected:
    // Each test gets its own folder, named by process id and a counter, so neither other processes
    // nor earlier tests share its history file.
    void SetUp() override
    {
        wchar_t temporary[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temporary);
        m_folder = fs::path(temporary) / (L"torvash-tracker-" + std::to_wstring(GetCurrentProcessId()) +
                                          L"-" + std::to_wstring(++s_count));
        fs::create_directories(m_folder);
        m_store = m_folder / "history.sqlite";
        // The store is opened, given a zero pace and released at the end of the statement, before
        // the window opens its own.
        openHistoryStore(m_store, m_text)->setSetting(kPaceSetting, "0-0,0-0");
        // Removes any remembered place so the window opens where it opens by default.
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kProgramRegistryKey, kPlacementValue);
    }

    // The window is destroyed and its leftover messages drained once (a zero timeout and a false
    // condition) before the folder is deleted; failures to delete are ignored.
    void TearDown() override
    {
        m_window.reset();
        pumpUntil([] { return false; }, 0ms);
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    // The default opener reopens the test's store on each call and holds m_text by reference, so
    // it must not outlive the fixture.
    TrackerSetup setup(HistoryOpener opener = {})
    {
        if (!opener)
            opener = [file = m_store, &text = m_text] { return openHistoryStore(file, text); };
        const std::string root = demoMarketRoot().empty() ? "http://127.0.0.1:9" : demoMarketRoot();
        return TrackerSetup{.openHistory = std::move(opener),
                            .runCheck = unpacedRunner(),
                            .siteRoot = Text(std::string_view(root)),
                            .text = m_text};
    }

    void openWindow(HistoryOpener opener = {})
    {
        m_window = std::make_unique<TrackerWindow>(setup(std::move(opener)),
                                                   TrackerWindowOptions{.placementValue = kPlacementValue});
        // The test stops here if the window could not be created.
        ASSERT_TRUE(m_window->create());
        m_window->show();
        // Its keywords are read on a thread of their own.
        pumpUntil([this] { return !m_window->session()->isLoading(); }, std::chrono::seconds(10));
    }

    HWND list() const { return m_window->control(TrackerControl::List); }
    HWND checks() const { return m_window->control(TrackerControl::Checks); }
    // BM_CLICK is sent, so a modal dialog opened by the click runs its loop inside this call; that
    // is why ModalAnswerer acts from a timer.
    void click(TrackerButton id) { SendMessageW(m_window->button(id), BM_CLICK, 0, 0); }

    /** Starts a check of the selected keyword and waits for its end; the texts the list showed meanwhile. */
    std::vector<std::wstring> checkNowAndWait()
    {
        std::vector<std::wstring> lastChecks;
        click(TrackerButton::CheckNow);
        // The check is already running when the click returns, and its button is disabled.
        EXPECT_TRUE(m_window->session()->isChecking());
        EXPECT_FALSE(IsWindowEnabled(m_window->button(TrackerButton::CheckNow)));
        const bool ended = pumpUntil(
            [&] {
                // The condition samples the LastCheck cell on every call, so the returned texts
                // show what the list displayed throughout the check; it may run up to 90 s.
                lastChecks.push_back(cellOf(list(), 0, static_cast<int>(TrackerColumn::LastCheck)));
                return !m_window->session()->isChecking();
            },
            90s);
        EXPECT_TRUE(ended) << "the check did not end";
        return lastChecks;
    }

    // Counts fixtures in this process so each gets a new folder.
    static inline int s_count = 0;
    Win32Utf8Conversion m_text;
    fs::path m_folder;
    fs::path m_store;
    std::unique_ptr<TrackerWindow> m_window;
};

TEST_F(TrackerWindowTest, EmptyHistoryShowsTheEmptyMessageInsteadOfTheList)
{
    openWindow();
    EXPECT_EQ(textOf(m_window->handle()), wideOfUtf8(kTrackerTitle));
    EXPECT_EQ(m_window->message(), wideOfUtf8(kNoTrackedKeywords));
    EXPECT_TRUE(IsWindowVisible(m_window->control(TrackerControl::Message)));
    EXPECT_FALSE(IsWindowVisible(list()));
    EXPECT_EQ(m_window->chart().message(), wideOfUtf8(kSelectKeyword));
    EXPECT_TRUE(IsWindowEnabled(m_window->button(TrackerButton::Add)));
    EXPECT_FALSE(IsWindowEnabled(m_window->button(TrackerButton::Edit)));
    EXPECT_FALSE(IsWindowEnabled(m_window->button(TrackerButton::Remove)));
    EXPECT_FALSE(IsWindowEnabled(m_window->button(TrackerButton::CheckNow)));
    // Each button's caption matches its entry in kTrackerButtons.
    for (const TrackerButtonLayout& layout : kTrackerButtons)
        EXPECT_EQ(textOf(m_window->button(layout.id)), wideOfUtf8(layout.caption));
}

TEST_F(TrackerWindowTest, HistoryThatCannotBeOpenedSaysWhyAndWhatToDo)
{
    // The opener throws StoreError: the message must start with kStoreNotOpened and carry both the
    // error's own text and the help text, and every button is disabled.
    openWindow([]() -> std::unique_ptr<HistoryStore> { throw StoreError("disk I/O error"); });
    const std::wstring& message = m_window->message();
    EXPECT_EQ(message.rfind(wideOfUtf8(kStoreNotOpened), 0), 0u) << utf8OfWide(message);
    EXPECT_NE(message.find(L"disk I/O error"), std::wstring::npos);
    EXPECT_NE(message.find(wideOfUtf8(kStoreNotOpenedHelp)), std::wstring::npos);
    for (const TrackerButtonLayout& layout : kTrackerButtons)
        EXPECT_FALSE(IsWindowEnabled(m_window->button(layout.id)));
}

// The answerer fills and accepts the dialog inside click's modal loop, so the keyword is saved by
// the time click returns.
TEST_F(TrackerWindowTest, KeywordAddedThroughTheDialogIsListedPerSellerAndSelected)
{
    openWindow();
    ModalAnswerer answerer;
    answerer.form = TrackedKeywordForm{L"茶叶", L"茶叶旗舰店\r\n别家茶店", L"1d", L"09:30"};
    click(TrackerButton::Add);

    EXPECT_EQ(answerer.dialogsSeen, 1);
    EXPECT_TRUE(answerer.boxTexts.empty());
    EXPECT_TRUE(m_window->message().empty());
    ASSERT_EQ(rowCount(list()), 2);
    EXPECT_EQ(cellOf(list(), 0, static_cast<int>(TrackerColumn::Keyword)), L"茶叶");
    EXPECT_EQ(cellOf(list(), 0, static_cast<int>(TrackerColumn::Seller)), L"茶叶旗舰店");
    // Only a keyword's first row shows the keyword; its second seller's row leaves that cell
    // empty.
    EXPECT_EQ(cellOf(list(), 1, static_cast<int>(TrackerColumn::Keyword)), L"");
    EXPECT_EQ(cellOf(list(), 1, static_cast<int>(TrackerColumn::Seller)), L"别家茶店");
    ASSERT_NE(m_window->selectedTrackedId(), 0);
    EXPECT_EQ(m_window->chart().message(), wideOfUtf8(kNoChecksYet));
    const TrackedSummary* summary = m_window->session()->summary(m_window->selectedTrackedId());
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->tracked.atMinute, 9 * 60 + 30);
    // The site comes from the setup's siteRoot, not from the form.
    EXPECT_EQ(summary->tracked.site,
              Text(std::string_view(demoMarketRoot().empty() ? "http://127.0.0.1:9" : demoMarketRoot())));
}

// An empty seller field is refused: one box naming the sellers is recorded, the still-open dialog
// is cancelled, nothing is kept, and the window is enabled again.
TEST_F(TrackerWindowTest, DialogRefusingAFormKeepsNothing)
{
    openWindow();
    ModalAnswerer answerer;
    answerer.form = TrackedKeywordForm{L"茶叶", L"", L"1d", L""};
    click(TrackerButton::Add);

    ASSERT_EQ(answerer.boxTexts.size(), 1u);
    EXPECT_NE(answerer.boxTexts[0].find(L"卖家"), std::wstring::npos) << utf8OfWide(answerer.boxTexts[0]);
    EXPECT_EQ(m_window->message(), wideOfUtf8(kNoTrackedKeywords));
    EXPECT_TRUE(m_window->session()->summaries().empty());
    EXPECT_TRUE(IsWindowEnabled(m_window->handle())) << "the dialog left its owner disabled";
}

TEST_F(TrackerWindowTest, EditingChangesTheSellersAndTheSchedule)
{
    openWindow();
    // track adds a keyword directly, without the dialog; a nonzero id is required.
    const int64_t id = m_window->track(TrackedKeyword{.keyword = kTea, .sellers = {kTeaShop}});
    ASSERT_NE(id, 0);
    ModalAnswerer answerer;
    // The second seller, after a comma, becomes row 1; the interval changes to 12 hours.
    answerer.form = TrackedKeywordForm{L"茶叶", L"茶叶旗舰店, 另一家", L"12h", L""};
    click(TrackerButton::Edit);

    ASSERT_EQ(rowCount(list()), 2);
    EXPECT_EQ(cellOf(list(), 1, static_cast<int>(TrackerColumn::Seller)), L"另一家");
    EXPECT_EQ(m_window->session()->summary(id)->tracked.everySeconds, 12 * 3600);
    EXPECT_EQ(m_window->selectedTrackedId(), id);
}

struct RemoveCase
{
    const char* id;
    int answer;
    bool removed;
};

void PrintTo(const RemoveCase& remove, std::ostream* out)
{
    *out << remove.id;
}

class TrackerRemoveTest : public TrackerWindowTest, public ::testing::WithParamInterface<RemoveCase>
{};

// The removal question must name the keyword in full-width quotes, and only a Yes answer removes
// it, leaving the empty message.
TEST_P(TrackerRemoveTest, AsksFirstAndRemovesOnlyOnYes)
{
    openWindow();
    ASSERT_NE(m_window->track(TrackedKeyword{.keyword = kTea, .sellers = {kTeaShop}}), 0);
    ModalAnswerer answerer;
    answerer.boxAnswer = GetParam().answer;
    click(TrackerButton::Remove);

    ASSERT_EQ(answerer.boxTexts.size(), 1u);
    EXPECT_NE(answerer.boxTexts[0].find(L"“茶叶”"), std::wstring::npos) << utf8OfWide(answerer.boxTexts[0]);
    EXPECT_EQ(m_window->session()->summaries().empty(), GetParam().removed);
    EXPECT_EQ(rowCount(list()), GetParam().removed ? 0 : 1);
    EXPECT_EQ(m_window->message(), GetParam().removed ? wideOfUtf8(kNoTrackedKeywords) : L"");
}

INSTANTIATE_TEST_SUITE_P(Answers, TrackerRemoveTest,
                         ::testing::Values(RemoveCase{"Yes", IDYES, true}, RemoveCase{"No", IDNO, false}),
                         [](const auto& info) { return std::string(info.param.id); });

// Runs a real check against the demo marketplace and follows it into the list, the chart, the
// checks table, another range and the CSV export.
TEST_F(TrackerWindowTest, CheckAgainstTheDemoMarketUpdatesListChartTableAndExport)
{
    if (demoMarketRoot().empty())
        GTEST_SKIP() << "needs TORVASH_DEMO_MARKET (scripts/test-windows.sh sets it)";
    openWindow();
    const int64_t id = m_window->track(TrackedKeyword{.keyword = kTea, .sellers = {kTeaShop}});
    ASSERT_NE(id, 0);

    const std::vector<std::wstring> lastChecks = checkNowAndWait();
    // A further 20 ms lets the messages posted at the check's end update the list, chart and
    // table.
    pumpUntil([] { return false; }, 20ms);

    // The list said where the check was while it ran, and the figures once it ended.
    const std::wstring firstPage = wideOfUtf8(checkingText(1));
    // The progress text for page 1 must be among the sampled texts, so the cell showed where the
    // check was while it ran.
    EXPECT_NE(std::find(lastChecks.begin(), lastChecks.end(), firstPage), lastChecks.end());
    EXPECT_TRUE(IsWindowEnabled(m_window->button(TrackerButton::CheckNow)));
    ASSERT_EQ(rowCount(list()), 1);
    const std::wstring rank = cellOf(list(), 0, static_cast<int>(TrackerColumn::Rank));
    EXPECT_FALSE(rank.empty());
    EXPECT_NE(rank, L"\x5931\x8D25") << "the check failed"; // 失败
    EXPECT_FALSE(m_window->list().rows()[0].trend.empty());
    ASSERT_TRUE(m_window->chart().scene().has_value());
    EXPECT_EQ(m_window->chart().scene()->marks.size(), 1u);
    EXPECT_EQ(m_window->chart().scene()->marks[0].kind, ChartScene::MarkKind::Ranked);
    EXPECT_EQ(rowCount(checks()), 1);

    // Another range lays the same check out again.
    SendMessageW(m_window->rangeButton(ChartRange::Week), BM_CLICK, 0, 0);
    EXPECT_EQ(m_window->range(), ChartRange::Week);
    EXPECT_EQ(SendMessageW(m_window->rangeButton(ChartRange::Week), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(m_window->rangeButton(ChartRange::Month), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    ASSERT_TRUE(m_window->chart().scene().has_value());
    EXPECT_EQ(m_window->chart().scene()->marks.size(), 1u);

    // The export: a byte order mark, quoted fields, CRLF lines, the check's line with its keyword.
    const fs::path csvFile = m_folder / "history.csv";
    {
        // A stale file at the target shows the export replaces it rather than appending.
        std::ofstream(csvFile) << "an older export";
    }
    ASSERT_TRUE(m_window->exportCsvTo(csvFile.wstring()));
    // The .partial name must not remain after a successful export.
    EXPECT_FALSE(fs::exists(csvFile.wstring() + L".partial"));
    std::ifstream in(csvFile, std::ios::binary);
    const std::string csv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(csv.rfind("\xEF\xBB\xBF\"check\",\"started\"", 0), 0u) << csv.substr(0, 40);
    EXPECT_EQ(csv.find("an older export"), std::string::npos);
    size_t lines = 0;
    // Every LF must follow a CR; two lines are expected, the header and the single check.
    for (size_t at = csv.find('\n'); at != std::string::npos; at = csv.find('\n', at + 1)) {
        EXPECT_EQ(csv[at - 1], '\r');
        ++lines;
    }
    EXPECT_EQ(lines, 2u);
    EXPECT_NE(csv.find(",\"" + utf8OfWide(L"茶叶") + "\","), std::string::npos);
    EXPECT_NE(csv.find(",\"" + utf8OfWide(L"茶叶旗舰店") + "\","), std::string::npos);
}

// The window is destroyed while the list shows page 3, which must take under 10 s; the record kept
// ends as Stopped, with at least two pages loaded and a last page below 100.
TEST_F(TrackerWindowTest, ClosingDuringACheckStopsItAndKeepsThePagesFetched)
{
    if (demoMarketRoot().empty())
        GTEST_SKIP() << "needs TORVASH_DEMO_MARKET (scripts/test-windows.sh sets it)";
    openWindow();
    ASSERT_NE(m_window->track(TrackedKeyword{.keyword = kTea, .sellers = {kTeaShop}}), 0);
    click(TrackerButton::CheckNow);
    const std::wstring thirdPage = wideOfUtf8(checkingText(3));
    ASSERT_TRUE(pumpUntil(
        [&] { return cellOf(list(), 0, static_cast<int>(TrackerColumn::LastCheck)) == thirdPage; }, 60s));

    const auto start = std::chrono::steady_clock::now();
    m_window.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);

    // A fresh store reads what the closed window's check saved.
    const std::vector<CheckRecord> kept = openHistoryStore(m_store, m_text)->checks(CheckFilter{});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].ending, CheckEnding::Stopped);
    EXPECT_GE(kept[0].pagesLoaded, 2);
    EXPECT_LT(kept[0].lastPage, 100);
}

// The window is moved to 40,30 at 700 by 560 and closed; reopened under the same placement value,
// it must come back with the same corner and size.
TEST_F(TrackerWindowTest, ReopensAtThePlaceItWasClosedAt)
{
    openWindow();
    MoveWindow(m_window->handle(), 40, 30, 700, 560, TRUE);
    RECT before{};
    GetWindowRect(m_window->handle(), &before);
    m_window.reset();

    openWindow();
    RECT after{};
    GetWindowRect(m_window->handle(), &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
}

} // namespace
} // namespace torvash
