// SPDX-License-Identifier: MIT
// The history and the rank tracker through the torvash program itself, run as a child process with its
// data folder and home in a temporary folder, against servers on loopback.
#include "DemoMarket.h"
#include "app/EndToEndSupport.h"
#include "store/HistoryRecorder.h"
#include "store/sqlite/SqliteHistoryStore.h"
#include "support/ChildProcess.h"
#include "support/TestServers.h"
#include "text/iconv/IconvText.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace torvash {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kWhiteTea = "白茶"; // the demo's keyword whose results end at page 7
const std::string kNoPace = "0-0,0-0";

// Splits on '\n' with std::getline, so a final newline adds no empty line and any '\r' stays on
// its line: "a\nb\n" gives {"a", "b"}, while "a\n\nb" gives {"a", "", "b"}.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// Counts matches that do not overlap, since each search resumes past the whole match: "aaaa" holds
// "aa" twice, not three times.
size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// What a finished child left behind; exitCode stays -1 when no exit code came, as when run gives
// up waiting.
struct Outcome
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

/** A result page served from a raw socket, for pages the demo marketplace does not make. */
std::string httpResponse(const std::string& body)
{
    // Content-Length is the byte count of the body as given, GBK bytes included, and "Connection:
    // close" ends each exchange after one response.
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=gbk\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

/** The demo's page number a request head asks for: its offset "&s=" over the listings per page. */
int pageAsked(const std::string& head)
{
    // Only the request line counts: an "&s=" found past the first CRLF lies in a header and is
    // ignored, and a request without one asks for page 1.
    const size_t offset = head.find("&s=");
    if (offset == std::string::npos || offset > head.find("\r\n"))
        return 1;
    // std::stoi stops at the first non-digit, so "&s=0&x" reads as 0 and gives page 1; with N
    // listings per page, an offset of 2N gives page 3.
    return std::stoi(head.substr(offset + 3)) / demo::kListingsPerPage + 1;
}

/**
 * The demo marketplace's pages of 白茶 (seven of them) on a raw socket, each page after `delay`, or after
 * `slowDelay` for the keyword "slow"; while `stalled` holds, page 3 is never answered.
 */
class SlowMarket
{
public:
    // Each request's handler waits out its delay in 10 ms steps and checks `stopping` at every
    // step, so stopping the server never waits for a whole delay.
    explicit SlowMarket(std::chrono::milliseconds delay, std::chrono::milliseconds slowDelay = 0ms)
        : m_server([this, delay, slowDelay](int socket, const std::string& head,
                                            const std::atomic<bool>& stopping) {
            const int page = pageAsked(head);
            // Only a request line that begins with exactly "GET /search?q=slow&" takes slowDelay;
            // any other keyword, including one that merely starts with "slow", takes delay.
            const auto wait = head.starts_with("GET /search?q=slow&") ? slowDelay : delay;
            for (auto waited = 0ms; waited < wait && !stopping; waited += 10ms)
                std::this_thread::sleep_for(10ms);
            // Holds only a request for page 3, for as long as the test keeps `stalled` set;
            // clearing it or stopping the server lets the handler go on.
            while (page == 3 && stalled && !stopping)
                std::this_thread::sleep_for(10ms);
            if (!stopping)
                RawResponder::sendAll(socket, httpResponse(demo::resultPage(demo::kShortResults, page)));
        })
    {}

    [[nodiscard]] std::string root() const { return m_server.address(""); }
    // Looks through the heads received so far, so a request counts here once its head has arrived,
    // whether or not its answer has been sent.
    [[nodiscard]] bool asked(int page) const
    {
        const std::vector<std::string> heads = m_server.requestHeads();
        return std::any_of(heads.begin(), heads.end(), [page](const std::string& head) {
            return head.starts_with("GET ") && pageAsked(head) == page;
        });
    }

    // Atomic because the test thread sets it while handler threads read it; it is declared before
    // m_server, so it is built before the handler can run and outlives m_server's destruction.
    std::atomic<bool> stalled = false;

private:
    RawResponder m_server;
};

// Each test gets its own temporary folder for the program's data and home, plus a demo marketplace
// on a port the system picks.
class TrackCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Port 0 lets the system choose; a result that is not positive stops the test before the
        // market is started.
        ASSERT_GT(m_market.bind(0), 0);
        m_market.start();
    }

    // XDG_DATA_HOME and HOME point into the temporary folder, so the program's history lands where
    // historyFile() looks and no run touches the real home.
    [[nodiscard]] std::vector<std::string> environment() const
    {
        // A zone with an offset of its own, so that every time written shows one that is not zero.
        return {"XDG_DATA_HOME=" + (m_folder.path() / "data").string(),
                "HOME=" + (m_folder.path() / "home").string(), "TZ=Asia/Shanghai"};
    }

    [[nodiscard]] fs::path historyFile() const
    {
        // The tests open this path directly, so it has to match where the program puts its history
        // under XDG_DATA_HOME.
        return m_folder.path() / "data" / "torvash" / "history.sqlite";
    }

    // Returns the process still running and leaves waiting to the caller; `program` comes first,
    // so a wrapper such as prlimit can be passed with the torvash executable among the arguments.
    std::unique_ptr<ChildProcess> start(const std::vector<std::string>& arguments,
                                        const std::string& program = TORVASH_EXECUTABLE)
    {
        std::vector<std::string> command = {program};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return std::make_unique<ChildProcess>(command, ChildSettings{.environment = environment()});
    }

    Outcome run(const std::vector<std::string>& arguments, const std::string& program = TORVASH_EXECUTABLE)
    {
        const std::unique_ptr<ChildProcess> process = start(arguments, program);
        // On timeout this adds a failure but still returns, with -1 as the exit code and whatever
        // output the process had given by then.
        const std::optional<int> exitCode = process->waitForExit(2 * kPatience);
        if (!exitCode)
            ADD_FAILURE() << "still running after " << (2 * kPatience).count() << " s";
        return Outcome{exitCode.value_or(-1), process->out(), process->err()};
    }

    /** Runs a Python program with its sqlite3 and csv modules, readers that are not ours. */
    static Outcome python(const std::string& program, const std::vector<std::string>& arguments)
    {
        std::vector<std::string> command = {"python3", "-c", program};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const ProgramRun ran = runProgram(command, kPatience);
        return Outcome{ran.exitCode, ran.out, ran.err};
    }

    /** The rows a query gives, each row's fields joined by "|", as Python's sqlite3 reads the file. */
    std::string query(const std::string& sql, const fs::path& file)
    {
        // Opening with "mode=ro" through a URI means a query never creates or changes the file;
        // None prints as an empty field and each row ends in a newline, as in
        // "1|results-end|7|7\n".
        const Outcome ran = python("import sqlite3, sys\n"
                                   "db = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True)\n"
                                   "for row in db.execute(sys.argv[2]):\n"
                                   "    print('|'.join('' if v is None else str(v) for v in row))\n",
                                   {file.string(), sql});
        // EXPECT rather than ASSERT, so the caller still gets the output and can compare it.
        EXPECT_EQ(ran.exitCode, 0) << ran.err;
        return ran.out;
    }
    std::string query(const std::string& sql) { return query(sql, historyFile()); }

    // SQLite answers "ok" on a row of its own for a sound file, so callers compare the result with
    // "ok\n".
    std::string integrity(const fs::path& file) { return query("PRAGMA integrity_check", file); }

    // Declared before m_market, so the folder outlives the market during destruction.
    TemporaryFolder m_folder;
    demo::DemoMarket m_market;
};

