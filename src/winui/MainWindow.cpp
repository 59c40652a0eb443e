// SPDX-License-Identifier: MIT
#include "winui/MainWindow.h"

#include "run/SearchRun.h"
#include "text/TextOperations.h"
#include "winplatform/GbkText.h"
#include "winui/CentredField.h"
#include "winui/WindowControls.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace torvash {

namespace {

constexpr const wchar_t* kWindowClass = L"TorvashMainWindow";
constexpr int kSizeCeiling = 32627; // the largest width, height or place the list is given
constexpr const char* kForumHost = "forum.morvale.example"; // the maker's forum, without a scheme
constexpr UINT kSearchPageCommand = 201;
constexpr UINT kItemPageCommand = 202;
constexpr const wchar_t* kMessageCaption = L"信息：";

enum class ControlKind
{
    Label,
    Field,
    Button,
    Hyperlink,
    List,
};

struct ControlPlace
{
    ControlId id;
    ControlKind kind;
    int left;
    int top;
    int width;
    int height;
    const wchar_t* text;
};

// In creation order, which is also the order Tab walks: the list, the fields, the button.
constexpr std::array kControlPlaces = {
    ControlPlace{ControlId::ResultList, ControlKind::List, 0, MainWindow::kListTop, 584, 328, L""},
    ControlPlace{ControlId::KeywordCaption, ControlKind::Label, 4, 5, 46, 24, L"关键词："},
    ControlPlace{ControlId::KeywordField, ControlKind::Field, 55, 1, 120, 30, L""},
    ControlPlace{ControlId::SellerCaption, ControlKind::Label, 187, 6, 44, 24, L"旺旺名："},
    ControlPlace{ControlId::SellerField, ControlKind::Field, 236, 1, 120, 30, L""},
    ControlPlace{ControlId::SearchButton, ControlKind::Button, 359, 1, 67, 29, L"查找"},
    ControlPlace{ControlId::Hyperlink, ControlKind::Hyperlink, 427, 5, 73, 24, L"Morvale"},
};

struct ColumnPlace
{
    const wchar_t* header;
    int width;
};

constexpr std::array kColumns = {
    ColumnPlace{L"页数", 50},
    ColumnPlace{L"宝贝名称", 300},
    ColumnPlace{L"宝贝链接", 220},
};

/** The first character of a field that GBK cannot write, which the search would send as "?". */
std::optional<std::wstring> untypableCharacterOf(const std::wstring& field)
{
    for (size_t at = 0; at < field.size();) {
        const bool pair =
            IS_HIGH_SURROGATE(field[at]) && at + 1 < field.size() && IS_LOW_SURROGATE(field[at + 1]);
        const std::wstring character = field.substr(at, pair ? 2 : 1);
        if (!encodeGbk(character))
            return character;
        at += character.size();
    }
    return std::nullopt;
}

/** Whether the font has glyphs of its own for Chinese; what it would borrow from linked fonts does not
 *  count. */
bool showsChinese(HFONT font)
{
    const HDC screen = GetDC(nullptr);
    const HGDIOBJ previous = SelectObject(screen, font);
    WORD glyphs[2] = {};
    const bool shown = GetGlyphIndicesW(screen, L"茶叶", 2, glyphs, GGI_MARK_NONEXISTING_GLYPHS) == 2 &&
                       glyphs[0] != 0xFFFF && glyphs[1] != 0xFFFF;
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    return shown;
}

bool modifierDown()
{
    return GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0;
}

/** The program's own icon: a magnifier over a list of rows, drawn at `size` pixels. */
UniqueIcon drawIcon(int size)
{
    const HDC screen = GetDC(nullptr);
    const HDC canvas = CreateCompatibleDC(screen);
    UniqueBitmap colour(CreateCompatibleBitmap(screen, size, size));
    UniqueBitmap mask(CreateBitmap(size, size, 1, 1, nullptr));
    ReleaseDC(nullptr, screen);
    if (canvas == nullptr || !colour || !mask) {
        if (canvas != nullptr)
            DeleteDC(canvas);
        return {};
    }
    const auto at = [size](int unitsOf64) { return MulDiv(unitsOf64, size, 64); };
    // The same shapes twice: in colour, and black on white for the mask, white being transparent.
    const auto draw = [&](HBITMAP target, bool forMask) {
        const HGDIOBJ previous = SelectObject(canvas, target);
        const RECT all{0, 0, size, size};
        FillRect(canvas, &all, static_cast<HBRUSH>(GetStockObject(forMask ? WHITE_BRUSH : BLACK_BRUSH)));
        const auto paint = [&](COLORREF colourOf) { return forMask ? RGB(0, 0, 0) : colourOf; };
        const UniquePen border(CreatePen(PS_SOLID, std::max(1, at(2)), paint(RGB(0x55, 0x55, 0x55))));
        const UniqueBrush paper(CreateSolidBrush(paint(RGB(0xF4, 0xF1, 0xE8))));
        SelectObject(canvas, border.get());
        SelectObject(canvas, paper.get());
        RoundRect(canvas, at(4), at(6), at(48), at(58), at(12), at(12));
        const UniquePen line(CreatePen(PS_SOLID, std::max(1, at(4)), paint(RGB(0x9A, 0x9A, 0x9A))));
        SelectObject(canvas, line.get());
        for (int y = 18; y <= 46; y += 10) {
            MoveToEx(canvas, at(12), at(y), nullptr);
            LineTo(canvas, at(38), at(y));
        }
        const UniquePen lens(CreatePen(PS_SOLID, std::max(1, at(6)), paint(RGB(0xD2, 0x3C, 0x1E))));
        SelectObject(canvas, lens.get());
        SelectObject(canvas, GetStockObject(NULL_BRUSH));
        Ellipse(canvas, at(28), at(24), at(52), at(48));
        MoveToEx(canvas, at(49), at(45), nullptr);
        LineTo(canvas, at(58), at(56));
        SelectObject(canvas, GetStockObject(BLACK_PEN));
        SelectObject(canvas, GetStockObject(WHITE_BRUSH));
        SelectObject(canvas, previous);
    };
    draw(colour.get(), false);
    draw(mask.get(), true);
    DeleteDC(canvas);
    ICONINFO parts{TRUE, 0, 0, mask.get(), colour.get()};
    return UniqueIcon(CreateIconIndirect(&parts)); // copies both bitmaps
}

} // namespace

