// SPDX-License-Identifier: MIT
#include "ui/win32/TrackerWindow.h"

#include "system/win32/Win32Handles.h"
#include "text/win32/GbkText.h"
#include "text/win32/Utf8Text.h"
#include "ui/win32/ReportList.h"
#include "ui/win32/TrackedKeywordDialog.h"
#include "ui/win32/WindowPlacementStore.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace torvash {

namespace {

/** A session's event, a heap-held function, in the message's LPARAM. */
constexpr UINT kSessionEventMessage = WM_APP + 20;

// Places at 96 DPI.
constexpr int kMargin = 8;
// Sizes of the buttons, of the range buttons and of the smallest window, all at 96 DPI and scaled
// by `scaled`.
constexpr int kButtonWidth = 96;
constexpr int kButtonHeight = 28;
constexpr int kRangeWidth = 64;
constexpr int kRangeHeight = 24;
constexpr int kMinimumWidth = 560;
constexpr int kMinimumHeight = 480;

const wchar_t* kCheckRunEnded = L"检查结束。";
const wchar_t* kCsvWritten = L"已导出：";
const wchar_t* kCsvNotWritten = L"无法导出：";
const wchar_t* kAddTitle = L"添加追踪的关键词";
const wchar_t* kEditTitle = L"编辑追踪的关键词";

// Only the first `%1` in the template is replaced; a template without one is returned unchanged.
std::wstring withKeyword(const char* utf8Template, const std::wstring& keyword)
{
    std::wstring text = wideOfUtf8(utf8Template);
    if (const size_t at = text.find(L"%1"); at != std::wstring::npos)
        text.replace(at, 2, keyword);
    return text;
}

// Negative sizes become zero, so a window squeezed by `layOut` collapses instead of getting an
// inverted rectangle.
RECT placeOf(int left, int top, int width, int height)
{
    return {left, top, left + std::max(width, 0), top + std::max(height, 0)};
}

void moveTo(HWND control, const RECT& place)
{
    MoveWindow(control, place.left, place.top, place.right - place.left, place.bottom - place.top, TRUE);
}

} // namespace

std::wstring TrackerWindow::title()
{
    return wideOfUtf8(kTrackerTitle);
}

TrackerWindow::TrackerWindow(TrackerSetup setup, TrackerWindowOptions options)
    : m_setup(std::move(setup))
    , m_options(std::move(options))
    , m_chart(m_setup.text)
{}

TrackerWindow::~TrackerWindow()
{
    destroy();
}

