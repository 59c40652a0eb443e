// SPDX-License-Identifier: MIT
#include "ui/win32/MainWindow.h"

#include "text/TextOperations.h"
#include "text/win32/GbkText.h"
#include "ui/win32/CentredField.h"
#include "ui/win32/DrawnIcon.h"
#include "ui/win32/LayoutToWin32.h"
#include "ui/win32/WindowFrontEnd.h"

#include <commctrl.h>

#include <optional>

namespace torvash {

namespace {

// These are the row menu's commands; they arrive as the low word of WM_COMMAND.
constexpr UINT kSearchPageCommand = 201;
constexpr UINT kItemPageCommand = 202;
constexpr UINT kTrackSearchCommand = 203;
/** A system menu's own command: the system keeps the low four bits of these. */
constexpr UINT kOpenTrackerCommand = 0x0110;

/** The first character of a field that GBK cannot write, which the search would send as "?". */
std::optional<std::wstring> untypableCharacterOf(const std::wstring& field)
{
    // Steps by whole characters. A high surrogate followed by a low one is tested as a pair, so a
    // character outside the BMP is encoded whole; a lone surrogate is tested alone.
    for (size_t at = 0; at < field.size();) {
        const bool pair =
            IS_HIGH_SURROGATE(field[at]) && at + 1 < field.size() && IS_LOW_SURROGATE(field[at + 1]);
        const std::wstring character = field.substr(at, pair ? 2 : 1);
        // Each character is encoded on its own, so the first one that fails is the one reported.
        if (!encodeGbk(character))
            return character;
        at += character.size();
    }
    return std::nullopt;
}

bool modifierDown()
{
    // GetKeyState is negative when the high bit is set, which means the key is down.
    return GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0;
}

} // namespace

// The front end is made here with a reference to this window, before any window exists; it is
// attached only in create().
MainWindow::MainWindow(PageAddressList& addresses, AddressOpener opener)
    : m_addresses(addresses)
    , m_opener(std::move(opener))
    , m_controls(std::make_unique<WindowFrontEnd>(*this))
{}

MainWindow::~MainWindow()
{
    // The front end is detached before the window goes, so calls from other threads no longer
    // reach a window being destroyed.
    m_controls->detach();
    destroy();
}

RunFrontEnd& MainWindow::controls()
{
    return *m_controls;
}

std::wstring MainWindow::title()
{
    return decodeGbk(kWindowTitle);
}

int MainWindow::scaled(int pixels) const
{
    // For example, at 144 DPI scaled(100) is MulDiv(100, 144, 96) = 150.
    return MulDiv(pixels, m_dpi, USER_DEFAULT_SCREEN_DPI);
}

bool MainWindow::create()
{
    // The list view and standard control classes must be registered before buildControls creates
    // any of them.
    const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX),
                                       ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&classes);

    // The program is aware of the system's DPI (its manifest says so): places and sizes are given at
    // 96 DPI and grow with it.
    if (const WindowDc screen(nullptr); screen)
        m_dpi = GetDeviceCaps(screen.get(), LOGPIXELSX);
    // The icons are drawn at the system's large and small icon sizes, before buildControls hands
    // them to the window.
    m_bigIcon = drawProgramIcon(GetSystemMetrics(SM_CXICON));
    m_smallIcon = drawProgramIcon(GetSystemMetrics(SM_CXSMICON));

    const int width = scaled(kOuterSize.width);
    const int height = scaled(kOuterSize.height);
    // A caption, a system menu, minimise and maximise, and a border that cannot be dragged to resize.
    const DWORD style =
        WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN;
    // Centres on the primary screen. With a 1920-pixel screen and an 800-pixel window, the left
    // edge is (1920 − 800) / 2 = 560.
    if (!createWindow(title().c_str(), style, 0, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                      (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height))
        return false;
    // A half-built window is destroyed, so create() either succeeds fully or leaves no window.
    if (!buildControls()) {
        destroy();
        return false;
    }
    // The front end is attached only once every control exists, so its calls always find them.
    m_controls->attach(handle());
    // The list's size depends on the client area, which is only known once the window exists.
    FitResultList();
    SetFocus(control(ControlId::KeywordField));
    return true;
}

void MainWindow::show(int showCommand)
{
    ShowWindow(handle(), showCommand);
    UpdateWindow(handle());
    SetFocus(control(ControlId::KeywordField));
}

HWND MainWindow::control(ControlId id) const
{
    // Returns null before the window is made or after it is gone.
    return handle() != nullptr ? GetDlgItem(handle(), static_cast<int>(id)) : nullptr;
}