// --- The CSV export, read back by Python's csv module -------------------------------------------------

/** Each record of a CSV file as its fields, read by Python's csv module with the byte order mark taken off;
 *  the fields come hex-encoded so that any byte in them comes back as it is. */
std::vector<std::vector<std::string>> readByPython(const fs::path& file)
{
    const ProgramRun ran =
        runProgram({"python3", "-c",
                    "import csv, sys\n"
                    "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                    "    for row in csv.reader(f, strict=True):\n"
                    "        print(' '.join(field.encode('utf-8').hex() or '-' for field in row))\n",
                    file.string()},
                   kPatience);
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    std::vector<std::vector<std::string>> records;
    for (const std::string& line : linesOf(ran.out)) {
        std::vector<std::string> fields;
        std::istringstream words(line);
        // The hex words hold no spaces, so reading whitespace-separated words recovers exactly one
        // word per field.
        for (std::string hex; words >> hex;) {
            std::string field;
            // Turns each pair of hex digits back into one byte; "-" skips the loop and yields the
            // empty field it stands for.
            for (size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2)
                field += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
            fields.push_back(field);
        }
        records.push_back(fields);
    }
    return records;
}

/** Why the bytes are not CSV with every field quoted and CRLF after each record; empty when they are. */
std::string quotingFault(const std::string& csv)
{
    size_t at = 0;
    size_t record = 1;
    while (at < csv.size()) {
        if (csv[at] != '"')
            return "record " + std::to_string(record) + ": a field without quotes at byte " +
                   std::to_string(at);
        for (++at;; ++at) {
            if (at >= csv.size())
                return "record " + std::to_string(record) + ": a quote is never closed";
            // Steps over the first quote of a doubled pair, so the loop's own increment passes the
            // second and the field goes on.
            if (csv[at] == '"' && at + 1 < csv.size() && csv[at + 1] == '"')
                ++at;
            else if (csv[at] == '"')
                break;
        }
        // Moves past the closing quote, so `at` points to what must follow the field.
        ++at;
        // compare at the very end compares an empty piece, which does not match, so the end of the
        // input after a field falls through to the fault.
        if (csv.compare(at, 2, "\r\n") == 0) {
            at += 2;
            ++record;
        } else if (at < csv.size() && csv[at] == ',') {
            ++at;
        } else {
            return "record " + std::to_string(record) + ": no comma or CRLF after a field, at byte " +
                   std::to_string(at);
        }
    }
    // Empty input never enters the loop and gets this reason too, because it has no final CRLF.
    return csv.ends_with("\r\n") ? "" : "the last record has no CRLF";
}

