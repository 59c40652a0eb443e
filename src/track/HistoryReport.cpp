// SPDX-License-Identifier: MIT
#include "track/HistoryReport.h"

#include "text/JsonLine.h"
#include "track/TimeText.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace torvash {

namespace {

/** A line of the history: a seller in a check, with its best rank up to that check. */
struct HistoryLine
{
    // Both references point into the standings span, so a line is valid only while that span
    // lives.
    const CheckStanding& check;
    const SellerStanding& seller;
    std::optional<BestRank> best;
};

// Carries each seller's best rank forward check by check. The best is looked up after this check's
// update, so it includes this check. Ranks 5, 3, failed, 4 give bests 5, 3, 3, 3. A seller not yet
// ranked gets none.
std::vector<HistoryLine> linesOf(std::span<const CheckStanding> standings)
{
    std::vector<HistoryLine> lines;
    // Each keyword's sellers' best ranks so far, by keyword, site and seller.
    std::map<std::tuple<std::string, std::string, std::string>, BestRank> best;
    for (const CheckStanding& check : standings) {
        for (const SellerStanding& seller : check.sellers) {
            const auto key =
                std::tuple(std::string(check.check.keyword.bytes()), std::string(check.check.site.bytes()),
                           std::string(seller.seller.bytes()));
            if (seller.standing == Standing::Ranked) {
                const auto found = best.find(key);
                // Only a strictly lower rank replaces the best, so the time kept is the first
                // check that reached it.
                if (found == best.end() || seller.rank < found->second.rank)
                    best.insert_or_assign(key, BestRank{seller.rank, check.check.startedAt});
            }
            const auto found = best.find(key);
            lines.push_back(
                {check, seller, found == best.end() ? std::nullopt : std::optional(found->second)});
        }
    }
    return lines;
}

// Lower-case names for the CSV and JSON fields; Failed, and any value outside the three, falls
// through to "failed".
std::string standingName(Standing standing)
{
    switch (standing) {
    case Standing::Ranked:
        return "ranked";
    case Standing::NotInPages:
        return "not-in-pages";
    case Standing::Failed:
        break;
    }
    return "failed";
}

// A complete check reads "1-lastPage". An incomplete one reads "1-pagesLoaded", or "none" when
// nothing loaded, plus the last page as failed when pagesFailed is positive. pagesLoaded 2,
// pagesFailed 1 and lastPage 3 give "1-2, page 3 failed".
std::string pagesText(const CheckRecord& check)
{
    if (isComplete(check.ending))
        return "1-" + std::to_string(check.lastPage);
    std::string text = check.pagesLoaded > 0 ? "1-" + std::to_string(check.pagesLoaded) : "none";
    if (check.pagesFailed > 0)
        text += ", page " + std::to_string(check.lastPage) + " failed";
    return text;
}

/** Columns of a terminal a UTF-8 text takes: two for East Asian wide characters, one for the rest. */
size_t displayWidth(std::string_view utf8)
{
    size_t width = 0;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte fixes the sequence length: below 0x80 one byte, below 0xE0 two, below 0xF0
        // three, otherwise four.
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // Three- and four-byte characters from U+1100 on are mostly wide: CJK, Hangul, full-width forms;
        // the geometric shapes and arrows (U+2xxx) are narrow.
        width += length >= 3 && !(lead == 0xE2) ? 2 : 1;
        // "▲3" is E2 96 B2 33: one column for the arrow and one for the digit. "新" (E6 96 B0)
        // takes two.
        i += length;
    }
    return width;
}

// The first pass finds each column's widest cell; rows may differ in length, so the widths grow to
// the longest row. The second pass pads every cell but a row's last to its column width plus two
// spaces, so lines carry no trailing blanks. In a column six wide, "新" gets six spaces.
std::string tableOf(const std::vector<std::vector<std::string>>& rows)
{
    std::vector<size_t> widths;
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()));
        for (size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], displayWidth(row[i]));
    }
    std::string table;
    for (const auto& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size())
                line += std::string(widths[i] - displayWidth(row[i]) + 2, ' ');
        }
        table += line + "\n";
    }
    return table;
}

