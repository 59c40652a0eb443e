// SPDX-License-Identifier: MIT
#pragma once

#include "run/RunFrontEnd.h"
#include "text/Text.h"

#include <array>
#include <cstdint>

/*
 * The main window as both builds draw it: its controls with their places and captions, the result
 * list's columns, the colours, the texts it shows and where its hyperlink leads. Each window turns
 * these into its own toolkit's calls; nothing here draws. Texts are GBK bytes, as everywhere in the
 * core, and each window decodes them as it decodes a row's texts. Places and sizes are at 96 DPI.
 */

namespace torvash {

/** The controls; on Windows also the identifiers by which GetDlgItem finds them, so none is IDOK or
 *  IDCANCEL, which the dialog keys send and the window ignores. */
enum class ControlId : int
{
    KeywordCaption = 101,
    KeywordField,
    SellerCaption,
    SellerField,
    SearchButton,
    Hyperlink,
    ResultList,
};

enum class ControlKind
{
    Label,
    Field,
    Button,
    Hyperlink,
    List,
};

struct Bounds
{
    int left;
    int top;
    int width;
    int height;

    friend bool operator==(const Bounds&, const Bounds&) = default;
};

struct Extent
{
    int width;
    int height;
};

struct ControlLayout
{
    ControlId id;
    TextView objectName; // by which the window and its tests know the control
    ControlKind kind;
    Bounds place;
    TextView caption; // empty for the fields and the list
};

/** In the order Tab walks them: the list, the fields, the button; the Win32 window creates them so. */
inline constexpr std::array kControlLayouts = {
    // 超级列表框1
    ControlLayout{ControlId::ResultList,
                  "\xB3\xAC\xBC\xB6\xC1\xD0\xB1\xED\xBF\xF2\x31",
                  ControlKind::List,
                  {0, 32, 584, 328},
                  ""},
    // 标签1, 关键词：
    ControlLayout{ControlId::KeywordCaption,
                  "\xB1\xEA\xC7\xA9\x31",
                  ControlKind::Label,
                  {4, 5, 46, 24},
                  "\xB9\xD8\xBC\xFC\xB4\xCA\xA3\xBA"},
    // 编辑框1
    ControlLayout{
        ControlId::KeywordField, "\xB1\xE0\xBC\xAD\xBF\xF2\x31", ControlKind::Field, {55, 1, 120, 30}, ""},
    // 标签2, 旺旺名：
    ControlLayout{ControlId::SellerCaption,
                  "\xB1\xEA\xC7\xA9\x32",
                  ControlKind::Label,
                  {187, 6, 44, 24},
                  "\xCD\xFA\xCD\xFA\xC3\xFB\xA3\xBA"},
    // 编辑框2
    ControlLayout{
        ControlId::SellerField, "\xB1\xE0\xBC\xAD\xBF\xF2\x32", ControlKind::Field, {236, 1, 120, 30}, ""},
    // 按钮1, 查找
    ControlLayout{ControlId::SearchButton,
                  "\xB0\xB4\xC5\xA5\x31",
                  ControlKind::Button,
                  {359, 1, 67, 29},
                  "\xB2\xE9\xD5\xD2"},
    // 超级链接框1
    ControlLayout{ControlId::Hyperlink,
                  "\xB3\xAC\xBC\xB6\xC1\xB4\xBD\xD3\xBF\xF2\x31",
                  ControlKind::Hyperlink,
                  {427, 5, 73, 24},
                  "Morvale"},
};

/** The control's entry in kControlLayouts. */
[[nodiscard]] const ControlLayout& controlLayout(ControlId id);

inline constexpr TextView kWindowTitle = "Torvash";
/** The client area as created, and the window with its frame; the user cannot drag either to another
 *  size, though maximising does change it. */
inline constexpr Extent kClientSize{586, 361};
inline constexpr Extent kOuterSize{594, 393};
/** The largest width or height the result list is given. Deliberately 32627, not the 32767 of a 16-bit
 *  coordinate it resembles: it is the list's ceiling on both builds (MainWindowLayoutTest holds it),
 *  and a "rounder" value would change the list's size on a client area that large. */
inline constexpr int kSizeCeiling = 32627;

/** Where the result list goes in a client area of the given size, `top` being the list's top there
 *  (kControlLayouts' at 96 DPI, scaled with the screen's): left 1, width w - 2, height h - top - 1,
 *  each at least 0 and at most kSizeCeiling. */
[[nodiscard]] Bounds resultListPlace(int clientWidth, int clientHeight, int top);

struct ResultColumn
{
    TextView title;
    int width;
};

/** The result list's columns, at kPageColumn, kTitleColumn and kLinkColumn. */
inline constexpr std::array kResultColumns = {
    ResultColumn{"\xD2\xB3\xCA\xFD", 50},                  // 页数
    ResultColumn{"\xB1\xA6\xB1\xB4\xC3\xFB\xB3\xC6", 300}, // 宝贝名称
    ResultColumn{"\xB1\xA6\xB1\xB4\xC1\xB4\xBD\xD3", 220}, // 宝贝链接
};

struct Rgb
{
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

/** Found rows stand out on green (and in bold); failed rows and pages without listings are red. */
inline constexpr Rgb kFoundRowBackground{0xDF, 0xF2, 0xD8};
inline constexpr Rgb kFailedRowText{0xB0, 0x1C, 0x1C};
/** The captions are black on the window's button face. The hyperlink is black too, also once
 *  followed, and red under the pointer. */
inline constexpr Rgb kCaptionText{0x00, 0x00, 0x00};
inline constexpr Rgb kHyperlinkText{0x00, 0x00, 0x00};
inline constexpr Rgb kHyperlinkHoverText{0xFF, 0x00, 0x00};
/** The fields: black on white, whatever the theme. */
inline constexpr Rgb kFieldText{0x00, 0x00, 0x00};
inline constexpr Rgb kFieldBackground{0xFF, 0xFF, 0xFF};

/** The tip over a row: a found row's page, place on it and rank; a failed row's or an empty page's
 *  page and title; empty (no tip) for other rows. */
[[nodiscard]] Text rowTipText(const ResultRow& row);
/** The window's title while the run fetches `page`: "Torvash — page/100". */
[[nodiscard]] Text progressTitle(int32_t page);

/** The row menu's name and its two items; it opens this far right of and below the pointer. */
inline constexpr TextView kRowMenuName = "\xB2\xCB\xB5\xA5"; // 菜单
inline constexpr TextView kRowMenuSearchPage =
    "\xBD\xF8\xC8\xEB\xCB\xD1\xCB\xF7\xD2\xB3\xC3\xE6"; // 进入搜索页面
inline constexpr TextView kRowMenuItemPage =
    "\xBD\xF8\xC8\xEB\xB1\xA6\xB1\xB4\xD2\xB3\xC3\xE6"; // 进入宝贝页面
/** After a separator below the two: the last search's keyword and seller into the tracker. */
inline constexpr TextView kRowMenuTrack = "\xBC\xD3\xC8\xEB\xC5\xC5\xC3\xFB\xD7\xB7\xD7\xD9"; // 加入排名追踪
/** The system menu's item that opens the tracker (Windows). */
inline constexpr TextView kSystemMenuTracker = "\xC5\xC5\xC3\xFB\xD7\xB7\xD7\xD9\xA1\xAD"; // 排名追踪…
inline constexpr int kRowMenuOffset = 3;

/** The caption of every message the window shows. */
inline constexpr TextView kMessageCaption = "\xD0\xC5\xCF\xA2\xA3\xBA"; // 信息：
/** Asked for the item page of a row that has no link. */
// 都说没找到了，哪有宝贝
inline constexpr TextView kNoItemMessage =
    "\xB6\xBC\xCB\xB5\xC3\xBB\xD5\xD2\xB5\xBD\xC1\xCB\xA3\xAC\xC4\xC4\xD3\xD0"
    "\xB1\xA6\xB1\xB4";
/** Before and after the first character of a field that GBK cannot write, which therefore cannot be
 *  part of these texts: “X”不能用于查询：这个字符没有 GBK 编码. */
inline constexpr TextView kUntypableMessageStart = "\xA1\xB0"; // “
inline constexpr TextView kUntypableMessageEnd =
    "\xA1\xB1\xB2\xBB\xC4\xDC\xD3\xC3\xD3\xDA\xB2\xE9\xD1\xAF\xA3\xBA\xD5\xE2\xB8\xF6\xD7\xD6\xB7\xFB\xC3\xBB"
    "\xD3\xD0 GBK \xB1\xE0\xC2\xEB";

/** Where the hyperlink leads: the maker's forum, without a scheme, as a page's address would come. */
inline constexpr TextView kForumHost = "forum.morvale.example";

} // namespace torvash