bool MainWindow::buildControls()
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // The font is chosen with the DPI that create() read from the screen.
    m_font = ChineseFont::choose(m_dpi);
    const HFONT font = m_font->regular();
    // The window's own font is set here; the list receives the font through its create call, and
    // every other control gets it through WM_SETFONT below.
    SendMessageW(handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (m_smallIcon)
        SendMessageW(handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon.get()));
    if (m_bigIcon)
        SendMessageW(handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_bigIcon.get()));

    // One control is made per layout entry; the result list is handed to its own class instead of
    // CreateWindowExW.
    for (const ControlLayout& layout : kControlLayouts) {
        const Bounds& place = layout.place;
        // The list takes a RECT in scaled pixels, with right = left + width and bottom = top +
        // height.
        if (layout.kind == ControlKind::List) {
            const int left = scaled(place.left);
            const int top = scaled(place.top);
            const RECT area{left, top, left + scaled(place.width), top + scaled(place.height)};
            if (!m_results.create(handle(), static_cast<int>(layout.id), area, m_dpi, font, m_font->bold()))
                return false;
            continue;
        }
        const wchar_t* className = WC_STATICW;
        DWORD style = WS_CHILD | WS_VISIBLE;
        DWORD extendedStyle = 0;
        switch (layout.kind) {
        case ControlKind::Label:
            // Without SS_NOTIFY a label lets the press through to the window, which starts a move.
            style |= SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX;
            break;
        case ControlKind::Field:
            className = WC_EDITW;
            style |= WS_TABSTOP | ES_CENTER | ES_AUTOHSCROLL;
            extendedStyle = WS_EX_CLIENTEDGE;
            break;
        case ControlKind::Button:
            className = WC_BUTTONW;
            style |= WS_TABSTOP | BS_PUSHBUTTON | BS_CENTER | BS_VCENTER | BS_MULTILINE;
            break;
        case ControlKind::Hyperlink:
            style |= SS_NOTIFY | SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX;
            break;
        case ControlKind::List:
            break;
        }
        // Layout captions are held in GBK and decoded to UTF-16 for the control.
        const std::wstring caption = decodeGbk(layout.caption);
        const HWND created =
            CreateWindowExW(extendedStyle, className, caption.c_str(), style, scaled(place.left),
                            scaled(place.top), scaled(place.width), scaled(place.height), handle(),
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(layout.id)), instance, nullptr);
        // Any control that fails makes the whole build fail, and create() then destroys the
        // window.
        if (created == nullptr)
            return false;
        // A field whose text cannot be centred vertically also counts as a failed build.
        if (layout.kind == ControlKind::Field && !centreFieldLineVertically(created))
            return false;
        SendMessageW(created, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        // The hyperlink is the only control with a follow action, and it opens kForumHost.
        if (layout.kind == ControlKind::Hyperlink &&
            !m_hyperlink.attach(created, [this] { OpenAddress(kForumHost); }))
            return false;
    }
    return true;
}

LRESULT MainWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kRunCallMessage:
        // Calls made on the front end are carried out here, on the window's thread.
        m_controls->carryOut(lParam);
        return 0;
    // WM_SIZE also arrives on minimise, and FitResultList then shrinks the list as resultListPlace
    // decides.
    case WM_SIZE:
        FitResultList();
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case static_cast<int>(ControlId::SearchButton):
            // Only clicks start a search; the button's other notifications are ignored.
            if (HIWORD(wParam) == BN_CLICKED)
                startSearch();
            return 0;
        case kSearchPageCommand:
            OpenSearchPage();
            return 0;
        case kItemPageCommand:
            OpenItemPage();
            return 0;
        case kTrackSearchCommand:
            // Both the tracker and a recorded search are needed. The row menu offers this item
            // only in that case, but the command is checked again here.
            if (m_trackSearch && m_lastSearch)
                m_trackSearch(m_lastSearch->first, m_lastSearch->second);
            return 0;
        default:
            return 0; // IDOK and IDCANCEL from the dialog keys among them: Enter does nothing
        }
    case WM_NOTIFY:
        return handleNotification(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_SYSCOMMAND:
        // The system uses the low four bits of system commands, so they are masked off before the
        // comparison.
        if ((wParam & 0xFFF0) == kOpenTrackerCommand && m_openTracker) {
            m_openTracker();
            return 0;
        }
        break;
    case WM_CTLCOLORSTATIC: {
        const auto device = reinterpret_cast<HDC>(wParam);
        // The hyperlink colours only its own control; every other static gets the caption colour.
        SetTextColor(device, m_hyperlink.textColour(reinterpret_cast<HWND>(lParam)));
        // The text background and the returned brush match the class's COLOR_BTNFACE background.
        // Brushes from GetSysColorBrush must not be deleted.
        SetBkColor(device, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_CTLCOLOREDIT: {
        const auto device = reinterpret_cast<HDC>(wParam);
        SetTextColor(device, colourOf(kFieldText));
        SetBkColor(device, colourOf(kFieldBackground));
        // The stock white brush is returned as the edit's background and is never deleted.
        return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    }
    case WM_LBUTTONDOWN:
        // A press on the background or a label (which lets presses through) moves the window as the
        // caption would.
        ReleaseCapture();
        // Releasing capture and then sending a caption press hands the drag to the system's own
        // move loop.
        SendMessageW(handle(), WM_NCLBUTTONDOWN, HTCAPTION, 0);
        return 0;
    case WM_NCACTIVATE:
        // The caption keeps its active colours while another window is active, unless a modal message
        // has disabled this one.
        return DefWindowProcW(handle(), message, IsWindowEnabled(handle()) ? TRUE : wParam, lParam);
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            // Records the focused control as the window loses activation, so it can be restored
            // later.
            m_focusBeforeDeactivation = GetFocus();
        } else if (m_focusBeforeDeactivation != nullptr && IsChild(handle(), m_focusBeforeDeactivation) &&
                   IsWindowEnabled(m_focusBeforeDeactivation)) {
            // Returning 0 skips the default handling, which would otherwise put focus on the
            // window itself.
            SetFocus(m_focusBeforeDeactivation);
            return 0;
        }
        break;
    case WM_DESTROY:
        // WM_DESTROY runs the closing step and then returns 0.
        closing();
        return 0;
    default:
        break;
    }
    return DefWindowProcW(handle(), message, wParam, lParam);
}