// Every field goes through csvField, joined by commas, and the line ends in CRLF.
std::string csvLine(std::initializer_list<std::string> fields)
{
    std::string line;
    for (const std::string& field : fields) {
        if (!line.empty())
            line += ',';
        line += csvField(field);
    }
    return line + "\r\n";
}

// A missing value becomes an empty CSV field.
std::string optionalNumber(std::optional<int64_t> value)
{
    return value ? std::to_string(*value) : "";
}

} // namespace

// Ranked rank 12 gives "12"; NotInPages with coveredPages 5 gives "not in 1-5".
std::string standingText(const SellerStanding& seller)
{
    switch (seller.standing) {
    case Standing::Ranked:
        return std::to_string(seller.rank);
    case Standing::NotInPages:
        return "not in 1-" + std::to_string(seller.coveredPages);
    case Standing::Failed:
        break;
    }
    return "failed";
}

std::string changeText(const SellerStanding& seller)
{
    // New is tested first, so a new seller never shows a number.
    if (seller.isNew)
        return "\xE6\x96\xB0"; // 新
    if (!seller.change)
        return "";
    if (*seller.change > 0)
        return "\xE2\x96\xB2" + std::to_string(*seller.change); // ▲
    // A negative change prints its size after the down arrow: -2 gives "▼2"; a change of 0 gives
    // "=".
    if (*seller.change < 0)
        return "\xE2\x96\xBC" + std::to_string(-*seller.change); // ▼
    return "=";
}

// Every field is quoted, even one with no comma or quote, and each quote is doubled: a"b becomes
// "a""b".
std::string csvField(std::string_view utf8)
{
    std::string field = "\"";
    for (const char c : utf8) {
        field += c;
        if (c == '"')
            field += '"';
    }
    return field + "\"";
}