// The DPI comes from the screen's horizontal pixels per inch, and the window starts centred on the
// primary screen unless a saved placement replaces that position. `m_eventTarget` is set as soon
// as the window exists, so events posted by the session reach it. The session is created only
// after the controls are built, because its events update them.
bool TrackerWindow::create()
{
    const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX),
                                       ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&classes);
    if (const WindowDc screen(nullptr); screen)
        m_dpi = GetDeviceCaps(screen.get(), LOGPIXELSX);
    const int width = scaled(kTrackerWidth);
    const int height = scaled(kTrackerHeight);
    RECT place = placeOf((GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                         (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height);
    const std::optional<WINDOWPLACEMENT> kept =
        m_options.placementValue.empty() ? std::nullopt : keptWindowPlacement(m_options.placementValue);
    if (kept)
        place = kept->rcNormalPosition;
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    if (!createWindow(title().c_str(), style, 0, place.left, place.top, place.right - place.left,
                      place.bottom - place.top))
        return false;
    m_eventTarget = handle();
    if (!buildControls()) {
        destroy();
        return false;
    }
    // Maximizing here lets `show` see the window as zoomed and skip its own `ShowWindow`, which
    // would undo the restored state.
    if (kept && kept->showCmd == SW_SHOWMAXIMIZED)
        ShowWindow(handle(), SW_SHOWMAXIMIZED); // shown by show(), at the size it had
    m_session = std::make_unique<TrackerSession>(
        m_setup, [this](std::function<void()> event) { postEvent(std::move(event)); });
    showMessage(wideOfUtf8(kLoadingHistory));
    layOut();
    return true;
}

void TrackerWindow::show(int showCommand)
{
    if (!IsZoomed(handle()))
        ShowWindow(handle(), showCommand);
    UpdateWindow(handle());
    openHistory();
}

// Controls start with zero size; `layOut` places them. The control id travels in the menu
// argument, as child windows take it.
HWND TrackerWindow::addControl(const wchar_t* className, const std::wstring& text, DWORD style, int id)
{
    const HWND control = CreateWindowExW(0, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0,
                                         0, handle(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                         GetModuleHandleW(nullptr), nullptr);
    if (control != nullptr)
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(m_font->regular()), FALSE);
    return control;
}

bool TrackerWindow::buildControls()
{
    m_font = ChineseFont::choose(m_dpi);
    SendMessageW(handle(), WM_SETFONT, reinterpret_cast<WPARAM>(m_font->regular()), FALSE);
    for (const TrackerButtonLayout& layout : kTrackerButtons) {
        if (addControl(WC_BUTTONW, wideOfUtf8(layout.caption), WS_TABSTOP | BS_PUSHBUTTON,
                       static_cast<int>(layout.id)) == nullptr)
            return false;
    }
    if (!m_list.create(handle(), static_cast<int>(TrackerControl::List), m_dpi, m_font->regular()))
        return false;
    if (addControl(WC_STATICW, L"", SS_CENTER | SS_NOPREFIX, static_cast<int>(TrackerControl::Message)) ==
        nullptr)
        return false;
    // The range buttons get consecutive ids from `FirstRange` in `kChartRanges` order, which
    // `rangeButton` and `handleCommand` rely on. `WS_GROUP` on the first button makes them one
    // radio group.
    for (size_t index = 0; index < kChartRanges.size(); ++index) {
        // Push-like radio buttons: the chosen range stays pressed.
        const DWORD group = index == 0 ? WS_GROUP | WS_TABSTOP : 0;
        if (addControl(WC_BUTTONW, wideOfUtf8(kChartRanges[index].caption),
                       group | BS_AUTORADIOBUTTON | BS_PUSHLIKE,
                       static_cast<int>(TrackerControl::FirstRange) + static_cast<int>(index)) == nullptr)
            return false;
    }
    SendMessageW(rangeButton(m_range), BM_SETCHECK, BST_CHECKED, 0);
    if (!m_chart.create(handle(), static_cast<int>(TrackerControl::Chart), m_font->regular(), m_dpi) ||
        !addChecksTable())
        return false;
    m_statusBar =
        CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0,
                        handle(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(TrackerControl::Status)),
                        GetModuleHandleW(nullptr), nullptr);
    if (m_statusBar == nullptr)
        return false;
    SendMessageW(m_statusBar, WM_SETFONT, reinterpret_cast<WPARAM>(m_font->regular()), FALSE);
    m_chart.showMessage(kSelectKeyword);
    return true;
}

bool TrackerWindow::addChecksTable()
{
    m_checks = createReportList(handle(), static_cast<int>(TrackerControl::Checks), m_font->regular(),
                                LVS_SINGLESEL | LVS_NOSORTHEADER);
    return m_checks != nullptr;
}

HWND TrackerWindow::button(TrackerButton id) const
{
    return handle() != nullptr ? GetDlgItem(handle(), static_cast<int>(id)) : nullptr;
}

HWND TrackerWindow::control(TrackerControl id) const
{
    return handle() != nullptr ? GetDlgItem(handle(), static_cast<int>(id)) : nullptr;
}

// The button's id is `FirstRange` plus the range's index in `kChartRanges`.
HWND TrackerWindow::rangeButton(ChartRange range) const
{
    const auto found =
        std::find_if(kChartRanges.begin(), kChartRanges.end(),
                     [range](const ChartRangeLayout& layout) { return layout.range == range; });
    const int index = static_cast<int>(found - kChartRanges.begin());
    return handle() != nullptr ? GetDlgItem(handle(), static_cast<int>(TrackerControl::FirstRange) + index)
                               : nullptr;
}

