// SPDX-License-Identifier: MIT
// The cookie file against what a hostile server, a tampered file or a full disk can do: it is the
// user's alone, nothing is written through a link, damage costs only the damaged lines, and the store
// stays bounded in what it reads and keeps.
#include "fetch/curl/CurlCookieStore.h"
#include "support/TemporaryFolder.h"
#include "support/TestServers.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace torvash {
namespace {

namespace fs = std::filesystem;
using Save = CurlCookieStore::Save;
using Lines = std::set<std::string>;
using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// Seconds since the epoch, taken once when the program starts, so every expiry below is set
// relative to the same instant and two cookie() calls with the same arguments give identical
// lines.
const long long kNow =
    std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
// One day ahead: far enough that a cookie stays unexpired for the whole run, and non-zero, because
// an expiry of 0 marks a session cookie in the file format (see the SessionCookie rows).
const long long kInADay = kNow + 86400;

/** A line of the file, as the engine writes it for a cookie of one host. */
std::string cookie(const std::string& name, long long expiry, const std::string& value = "v")
{
    // The seven tab-separated fields of the Netscape cookie file: domain, subdomain flag, path,
    // secure flag, expiry in seconds, name, value; FALSE in the second field limits the cookie to
    // the one host.
    return "shop.example\tFALSE\t/\tFALSE\t" + std::to_string(expiry) + "\t" + name + "\t" + value;
}

EasyHandle attachedEasy(CurlCookieStore& store)
{
    // The unique_ptr cleans the handle up when the caller's copy goes, so every helper here works
    // through a fresh handle that lives only for its own calls.
    EasyHandle easy(curl_easy_init(), &curl_easy_cleanup);
    store.attach(easy.get());
    return easy;
}

/** The cookies the engine holds, as lines of the file. */
Lines cookiesIn(CurlCookieStore& store)
{
    const EasyHandle easy = attachedEasy(store);
    // A set, so comparisons ignore the order in which the engine lists its cookies and any
    // duplicates.
    Lines lines;
    curl_slist* list = nullptr;
    // CURLINFO_COOKIELIST hands back a newly allocated list in file-line form, which the caller
    // must free; the free below runs even if the call failed and left the list null.
    EXPECT_EQ(curl_easy_getinfo(easy.get(), CURLINFO_COOKIELIST, &list), CURLE_OK);
    for (const curl_slist* item = list; item != nullptr; item = item->next)
        lines.insert(item->data);
    curl_slist_free_all(list);
    return lines;
}

void addCookies(CurlCookieStore& store, const std::vector<std::string>& lines)
{
    const EasyHandle easy = attachedEasy(store);
    for (const std::string& line : lines)
        curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, line.c_str());
    // Cookies set straight through the engine option are reported to the store by hand; the scoped
    // stores below rely on a store marked changed writing its file when it is destroyed.
    store.markChanged();
}

std::string readFile(const fs::path& file)
{
    // Binary mode, so a carriage return or NUL in the file reaches the comparison unchanged.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const fs::path& file, const std::string& content)
{
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the next line of a test reads it or hands it to a store.
    std::ofstream(file, std::ios::binary) << content;
}

/** The cookie lines of a file. */
Lines cookiesInFile(const fs::path& file)
{
    // Blank lines and comments are dropped, but a line starting "#HttpOnly_" is a cookie: the
    // format marks HttpOnly cookies with that prefix rather than a separate field.
    Lines lines;
    std::istringstream in(readFile(file));
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && (line[0] != '#' || line.starts_with("#HttpOnly_")))
            lines.insert(line);
    return lines;
}

mode_t permissionsOf(const fs::path& path)
{
    struct stat status = {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    // Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits, so the
    // result compares directly against 0600 or 0700.
    return status.st_mode & 07777;
}

/** Everything in a folder: each path, with a file's content or a link's target. */
std::map<std::string, std::string> snapshotOf(const fs::path& folder)
{
    std::map<std::string, std::string> entries;
    // The iterator does not descend into linked folders, and is_symlink looks at the entry itself,
    // so a link is recorded by its target and never followed.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        // Links are checked first because is_directory and the file read would both follow a link
        // to its target.
        if (entry.is_symlink())
            entries[name] = "link to " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            entries[name] = "folder";
        else
            entries[name] = readFile(entry.path());
    }
    return entries;
}