MainWindow::MainWindow(PageAddressList& addresses, AddressOpener opener)
    : m_addresses(addresses)
    , m_opener(std::move(opener))
    , m_controls(std::make_unique<WindowControls>(*this))
{}

MainWindow::~MainWindow()
{
    m_controls->detach();
    if (m_window != nullptr)
        DestroyWindow(m_window);
}

RunFrontEnd& MainWindow::controls()
{
    return *m_controls;
}

int MainWindow::scaled(int pixels) const
{
    return MulDiv(pixels, m_dpi, USER_DEFAULT_SCREEN_DPI);
}

bool MainWindow::create()
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX),
                                       ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&classes);

    // The program is aware of the system's DPI (its manifest says so): places and sizes are given at
    // 96 DPI and grow with it.
    if (const HDC screen = GetDC(nullptr)) {
        m_dpi = GetDeviceCaps(screen, LOGPIXELSX);
        ReleaseDC(nullptr, screen);
    }
    m_bigIcon = drawIcon(GetSystemMetrics(SM_CXICON));
    m_smallIcon = drawIcon(GetSystemMetrics(SM_CXSMICON));

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &MainWindow::windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = kWindowClass;
    // Registered once per process; a later window finds the class there.
    WNDCLASSEXW known{};
    known.cbSize = sizeof known;
    if (!GetClassInfoExW(instance, kWindowClass, &known) && RegisterClassExW(&windowClass) == 0)
        return false;

    const int width = scaled(kOuterWidth);
    const int height = scaled(kOuterHeight);
    // A caption, a system menu, minimise and maximise, and a border that cannot be dragged to resize.
    const DWORD style =
        WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN;
    const HWND window = CreateWindowExW(
        0, kWindowClass, kTitle, style, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
        (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, nullptr, nullptr, instance, this);
    if (window == nullptr)
        return false;
    if (!buildControls()) {
        DestroyWindow(window);
        return false;
    }
    m_controls->attach(m_window);
    FitResultList();
    SetFocus(control(ControlId::KeywordField));
    return true;
}

