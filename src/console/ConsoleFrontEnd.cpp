// SPDX-License-Identifier: MIT
#include "console/ConsoleFrontEnd.h"

#include "run/SearchRun.h"
#include "text/JsonLine.h"

#include <cwchar>
#include <locale>

namespace torvash {

namespace {

// Widths are in terminal columns, not bytes. fitted pads every cell to exactly its width, so the
// rows line up under the header.
constexpr int kPageWidth = 5;
constexpr int kRankWidth = 7;
constexpr int kTitleWidth = 48;

using Utf8Codec = std::codecvt<char32_t, char8_t, std::mbstate_t>;

// The classic locale's char32_t/char8_t codecvt converts UTF-8 whatever the user's locale is.
const Utf8Codec& utf8Codec()
{
    return std::use_facet<Utf8Codec>(std::locale::classic());
}

/** The characters of UTF-8 text; the platform's conversions give well-formed UTF-8 only. */
std::u32string charactersOf(std::string_view utf8)
{
    // One char32_t per byte is always enough room, because every UTF-8 character takes at least
    // one byte. The string is then shrunk to what was written.
    std::u32string characters(utf8.size(), U'\0');
    std::mbstate_t state{};
    const char8_t* read = nullptr;
    char32_t* written = nullptr;
    const auto* begin = reinterpret_cast<const char8_t*>(utf8.data());
    // The result of in is not checked. Conversion stops at the first sequence it cannot read, and
    // only the characters before that sequence are kept.
    utf8Codec().in(state, begin, begin + utf8.size(), read, characters.data(),
                   characters.data() + characters.size(), written);
    characters.resize(static_cast<size_t>(written - characters.data()));
    return characters;
}

std::string utf8Of(std::u32string_view characters)
{
    // Four bytes is the longest UTF-8 form of a character, so out has room for every character.
    std::string utf8(characters.size() * 4, '\0');
    std::mbstate_t state{};
    const char32_t* read = nullptr;
    char8_t* written = nullptr;
    auto* begin = reinterpret_cast<char8_t*>(utf8.data());
    utf8Codec().out(state, characters.data(), characters.data() + characters.size(), read, begin,
                    begin + utf8.size(), written);
    utf8.resize(static_cast<size_t>(written - begin));
    return utf8;
}

/** Columns a character takes in a terminal: two for the wide East Asian ones. */
int columnsOf(char32_t c)
{
    // The ranges cover Hangul Jamo, the CJK and Yi blocks, Hangul syllables, compatibility
    // ideographs, CJK compatibility forms, fullwidth forms and signs, and planes 2 and 3. Every
    // other character, combining marks included, counts as one column.
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

/** Characters a terminal acts on rather than shows: C0 and C1 controls (escape sequences, line ends),
 *  and those that reorder or break the text around them. */
bool actsOnTheTerminal(char32_t c)
{
    // Besides the controls, these are the Arabic letter mark, the left-to-right and right-to-left
    // marks, the line and paragraph separators, the embeddings and overrides, and the isolates.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

/** Text as a terminal may show it: every character that would act on the terminal written as a
 *  visible escape instead. */
std::string shownSafely(std::string_view utf8)
{
    std::u32string out;
    for (const char32_t c : charactersOf(utf8)) {
        if (actsOnTheTerminal(c)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, c <= 0xFF ? "\\x%02X" : "\\u%04X", static_cast<unsigned>(c));
            out.append(escape, escape + std::char_traits<char>::length(escape));
        } else {
            out += c;
        }
    }
    return utf8Of(out);
}

/** The text cut to `width` columns (with "…" where cut) and padded with spaces to them. */
std::string fitted(std::string_view utf8, int width)
{
    const std::u32string characters = charactersOf(utf8);
    int used = 0;
    for (const char32_t c : characters)
        used += columnsOf(c);
    std::u32string out;
    // Text that fits is kept whole and padded: "Rank" in a width of 7 gets three spaces.
    if (used <= width) {
        out = characters;
    } else {
        used = 0;
        for (const char32_t c : characters) {
            // One column is kept for the ellipsis. A wide character that would go past width-1 is
            // dropped, and the padding then fills the spare column. For example, "ABCDEFG" in
            // width 5 keeps "ABCD", adds "…" and ends with used 5 and no padding.
            if (used + columnsOf(c) > width - 1)
                break;
            used += columnsOf(c);
            out += c;
        }
        out += U'\u2026';
        ++used;
    }
    return utf8Of(out) + std::string(static_cast<size_t>(width - used), ' ');
}

std::string statusName(RowStatus status)
{
    switch (status) {
    case RowStatus::Found:
        return "found";
    case RowStatus::Absent:
        return "absent";
    case RowStatus::Failed:
        return "failed";
    case RowStatus::Empty:
        return "empty";
    case RowStatus::Unlisted:
        return "unlisted";
    }
    // Reached only for a value outside the enum, which gives an empty status.
    return {};
}

std::string plural(int64_t count, const char* one, const char* many)
{
    // The singular is used only for exactly 1, so 0 gives "0 pages".
    return std::to_string(count) + (count == 1 ? one : many);
}

} // namespace

ConsoleFrontEnd::ConsoleFrontEnd(Text keyword, Text seller, RowFormat format, const ConsoleSetting& console)
    : m_keyword(std::move(keyword))
    , m_seller(std::move(seller))
    , m_format(format)
    , m_console(console)
{}

// The run reads its inputs through this call. Here they are the command line's texts, in place of
// a window's fields.
Text ConsoleFrontEnd::FieldText(InputField field)
{
    return field == InputField::Keyword ? m_keyword : m_seller;
}

// There are no window controls to enable or disable, so there is nothing to do.
void ConsoleFrontEnd::SetRunning(bool) {}

// Resets only what the summary is built from. The header flag and m_summary are left as they are.
void ConsoleFrontEnd::ClearResultRows()
{
    const std::scoped_lock guard(m_lock);
    m_foundPages.clear();
    m_emptyPages.clear();
    m_firstFound.reset();
}

// Every row is printed, but only Found and Empty rows feed the summary.
void ConsoleFrontEnd::AddResultRow(const ResultRow& row)
{
    const std::scoped_lock guard(m_lock);
    if (row.status == RowStatus::Found) {
        // A page's found rows add it once only while they arrive in a row. The first found row of
        // the run is kept for the summary's details.
        if (m_foundPages.empty() || m_foundPages.back() != row.pageNumber)
            m_foundPages.push_back(row.pageNumber);
        if (!m_firstFound)
            m_firstFound = row;
    }
    if (row.status == RowStatus::Empty)
        m_emptyPages.push_back(row.pageNumber);
    printRow(row);
}

void ConsoleFrontEnd::ShowProgress(int32_t page)
{
    // Checked without the lock: m_console is const after construction.
    if (!m_console.showProgress)
        return;
    const std::scoped_lock guard(m_lock);
    // The carriage return redraws the same line each time, as "page 7/" followed by the page
    // total.
    m_console.err.write("\rpage " + std::to_string(page) + "/" + std::to_string(kResultPages));
    m_console.err.flush();
    m_progressShown = true;
}

void ConsoleFrontEnd::ShowMessage(TextView text)
{
    const std::scoped_lock guard(m_lock);
    // The message comes as GBK and is converted to UTF-8 for standard error.
    m_console.err.write("信息：" + m_console.text.utf8OfGbk(text) + "\n");
    m_console.err.flush();
}

void ConsoleFrontEnd::RunEnded(const RunSummary& summary)
{
    const std::scoped_lock guard(m_lock);
    m_summary = summary;
    // The progress line is wiped before the summary so that the two do not run together.
    clearProgress();
    // JSON output carries only rows. A refused input gets no summary in either format.
    if (m_format == RowFormat::Table && summary.ending != RunEnding::InputRefused)
        printSummary(summary);
    // Flushed in both formats, so the last rows are out before the caller reads summary().
    m_console.out.flush();
}

std::optional<RunSummary> ConsoleFrontEnd::summary() const
{
    const std::scoped_lock guard(m_lock);
    // A copy, taken under the same lock that RunEnded holds while setting it.
    return m_summary;
}

void ConsoleFrontEnd::clearProgress()
{
    if (m_progressShown) {
        // Writes twenty spaces over the progress line, then returns to the start of that line.
        m_console.err.write("\r" + std::string(20, ' ') + "\r");
        m_console.err.flush();
    }
    m_progressShown = false;
}

std::string ConsoleFrontEnd::shown(TextView text) const
{
    return shownSafely(m_console.text.utf8OfGbk(text));
}

std::string ConsoleFrontEnd::pageCell(int32_t page) const
{
    return m_console.text.utf8OfGbk(pageNumberCell(page));
}

std::string ConsoleFrontEnd::pageList(const std::vector<int32_t>& pages) const
{
    std::string list;
    for (const int32_t page : pages)
        list += (list.empty() ? "" : ", ") + pageCell(page);
    return list;
}

void ConsoleFrontEnd::printRow(const ResultRow& row)
{
    if (m_format == RowFormat::Json) {
        printJsonRow(row);
        return;
    }
    // The header is printed before the first row, so a run with no rows prints no header. It uses
    // the same widths as the rows.
    if (!m_headerPrinted) {
        m_console.out.write(fitted("Page", kPageWidth) + fitted("Rank", kRankWidth) +
                            fitted("Title", kTitleWidth) + " Link\n");
        m_headerPrinted = true;
    }
    // Only found rows show a rank, such as "#12"; other rows leave the column blank.
    const std::string rank = row.status == RowStatus::Found ? "#" + std::to_string(row.rank) : std::string();
    // Title and link are escaped against terminal control characters, while the page cell is only
    // converted. The link is the last column, so it is neither cut nor padded.
    m_console.out.write(fitted(m_console.text.utf8OfGbk(row.page), kPageWidth) + fitted(rank, kRankWidth) +
                        fitted(shown(row.title), kTitleWidth) + " " + shown(row.link) + "\n");
    m_console.out.flush();
}

void ConsoleFrontEnd::printJsonRow(const ResultRow& row)
{
    const ConsoleText& text = m_console.text;
    // The texts are converted but not escaped; only the table's cells go through shownSafely.
    nlohmann::json object = {{"page", text.utf8OfGbk(row.page)},
                             {"title", text.utf8OfGbk(row.title)},
                             {"link", text.utf8OfGbk(row.link)},
                             {"address", text.utf8OfGbk(row.address)},
                             {"status", statusName(row.status)}};
    // Extra fields depend on the status: error only for failed rows, position and rank only for
    // found rows, and count only for unlisted rows.
    if (row.status == RowStatus::Failed)
        object["error"] = text.utf8OfGbk(row.reason);
    if (row.status == RowStatus::Found) {
        object["position"] = row.position;
        object["rank"] = row.rank;
    }
    if (row.status == RowStatus::Unlisted)
        object["count"] = row.unlisted;
    m_console.out.write(jsonLine(object));
    m_console.out.flush();
}

void ConsoleFrontEnd::printSummary(const RunSummary& summary)
{
    ConsoleStream& out = m_console.out;
    out.write("\n");
    // With no found page, the count comes from summary.lastPage, as in "none of the 37 pages
    // searched".
    if (m_foundPages.empty()) {
        out.write("The seller is on none of the " + plural(summary.lastPage, " page", " pages") +
                  " searched.\n");
    } else {
        out.write("The seller is on " +
                  plural(static_cast<int64_t>(m_foundPages.size()), " page: ", " pages: ") +
                  pageList(m_foundPages) + "\n");
        // m_firstFound is set whenever m_foundPages is non-empty, since AddResultRow fills both
        // from the same found row under one lock. position counts within the page, rank across the
        // whole run.
        out.write("First found on page " + pageCell(m_firstFound->pageNumber) + ", #" +
                  std::to_string(m_firstFound->position) + " on the page, #" +
                  std::to_string(m_firstFound->rank) + " overall: " + shown(m_firstFound->title) + "\n");
        out.write("  " + shown(m_firstFound->link) + "\n");
    }
    if (!m_emptyPages.empty()) {
        out.write(
            "The marketplace showed " + plural(static_cast<int64_t>(m_emptyPages.size()), " page", " pages") +
            " without listings (it may want a login or a verification): " + pageList(m_emptyPages) + "\n");
    }
    // RunEnded never calls this for InputRefused; that case only completes the switch.
    switch (summary.ending) {
    case RunEnding::AllPages:
        out.write("All " + std::to_string(kResultPages) + " pages searched.\n");
        break;
    case RunEnding::ResultsEnd:
        out.write("The results end at page " + pageCell(summary.lastPage) + ".\n");
        break;
    case RunEnding::PageFailed:
        out.write("Stopped at page " + pageCell(summary.lastPage) +
                  " because it failed to load: " + m_console.text.utf8OfGbk(summary.reason) + ".\n");
        break;
    case RunEnding::Stopped:
        out.write("Interrupted after " + plural(summary.lastPage, " page", " pages") + ".\n");
        break;
    case RunEnding::InputRefused:
        break;
    }
}

} // namespace torvash