// Sets the process-wide umask for one scope and puts the old one back; copying is deleted so the
// restore runs exactly once.
class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask) : m_previous(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_previous); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t m_previous;
};

// Writing

TEST(CookieFileWriteTest, TheFileAndEachFolderMadeForItAreTheUsersAlone)
{
    TemporaryFolder folder;
    // The store has to set the modes itself: under this mask nothing it created would come out as
    // strict as the checks below demand.
    const ScopedUmask mask(022); // what the umask alone would give is 0644 and 0755
    // Neither folder exists yet, so the save has to create both levels before it can write the
    // file.
    const fs::path file = folder.path() / "data" / "torvash" / "cookies.txt";
    {
        CurlCookieStore store(file);
        addCookies(store, {cookie("id", kInADay)});
        // The store is destroyed at the closing brace, before any mode is checked.
        store.save(Save::Now);
    }
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(permissionsOf(file), 0600);
    EXPECT_EQ(permissionsOf(folder.path() / "data"), 0700);
    EXPECT_EQ(permissionsOf(folder.path() / "data" / "torvash"), 0700);
}

struct LinkCase
{
    // Used as the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    const char* linkName; // in the cookie file's folder
    bool targetExists;    // else a link to nowhere, which a write through it would create
};

// Lets the test framework print the row by its name in messages instead of dumping its bytes.
void PrintTo(const LinkCase& row, std::ostream* out)
{
    *out << row.name;
}

class CookieFileLinkTest : public ::testing::TestWithParam<LinkCase>
{};

TEST_P(CookieFileLinkTest, NothingIsWrittenThroughALinkInTheFilesFolder)
{
    const LinkCase& row = GetParam();
    TemporaryFolder folder;
    const fs::path elsewhere = folder.path() / "elsewhere";
    const fs::path target = elsewhere / "precious.txt";
    // The file and its folder sit beside "elsewhere", so any write that follows a link lands
    // outside the cookie file's folder and shows in the snapshot.
    const fs::path file = folder.path() / "data" / "cookies.txt";
    fs::create_directories(elsewhere);
    fs::create_directories(file.parent_path());
    if (row.targetExists)
        writeFile(target, "precious\n");
    const fs::path link = file.parent_path() / row.linkName;
    // The link points out of the cookie file's folder, at a file that exists or at a path that
    // does not.
    fs::create_symlink(target, link);
    const auto before = snapshotOf(elsewhere);
    {
        CurlCookieStore store(file);
        addCookies(store, {cookie("id", kInADay)});
        store.save(Save::Now);
    }
    // Unchanged means the existing target kept its content and no file appeared at a target that
    // did not exist.
    EXPECT_EQ(snapshotOf(elsewhere), before);
    EXPECT_EQ(cookiesInFile(file), Lines{cookie("id", kInADay)});
    // A link at the file's own path is replaced; one anywhere else is left alone.
    EXPECT_EQ(fs::is_symlink(link), link != file);
}