// Top to bottom: a row of buttons, the list taking 38% of the space below them, the range buttons,
// the chart taking 60% of what is left, and the checks table taking the rest. The message label
// lies over the list's area. Example at 96 DPI, with a client height of 600 and a 22-pixel status
// bar: bottom 570, list from 44 with height 199, ranges at 251, chart from 279 with height 174,
// and checks from 461 with height 109.
void TrackerWindow::layOut()
{
    RECT client{};
    GetClientRect(handle(), &client);
    // Sending `WM_SIZE` makes the status bar fit itself to the parent before its height is read
    // below.
    SendMessageW(m_statusBar, WM_SIZE, 0, 0);
    RECT statusPlace{};
    GetWindowRect(m_statusBar, &statusPlace);
    const int margin = scaled(kMargin);
    const int width = client.right - 2 * margin;
    const int bottom = client.bottom - (statusPlace.bottom - statusPlace.top) - margin;
    for (size_t index = 0; index < kTrackerButtons.size(); ++index) {
        const int left = margin + static_cast<int>(index) * (scaled(kButtonWidth) + margin);
        moveTo(button(kTrackerButtons[index].id),
               placeOf(left, margin, scaled(kButtonWidth), scaled(kButtonHeight)));
    }
    const int listTop = 2 * margin + scaled(kButtonHeight);
    const int below = std::max(bottom - listTop, 0);
    const RECT listPlace = placeOf(margin, listTop, width, below * 38 / 100);
    moveTo(m_list.handle(), listPlace);
    moveTo(control(TrackerControl::Message), placeOf(margin, listTop + margin, width, scaled(60)));
    const int rangeTop = listPlace.bottom + margin;
    for (size_t index = 0; index < kChartRanges.size(); ++index) {
        const int left = margin + static_cast<int>(index) * (scaled(kRangeWidth) + margin / 2);
        moveTo(rangeButton(kChartRanges[index].range),
               placeOf(left, rangeTop, scaled(kRangeWidth), scaled(kRangeHeight)));
    }
    const int chartTop = rangeTop + scaled(kRangeHeight) + margin / 2;
    const int rest = std::max(bottom - chartTop, 0);
    const int chartHeight = rest * 60 / 100;
    moveTo(m_chart.handle(), placeOf(margin, chartTop, width, chartHeight));
    const int checksTop = chartTop + chartHeight + margin;
    moveTo(m_checks, placeOf(margin, checksTop, width, bottom - checksTop));
}

void TrackerWindow::openHistory()
{
    // Every button stays disabled until the history has loaded. On success only Add and Export are
    // enabled again here; `refreshAll` enables the others.
    for (const TrackerButtonLayout& layout : kTrackerButtons)
        EnableWindow(button(layout.id), FALSE);
    const auto cannotOpen = [this](const std::string& why) {
        showMessage(wideOfUtf8(kStoreNotOpened) + wideOfUtf8(why) + L"\r\n" +
                    wideOfUtf8(kStoreNotOpenedHelp));
    };
    // The keywords are read on a thread of their own: a long history does not keep the window waiting.
    const std::optional<std::string> why = m_session->openAndLoad([this, cannotOpen](const auto& failure) {
        if (failure) {
            cannotOpen(*failure);
            return;
        }
        EnableWindow(button(TrackerButton::Add), TRUE);
        EnableWindow(button(TrackerButton::ExportCsv), TRUE);
        refreshAll();
        // A keyword that `track` queued while loading is added now, and the queue is emptied so it
        // is added once.
        if (std::optional<TrackedKeyword> pending = std::exchange(m_pendingTrack, std::nullopt))
            track(std::move(*pending));
    });
    if (why)
        cannotOpen(*why);
}

// The message and the list take turns: an empty message hides the label and shows the list again.
void TrackerWindow::showMessage(const std::wstring& message)
{
    m_message = message;
    SetWindowTextW(control(TrackerControl::Message), message.c_str());
    ShowWindow(control(TrackerControl::Message), message.empty() ? SW_HIDE : SW_SHOW);
    ShowWindow(m_list.handle(), message.empty() ? SW_SHOW : SW_HIDE);
}