TEST_F(TrackCommandTest, TheCsvExportReadsBackExactlyInAnotherProgramsCsvReader)
{
    // Titles with commas, line ends of both kinds, a character reference and Chinese (GBK on the page);
    // a double quote cannot stand in a title attribute, so the keyword and a seller carry them.
    const std::string shop = "shop \"A\", east";
    const std::string rival = "茶叶店";
    const std::string rivalGbk = "\xB2\xE8\xD2\xB6\xB5\xEA"; // 茶叶店
    // The *Gbk members are the bytes served on the page, and the others are the UTF-8 text the
    // export must hold for them; for the plain ASCII entries the two are the same.
    struct Listing
    {
        std::string titleGbk, title, seller, sellerGbk;
    };
    const Listing listings[] = {
        {"one, two,, three", "one, two,, three", shop, shop},
        {"line\r\nbreak\nand \xC2\xCC\xB2\xE8", "line\r\nbreak\nand 绿茶", rival, rivalGbk},
        {"&quot;quoted&quot;, 'single'", "&quot;quoted&quot;, 'single'", shop, shop},
    };
    // Each listing sits in a div marked data-x="EventCanSelect", with its title in the link's
    // title attribute, its seller in a span of class "nick", and item links numbered 1 to 3 in
    // order.
    std::string page = "<html>";
    for (size_t i = 0; i < std::size(listings); ++i) {
        page += "<div data-x=\"EventCanSelect\"><a title=\"" + listings[i].titleGbk + "\" href=\"//item/" +
                std::to_string(i + 1) + "\">pic</a><span class=\"nick\">" + listings[i].sellerGbk +
                "</span></div>";
    }
    page += "</html>";
    // Every request gets this one page, whatever page it asks for.
    RawResponder server([&page](int socket, const std::string&, const std::atomic<bool>&) {
        RawResponder::sendAll(socket, httpResponse(page));
    });
    const std::string keyword = "tea, \"green\"";
    // One tracked keyword with both sellers on the raw server; the keyword itself carries a comma
    // and double quotes into every exported row.
    ASSERT_EQ(run({"track", "add", "--keyword", keyword, "--seller", shop, "--seller", rival, "--site",
                   server.address("")})
                  .exitCode,
              0);
    // Two checks, so the exports show check 1 and check 2 and their rows must come out in that
    // order.
    for (int check = 0; check < 2; ++check) {
        const Outcome ran = run({"track", "run", "--all", "--pace", kNoPace});
        ASSERT_EQ(ran.exitCode, 0) << ran.out << ran.err;
    }

    const fs::path checksFile = m_folder.path() / "checks.csv";
    const fs::path listingsFile = m_folder.path() / "listings.csv";
    ASSERT_EQ(run({"export", "--csv", checksFile.string()}).exitCode, 0);
    ASSERT_EQ(run({"export", "--csv", listingsFile.string(), "--listings"}).exitCode, 0);

    // The +08:00 offset follows from TZ=Asia/Shanghai in the environment; a timestamp written in
    // UTC would not match.
    const std::regex isoTime(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+08:00)");
    for (const fs::path& file : {checksFile, listingsFile}) {
        SCOPED_TRACE(file.filename().string());
        const std::string bytes = readWholeFile(file);
        ASSERT_TRUE(bytes.starts_with("\xEF\xBB\xBF")) << "no byte order mark";
        // The byte order mark is cut off first, because quotingFault expects an opening quote at
        // byte 0.
        EXPECT_EQ(quotingFault(bytes.substr(3)), "");
    }

    const std::vector<std::vector<std::string>> checks = readByPython(checksFile);
    // Two sellers times two checks gives four rows, plus the header: five.
    ASSERT_EQ(checks.size(), 5U) << "a header and one row per seller per check";
    const std::vector<std::string>& header = checks[0];
    // Gives header.size() for a name the header lacks, which the ASSERT_LT on "reason" uses to
    // require that column.
    const auto column = [&header](const std::string& name) {
        return static_cast<size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    };
    ASSERT_LT(column("reason"), header.size());
    const struct
    {
        std::string check, seller, rank, listings;
    } expectedChecks[] = {
        {"1", shop, "1", "2"}, {"1", rival, "2", "1"}, {"2", shop, "1", "2"}, {"2", rival, "2", "1"}};
    for (size_t row = 1; row < checks.size(); ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        const std::vector<std::string>& fields = checks[row];
        ASSERT_EQ(fields.size(), header.size());
        EXPECT_EQ(fields[column("check")], expectedChecks[row - 1].check);
        EXPECT_EQ(fields[column("keyword")], keyword);
        EXPECT_EQ(fields[column("seller")], expectedChecks[row - 1].seller);
        EXPECT_EQ(fields[column("rank")], expectedChecks[row - 1].rank);
        EXPECT_EQ(fields[column("listings")], expectedChecks[row - 1].listings);
        EXPECT_EQ(fields[column("ending")], "results-end");
        EXPECT_TRUE(std::regex_match(fields[column("started")], isoTime)) << fields[column("started")];
        EXPECT_TRUE(std::regex_match(fields[column("ended")], isoTime)) << fields[column("ended")];
    }

    const std::vector<std::vector<std::string>> found = readByPython(listingsFile);
    ASSERT_EQ(found.size(), 7U) << "a header and three listings per check";
    const std::vector<std::string>& listingHeader = found[0];
    const auto listingColumn = [&listingHeader](const std::string& name) {
        return static_cast<size_t>(std::find(listingHeader.begin(), listingHeader.end(), name) -
                                   listingHeader.begin());
    };
    ASSERT_LT(listingColumn("title"), listingHeader.size());
    // Ordered by check, then seller, then place: the shop's two listings, then the rival's.
    const size_t order[] = {0, 2, 1};
    for (size_t row = 1; row < found.size(); ++row) {
        SCOPED_TRACE("listing row " + std::to_string(row));
        const std::vector<std::string>& fields = found[row];
        ASSERT_EQ(fields.size(), listingHeader.size());
        const Listing& expected = listings[order[(row - 1) % 3]];
        EXPECT_EQ(fields[listingColumn("title")], expected.title);
        EXPECT_EQ(fields[listingColumn("seller")], expected.seller);
        EXPECT_EQ(fields[listingColumn("keyword")], keyword);
        // Rows 1 to 3 are check 1's three listings, and rows 4 to 6 are check 2's.
        EXPECT_EQ(fields[listingColumn("check")], row <= 3 ? "1" : "2");
        EXPECT_TRUE(std::regex_match(fields[listingColumn("started")], isoTime))
            << fields[listingColumn("started")];
    }

    EXPECT_EQ(integrity(historyFile()), "ok\n");
}