void MainWindow::show(int showCommand)
{
    ShowWindow(m_window, showCommand);
    UpdateWindow(m_window);
    SetFocus(control(ControlId::KeywordField));
}

HWND MainWindow::control(ControlId id) const
{
    return m_window != nullptr ? GetDlgItem(m_window, static_cast<int>(id)) : nullptr;
}

bool MainWindow::buildControls()
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // The system's GUI font, unless it has no Chinese of its own (on a Windows not set up for Chinese):
    // the characters it borrows from other fonts come out as boxes in bold on some systems, and hard to
    // read at its size on others. The system's Chinese UI font then stands in, at the size Chinese UI
    // text has on a Windows set up for Chinese (9 points), or at the GUI font's size if that is larger.
    m_font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTW chosen{};
    GetObjectW(m_font, sizeof chosen, &chosen);
    if (!showsChinese(m_font)) {
        for (const std::wstring_view face : {L"Microsoft YaHei", L"SimSun"}) {
            LOGFONTW standIn = chosen;
            standIn.lfCharSet = DEFAULT_CHARSET;
            standIn.lfHeight = std::min(standIn.lfHeight, static_cast<LONG>(-MulDiv(9, m_dpi, 72)));
            standIn.lfFaceName[face.copy(standIn.lfFaceName, LF_FACESIZE - 1)] = L'\0';
            UniqueFont font(CreateFontIndirectW(&standIn));
            if (font && showsChinese(font.get())) {
                m_ownFont = std::move(font);
                m_font = m_ownFont.get();
                chosen = standIn;
                break;
            }
        }
    }
    chosen.lfWeight = FW_BOLD;
    m_boldFont.reset(CreateFontIndirectW(&chosen));
    SendMessageW(m_window, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    if (m_smallIcon)
        SendMessageW(m_window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon.get()));
    if (m_bigIcon)
        SendMessageW(m_window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_bigIcon.get()));

    for (const ControlPlace& place : kControlPlaces) {
        const wchar_t* className = WC_STATICW;
        DWORD style = WS_CHILD | WS_VISIBLE;
        DWORD extendedStyle = 0;
        switch (place.kind) {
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
            className = WC_LISTVIEWW;
            style |= WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL;
            extendedStyle = WS_EX_CLIENTEDGE;
            break;
        }
        const HWND created =
            CreateWindowExW(extendedStyle, className, place.text, style, scaled(place.left),
                            scaled(place.top), scaled(place.width), scaled(place.height), m_window,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(place.id)), instance, nullptr);
        if (created == nullptr)
            return false;
        if (place.kind == ControlKind::Field && !centreFieldLineVertically(created))
            return false;
        SendMessageW(created, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
        if (place.kind == ControlKind::Hyperlink &&
            !SetWindowSubclass(created, &MainWindow::hyperlinkProcedure, 0,
                               reinterpret_cast<DWORD_PTR>(this)))
            return false;
    }

    m_list = control(ControlId::ResultList);
    const DWORD listStyle = LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER; // rows are selected whole
    SendMessageW(m_list, LVM_SETEXTENDEDLISTVIEWSTYLE, listStyle, listStyle);
    for (size_t index = 0; index < kColumns.size(); ++index) {
        LVCOLUMNW column{};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = LVCFMT_LEFT;
        column.cx = scaled(kColumns[index].width);
        column.pszText = const_cast<wchar_t*>(kColumns[index].header);
        column.iSubItem = static_cast<int>(index);
        if (SendMessageW(m_list, LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&column)) < 0)
            return false;
    }

    // The rows' tips come from a tooltip of the window's own rather than from the list's info tips,
    // which not every implementation of the list view has. The whole list is one tool whose text follows
    // the row under the pointer.
    m_rowTip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                               WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, m_window, nullptr, instance, nullptr);
    if (m_rowTip == nullptr)
        return false;
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = m_window;
    tool.uId = reinterpret_cast<UINT_PTR>(m_list);
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(m_rowTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(m_rowTip, TTM_SETMAXTIPWIDTH, 0, scaled(600));
    return SetWindowSubclass(m_list, &MainWindow::listProcedure, 0, reinterpret_cast<DWORD_PTR>(this)) !=
           FALSE;
}