void TrackerWindow::setStatus(std::wstring status)
{
    m_status = std::move(status);
    SendMessageW(m_statusBar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(m_status.c_str()));
}

void TrackerWindow::refreshAll()
{
    if (!m_session || !m_session->isOpen())
        return;
    // `m_refreshing` makes `handleNotification` ignore the selection changes that rebuilding the
    // list fires. The selection is handled once by `refreshSelection` at the end.
    m_refreshing = true;
    m_list.setRows(m_session->rows());
    m_refreshing = false;
    showMessage(m_list.rows().empty() ? wideOfUtf8(kNoTrackedKeywords) : std::wstring());
    const bool selected = selectedTrackedId() != 0;
    EnableWindow(button(TrackerButton::Edit), selected);
    EnableWindow(button(TrackerButton::Remove), selected);
    EnableWindow(button(TrackerButton::CheckNow), !m_list.rows().empty() && !m_session->isChecking());
    // −1 never equals a selected id or 0, so `refreshSelection` redraws the chart and table even
    // when the same keyword stays selected.
    m_shownId = -1;
    refreshSelection();
}

void TrackerWindow::refreshSelection()
{
    const int64_t id = selectedTrackedId();
    EnableWindow(button(TrackerButton::Edit), id != 0);
    EnableWindow(button(TrackerButton::Remove), id != 0);
    // Selecting the keyword already shown changes only the buttons.
    if (id == m_shownId)
        return;
    m_shownId = id;
    const TrackedSummary* summary = m_session ? m_session->summary(id) : nullptr;
    // This also covers id 0: with no selection the chart asks for one and the table is emptied.
    if (summary == nullptr) {
        m_chart.showMessage(kSelectKeyword);
        fillChecksTable({});
        return;
    }
    try {
        std::vector<CheckStanding> standings = m_session->standings(id);
        fillChecksTable(checkTable(standings, summary->tracked, m_setup.text, m_setup.localOffset));
        if (standings.empty())
            m_chart.showMessage(kNoChecksYet);
        else
            m_chart.showChecks(std::move(standings), summary->tracked, m_range, now(),
                               m_setup.localOffset(now()));
    } catch (const StoreError& error) {
        // A store failure leaves the chart and table as they were and reports the failure in the
        // status bar.
        setStatus(wideOfUtf8(notKeptText(error.what())));
    }
}

void TrackerWindow::fillChecksTable(const CheckTable& table)
{
    SendMessageW(m_checks, WM_SETREDRAW, FALSE, 0);
    SendMessageW(m_checks, LVM_DELETEALLITEMS, 0, 0);
    // `LVM_DELETECOLUMN` returns `FALSE` once no column is left. The columns are rebuilt because
    // each table brings its own captions.
    while (SendMessageW(m_checks, LVM_DELETECOLUMN, 0, 0) != FALSE) {
    }
    for (size_t index = 0; index < table.captions.size(); ++index) {
        insertReportColumn(m_checks, index, wideOfUtf8(table.captions[index]),
                           index == 0 ? kCheckTimeColumnWidth : kCheckSellerColumnWidth, m_dpi);
    }
    // Kept for `drawChecksRow`, which reads it by row index.
    m_failedChecks = table.failed;
    for (size_t row = 0; row < table.rows.size(); ++row) {
        for (size_t column = 0; column < table.rows[row].size(); ++column) {
            std::wstring cell = wideOfUtf8(table.rows[row][column]);
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = static_cast<int>(row);
            item.iSubItem = static_cast<int>(column);
            item.pszText = cell.data();
            // Column 0 inserts the row and later columns set the text of its cells, so each row is
            // inserted once.
            SendMessageW(m_checks, column == 0 ? LVM_INSERTITEMW : LVM_SETITEMTEXTW, row,
                         reinterpret_cast<LPARAM>(&item));
        }
    }
    SendMessageW(m_checks, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(m_checks, nullptr, TRUE);
}

LRESULT TrackerWindow::drawChecksRow(NMLVCUSTOMDRAW& draw) const
{
    if (draw.nmcd.dwDrawStage == CDDS_PREPAINT)
        return CDRF_NOTIFYITEMDRAW;
    // Rows whose index is beyond `m_failedChecks` are drawn with the default colour.
    if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT && draw.nmcd.dwItemSpec < m_failedChecks.size() &&
        m_failedChecks[draw.nmcd.dwItemSpec]) {
        draw.clrText = TrackerList::kFailedText;
        return CDRF_NEWFONT;
    }
    return CDRF_DODEFAULT;
}