LRESULT MainWindow::handleNotification(const NMHDR& notification)
{
    // Notifications from any control other than the result list are ignored.
    if (notification.hwndFrom != m_results.handle())
        return 0;
    switch (notification.code) {
    case NM_RCLICK:
        ShowRowMenu();
        return 0;
    case NM_CUSTOMDRAW:
        // The list's custom-draw answer is returned unchanged as the result of the notification.
        return m_results.drawRow(*reinterpret_cast<NMLVCUSTOMDRAW*>(const_cast<NMHDR*>(&notification)));
    default:
        return 0; // a press on a column header among them: it changes nothing
    }
}

bool MainWindow::translateWindowKeys(MSG& message)
{
    // Messages for other windows are left to the caller's loop.
    if (handle() == nullptr || (message.hwnd != handle() && !IsChild(handle(), message.hwnd)))
        return false;
    // With no control focused (the focused button was just disabled) keys come as system keys; bit 29
    // tells whether Alt is down.
    const bool escape = message.wParam == VK_ESCAPE &&
                        (message.message == WM_KEYDOWN ||
                         (message.message == WM_SYSKEYDOWN && (message.lParam & (1 << 29)) == 0));
    // Esc is consumed whenever a modifier is held, but it closes the window only when pressed
    // alone.
    if (escape) {
        if (!modifierDown())
            PostMessageW(handle(), WM_CLOSE, 0, 0);
        return true;
    }
    // IsDialogMessageW handles Tab and the dialog keys, such as Enter, which reach WM_COMMAND as
    // IDOK.
    return IsDialogMessageW(handle(), &message) != FALSE;
}

void MainWindow::FitResultList()
{
    const HWND list = m_results.handle();
    if (list == nullptr)
        return;
    RECT client{};
    GetClientRect(handle(), &client);
    // The list's top comes from the layout, scaled to the DPI; resultListPlace derives the rest
    // from the client size.
    const Bounds place = resultListPlace(static_cast<int>(client.right - client.left),
                                         static_cast<int>(client.bottom - client.top),
                                         scaled(controlLayout(ControlId::ResultList).place.top));
    // Moves the list and repaints it.
    MoveWindow(list, place.left, place.top, place.width, place.height, TRUE);
}

int32_t MainWindow::SelectedResultRow() const
{
    return m_results.selectedRow();
}

Text MainWindow::ResultCellText(int32_t row, int32_t column) const
{
    return m_results.cellText(row, column);
}

void MainWindow::startSearch()
{
    // The keyword is checked before the seller. Only the first untypable character found is
    // reported, and no search starts.
    for (const InputField field : {InputField::Keyword, InputField::Seller}) {
        if (const std::optional<std::wstring> character = untypableCharacterOf(fieldText(field))) {
            const std::wstring text =
                decodeGbk(kUntypableMessageStart) + *character + decodeGbk(kUntypableMessageEnd);
            // With no owner, MB_TASKMODAL disables the thread's top-level windows while the box is
            // open.
            MessageBoxW(nullptr, text.c_str(), decodeGbk(kMessageCaption).c_str(), MB_OK | MB_TASKMODAL);
            return;
        }
    }
    const std::optional<Text> keyword = encodeGbk(fieldText(InputField::Keyword));
    const std::optional<Text> seller = encodeGbk(fieldText(InputField::Seller));
    // The search is recorded before the starter runs, so the row menu's track item uses this
    // search.
    if (keyword && seller)
        m_lastSearch.emplace(*keyword, *seller);
    if (m_startSearch)
        m_startSearch();
}

