// SPDX-License-Identifier: MIT
#include "ui/win32/TrackedKeywordDialog.h"

#include "text/win32/GbkText.h"
#include "text/win32/Utf8Text.h"
#include "track/Schedule.h"

#include <commctrl.h>

#include <array>

namespace torvash {

namespace {

// Only the offered choices: the combo's edit accepts any text that parseInterval reads.
constexpr std::array kIntervalChoices = {L"12h", L"1d", L"7d"};
// The client area at 96 DPI; ask scales it, for example to 630 by 426 at 144 DPI.
constexpr int kClientWidth = 420;
constexpr int kClientHeight = 284;

std::wstring trimmed(std::wstring_view text)
{
    // U+3000, the ideographic space, counts as a blank along with ASCII white space. For example,
    // "  shop" followed by U+3000 gives "shop".
    const size_t first = text.find_first_not_of(L" \t\r\n\x3000");
    if (first == std::wstring_view::npos)
        return {};
    const size_t last = text.find_last_not_of(L" \t\r\n\x3000");
    return std::wstring(text.substr(first, last - first + 1));
}

/** The sellers of the field: split at line ends and at commas, ASCII or full-width; blanks dropped. */
std::vector<std::wstring> sellersOf(const std::wstring& field)
{
    std::vector<std::wstring> sellers;
    size_t start = 0;
    // `<=` takes the text after the last separator too. For example, "shop\r\nrival, other" gives
    // "shop", then an empty piece between \r and \n that is dropped, then "rival" and "other". An
    // empty field gives one empty piece and no sellers.
    while (start <= field.size()) {
        const size_t end = field.find_first_of(L"\r\n,\xFF0C", start);
        // When end is npos the length npos - start runs to the end of the field.
        const std::wstring seller = trimmed(std::wstring_view(field).substr(start, end - start));
        if (!seller.empty())
            sellers.push_back(seller);
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }
    return sellers;
}

} // namespace

TrackedKeywordForm formOf(const TrackedKeyword& tracked)
{
    TrackedKeywordForm form{
        decodeGbk(tracked.keyword), {}, wideOfUtf8(intervalText(tracked.everySeconds)), {}};
    for (const Text& seller : tracked.sellers)
        form.sellers += (form.sellers.empty() ? L"" : L"\r\n") + decodeGbk(seller);
    // Without a time of day the field stays empty.
    if (tracked.atMinute)
        form.timeOfDay = wideOfUtf8(timeOfDayText(*tracked.atMinute));
    return form;
}

std::variant<TrackedKeyword, std::wstring> trackedKeywordOf(const TrackedKeywordForm& form,
                                                            TrackedKeyword base)
{
    // Checks run in order and the first failure is the message returned. The two emptiness checks
    // come before any encoding, so their messages win.
    const std::wstring keyword = trimmed(form.keyword);
    if (keyword.empty())
        return std::wstring(L"请输入关键词。");
    const std::vector<std::wstring> sellers = sellersOf(form.sellers);
    if (sellers.empty())
        return std::wstring(L"请至少输入一个卖家：第一个是你的店铺。");
    const std::optional<Text> gbkKeyword = encodeGbk(keyword);
    if (!gbkKeyword)
        return L"关键词“" + keyword + L"”里有 GBK 无法表示的字符。";
    // `base` is the caller's copy taken by value, so a failure part way through changes nothing
    // outside.
    base.keyword = *gbkKeyword;
    base.sellers.clear();
    for (const std::wstring& seller : sellers) {
        const std::optional<Text> gbkSeller = encodeGbk(seller);
        if (!gbkSeller)
            return L"卖家“" + seller + L"”里有 GBK 无法表示的字符。";
        base.sellers.push_back(*gbkSeller);
    }
    // parseInterval and parseTimeOfDay read UTF-8, so the trimmed wide text is converted first.
    const std::optional<int64_t> every = parseInterval(utf8OfWide(trimmed(form.interval)));
    if (!every)
        return std::wstring(L"检查间隔应写作 12h、1d 或 7d 这样（15 分钟到 90 天）。");
    std::optional<int32_t> atMinute;
    // An empty time means no time of day; a typed one must parse.
    if (const std::wstring time = trimmed(form.timeOfDay); !time.empty()) {
        atMinute = parseTimeOfDay(utf8OfWide(time));
        if (!atMinute)
            return std::wstring(L"时间应写作 09:30 这样，或者不填。");
    }
    // The interval and the time of day must also work together, as isPossibleSchedule decides.
    if (!isPossibleSchedule(*every, atMinute))
        return std::wstring(L"定了每天的时间，间隔就要是整天数，或者能整除一天。");
    base.everySeconds = *every;
    base.atMinute = atMinute;
    return base;
}

std::optional<TrackedKeyword> TrackedKeywordDialog::ask(HWND owner, const std::wstring& title,
                                                        const TrackedKeyword& initial)
{
    // The state is reset so that one dialog object can be asked more than once.
    m_initial = initial;
    m_result.reset();
    m_done = false;
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    const DWORD extendedStyle = WS_EX_DLGMODALFRAME;
    RECT outer{0, 0, scaled(kClientWidth), scaled(kClientHeight)};
    // Turns the scaled client size into the outer window size, caption and frame included.
    AdjustWindowRectEx(&outer, style, FALSE, extendedStyle);
    RECT ownerPlace{};
    GetWindowRect(owner, &ownerPlace);
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    // Centres the dialog on the owner's window rectangle.
    const int left = ownerPlace.left + (ownerPlace.right - ownerPlace.left - width) / 2;
    const int top = ownerPlace.top + (ownerPlace.bottom - ownerPlace.top - height) / 2;
    // On failure the owner has not been disabled yet, so only the partial window needs to go.
    if (!createWindow(title.c_str(), style, extendedStyle, left, top, width, height, owner) ||
        !buildControls(formOf(initial))) {
        destroy();
        return std::nullopt;
    }
    // The owner is disabled while the dialog shows, which makes the dialog modal.
    EnableWindow(owner, FALSE);
    ShowWindow(handle(), SW_SHOW);
    SetFocus(GetDlgItem(handle(), static_cast<int>(KeywordDialogControl::Keyword)));
    MSG message{};
    while (!m_done) {
        // GetMessageW answers 0 for WM_QUIT and -1 on error. The quit is posted again so that the
        // outer loop ends too, with the same code where there was one.
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got <= 0) {
            PostQuitMessage(got == 0 ? static_cast<int>(message.wParam) : 1); // for the loop further out
            break;
        }
        // IsDialogMessageW gives the dialog Tab between controls, Enter for the default button and
        // Esc as IDCANCEL.
        if (!IsDialogMessageW(handle(), &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    // The owner comes back before the dialog goes, so that the activation returns to it.
    EnableWindow(owner, TRUE);
    destroy();
    // Only accept sets m_result, so a cancel or close yields nothing.
    return m_result;
}

HWND TrackedKeywordDialog::addControl(const wchar_t* className, const std::wstring& text, DWORD style,
                                      RECT place, int id)
{
    // Only edits get the sunken edge.
    const DWORD extendedStyle = className == std::wstring_view(WC_EDITW) ? WS_EX_CLIENTEDGE : 0;
    // `place` holds left, top, width and height at 96 DPI, all scaled here.
    const HWND control = CreateWindowExW(
        extendedStyle, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, scaled(place.left),
        scaled(place.top), scaled(place.right), scaled(place.bottom), handle(),
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (control != nullptr)
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    return control;
}

bool TrackedKeywordDialog::buildControls(const TrackedKeywordForm& form)
{
    // Places as left, top, width and height at 96 DPI.
    constexpr DWORD label = SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE;
    constexpr DWORD field = WS_TABSTOP | ES_AUTOHSCROLL;
    const auto id = [](KeywordDialogControl control) { return static_cast<int>(control); };
    // The chain stops at the first control that cannot be made. Labels keep id 0, and the tab
    // order follows this creation order.
    const bool made =
        addControl(WC_STATICW, L"关键词：", label, {12, 12, 90, 24}) &&
        addControl(WC_EDITW, form.keyword, field, {108, 12, 298, 24}, id(KeywordDialogControl::Keyword)) &&
        addControl(WC_STATICW, L"卖家：", label, {12, 44, 90, 24}) &&
        addControl(WC_EDITW, form.sellers,
                   WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL,
                   {108, 44, 298, 92}, id(KeywordDialogControl::Sellers)) &&
        addControl(WC_STATICW, L"每行一个（或用逗号分开），第一个是你的店铺。", SS_LEFT | SS_NOPREFIX,
                   {108, 140, 298, 20}) &&
        addControl(WC_STATICW, L"检查间隔：", label, {12, 168, 90, 24}) &&
        addControl(WC_COMBOBOXW, L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL,
                   {108, 168, 120, 160}, id(KeywordDialogControl::Interval)) &&
        addControl(WC_STATICW, L"每天时间：", label, {12, 202, 90, 24}) &&
        addControl(WC_EDITW, form.timeOfDay, field, {108, 202, 120, 24},
                   id(KeywordDialogControl::TimeOfDay)) &&
        addControl(WC_STATICW, L"可不填，例如 09:30", label, {236, 202, 170, 24}) &&
        addControl(WC_BUTTONW, L"确定", WS_TABSTOP | BS_DEFPUSHBUTTON, {228, 244, 86, 28}, IDOK) &&
        addControl(WC_BUTTONW, L"取消", WS_TABSTOP | BS_PUSHBUTTON, {320, 244, 86, 28}, IDCANCEL);
    if (!made)
        return false;
    const HWND interval = GetDlgItem(handle(), id(KeywordDialogControl::Interval));
    for (const wchar_t* choice : kIntervalChoices)
        SendMessageW(interval, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice));
    // Setting the text after the choices shows the stored interval even when it is not among them.
    SetWindowTextW(interval, form.interval.c_str());
    return true;
}

std::wstring TrackedKeywordDialog::fieldText(KeywordDialogControl id) const
{
    const HWND field = GetDlgItem(handle(), static_cast<int>(id));
    // One extra character leaves room for the terminator; the string is then cut to the count
    // actually copied.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(field)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(field, text.data(), static_cast<int>(text.size()))));
    return text;
}

void TrackedKeywordDialog::accept()
{
    const TrackedKeywordForm form{
        fieldText(KeywordDialogControl::Keyword), fieldText(KeywordDialogControl::Sellers),
        fieldText(KeywordDialogControl::Interval), fieldText(KeywordDialogControl::TimeOfDay)};
    // m_initial is the base, so the keyword's id and site carry over.
    auto outcome = trackedKeywordOf(form, m_initial);
    if (const auto* why = std::get_if<std::wstring>(&outcome)) {
        // The warning takes the dialog's own caption as its title.
        std::wstring title(static_cast<size_t>(GetWindowTextLengthW(handle())) + 1, L'\0');
        title.resize(
            static_cast<size_t>(GetWindowTextW(handle(), title.data(), static_cast<int>(title.size()))));
        MessageBoxW(handle(), why->c_str(), title.c_str(), MB_OK | MB_ICONWARNING);
        // The dialog stays open so the user can correct the field.
        return;
    }
    m_result = std::get<TrackedKeyword>(std::move(outcome));
    m_done = true;
}

LRESULT TrackedKeywordDialog::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        // Enter reaches here as IDOK and Esc as IDCANCEL, through IsDialogMessageW in ask.
        if (LOWORD(wParam) == IDOK)
            accept();
        else if (LOWORD(wParam) == IDCANCEL)
            m_done = true;
        return 0;
    case WM_CLOSE:
        // Closing only ends the loop; ask re-enables the owner and then destroys the window.
        m_done = true;
        return 0;
    default:
        break;
    }
    return DefWindowProcW(handle(), message, wParam, lParam);
}

} // namespace torvash