void TrackerWindow::selectTracked(int64_t trackedId)
{
    m_list.selectTracked(trackedId);
    refreshSelection();
}

int64_t TrackerWindow::track(TrackedKeyword tracked)
{
    // While the history is loading the keyword waits in `m_pendingTrack`, and 0 is returned. A
    // later call replaces a keyword that is still waiting.
    if (m_session && m_session->isLoading()) {
        m_pendingTrack = std::move(tracked);
        return 0;
    }
    if (!m_session || !m_session->isOpen())
        return 0;
    // An existing entry with the same keyword and the same first seller is selected instead of
    // being added again, and its id is returned. Entries with no sellers never match.
    for (const TrackedSummary& summary : m_session->summaries()) {
        if (summary.tracked.keyword == tracked.keyword && !summary.tracked.sellers.empty() &&
            !tracked.sellers.empty() && summary.tracked.sellers.front() == tracked.sellers.front()) {
            selectTracked(summary.tracked.id);
            return summary.tracked.id;
        }
    }
    try {
        const int64_t id = m_session->add(std::move(tracked));
        refreshAll();
        selectTracked(id);
        return id;
    } catch (const StoreError& error) {
        setStatus(wideOfUtf8(notKeptText(error.what())));
        return 0;
    }
}

std::optional<TrackedKeyword> TrackerWindow::askKeyword(const std::wstring& title,
                                                        const TrackedKeyword& initial)
{
    TrackedKeywordDialog dialog(m_font->regular(), m_dpi);
    return dialog.ask(handle(), title, initial);
}

void TrackerWindow::addKeyword()
{
    if (std::optional<TrackedKeyword> added = askKeyword(kAddTitle, TrackedKeyword{}))
        track(std::move(*added));
}

// The list is refreshed even when the update fails, so it shows what the store holds.
void TrackerWindow::editSelected()
{
    const TrackedSummary* summary = m_session ? m_session->summary(selectedTrackedId()) : nullptr;
    if (summary == nullptr)
        return;
    const std::optional<TrackedKeyword> edited = askKeyword(kEditTitle, summary->tracked);
    if (!edited || !m_session)
        return;
    try {
        m_session->update(*edited);
    } catch (const StoreError& error) {
        setStatus(wideOfUtf8(notKeptText(error.what())));
    }
    refreshAll();
}