LRESULT CALLBACK MainWindow::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->m_window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    const LRESULT result = self->handleMessage(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->m_window = nullptr;
        self->m_list = nullptr;
        self->m_rowTip = nullptr;
    }
    return result;
}

LRESULT MainWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kRunCallMessage:
        m_controls->carryOut(lParam);
        return 0;
    case WM_SIZE:
        FitResultList();
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case static_cast<int>(ControlId::SearchButton):
            if (HIWORD(wParam) == BN_CLICKED)
                startSearch();
            return 0;
        case kSearchPageCommand:
            OpenSearchPage();
            return 0;
        case kItemPageCommand:
            OpenItemPage();
            return 0;
        default:
            return 0; // IDOK and IDCANCEL from the dialog keys among them: Enter does nothing
        }
    case WM_NOTIFY:
        return handleNotification(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_CTLCOLORSTATIC: {
        const auto device = reinterpret_cast<HDC>(wParam);
        const bool hovered =
            m_hyperlinkHovered && reinterpret_cast<HWND>(lParam) == control(ControlId::Hyperlink);
        SetTextColor(device, hovered ? kHyperlinkHover : RGB(0, 0, 0));
        SetBkColor(device, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_CTLCOLOREDIT: {
        const auto device = reinterpret_cast<HDC>(wParam);
        SetTextColor(device, RGB(0, 0, 0));
        SetBkColor(device, RGB(0xFF, 0xFF, 0xFF));
        return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    }
    case WM_LBUTTONDOWN:
        // A press on the background or a label (which lets presses through) moves the window as the
        // caption would.
        ReleaseCapture();
        SendMessageW(m_window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
        return 0;
    case WM_NCACTIVATE:
        // The caption keeps its active colours while another window is active, unless a modal message
        // has disabled this one.
        return DefWindowProcW(m_window, message, IsWindowEnabled(m_window) ? TRUE : wParam, lParam);
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            m_focusBeforeDeactivation = GetFocus();
        } else if (m_focusBeforeDeactivation != nullptr && IsChild(m_window, m_focusBeforeDeactivation) &&
                   IsWindowEnabled(m_focusBeforeDeactivation)) {
            SetFocus(m_focusBeforeDeactivation);
            return 0;
        }
        break;
    case WM_DESTROY:
        closing();
        return 0;
    default:
        break;
    }
    return DefWindowProcW(m_window, message, wParam, lParam);
}

LRESULT MainWindow::handleNotification(const NMHDR& notification)
{
    if (notification.hwndFrom != m_list)
        return 0;
    switch (notification.code) {
    case NM_RCLICK:
        ShowRowMenu();
        return 0;
    case NM_CUSTOMDRAW:
        return drawRow(*reinterpret_cast<NMLVCUSTOMDRAW*>(const_cast<NMHDR*>(&notification)));
    default:
        return 0; // a press on a column header among them: it changes nothing
    }
}

LRESULT MainWindow::drawRow(NMLVCUSTOMDRAW& draw)
{
    switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: {
        const size_t row = draw.nmcd.dwItemSpec;
        if (row >= m_rows.size())
            return CDRF_DODEFAULT;
        switch (m_rows[row].status) {
        case RowStatus::Found:
            draw.clrTextBk = kFoundBackground;
            if (m_boldFont)
                SelectObject(draw.nmcd.hdc, m_boldFont.get());
            return CDRF_NEWFONT;
        case RowStatus::Failed:
        case RowStatus::Empty: // a page without any listing is as much a warning as one that did not load
            draw.clrText = kFailedText;
            return CDRF_NEWFONT;
        case RowStatus::Absent:
        case RowStatus::Unlisted:
            return CDRF_DODEFAULT;
        }
        return CDRF_DODEFAULT;
    }
    default:
        return CDRF_DODEFAULT;
    }
}