void MainWindow::setTrackerOpener(std::function<void()> open)
{
    // Records whether an opener was already set. Only the first call appends the menu items; later
    // calls only replace the callback.
    const bool added = static_cast<bool>(m_openTracker);
    m_openTracker = std::move(open);
    // FALSE returns the window's own copy of the system menu, which can be changed.
    const HMENU menu = GetSystemMenu(handle(), FALSE);
    if (added || menu == nullptr)
        return;
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kOpenTrackerCommand, decodeGbk(kSystemMenuTracker).c_str());
}

void MainWindow::closing()
{
    m_controls->detach();
    // The closing step runs only after detach, so by then the front end is inert, as
    // setClosingStep promises.
    if (m_closing)
        m_closing();
}

void MainWindow::ShowRowMenu()
{
    // An empty page cell, which includes the no-selection row -1, means no menu is shown.
    if (CompareText(ResultCellText(SelectedResultRow(), kPageColumn), "") == 0)
        return;
    // Built afresh each time, and gone when it closes.
    const UniqueMenu menu(CreatePopupMenu());
    if (!menu ||
        !AppendMenuW(menu.get(), MF_STRING, kSearchPageCommand, decodeGbk(kRowMenuSearchPage).c_str()) ||
        !AppendMenuW(menu.get(), MF_STRING, kItemPageCommand, decodeGbk(kRowMenuItemPage).c_str()))
        return;
    // If the separator or the item cannot be added, no menu is shown at all.
    if (m_trackSearch && m_lastSearch &&
        (!AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr) ||
         !AppendMenuW(menu.get(), MF_STRING, kTrackSearchCommand, decodeGbk(kRowMenuTrack).c_str())))
        return;
    // GetCursorPos gives screen coordinates, which is what TrackPopupMenu expects. The menu is
    // offset by kRowMenuOffset from the pointer.
    POINT pointer{};
    GetCursorPos(&pointer);
    // Without TPM_RETURNCMD the chosen item's command comes to the window afterwards, as a message.
    TrackPopupMenu(menu.get(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, pointer.x + kRowMenuOffset,
                   pointer.y + kRowMenuOffset, 0, handle(), nullptr);
}

void MainWindow::OpenSearchPage()
{
    // The very bytes the request sent, percent-encoded as it did, so the browser shows the same search.
    // A row whose address the run has not recorded yet has the empty one, which opens nothing.
    const Text address = m_addresses.entryAt(SelectedResultRow());
    // Nothing opens unless searchPageUrlOf yields an address and an opener was given.
    if (const std::optional<std::wstring> url = searchPageUrlOf(address); url && m_opener)
        m_opener(*url);
}

void MainWindow::OpenItemPage()
{
    // Opens the item's link cell; if the cell is empty, a message box is shown instead.
    const Text link = ResultCellText(SelectedResultRow(), kLinkColumn);
    if (!link.empty()) {
        OpenAddress(link);
        return;
    }
    MessageBoxW(nullptr, decodeGbk(kNoItemMessage).c_str(), decodeGbk(kMessageCaption).c_str(),
                MB_OK | MB_TASKMODAL);
}

void MainWindow::OpenAddress(TextView address)
{
    // Opens the address only when webAddressOf accepts it and an opener was given.
    if (const std::optional<std::wstring> url = webAddressOf(address); url && m_opener)
        m_opener(*url);
}

std::wstring MainWindow::fieldText(InputField field) const
{
    const HWND edit =
        control(field == InputField::Keyword ? ControlId::KeywordField : ControlId::SellerField);
    // The buffer has room for the terminator. It is then cut to the count GetWindowTextW actually
    // copied, which may be shorter if the text changed in between.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
    return text;
}

void MainWindow::setRunning(bool running)
{
    const HWND button = control(ControlId::SearchButton);
    // A disabled button keeps no focus, and with none Esc would come as a system key: the focus moves
    // on to the next control first.
    if (running && GetFocus() == button)
        SetFocus(GetNextDlgTabItem(handle(), button, FALSE));
    // The button is enabled again when running is false.
    EnableWindow(button, running ? FALSE : TRUE);
}

void MainWindow::clearRows()
{
    m_results.clear();
}

void MainWindow::appendRow(const ResultRow& row)
{
    m_results.append(row);
}

void MainWindow::appendRows(std::span<const ResultRow> rows)
{
    m_results.append(rows);
}

void MainWindow::setCaption(const std::wstring& caption)
{
    // Shows a new caption in the window's title bar; title() gives the one used when no run is in
    // progress.
    SetWindowTextW(handle(), caption.c_str());
}

} // namespace torvash