std::string historyReport(std::span<const CheckStanding> standings, HistoryFormat format,
                          const ReportSetting& setting)
{
    const Utf8Conversion& text = setting.text;
    const auto utf8 = [&text](TextView gbk) { return text.utf8OfGbk(gbk); };
    // The lines, with their running best ranks, are worked out once and shared by all three
    // formats.
    const std::vector<HistoryLine> lines = linesOf(standings);
    std::string report;
    // The table is built whole and returned here; CSV and JSON share the loop below.
    if (format == HistoryFormat::Table) {
        std::vector<std::vector<std::string>> rows{
            {"CHECK", "TIME", "KEYWORD", "SELLER", "RANK", "CHANGE", "BEST", "PAGES", "ENDED"}};
        for (const HistoryLine& line : lines) {
            const CheckRecord& check = line.check.check;
            // The best column shows the rank and the first ten characters of its short time.
            const std::string best =
                line.best
                    ? std::to_string(line.best->rank) + " (" +
                          shortTime(line.best->at, setting.localOffset(line.best->at)).substr(0, 10) + ")"
                    : "";
            std::string ended = checkEndingName(check.ending);
            // The reason follows a colon only when there is one.
            if (!check.reason.empty())
                ended += ": " + utf8(check.reason);
            rows.push_back({std::to_string(check.id),
                            shortTime(check.startedAt, setting.localOffset(check.startedAt)),
                            utf8(check.keyword), utf8(line.seller.seller), standingText(line.seller),
                            changeText(line.seller), best, pagesText(check), ended});
        }
        return tableOf(rows);
    }
    // CSV begins with the byte order mark and the header. Any format other than Table or Csv falls
    // to the JSON lines.
    if (format == HistoryFormat::Csv) {
        report = std::string(kUtf8ByteOrderMark) +
                 csvLine({"check", "started", "ended", "keyword", "site", "seller", "standing", "rank",
                          "page", "position", "listings", "change", "best_rank", "best_time", "pages_loaded",
                          "pages_failed", "last_page", "ending", "reason"});
    }
    for (const HistoryLine& line : lines) {
        const CheckRecord& check = line.check.check;
        const SellerStanding& seller = line.seller;
        const bool ranked = seller.standing == Standing::Ranked;
        const auto timeOf = [&setting](UnixSeconds at) { return isoTime(at, setting.localOffset(at)); };
        // In the change column "new" wins over the number, and the field is empty when there is
        // neither.
        if (format == HistoryFormat::Csv) {
            report += csvLine(
                {std::to_string(check.id), timeOf(check.startedAt),
                 check.endedAt ? timeOf(*check.endedAt) : "", utf8(check.keyword), utf8(check.site),
                 utf8(seller.seller), standingName(seller.standing),
                 ranked ? std::to_string(seller.rank) : "", ranked ? std::to_string(seller.page) : "",
                 ranked ? std::to_string(seller.position) : "", std::to_string(seller.listings),
                 seller.isNew ? "new" : optionalNumber(seller.change),
                 line.best ? std::to_string(line.best->rank) : "", line.best ? timeOf(line.best->at) : "",
                 std::to_string(check.pagesLoaded), std::to_string(check.pagesFailed),
                 std::to_string(check.lastPage), checkEndingName(check.ending), utf8(check.reason)});
            continue;
        }
        // JSON uses null where CSV leaves a field empty, and keeps new and change as separate
        // keys.
        nlohmann::json object{{"check", check.id},
                              {"started", timeOf(check.startedAt)},
                              {"ended", check.endedAt ? nlohmann::json(timeOf(*check.endedAt)) : nullptr},
                              {"keyword", utf8(check.keyword)},
                              {"site", utf8(check.site)},
                              {"seller", utf8(seller.seller)},
                              {"standing", standingName(seller.standing)},
                              {"rank", ranked ? nlohmann::json(seller.rank) : nullptr},
                              {"page", ranked ? nlohmann::json(seller.page) : nullptr},
                              {"position", ranked ? nlohmann::json(seller.position) : nullptr},
                              {"listings", seller.listings},
                              {"change", seller.change ? nlohmann::json(*seller.change) : nullptr},
                              {"new", seller.isNew},
                              {"pages_loaded", check.pagesLoaded},
                              {"pages_failed", check.pagesFailed},
                              {"last_page", check.lastPage},
                              {"ending", checkEndingName(check.ending)},
                              {"reason", utf8(check.reason)}};
        // best is a nested object with rank and time, or null for a seller not yet ranked.
        object["best"] = line.best
                             ? nlohmann::json{{"rank", line.best->rank}, {"time", timeOf(line.best->at)}}
                             : nlohmann::json(nullptr);
        report += jsonLine(object);
    }
    return report;
}

std::string listingsCsv(std::span<const CheckRecord> checks, std::span<const ListingRecord> listings,
                        const ReportSetting& setting)
{
    // Indexes the checks by id so that each listing finds its own; emplace keeps the first check
    // when ids repeat.
    std::map<int64_t, const CheckRecord*> byId;
    for (const CheckRecord& check : checks)
        byId.emplace(check.id, &check);
    std::string csv =
        std::string(kUtf8ByteOrderMark) + csvLine({"check", "started", "keyword", "site", "seller", "page",
                                                   "position", "rank", "title", "link"});
    for (const ListingRecord& listing : listings) {
        const auto found = byId.find(listing.checkId);
        // Listings of a check not among `checks` are left out.
        if (found == byId.end())
            continue;
        const CheckRecord& check = *found->second;
        // sellerIndex picks the seller from the check's list; an index past the end, including a
        // negative one after the cast, leaves the seller field empty.
        const size_t seller = static_cast<size_t>(listing.sellerIndex);
        csv += csvLine(
            {std::to_string(check.id), isoTime(check.startedAt, setting.localOffset(check.startedAt)),
             setting.text.utf8OfGbk(check.keyword), setting.text.utf8OfGbk(check.site),
             seller < check.sellers.size() ? setting.text.utf8OfGbk(check.sellers[seller].seller) : "",
             std::to_string(listing.page), std::to_string(listing.position), std::to_string(listing.rank),
             setting.text.utf8OfGbk(listing.title), setting.text.utf8OfGbk(listing.link)});
    }
    return csv;
}

} // namespace torvash