// --- A search keeps its check; a history it cannot use costs it nothing ------------------------------------

struct SearchCase
{
    const char* name;
    std::string keyword;
    int exitCode;
    const char* ending; // as the history's CSV names it
};

// Makes gtest print a parameter by its case name rather than as raw bytes.
void PrintTo(const SearchCase& c, std::ostream* out)
{
    *out << c.name;
}

class KeptSearchTest : public TrackCommandTest, public ::testing::WithParamInterface<SearchCase>
{};

// The run without history goes first, so it starts with no history file, and the later history
// export holds only the kept run's check.
TEST_P(KeptSearchTest, ShowsTheSameRowsAndExitCodeWithAndWithoutTheHistoryAndKeepsTheCheck)
{
    const SearchCase& c = GetParam();
    const std::vector<std::string> search = {"--keyword", c.keyword, "--seller",
                                             "x",         "--site",  m_market.root()};
    std::vector<std::string> unkept = search;
    unkept.emplace_back("--no-history");

    const Outcome withoutHistory = run(unkept);
    // The kept run has not happened yet, so any file here would have come from the --no-history
    // run.
    EXPECT_FALSE(fs::exists(historyFile())) << "--no-history made a history";
    const Outcome kept = run(search);

    EXPECT_EQ(withoutHistory.exitCode, c.exitCode) << withoutHistory.err;
    EXPECT_EQ(kept.exitCode, withoutHistory.exitCode) << kept.err;
    // Keeping the check must not change what the search prints on standard output.
    EXPECT_EQ(kept.out, withoutHistory.out);
    // With a usable history, keeping the check adds nothing to standard error.
    EXPECT_EQ(kept.err, "");
    const Outcome history = run({"history", "--csv"});
    ASSERT_EQ(history.exitCode, 0) << history.err;
    const std::vector<std::string> rows = linesOf(history.out);
    // Two lines: the header and the one check the kept run made.
    ASSERT_EQ(rows.size(), 2U) << history.out;
    // Every CSV field is quoted, so the ending is looked for with its quotes.
    EXPECT_NE(rows[1].find("\"" + std::string(c.ending) + "\""), std::string::npos) << rows[1];
}

