// SPDX-License-Identifier: MIT
#pragma once

#include "store/HistoryStore.h"
#include "ui/win32/BaseWindow.h"

#include <windows.h>

#include <optional>
#include <string>
#include <variant>

namespace torvash {

/** The add/edit dialog's fields as typed. */
struct TrackedKeywordForm
{
    std::wstring keyword;
    std::wstring sellers;   // one per line, or separated by commas; the user's shop first
    std::wstring interval;  // "12h", "1d", "7d", or any interval parseInterval reads
    std::wstring timeOfDay; // "09:30", or empty for any time
};

/** The form of a tracked keyword, for editing it. */
TrackedKeywordForm formOf(const TrackedKeyword& tracked);
/** `base` (its id and site kept) with the form's fields, or why the form cannot be kept. */
std::variant<TrackedKeyword, std::wstring> trackedKeywordOf(const TrackedKeywordForm& form,
                                                            TrackedKeyword base);

/** The dialog's controls, by which its tests find them. */
enum class KeywordDialogControl : int
{
    Keyword = 301,
    Sellers,
    Interval,
    TimeOfDay,
};

/**
 * The modal dialog that adds or edits a tracked keyword: it refuses, with a message, an empty keyword
 * or seller list, an interval or time it cannot read, and a schedule that cannot be kept.
 */
class TrackedKeywordDialog : public BaseWindow<TrackedKeywordDialog>
{
public:
    static constexpr const wchar_t* kClassName = L"TorvashTrackedKeywordDialog";

    TrackedKeywordDialog(HFONT font, int dpi) : m_font(font), m_dpi(dpi) {}
    ~TrackedKeywordDialog() { destroy(); }
    TrackedKeywordDialog(const TrackedKeywordDialog&) = delete;
    TrackedKeywordDialog& operator=(const TrackedKeywordDialog&) = delete;

    /** Shows the dialog over `owner`, disabled meanwhile, until it is accepted or cancelled; the keyword
     *  accepted, or nothing. */
    std::optional<TrackedKeyword> ask(HWND owner, const std::wstring& title, const TrackedKeyword& initial);

private:
    friend class BaseWindow<TrackedKeywordDialog>;
    static WindowClassLook classLook() { return {IDC_ARROW, GetSysColorBrush(COLOR_BTNFACE)}; }
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool buildControls(const TrackedKeywordForm& form);
    HWND addControl(const wchar_t* className, const std::wstring& text, DWORD style, RECT place, int id = 0);
    [[nodiscard]] std::wstring fieldText(KeywordDialogControl id) const;
    void accept();
    [[nodiscard]] int scaled(int pixels) const { return MulDiv(pixels, m_dpi, USER_DEFAULT_SCREEN_DPI); }

    HFONT m_font;
    int m_dpi;
    TrackedKeyword m_initial;
    std::optional<TrackedKeyword> m_result;
    bool m_done = false;
};

} // namespace torvash