// The rows cover the file's own name and names a writer might pick for a temporary, spare or
// template file next to it.
INSTANTIATE_TEST_SUITE_P(Links, CookieFileLinkTest,
                         ::testing::Values(LinkCase{"FileItself", "cookies.txt", true},
                                           LinkCase{"FileItselfToNowhere", "cookies.txt", false},
                                           LinkCase{"New", "cookies.txt.new", true},
                                           LinkCase{"NewToNowhere", "cookies.txt.new", false},
                                           LinkCase{"Tmp", "cookies.txt.tmp", true},
                                           LinkCase{"Tilde", "cookies.txt~", false},
                                           LinkCase{"Template", "cookies.txt.XXXXXX", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Obstacle
{
    const char* name;
    // Both take the cookie file's path: place makes the next save fail, clear undoes it so a later
    // save can succeed.
    std::function<void(const fs::path& file)> place;
    std::function<void(const fs::path& file)> clear;
};

void PrintTo(const Obstacle& row, std::ostream* out)
{
    *out << row.name;
}

class CookieFileFailedWriteTest : public ::testing::TestWithParam<Obstacle>
{};

TEST_P(CookieFileFailedWriteTest, LeavesTheFolderAsItWasAndTheNextSaveTriesAgain)
{
    const Obstacle& row = GetParam();
    TemporaryFolder folder;
    const fs::path file = folder.path() / "cookies.txt";
    const std::string old = cookie("old", kInADay);
    // The file exists before the store opens it, so the store starts with "old" loaded.
    writeFile(file, old + "\n");
    CurlCookieStore store(file);
    // A 200-byte value makes the line well over 200 bytes, far past the 64-byte size limit of the
    // DiskFull row.
    const std::string added = cookie("added", kInADay, std::string(200, 'v'));
    addCookies(store, {added});

    // Placed after the cookie is added and before the snapshot, so the snapshot already holds the
    // obstacle and any change the failed save makes shows up.
    row.place(file);
    const auto before = snapshotOf(folder.path());
    store.save(Save::Now);
    EXPECT_EQ(snapshotOf(folder.path()), before); // the old file whole, and no temporary file left
    row.clear(file);

    store.save(Save::Now); // nothing changed since, but what failed is still to be written
    // In the FolderAtThePath row clearing deletes the path entirely, so "old" can only come from
    // what the store loaded when it opened.
    EXPECT_EQ(cookiesInFile(file), (Lines{old, added}));
}

/** A file size limit below what the save writes: the write fails as on a full disk. */
struct FileSizeLimit
{
    static void place(const fs::path&)
    {
        // Without this, the default action of SIGXFSZ would end the process when a write crosses
        // the limit.
        std::signal(SIGXFSZ, SIG_IGN); // the write then fails instead of ending the process
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit low = saved;
        // Only the soft limit is lowered and the hard one is kept, so clear can raise it back
        // without privilege.
        low.rlim_cur = 64;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
    }
    static void clear(const fs::path&)
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, SIG_DFL);
    }
    // Static, because the rows hold plain function pointers: place fills it and clear reads it, so
    // place must run first.
    static inline rlimit saved{};
};

INSTANTIATE_TEST_SUITE_P(Obstacles, CookieFileFailedWriteTest,
                         ::testing::Values(Obstacle{"DiskFull", &FileSizeLimit::place, &FileSizeLimit::clear},
                                           // A folder with something in it cannot be renamed over.
                                           Obstacle{"FolderAtThePath",
                                                    [](const fs::path& file) {
                                                        fs::remove(file);
                                                        // The entry inside keeps the folder non-empty, so a
                                                        // rename of the written file onto this path fails.
                                                        fs::create_directories(file / "in-the-way");
                                                    },
                                                    [](const fs::path& file) { fs::remove_all(file); }}),
                         [](const auto& info) { return std::string(info.param.name); });

// Loading

struct LineCase
{
    const char* name;
    std::string line;                    // as it stands in the file
    std::optional<std::string> loadedAs; // the engine's line for it, or nothing when it is skipped
};

void PrintTo(const LineCase& row, std::ostream* out)
{
    *out << row.name;
}

// Each row puts one line of its own between two valid cookies.
class CookieFileLineTest : public ::testing::TestWithParam<LineCase>
{};

TEST_P(CookieFileLineTest, ALineCostsNoOtherAndTheRestSurviveASave)
{
    const LineCase& row = GetParam();
    TemporaryFolder folder;
    const fs::path file = folder.path() / "cookies.txt";
    const std::string before = cookie("before", kInADay);
    const std::string after = cookie("after", kInADay);
    // The comment header and the two neighbours show whether the line under test costs another: a
    // parser that stopped at it or swallowed the next line would lose "after".
    writeFile(file, "# cookies\n" + before + "\n" + row.line + "\n" + after + "\n");
    Lines expected{before, after};
    if (row.loadedAs)
        expected.insert(*row.loadedAs);
    {
        CurlCookieStore store(file);
        // What the engine holds once the file is loaded, before anything is written back.
        EXPECT_EQ(cookiesIn(store), expected);
        // Nothing changed, but marking the store makes its destruction rewrite the file, so the
        // file check shows what a save carries over.
        store.markChanged();
    }
    // A line that was skipped on load does not reappear in the rewritten file.
    EXPECT_EQ(cookiesInFile(file), expected);
    CurlCookieStore reloaded(file);
    // Loading the rewritten file gives the same cookies again, so the written form reads back as
    // it was written.
    EXPECT_EQ(cookiesIn(reloaded), expected);
}

// The text of kInADay, for rows whose fields are written out by hand.
const std::string kLater = std::to_string(kInADay);

// A row's third field is what the engine lists back: the CarriageReturnEnding line comes back
// without its "\r", and the HttpOnly line keeps its prefix.
INSTANTIATE_TEST_SUITE_P(
    FileLines, CookieFileLineTest,
    ::testing::Values(
        LineCase{"SixFields", "shop.example\tFALSE\t/\tFALSE\t" + kLater + "\tsix", std::nullopt},
        LineCase{"EightFields", cookie("eight", kInADay) + "\textra", std::nullopt},
        LineCase{"WordForExpiry", "shop.example\tFALSE\t/\tFALSE\tsoon\tword\tv", std::nullopt},
        LineCase{"LettersAfterExpiry", "shop.example\tFALSE\t/\tFALSE\t" + kLater + "x\tletters\tv",
                 std::nullopt},
        LineCase{"EmptyExpiry", "shop.example\tFALSE\t/\tFALSE\t\tempty\tv", std::nullopt},
        LineCase{"ExpiryPastAnyNumber", "shop.example\tFALSE\t/\tFALSE\t99999999999999999999999\thuge\tv",
                 std::nullopt},
        LineCase{"Expired", cookie("expired", kNow - 60), std::nullopt},
        LineCase{"SessionCookie", cookie("session", 0), std::nullopt},
        // A word the engine takes as a command: "ALL" would drop every cookie loaded before it.
        LineCase{"CommandWord", "ALL", std::nullopt},
        LineCase{"NulInTheValue", cookie("nul", kInADay, std::string("ab\0cd", 5)), std::nullopt},
        LineCase{"CarriageReturnEnding", cookie("crlf", kInADay) + "\r", cookie("crlf", kInADay)},
        LineCase{"HttpOnly", "#HttpOnly_" + cookie("http", kInADay), "#HttpOnly_" + cookie("http", kInADay)},
        LineCase{"EmptyValue", cookie("blank", kInADay, ""), cookie("blank", kInADay, "")},
        LineCase{"Comment", "# shop.example\tFALSE\t/\tFALSE\t" + kLater + "\tnote\tv", std::nullopt},
        // Domains no response could have set a cookie for: a forged Host line once got such ones stored.
        LineCase{"PublicSuffixForSubdomains", ".co.uk\tTRUE\t/\tFALSE\t" + kLater + "\tsuffix\tv",
                 std::nullopt},
        LineCase{"PublicSuffixOfOneHost", "co.uk\tFALSE\t/\tFALSE\t" + kLater + "\tsuffix\tv", std::nullopt},
        LineCase{"TopLevelDomain", ".com\tTRUE\t/\tFALSE\t" + kLater + "\ttop\tv", std::nullopt},
        LineCase{"PublicSuffixInCapitals", "#HttpOnly_.CO.UK\tTRUE\t/\tFALSE\t" + kLater + "\tsuffix\tv",
                 std::nullopt},
        LineCase{"UnlistedTopForSubdomains", ".example\tTRUE\t/\tFALSE\t" + kLater + "\ttop\tv",
                 std::nullopt},
        LineCase{"AddressForSubdomains", ".127.0.0.1\tTRUE\t/\tFALSE\t" + kLater + "\tip\tv", std::nullopt},
        LineCase{"SpaceInTheDomain", "shop example\tFALSE\t/\tFALSE\t" + kLater + "\tspace\tv", std::nullopt},
        LineCase{"EmptyDomain", "\tFALSE\t/\tFALSE\t" + kLater + "\tnone\tv", std::nullopt},
        LineCase{"EmptyLabel", "shop..example\tFALSE\t/\tFALSE\t" + kLater + "\tlabel\tv", std::nullopt},
        LineCase{"SubdomainFlagNeither", "shop.example\tMAYBE\t/\tFALSE\t" + kLater + "\tflag\tv",
                 std::nullopt},
        LineCase{"PathWithoutSlash", "shop.example\tFALSE\tx\tFALSE\t" + kLater + "\tpath\tv", std::nullopt},
        // What responses do set stays: a site below a public suffix, and a single local host.
        LineCase{"BelowAPublicSuffix", ".shop.co.uk\tTRUE\t/\tFALSE\t" + kLater + "\tbelow\tv",
                 ".shop.co.uk\tTRUE\t/\tFALSE\t" + kLater + "\tbelow\tv"},
        LineCase{"LocalHost", "localhost\tFALSE\t/\tFALSE\t" + kLater + "\tlocal\tv",
                 "localhost\tFALSE\t/\tFALSE\t" + kLater + "\tlocal\tv"},
        LineCase{"AddressOfOneHost", "127.0.0.1\tFALSE\t/\tFALSE\t" + kLater + "\tip\tv",
                 "127.0.0.1\tFALSE\t/\tFALSE\t" + kLater + "\tip\tv"}),
    [](const auto& info) { return std::string(info.param.name); });

struct CapCase
{
    const char* name;
    // Chooses the route by which more cookies than the cap reach the store: already in the file,
    // or added at run time.
    bool fromTheFile; // else added to the store and saved
};

void PrintTo(const CapCase& row, std::ostream* out)
{
    *out << row.name;
}

class CookieFileCapTest : public ::testing::TestWithParam<CapCase>
{};

TEST_P(CookieFileCapTest, KeepsTheCapOfThoseLatestToExpire)
{
    constexpr size_t kOver = 500;
    // 500 more cookies than the store keeps.
    constexpr size_t kAll = CurlCookieStore::kKeptCookies + kOver;
    std::vector<long long> offsets(kAll);
    std::iota(offsets.begin(), offsets.end(), 0);
    // Fixed seed 7: the order of lines is unrelated to their expiries but the same on every run.
    std::shuffle(offsets.begin(), offsets.end(), std::mt19937(7));
    std::vector<std::string> all;
    Lines latest;
    for (const long long offset : offsets) {
        // The offset orders the expiries, so the latest to expire are exactly the highest offsets;
        // names differ, so no two lines replace each other.
        all.push_back(cookie("c" + std::to_string(offset), kInADay + offset));
        // Offsets 500 up to kAll - 1 are the kKeptCookies cookies that expire last.
        if (offset >= static_cast<long long>(kOver))
            latest.insert(all.back());
    }

    TemporaryFolder folder;
    const fs::path file = folder.path() / "cookies.txt";
    if (GetParam().fromTheFile) {
        std::string content;
        for (const std::string& line : all)
            content += line + "\n";
        writeFile(file, content);
        CurlCookieStore store(file);
        // Nothing is marked changed here, yet the file check below expects only the latest, so the
        // store has to rewrite a file it cut down while loading.
        EXPECT_EQ(cookiesIn(store), latest);
    } else {
        CurlCookieStore store(file);
        addCookies(store, all);
        // Added at run time, the engine still holds every cookie; the cap shows only in what is
        // written.
        ASSERT_EQ(cookiesIn(store).size(), kAll);
    }
    EXPECT_EQ(cookiesInFile(file), latest);
}

INSTANTIATE_TEST_SUITE_P(Routes, CookieFileCapTest,
                         ::testing::Values(CapCase{"Loading", true}, CapCase{"Saving", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CookieFileLoadTest, AFileOverTheReadLimitKeepsTheCookiesOfItsLeadingPart)
{
    TemporaryFolder folder;
    const fs::path file = folder.path() / "cookies.txt";
    Lines leading;
    std::string content;
    for (int index = 0; index < 10; ++index) {
        leading.insert(cookie("lead" + std::to_string(index), kInADay));
        content += cookie("lead" + std::to_string(index), kInADay) + "\n";
    }
    // A cookie whose value the limit cuts: taken as far as the limit, it would still look whole.
    const std::string cut = cookie("cut", kInADay, std::string(100, 'v'));
    // The cut line starts 50 bytes before the limit ends, so the limit falls inside its 100-byte
    // value and its first part is still a full seven-field line.
    const size_t cutStart = CurlCookieStore::kReadLimit - (cut.size() - 50);
    // Each padding comment is 2 + 1021 + 1 = 1024 bytes.
    const std::string padding = "# " + std::string(1021, 'x') + "\n";
    // Stops while at least two bytes would remain, so the filler below always has room for its '#'
    // and its newline.
    while (content.size() + padding.size() + 2 <= cutStart)
        content += padding;
    // The filler holds '#', cutStart - size - 2 letters and a newline, which brings the content to
    // exactly cutStart.
    content += "#" + std::string(cutStart - content.size() - 2, 'x') + "\n";
    ASSERT_EQ(content.size(), cutStart);
    // The tail cookie lies wholly past the limit.
    content += cut + "\n" + cookie("tail", kInADay) + "\n";
    writeFile(file, content);

    {
        CurlCookieStore store(file);
        // Only the ten leading cookies load: the cut one and the tail are both dropped.
        EXPECT_EQ(cookiesIn(store), leading);
    }
    EXPECT_EQ(cookiesInFile(file), leading); // written again without what lay past the limit
}

// Runs at the same time

TEST(CookieFileMergeTest, TwoStoresOnOneFileEachKeepTheirNewCookiesAndTheirOwnChangesWin)
{
    TemporaryFolder folder;
    const fs::path file = folder.path() / "cookies.txt";
    const std::string shared = cookie("shared", kInADay, "old");
    const std::string dropped = cookie("dropped", kInADay);
    writeFile(file, shared + "\n" + dropped + "\n");
    CurlCookieStore first(file);
    // Both stores load the file before either saves.
    CurlCookieStore second(file);

    // The first adds a cookie of its own and changes the value of "shared".
    addCookies(first, {cookie("first", kInADay), cookie("shared", kInADay, "new")});
    first.save(Save::Now);
    // The second changed nothing of "shared", and expires "dropped": its old "shared" must not win.
    addCookies(second, {cookie("second", kInADay), cookie("dropped", kNow - 60)});
    // This save merges with the file the first wrote: it keeps "first" and the new "shared", and
    // its expired "dropped" removes that cookie.
    second.save(Save::Now);

    EXPECT_EQ(cookiesInFile(file),
              (Lines{cookie("first", kInADay), cookie("second", kInADay), cookie("shared", kInADay, "new")}));
}

TEST(CookieFileMergeTest, TwoProcessesSavingAtOnceLoseNoCookie)
{
    constexpr int kRounds = 5;
    constexpr int kCookiesEach = 20;
    TemporaryFolder folder;
    const fs::path file = folder.path() / "cookies.txt";
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        // Each round starts with no file, so all 40 expected cookies come from the two children.
        fs::remove(file);
        Lines expected;
        std::vector<pid_t> children;
        // Each iteration copies the name into a std::string, so concatenation below works on it.
        for (const std::string who : {"a", "b"}) {
            for (int index = 0; index < kCookiesEach; ++index)
                expected.insert(cookie(who + std::to_string(index), kInADay));
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            // The child uses _exit, so neither its store's destructor nor the copy of the test
            // framework it inherited runs anything when it ends.
            if (child == 0) {
                CurlCookieStore store(file); // both read the file before either wrote it
                ::usleep(100 * 1000);
                for (int index = 0; index < kCookiesEach; ++index) {
                    addCookies(store, {cookie(who + std::to_string(index), kInADay)});
                    // Twenty saves each, every one after adding a single cookie, so many saves
                    // from the two processes interleave.
                    store.save(Save::Now);
                }
                ::_exit(0);
            }
            children.push_back(child);
        }
        for (const pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            // A child that crashed or exited with another code fails the round before the file is
            // compared.
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        // Every cookie of both processes survives the interleaved saves.
        EXPECT_EQ(cookiesInFile(file), expected);
    }
}

TEST(CookieFileMergeTest, ASaveRemovesTheTemporaryFilesOfKilledSavesAndNoOther)
{
    TemporaryFolder folder;
    const fs::path file = folder.path() / "cookies.txt";
    // The child exits at once and is reaped, which gives a process number with no live process
    // behind it.
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    // An hour back: old enough that the store treats such a leftover as stale whoever wrote it.
    const auto anHourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    struct Leftover
    {
        std::string name;
        bool old;
        bool stays;
    };
    const std::vector<Leftover> leftovers = {
        {"cookies.txt." + std::to_string(gone) + ".a1B2c3", false, false},       // its writer is gone
        {"cookies.txt." + std::to_string(::getppid()) + ".k7L8m9", true, false}, // a minute old
        {"cookies.txt." + std::to_string(::getppid()) + ".q1R2s3", false, true}, // a live writer's, fresh
        {"cookies.txt.backup", true, true}, // not the pattern: it holds no process number
        {"other.txt.Zx9Yw8", true, true},
    };
    for (const Leftover& leftover : leftovers) {
        // Backdating runs after writing, as writing would reset the modification time.
        writeFile(folder.path() / leftover.name, "partial");
        if (leftover.old)
            fs::last_write_time(folder.path() / leftover.name, anHourAgo);
    }
    {
        CurlCookieStore store(file);
        addCookies(store, {cookie("id", kInADay)});
        store.save(Save::Now);
    }
    // A leftover named like the store's own temporary files goes when its writer is gone or it is
    // old; fresh ones of a live process and other names stay.
    for (const Leftover& leftover : leftovers)
        EXPECT_EQ(fs::exists(folder.path() / leftover.name), leftover.stays) << leftover.name;
    EXPECT_EQ(cookiesInFile(file), Lines{cookie("id", kInADay)});
}

// Round trip

TEST(CookieFileRoundTripTest, LastingCookiesComeBackAndSessionCookiesAreNotWritten)
{
    struct Row
    {
        std::string line;
        bool lasting;
    };
    // The two session rows have expiry 0.
    const std::vector<Row> rows = {
        {cookie("plain", kInADay), true},
        {"#HttpOnly_" + cookie("http", kInADay), true},
        {".shop.example\tTRUE\t/\tFALSE\t" + kLater + "\tsubdomains\tv", true},
        {"shop.example\tFALSE\t/account\tTRUE\t" + kLater + "\tsecure\tv", true},
        {cookie("blank", kInADay, ""), true},
        {cookie("session", 0), false},
        {"#HttpOnly_" + cookie("httpSession", 0), false},
    };
    TemporaryFolder folder;
    const fs::path file = folder.path() / "cookies.txt";
    Lines all;
    Lines lasting;
    for (const Row& row : rows) {
        all.insert(row.line);
        if (row.lasting)
            lasting.insert(row.line);
    }
    {
        CurlCookieStore store(file);
        addCookies(store, std::vector<std::string>(all.begin(), all.end()));
        // The engine holds every cookie, session ones included.
        ASSERT_EQ(cookiesIn(store), all);
        store.save(Save::Now);
        // Only the lasting cookies are written.
        EXPECT_EQ(cookiesInFile(file), lasting);
    }
    CurlCookieStore reloaded(file);
    // Reloading gives back exactly what was written, the HttpOnly prefix and the secure flag
    // included.
    EXPECT_EQ(cookiesIn(reloaded), lasting);
}

// The engine's write callback: returning size * count tells it every byte was taken, and any other
// count ends the transfer with an error.
size_t appendBody(char* data, size_t size, size_t count, void* body)
{
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

std::string get(CurlCookieStore& store, const std::string& address)
{
    const EasyHandle easy = attachedEasy(store);
    std::string body;
    curl_easy_setopt(easy.get(), CURLOPT_URL, address.c_str());
    // No proxy for any host, so a proxy set in the environment is not used to reach the local test
    // server.
    curl_easy_setopt(easy.get(), CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &appendBody);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
    EXPECT_EQ(curl_easy_perform(easy.get()), CURLE_OK) << address;
    return body;
}

TEST(CookieFileRoundTripTest, ALastingCookieAServerSetIsSentToItAgainAfterARestart)
{
    HttpTestServer server;
    server.routes().Get("/set", [](const httplib::Request&, httplib::Response& response) {
        // The server keeps headers as a multimap, so both Set-Cookie headers go out; only the
        // first has Max-Age and so an expiry.
        response.set_header("Set-Cookie", "lasting=kept; Max-Age=86400; Path=/");
        response.set_header("Set-Cookie", "session=gone; Path=/");
        response.set_content("set", "text/plain");
    });
    server.routes().Get("/echo", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(request.get_header_value("Cookie"), "text/plain");
    });
    server.start();
    TemporaryFolder folder;
    const fs::path file = folder.path() / "cookies.txt";
    {
        CurlCookieStore store(file);
        get(store, server.address("/set"));
        // The store is told of the change by hand, as in addCookies, so its closing writes the
        // file.
        store.markChanged();
        const std::string sent = get(store, server.address("/echo"));
        // Before the restart the session cookie is sent too; the engine may list the two cookies
        // in either order.
        ASSERT_TRUE(sent == "lasting=kept; session=gone" || sent == "session=gone; lasting=kept") << sent;
    }
    CurlCookieStore restarted(file);
    // After the restart only the cookie with an expiry comes back from the file.
    EXPECT_EQ(get(restarted, server.address("/echo")), "lasting=kept");
}

} // namespace
} // namespace torvash