// 白茶 runs to the demo's last page and exits 0; 绿茶 ends on a failed page with exit code 3, and in
// both cases the ending must be kept.
INSTANTIATE_TEST_SUITE_P(Endings, KeptSearchTest,
                         ::testing::Values(SearchCase{"ResultsEnd", kWhiteTea, 0, "results-end"},
                                           SearchCase{"PageFailed", "绿茶", 3, "page-failed"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct UnusableStoreCase
{
    const char* name;
    /** Python that makes the file at sys.argv[1]. */
    const char* make;
    const char* reason; // in the line on standard error
};

void PrintTo(const UnusableStoreCase& c, std::ostream* out)
{
    *out << c.name;
}

class UnusableStoreTest : public TrackCommandTest, public ::testing::WithParamInterface<UnusableStoreCase>
{};

// The file is made by Python, read as raw bytes, and then handed to the program with --store, so
// any write to it would show as changed bytes.
TEST_P(UnusableStoreTest, StillShowsEveryRowSaysTheSearchIsNotKeptAndLeavesTheFileAsItIs)
{
    const UnusableStoreCase& c = GetParam();
    const fs::path store = m_folder.path() / "store.sqlite";
    const Outcome made = python(c.make, {store.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string before = readWholeFile(store);
    // An empty file would make the comparison after the run show nothing.
    ASSERT_FALSE(before.empty());
    const std::vector<std::string> search = {"--keyword", "绿茶", "--seller", "x", "--site", m_market.root()};
    std::vector<std::string> unkept = search;
    unkept.emplace_back("--no-history");
    std::vector<std::string> unusable = search;
    unusable.insert(unusable.end(), {"--store", store.string()});

    // The --no-history run gives the exit code and output the search must keep when the store
    // cannot be used.
    const Outcome reference = run(unkept);
    const Outcome outcome = run(unusable);

    EXPECT_EQ(outcome.exitCode, reference.exitCode);
    EXPECT_EQ(outcome.out, reference.out);
    const std::vector<std::string> lines = linesOf(outcome.err);
    // Exactly one line on standard error: the note that the search is not kept, and nothing more.
    ASSERT_EQ(lines.size(), 1U) << outcome.err;
    EXPECT_TRUE(lines[0].starts_with("torvash: this search is not kept in the history: ")) << lines[0];
    EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
    EXPECT_EQ(readWholeFile(store), before) << "the file was changed";
    // No write-ahead log file may appear next to it either.
    EXPECT_FALSE(fs::exists(store.string() + "-wal"));
}

// NotSqlite is 500 lines of plain text; NewerSchema is a real SQLite file with a table of its own
// and user_version set to 99.
INSTANTIATE_TEST_SUITE_P(
    Files, UnusableStoreTest,
    ::testing::Values(UnusableStoreCase{"NotSqlite",
                                        "open(__import__('sys').argv[1], 'w').write('my notes\\n' * 500)",
                                        "not a history file"},
                      UnusableStoreCase{"NewerSchema",
                                        "import sqlite3, sys\n"
                                        "db = sqlite3.connect(sys.argv[1])\n"
                                        "db.execute('CREATE TABLE later (x)')\n"
                                        "db.execute('PRAGMA user_version = 99')\n"
                                        "db.commit()\n",
                                        "newer Torvash"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrackCommandTest, AFullDiskCostsTheSearchNothingAndLeavesEarlierChecksIntact)
{
    const std::vector<std::string> search = {"--keyword", kWhiteTea, "--seller",
                                             "x",         "--site",  m_market.root()};
    // The first search runs with no limit and keeps check 1 with all seven pages, as the next
    // assertion shows.
    ASSERT_EQ(run(search).exitCode, 0);
    const std::string earlier = query("SELECT id, ending, pages_loaded, last_page FROM check_run");
    ASSERT_EQ(earlier, "1|results-end|7|7\n");
    std::vector<std::string> unkept = search;
    unkept.emplace_back("--no-history");
    // The reference run has no history at all, so it shows what the limited run must still print.
    const Outcome reference = run(unkept);

    // No file may grow past a limit that leaves the history's log no room for a page of its own: the
    // shared memory index takes 32 KiB, the file already holds the earlier check. The new check's first
    // write fails as on a full disk, whether its pages would come one a transaction or several.
    const uintmax_t limit = std::max<uintmax_t>(fs::file_size(historyFile()), 32768) + 4096;
    // prlimit sets the file size limit and then runs torvash with the search; for a history file
    // of 20480 bytes, say, the limit is max(20480, 32768) + 4096 = 36864.
    std::vector<std::string> limited = {"--fsize=" + std::to_string(limit), TORVASH_EXECUTABLE};
    limited.insert(limited.end(), search.begin(), search.end());
    const Outcome outcome = run(limited, "/usr/bin/prlimit");

    // Failing to write the history must change neither the exit code nor the rows printed.
    EXPECT_EQ(outcome.exitCode, reference.exitCode);
    EXPECT_EQ(outcome.out, reference.out);
    const std::vector<std::string> lines = linesOf(outcome.err);
    ASSERT_EQ(lines.size(), 1U) << outcome.err;
    EXPECT_TRUE(lines[0].starts_with("torvash: this search is not kept in the history: ")) << lines[0];
    // The failed write must leave a sound file, with check 1's row exactly as it was before.
    EXPECT_EQ(integrity(historyFile()), "ok\n");
    const std::string after = query("SELECT id, ending, pages_loaded, last_page FROM check_run WHERE id = 1");
    EXPECT_EQ(after, earlier);
}

// --- A check killed in the middle -------------------------------------------------------------------

TEST_F(TrackCommandTest, ACheckKilledMidwayKeepsItsPagesShowsAsInterruptedAndIsDueAgain)
{
    // No delay at all; only the stall on page 3 holds the run.
    SlowMarket market(0ms);
    market.stalled = true;
    ASSERT_EQ(
        run({"track", "add", "--keyword", kWhiteTea, "--seller", "x", "--site", market.root()}).exitCode, 0);
    // The keyword was just added and has never been checked, so --due takes it.
    const std::unique_ptr<ChildProcess> tracker = start({"track", "run", "--due", "--pace", kNoPace});
    // Once page 3 is asked for, pages 1 and 2 have been answered; page 3 never will be while the
    // market is stalled.
    ASSERT_TRUE(waitFor([&] { return market.asked(3); }, kPatience)) << tracker->err();
    // Page 2's write may still be on its way in when page 3 is asked for.
    ASSERT_TRUE(waitFor([&] { return query("SELECT count(*) FROM result_page") == "2\n"; }, kPatience));

    // SIGKILL leaves the program no chance to end its check, so what follows is read from what was
    // already written.
    tracker->signal(SIGKILL);
    // waitForExit reports death by a signal as the negative signal number.
    ASSERT_EQ(tracker->waitForExit(kPatience), -SIGKILL);

    // "absent" on both kept pages: seller x is on neither of the demo's pages.
    EXPECT_EQ(query("SELECT number, status FROM result_page ORDER BY number"), "1|absent\n2|absent\n");
    const Outcome history = run({"history", "--csv"});
    ASSERT_EQ(history.exitCode, 0) << history.err;
    // No run ended this check, yet the history shows it as interrupted.
    EXPECT_NE(history.out.find("\"interrupted\""), std::string::npos) << history.out;
    EXPECT_EQ(query("SELECT id, ending, pages_loaded FROM check_run"), "1|interrupted|2\n");

    market.stalled = false;
    // The interrupted check must leave its keyword due, so this --due run checks #1 again.
    const Outcome again = run({"track", "run", "--due", "--pace", kNoPace});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.out.find("#1 "), std::string::npos) << again.out;
    // The new check gets ID 2 and reaches page 7, while check 1 stays interrupted with its two
    // pages.
    EXPECT_EQ(query("SELECT id, ending, pages_loaded FROM check_run ORDER BY id"),
              "1|interrupted|2\n2|results-end|7\n");
}

// --- Two runs at once on one history -------------------------------------------------------------------

TEST_F(TrackCommandTest, TwoRunsAtOnceCheckEachKeywordOnceBetweenThem)
{
    // The first keyword's check takes seconds, the others' a fraction of one: the run that has the first
    // comes to the others after the other run has checked them.
    SlowMarket market(20ms, 400ms);
    const std::vector<std::string> keywords = {"slow", "quick1", "quick2"};
    for (const std::string& keyword : keywords) {
        const Outcome added =
            run({"track", "add", "--keyword", keyword, "--seller", "x", "--site", market.root()});
        ASSERT_EQ(added.exitCode, 0) << added.err;
    }

    // The two runs start back to back and share one history file.
    const std::unique_ptr<ChildProcess> first = start({"track", "run", "--all", "--pace", kNoPace});
    const std::unique_ptr<ChildProcess> second = start({"track", "run", "--all", "--pace", kNoPace});
    ASSERT_EQ(first->waitForExit(2 * kPatience), 0) << first->err();
    ASSERT_EQ(second->waitForExit(2 * kPatience), 0) << second->err();

    const std::string both = first->out() + second->out();
    // One check per tracked ID across both runs: neither ran a keyword the other had already
    // taken.
    EXPECT_EQ(query("SELECT tracked_id, count(*) FROM check_run GROUP BY tracked_id ORDER BY tracked_id"),
              "1|1\n2|1\n3|1\n")
        << both;
    EXPECT_EQ(query("SELECT DISTINCT ending FROM check_run"), "results-end\n");
    for (size_t i = 0; i < keywords.size(); ++i) {
        const std::string id = "#" + std::to_string(i + 1);
        // Across both outputs, each keyword gets one check line and one note that another run has
        // it, so each run either checked a keyword or skipped it.
        EXPECT_EQ(countOf(both, id + " " + keywords[i] + ": x not in 1-7; results-end\n"), 1U) << both;
        EXPECT_EQ(countOf(both, id + " is being checked by another run\n"), 1U) << both;
    }
}

TEST_F(TrackCommandTest, ACheckLineShowsTheCheckJustRunThoughALaterStartedOneIsKept)
{
    SlowMarket market(0ms);
    ASSERT_EQ(
        run({"track", "add", "--keyword", kWhiteTea, "--seller", "x", "--site", market.root()}).exitCode, 0);
    {
        // A check kept while the clock was a day ahead, which found the seller at rank 3.
        const IconvUtf8Conversion text;
        // The store is opened directly on the program's own history file, and the enclosing scope
        // closes it before the program runs.
        SqliteHistoryStore store(SqliteStoreSettings{.file = historyFile(), .text = text});
        const UnixSeconds ahead = currentUnixSeconds() + 86400;
        // The keyword is kept as GBK, and trackedId 1 ties this check to the keyword added above.
        const int64_t check = store.beginCheck(CheckStart{.keyword = *text.gbkOfUtf8(kWhiteTea),
                                                          .site = Text(std::string_view(market.root())),
                                                          .sellers = {Text("x")},
                                                          .origin = CheckOrigin::Tracker,
                                                          .trackedId = 1,
                                                          .startedAt = ahead});
        const std::vector<SellerListings> sellers = {
            SellerListings{.hits = {ListingHit{1, "tea", "//item/1", 3}}}};
        store.keepPage(
            check, PageRecord{.number = 1, .status = RowStatus::Found, .listings = 44, .sellers = sellers});
        // Ends the check as results-end after 1 page, with an end time 60 s after its start, a day
        // in the future.
        store.endCheck(check, CheckEnding::ResultsEnd, 1, Text(), ahead + 60);
    }

    // Runs tracked keyword 1 by its ID, so it is checked although it was not due.
    const Outcome outcome = run({"track", "run", "1", "--pace", kNoPace});

    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    // The line reports the check just run, with x not in pages 1 to 7, rather than the kept check
    // that started later and found rank 3.
    EXPECT_EQ(outcome.out, "#1 " + kWhiteTea + ": x not in 1-7; results-end\n");
}

// --- Input refused --------------------------------------------------------------------------------------

struct RefusalCase
{
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
    const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

class TrackRefusalTest : public TrackCommandTest, public ::testing::WithParamInterface<RefusalCase>
{};

// A tracked keyword with ID 1 exists before each case, so ID 7 is unknown and the refusals can be
// compared against kept rows.
TEST_P(TrackRefusalTest, ExitsWithItsCodeAndReasonAndChangesNothingKept)
{
    const RefusalCase& c = GetParam();
    ASSERT_EQ(run({"track", "add", "--keyword", "tea", "--seller", "shop", "--every", "1d", "--at", "09:00"})
                  .exitCode,
              0);
    const Outcome before = run({"track", "list"});
    ASSERT_EQ(before.exitCode, 0);
    // Every tracked row joined to its sellers, compared after the refused command to show that
    // nothing changed.
    const std::string kept = query("SELECT * FROM tracked JOIN tracked_seller ON tracked_id = id");

    const Outcome outcome = run(c.arguments);

    EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
    // Only the first line is compared, so text after the reason does not fail the case.
    EXPECT_TRUE(outcome.err.starts_with("torvash: " + std::string(c.message) + "\n")) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(run({"track", "list"}).out, before.out);
    EXPECT_EQ(query("SELECT * FROM tracked JOIN tracked_seller ON tracked_id = id"), kept);
    // Neither the setup add nor the refused command may make a check.
    EXPECT_EQ(query("SELECT count(*) FROM check_run"), "0\n");
}

// RemoveKnownAndUnknown is refused as a whole: ID 1 is not removed either, as the compare against
// kept rows shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrackRefusalTest,
    ::testing::Values(
        RefusalCase{"RemoveUnknownId", {"track", "remove", "7"}, 2, "no tracked keyword has the ID 7"},
        RefusalCase{
            "RemoveKnownAndUnknown", {"track", "remove", "1", "7"}, 2, "no tracked keyword has the ID 7"},
        RefusalCase{
            "EditUnknownId", {"track", "edit", "7", "--every", "2d"}, 2, "no tracked keyword has the ID 7"},
        RefusalCase{"RunUnknownId", {"track", "run", "7"}, 2, "no tracked keyword has the ID 7"},
        RefusalCase{"NotAnId", {"track", "remove", "first"}, 2, "not a tracked keyword's ID: first"},
        RefusalCase{"AddImpossibleSchedule",
                    {"track", "add", "--keyword", "k", "--seller", "s", "--every", "5h", "--at", "09:00"},
                    2,
                    "--at needs an interval of whole days or one that divides a day, not 5h"},
        RefusalCase{"EditIntoImpossibleSchedule",
                    {"track", "edit", "1", "--every", "5h"},
                    2,
                    "--at needs an interval of whole days or one that divides a day, not 5h"},
        RefusalCase{"EveryWeek",
                    {"track", "add", "--keyword", "k", "--seller", "s", "--every", "1w"},
                    2,
                    "--every takes a number and m, h or d, from 15m to 90d: 1w"},
        RefusalCase{"EveryTooOften",
                    {"track", "add", "--keyword", "k", "--seller", "s", "--every", "5m"},
                    2,
                    "--every takes a number and m, h or d, from 15m to 90d: 5m"},
        RefusalCase{
            "EmptySeller", {"track", "add", "--keyword", "k", "--seller", ""}, 2, "--seller is empty"},
        // Blank as the search's fields are: spaces, full-width ones among them.
        RefusalCase{"BlankSeller",
                    {"track", "add", "--keyword", "k", "--seller", "s", "--seller", " \u3000 "},
                    2,
                    "--seller is empty"},
        RefusalCase{"EditBlankSeller", {"track", "edit", "1", "--seller", "  "}, 2, "--seller is empty"},
        RefusalCase{"MissingKeyword",
                    {"track", "add", "--seller", "s"},
                    2,
                    "track add needs --keyword and at least one --seller"},
        RefusalCase{"NoSuchSubcommand",
                    {"track", "frobnicate"},
                    2,
                    "track cannot frobnicate: add, list, edit, remove, run, pace or schedule"},
        RefusalCase{"SinceGarbage",
                    {"history", "--since", "yesterday"},
                    2,
                    "--since takes a date, 2026-12-01, or a time, 2026-12-01T09:00:00+08:00: yesterday"},
        RefusalCase{"SinceImpossibleDate",
                    {"history", "--since", "2026-13-01"},
                    2,
                    "--since takes a date, 2026-12-01, or a time, 2026-12-01T09:00:00+08:00: 2026-13-01"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Many tracked keywords -------------------------------------------------------------------------------

TEST_F(TrackCommandTest, TenThousandTrackedKeywordsAreListedAndFoundNotDueWithoutHanging)
{
    constexpr int kTracked = 10'000;
    {
        // The store is opened before the program has ever run, so the folder it expects has to be
        // made here.
        fs::create_directories(historyFile().parent_path());
        const IconvUtf8Conversion text;
        SqliteHistoryStore store(SqliteStoreSettings{.file = historyFile(), .text = text});
        const UnixSeconds now = currentUnixSeconds();
        for (int i = 0; i < kTracked; ++i) {
            TrackedKeyword tracked{.keyword = Text("tea " + std::to_string(i)),
                                   .site = Text(std::string_view(m_market.root())),
                                   .sellers = {Text("shop"), Text("rival")}};
            // Each keyword gets its ID from the store, and the claim and end below need that ID.
            tracked.id = store.addTracked(tracked);
            // Checked a minute ago: none is due for a day.
            const std::optional<int64_t> check = store.claimTrackedCheck(tracked, now, now - 60);
            ASSERT_TRUE(check.has_value());
            // Ends each claimed check 50 s ago as results-end after 7 pages.
            store.endCheck(*check, CheckEnding::ResultsEnd, 7, Text(), now - 50);
        }
    }

    const Outcome list = run({"track", "list"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    const std::vector<std::string> lines = linesOf(list.out);
    // One line per tracked keyword, and nothing else.
    ASSERT_EQ(lines.size(), size_t{kTracked});
    // The keywords were added without an interval, and the list shows "every 1d" for them; the
    // last one has ID 10000.
    EXPECT_TRUE(lines.back().starts_with("#10000 tea 9999 (shop, rival), every 1d; last check "))
        << lines.back();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.ends_with("; due now"); }),
              0);

    const Outcome due = run({"track", "run", "--due", "--pace", kNoPace});
    EXPECT_EQ(due.exitCode, 0) << due.err;
    EXPECT_EQ(due.out, "no tracked keyword is due\n");
    // The --due run makes no check, so the count stays at the 10000 made above.
    EXPECT_EQ(query("SELECT count(*) FROM check_run"), std::to_string(kTracked) + "\n");
}

} // namespace
} // namespace torvash