int MainWindow::rowUnderPointer() const
{
    LVHITTESTINFO hit{};
    GetCursorPos(&hit.pt);
    ScreenToClient(m_list, &hit.pt);
    return static_cast<int>(SendMessageW(m_list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
}

void MainWindow::updateRowTip()
{
    m_rowTipRow = rowUnderPointer();
    std::wstring text;
    if (m_rowTipRow >= 0 && static_cast<size_t>(m_rowTipRow) < m_rows.size()) {
        const ResultRow& row = m_rows[static_cast<size_t>(m_rowTipRow)];
        const std::wstring page = decodeGbk(PageNumberCell(row.pageNumber));
        if (row.status == RowStatus::Found)
            text = L"第 " + page + L" 页，本页第 " + std::to_wstring(row.position) + L" 个，总第 " +
                   std::to_wstring(row.rank) + L" 个";
        else if (row.status == RowStatus::Failed || row.status == RowStatus::Empty)
            text = L"第 " + page + L" 页：" + decodeGbk(row.title);
    }
    // A tip with an empty text does not show: "没有找到" rows and the space below the rows have none.
    SendMessageW(m_rowTip, TTM_POP, 0, 0);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = m_window;
    tool.uId = reinterpret_cast<UINT_PTR>(m_list);
    tool.lpszText = text.data();
    SendMessageW(m_rowTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

LRESULT CALLBACK MainWindow::listProcedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                           DWORD_PTR self)
{
    auto& window = *reinterpret_cast<MainWindow*>(self);
    switch (message) {
    case WM_MOUSEMOVE:
        if (window.rowUnderPointer() != window.m_rowTipRow)
            window.updateRowTip();
        break;
    case WM_NCDESTROY:
        RemoveWindowSubclass(control, &MainWindow::listProcedure, 0);
        break;
    default:
        break;
    }
    return DefSubclassProc(control, message, wParam, lParam);
}

LRESULT CALLBACK MainWindow::hyperlinkProcedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                                UINT_PTR, DWORD_PTR self)
{
    auto& window = *reinterpret_cast<MainWindow*>(self);
    switch (message) {
    case WM_SETCURSOR:
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
    case WM_MOUSEMOVE:
        if (!window.m_hyperlinkHovered) {
            window.m_hyperlinkHovered = true;
            TRACKMOUSEEVENT leaving{sizeof(TRACKMOUSEEVENT), TME_LEAVE, control, 0};
            TrackMouseEvent(&leaving);
            InvalidateRect(control, nullptr, TRUE);
        }
        break;
    case WM_MOUSELEAVE:
        window.m_hyperlinkHovered = false; // the followed colour is black, as the normal one
        InvalidateRect(control, nullptr, TRUE);
        break;
    case WM_LBUTTONDOWN:
        window.OpenAddress(kForumHost);
        return 0;
    case WM_NCDESTROY:
        RemoveWindowSubclass(control, &MainWindow::hyperlinkProcedure, 0);
        break;
    default:
        break;
    }
    return DefSubclassProc(control, message, wParam, lParam);
}

bool MainWindow::translateWindowKeys(MSG& message)
{
    if (m_window == nullptr || (message.hwnd != m_window && !IsChild(m_window, message.hwnd)))
        return false;
    // With no control focused (the focused button was just disabled) keys come as system keys; bit 29
    // tells whether Alt is down.
    const bool escape = message.wParam == VK_ESCAPE &&
                        (message.message == WM_KEYDOWN ||
                         (message.message == WM_SYSKEYDOWN && (message.lParam & (1 << 29)) == 0));
    if (escape) {
        if (!modifierDown())
            PostMessageW(m_window, WM_CLOSE, 0, 0);
        return true;
    }
    return IsDialogMessageW(m_window, &message) != FALSE;
}

void MainWindow::FitResultList()
{
    if (m_list == nullptr)
        return;
    RECT client{};
    GetClientRect(m_window, &client);
    const int top = scaled(kListTop);
    const int width = std::clamp(static_cast<int>(client.right - client.left) - 2, 0, kSizeCeiling);
    const int height = std::clamp(static_cast<int>(client.bottom - client.top) - top - 1, 0, kSizeCeiling);
    MoveWindow(m_list, 1, top, width, height, TRUE);
}

int32_t MainWindow::SelectedResultRow() const
{
    if (m_list == nullptr)
        return -1;
    return static_cast<int32_t>(
        SendMessageW(m_list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

Text MainWindow::ResultCellText(int32_t row, int32_t column) const
{
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size() || column < 0 ||
        column >= static_cast<int32_t>(kColumns.size()))
        return {};
    return m_rows[static_cast<size_t>(row)].cell(column);
}

void MainWindow::startSearch()
{
    for (const InputField field : {InputField::Keyword, InputField::Seller}) {
        if (const std::optional<std::wstring> character = untypableCharacterOf(fieldText(field))) {
            const std::wstring text = L"“" + *character + L"”不能用于查询：这个字符没有 GBK 编码";
            MessageBoxW(nullptr, text.c_str(), kMessageCaption, MB_OK | MB_TASKMODAL);
            return;
        }
    }
    if (m_startSearch)
        m_startSearch();
}

void MainWindow::closing()
{
    m_controls->detach();
    if (m_closing)
        m_closing();
}

void MainWindow::ShowRowMenu()
{
    if (CompareText(ResultCellText(SelectedResultRow(), kPageColumn), "") == 0)
        return;
    // "菜单": built afresh each time, and gone when it closes.
    const UniqueMenu menu(CreatePopupMenu());
    if (!menu || !AppendMenuW(menu.get(), MF_STRING, kSearchPageCommand, L"进入搜索页面") ||
        !AppendMenuW(menu.get(), MF_STRING, kItemPageCommand, L"进入宝贝页面"))
        return;
    POINT pointer{};
    GetCursorPos(&pointer);
    // Without TPM_RETURNCMD the chosen item's command comes to the window afterwards, as a message.
    TrackPopupMenu(menu.get(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, pointer.x + 3, pointer.y + 3,
                   0, m_window, nullptr);
}

void MainWindow::OpenSearchPage()
{
    // The very bytes the request sent, percent-encoded as it did, so the browser shows the same search.
    // A row whose address the run has not recorded yet has the empty one, which opens nothing.
    const Text address = m_addresses.entryAt(SelectedResultRow());
    if (const std::optional<std::wstring> url = SearchPageUrlOf(address); url && m_opener)
        m_opener(*url);
}

void MainWindow::OpenItemPage()
{
    const Text link = ResultCellText(SelectedResultRow(), kLinkColumn);
    if (!link.empty()) {
        OpenAddress(link);
        return;
    }
    MessageBoxW(nullptr, L"都说没找到了，哪有宝贝", kMessageCaption, MB_OK | MB_TASKMODAL);
}

void MainWindow::OpenAddress(TextView address)
{
    if (const std::optional<std::wstring> url = WebAddressOf(address); url && m_opener)
        m_opener(*url);
}

std::wstring MainWindow::fieldText(InputField field) const
{
    const HWND edit =
        control(field == InputField::Keyword ? ControlId::KeywordField : ControlId::SellerField);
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
        SetFocus(GetNextDlgTabItem(m_window, button, FALSE));
    EnableWindow(button, running ? FALSE : TRUE);
}

void MainWindow::clearRows()
{
    SendMessageW(m_list, LVM_DELETEALLITEMS, 0, 0);
    m_rows.clear();
    updateRowTip();
}

void MainWindow::appendRow(const ResultRow& row)
{
    m_rows.push_back(row);
    const int index = static_cast<int>(m_rows.size()) - 1;
    std::wstring cell = decodeGbk(row.page);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = index;
    item.pszText = cell.data();
    if (SendMessageW(m_list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)) != index) {
        m_rows.pop_back();
        return;
    }
    for (const int32_t column : {kTitleColumn, kLinkColumn}) {
        cell = decodeGbk(row.cell(column));
        item.iSubItem = column;
        item.pszText = cell.data();
        SendMessageW(m_list, LVM_SETITEMTEXTW, index, reinterpret_cast<LPARAM>(&item));
    }
}

void MainWindow::appendRows(std::span<const ResultRow> rows)
{
    SendMessageW(m_list, WM_SETREDRAW, FALSE, 0);
    for (const ResultRow& row : rows)
        appendRow(row);
    SendMessageW(m_list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(m_list, nullptr, FALSE);
}

void MainWindow::setCaption(const std::wstring& caption)
{
    SetWindowTextW(m_window, caption.c_str());
}

} // namespace torvash