void TrackerWindow::removeSelected()
{
    const TrackedSummary* summary = m_session ? m_session->summary(selectedTrackedId()) : nullptr;
    if (summary == nullptr)
        return;
    // The id is copied before the question is asked, so the removal does not read `summary` after
    // the message box. The keyword is decoded from GBK to be shown.
    const int64_t id = summary->tracked.id;
    const std::wstring question = withKeyword(kAskRemove, decodeGbk(summary->tracked.keyword));
    if (MessageBoxW(handle(), question.c_str(), title().c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES ||
        !m_session)
        return;
    try {
        m_session->remove(id);
    } catch (const StoreError& error) {
        setStatus(wideOfUtf8(notKeptText(error.what())));
    }
    refreshAll();
}

void TrackerWindow::checkNow()
{
    if (!m_session || m_session->isChecking())
        return;
    std::vector<int64_t> ids;
    // A selected keyword is checked alone; with no selection every tracked keyword is checked.
    if (const int64_t selected = selectedTrackedId(); selected != 0) {
        ids.push_back(selected);
    } else {
        for (const TrackedSummary& summary : m_session->summaries())
            ids.push_back(summary.tracked.id);
    }
    CheckRunEvents events;
    events.page = [this](int64_t id, int32_t page) {
        m_list.setLastCheckText(id, checkingText(page));
        setStatus(wideOfUtf8(checkingText(page)));
    };
    // `m_runNotKept` keeps a store failure in the status bar after the run ends. Only the keyword
    // whose check ended is read again from the store.
    events.checkEnded = [this](int64_t trackedId, CheckEnding, const std::optional<std::string>& notKept) {
        if (notKept) {
            m_runNotKept = true;
            setStatus(wideOfUtf8(notKeptText(*notKept)));
        }
        try {
            m_session->reloadKeyword(trackedId); // the other keywords have not changed
        } catch (const StoreError& error) {
            setStatus(wideOfUtf8(notKeptText(error.what())));
        }
        refreshAll();
    };
    events.runEnded = [this] {
        if (!m_runNotKept)
            setStatus(kCheckRunEnded); // what was not kept stays said
        refreshAll();
    };
    const HWND checkButton = button(TrackerButton::CheckNow);
    // If the run does not start, the status, focus and button are left untouched.
    if (!m_session->startChecks(ids, std::move(events)))
        return;
    m_runNotKept = false;
    setStatus(L"");
    if (GetFocus() == checkButton)
        SetFocus(m_list.handle()); // a disabled button keeps no focus
    // The button is enabled again by `refreshAll` once the session no longer reports a run in
    // progress.
    EnableWindow(checkButton, FALSE);
}

void TrackerWindow::exportCsv()
{
    // The name suggested in the save dialog. The filter string ends with a double null, as the
    // dialog requires.
    wchar_t file[MAX_PATH] = L"torvash-history.csv";
    OPENFILENAMEW choice{};
    choice.lStructSize = sizeof choice;
    choice.hwndOwner = handle();
    choice.lpstrFilter = L"CSV (*.csv)\0*.csv\0";
    choice.lpstrFile = file;
    choice.nMaxFile = MAX_PATH;
    choice.lpstrDefExt = L"csv";
    // The dialog asks before replacing an existing file and leaves the process's current directory
    // unchanged.
    choice.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (GetSaveFileNameW(&choice))
        exportCsvTo(file);
}

bool TrackerWindow::exportCsvTo(const std::wstring& file)
{
    if (!m_session || !m_session->isOpen())
        return false;
    // The CSV is written beside the chosen file under a `.partial` name and then moved over it.
    const std::wstring partial = file + L".partial";
    bool written = false;
    try {
        const std::string csv = m_session->exportCsv();
        {
            std::ofstream out(std::filesystem::path(partial), std::ios::binary | std::ios::trunc);
            out.write(csv.data(), static_cast<std::streamsize>(csv.size()));
            out.close();
            // The stream state is read after `close`, so an error while flushing also counts as a
            // failure.
            written = static_cast<bool>(out);
        }
        // The file the user chose is replaced whole or not at all.
        written = written && MoveFileExW(partial.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    } catch (const StoreError&) {
        written = false;
    }
    // On any failure the partial file is removed, and the status bar reports the failure with the
    // path.
    if (!written)
        DeleteFileW(partial.c_str());
    setStatus((written ? kCsvWritten : kCsvNotWritten) + file);
    return written;
}

// Every range button is set explicitly so exactly one stays pressed. The −1 forces the chart to be
// redrawn for the new range even though the keyword is unchanged.
void TrackerWindow::setRange(ChartRange range)
{
    m_range = range;
    for (const ChartRangeLayout& layout : kChartRanges)
        SendMessageW(rangeButton(layout.range), BM_SETCHECK,
                     layout.range == range ? BST_CHECKED : BST_UNCHECKED, 0);
    m_shownId = -1;
    refreshSelection();
}

// `m_eventTarget` is read atomically so the session can post from its own thread. The message
// takes ownership of the function only when posting succeeds; otherwise `held` deletes it here.
void TrackerWindow::postEvent(std::function<void()> event)
{
    auto held = std::make_unique<std::function<void()>>(std::move(event));
    if (PostMessageW(m_eventTarget.load(), kSessionEventMessage, 0, reinterpret_cast<LPARAM>(held.get())))
        held.release(); // the message owns it now
}

// Ownership returns to `held`, which deletes the function after it runs, or unrun once the session
// is gone.
void TrackerWindow::runEvent(LPARAM event)
{
    const std::unique_ptr<std::function<void()>> held(reinterpret_cast<std::function<void()>*>(event));
    if (m_session)
        (*held)();
}

// Deletes the functions still queued for this window without running them.
void TrackerWindow::dropPendingEvents()
{
    MSG message{};
    while (PeekMessageW(&message, handle(), kSessionEventMessage, kSessionEventMessage, PM_REMOVE))
        delete reinterpret_cast<std::function<void()>*>(message.lParam);
}

// The placement is saved while the window still exists. The session is reset before the queue is
// emptied, so no further events arrive after the drop.
void TrackerWindow::closing()
{
    if (!m_options.placementValue.empty())
        keepWindowPlacement(m_options.placementValue, handle());
    // The run stops after the page in flight and keeps what it fetched; its last events are dropped.
    m_session.reset();
    dropPendingEvents();
    if (m_closing)
        m_closing();
}

void TrackerWindow::handleCommand(int id, int code)
{
    // Range buttons are recognised by their id span starting at `FirstRange`, and only clicks on
    // them change the range.
    if (id >= static_cast<int>(TrackerControl::FirstRange) &&
        id < static_cast<int>(TrackerControl::FirstRange) + static_cast<int>(kChartRanges.size())) {
        if (code == BN_CLICKED)
            setRange(
                kChartRanges[static_cast<size_t>(id - static_cast<int>(TrackerControl::FirstRange))].range);
        return;
    }
    if (code != BN_CLICKED)
        return;
    switch (static_cast<TrackerButton>(id)) {
    case TrackerButton::Add:
        addKeyword();
        break;
    case TrackerButton::Edit:
        editSelected();
        break;
    case TrackerButton::Remove:
        removeSelected();
        break;
    case TrackerButton::CheckNow:
        checkNow();
        break;
    case TrackerButton::ExportCsv:
        exportCsv();
        break;
    }
}

LRESULT TrackerWindow::handleNotification(const NMHDR& notification)
{
    // The header is the start of a larger structure that the list's drawing writes to (`clrText`),
    // so the const is removed.
    auto& mutableHeader = const_cast<NMHDR&>(notification);
    if (notification.hwndFrom == m_list.handle()) {
        if (notification.code == NM_CUSTOMDRAW)
            return m_list.draw(*reinterpret_cast<NMLVCUSTOMDRAW*>(&mutableHeader));
        if (notification.code == LVN_ITEMCHANGED && !m_refreshing) {
            const auto& change = *reinterpret_cast<const NMLISTVIEW*>(&notification);
            // Only changes to the selected state matter; focus or other state changes are ignored.
            if (((change.uNewState ^ change.uOldState) & LVIS_SELECTED) != 0)
                refreshSelection();
        }
        return 0;
    }
    if (notification.hwndFrom == m_checks && notification.code == NM_CUSTOMDRAW)
        return drawChecksRow(*reinterpret_cast<NMLVCUSTOMDRAW*>(&mutableHeader));
    return 0;
}

LRESULT TrackerWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kSessionEventMessage:
        runEvent(lParam);
        return 0;
    case WM_SIZE:
        // `WM_SIZE` can arrive while the window is being created, before the controls exist;
        // layout waits for the status bar.
        if (m_statusBar != nullptr)
            layOut();
        return 0;
    case WM_GETMINMAXINFO: {
        auto& limits = *reinterpret_cast<MINMAXINFO*>(lParam);
        limits.ptMinTrackSize = {scaled(kMinimumWidth), scaled(kMinimumHeight)};
        return 0;
    }
    case WM_COMMAND:
        handleCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_NOTIFY:
        return handleNotification(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_CTLCOLORSTATIC: {
        const auto device = reinterpret_cast<HDC>(wParam);
        // Static controls, the message label among them, are drawn on the button-face colour
        // instead of the default background.
        SetBkColor(device, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_DESTROY:
        closing();
        return 0;
    default:
        break;
    }
    return DefWindowProcW(handle(), message, wParam, lParam);
}

} // namespace torvash
