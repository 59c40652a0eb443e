// SPDX-License-Identifier: MIT
#include "fetch/curl/CurlCookieStore.h"

#include <curl/curl.h>
#include <libpsl.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace torvash {

namespace {

using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

EasyHandle makeEasy()
{
    return EasyHandle(curl_easy_init(), &curl_easy_cleanup);
}

long long nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

/** Closes a file descriptor when it goes out of scope. */
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    [[nodiscard]] int get() const { return m_fd; }
    /** Closes now, telling whether everything written reached the file system. */
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

/** The store's cookies as libcurl writes them to a file, one line each. */
std::vector<std::string> cookieLines(CURL* easy)
{
    std::vector<std::string> lines;
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &list) != CURLE_OK)
        return lines;
    for (const curl_slist* item = list; item != nullptr; item = item->next)
        lines.emplace_back(item->data);
    curl_slist_free_all(list);
    return lines;
}

bool isCookieLine(std::string_view line)
{
    return !line.empty() && (line[0] != '#' || line.starts_with("#HttpOnly_"));
}

/**
 * The expiry of a cookie line of seven tab-separated fields (domain, include-subdomains, path, secure,
 * expiry, name, value), or nothing when the line is damaged. The value may be empty, so the field after
 * the last tab counts even then. A line of another shape must not reach the engine, which takes some
 * one-word lines ("ALL", "FLUSH") as commands.
 */
std::optional<long long> expiryOf(std::string_view line)
{
    if (line.find('\0') != std::string_view::npos) // the engine would see the line cut there
        return std::nullopt;
    std::string_view expiry;
    size_t fields = 0;
    for (size_t start = 0;; ++fields) {
        const size_t tab = line.find('\t', start);
        if (fields == 4)
            expiry = line.substr(start, tab - start);
        if (tab == std::string_view::npos)
            break;
        start = tab + 1;
    }
    long long seconds = 0;
    const char* end = expiry.data() + expiry.size();
    if (fields + 1 != 7 || expiry.empty() || std::from_chars(expiry.data(), end, seconds).ptr != end)
        return std::nullopt;
    return seconds;
}

/** The tab-separated fields of a cookie line that has seven. */
std::vector<std::string_view> fieldsOf(std::string_view line)
{
    if (line.starts_with("#HttpOnly_"))
        line.remove_prefix(10);
    std::vector<std::string_view> fields;
    for (size_t start = 0;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

/** The public-suffix list: the newer of libpsl's own and the system's; null when neither is there. */
const psl_ctx_t* suffixList()
{
    static const psl_ctx_t* const list = [] {
        const psl_ctx_t* latest = psl_latest(nullptr);
        return latest != nullptr ? latest : psl_builtin();
    }();
    return list;
}

bool isAddressNumber(std::string_view host)
{
    return host.find(':') != std::string_view::npos || std::ranges::all_of(host, [](char c) {
               return c == '.' || std::isdigit(static_cast<unsigned char>(c));
           });
}

/**
 * Whether a response could have set a cookie for this domain and subdomain flag, as the engine checks
 * one from a response: a host name of letters, digits, "-", "_" and dots between labels; for one sent
 * to subdomains too, no address number and no public suffix ("com", "co.uk", any name the list does not
 * know the top of); for one of a single host, no suffix the list names. The file may have been written
 * through a forged Host line, or by someone else.
 */
bool isSettableDomain(std::string_view domain, std::string_view subdomains)
{
    const bool tailMatch = subdomains == "TRUE";
    if (!tailMatch && subdomains != "FALSE")
        return false;
    if (domain.starts_with('.'))
        domain.remove_prefix(1);
    std::string lowered;
    for (const char c : domain) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) == 0 && c != '-' && c != '_' && c != '.')
            return false;
        lowered.push_back(static_cast<char>(std::tolower(byte)));
    }
    if (lowered.empty() || lowered.starts_with('.') || lowered.ends_with('.') ||
        lowered.find("..") != std::string::npos)
        return false;
    const psl_ctx_t* list = suffixList();
    if (tailMatch)
        return !isAddressNumber(lowered) && list != nullptr &&
               psl_is_public_suffix2(list, lowered.c_str(), PSL_TYPE_ANY) == 0;
    return list == nullptr ||
           psl_is_public_suffix2(list, lowered.c_str(), PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE) == 0;
}

/** A cookie line the engine may take from the file: its expiry, or nothing when it must be skipped. */
std::optional<long long> loadableExpiryOf(std::string_view line)
{
    const std::optional<long long> expiry = expiryOf(line);
    if (!expiry)
        return std::nullopt;
    const std::vector<std::string_view> fields = fieldsOf(line);
    if (!isSettableDomain(fields[0], fields[1]) || !fields[2].starts_with('/'))
        return std::nullopt;
    return expiry;
}

/** What tells two cookies apart: domain, path and name. */
std::string keyOf(std::string_view line)
{
    const std::vector<std::string_view> fields = fieldsOf(line);
    return std::string(fields[0]) + '\t' + std::string(fields[2]) + '\t' + std::string(fields[5]);
}

struct CookieLine
{
    std::string_view text;
    long long expiry;
};

/** Those of `cookies` that outlast `now`, in their order: at most kKeptCookies, the latest to expire. */
std::vector<std::string_view> lastingOf(const std::vector<CookieLine>& cookies, long long now)
{
    std::vector<size_t> kept;
    for (size_t index = 0; index < cookies.size(); ++index)
        if (cookies[index].expiry > now)
            kept.push_back(index);
    if (kept.size() > CurlCookieStore::kKeptCookies) {
        // Of equal expiries the later line stays: it is the newer one in a file the engine wrote.
        const auto later = [&cookies](size_t left, size_t right) {
            return std::tie(cookies[left].expiry, left) > std::tie(cookies[right].expiry, right);
        };
        const auto cut = kept.begin() + CurlCookieStore::kKeptCookies;
        std::nth_element(kept.begin(), cut, kept.end(), later);
        kept.erase(cut, kept.end());
        std::sort(kept.begin(), kept.end()); // a later duplicate must still replace an earlier one
    }
    std::vector<std::string_view> lines;
    lines.reserve(kept.size());
    for (const size_t index : kept)
        lines.push_back(cookies[index].text);
    return lines;
}

struct LeadingPart
{
    std::string text;
    bool whole = true;
};

/**
 * Up to kReadLimit bytes from the start of a regular file. When the file goes on, or a read fails, the
 * part read ends after its last whole line, so that no cookie is taken with its value cut short.
 */
std::optional<LeadingPart> readLeadingPart(const std::filesystem::path& file)
{
    // Not blocking, so that a pipe put at the path cannot hold the start of the program.
    const Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat status = {};
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    LeadingPart part;
    // One byte past the limit tells whether the file goes on.
    const size_t wanted = CurlCookieStore::kReadLimit + 1;
    part.text.resize(std::min(static_cast<size_t>(std::max<off_t>(status.st_size, 0)) + 1, wanted));
    size_t count = 0;
    while (count < wanted) {
        if (count == part.text.size()) // the file grew since fstat
            part.text.resize(std::min(part.text.size() * 2, wanted));
        const ssize_t read = ::read(fd.get(), part.text.data() + count, part.text.size() - count);
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            part.whole = false;
        if (read <= 0)
            break;
        count += static_cast<size_t>(read);
    }
    if (count > CurlCookieStore::kReadLimit) {
        count = CurlCookieStore::kReadLimit;
        part.whole = false;
    }
    part.text.resize(count);
    if (!part.whole) {
        const size_t lastEnd = part.text.rfind('\n');
        part.text.resize(lastEnd == std::string::npos ? 0 : lastEnd + 1);
    }
    return part;
}

/** Creates the missing folders of `folder`, each for the user alone. */
bool makeFolders(const std::filesystem::path& folder)
{
    std::filesystem::path built;
    for (const std::filesystem::path& component : folder) {
        built /= component;
        struct stat status = {};
        if (::mkdir(built.c_str(), 0700) != 0 &&
            (::stat(built.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)))
            return false;
    }
    return true;
}

bool writeWhole(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        text.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

/**
 * Puts `content` at `file` in one step: into a new file of a unique name beside it, created
 * exclusively so that nothing placed at that name (a symbolic link above all) is written through, then
 * renamed over `file`. Until the rename, `file` is as it was; if any step fails, it stays so.
 */
bool replaceFile(const std::filesystem::path& file, std::string_view content)
{
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    if (!makeFolders(folder))
        return false;
    // The process's number in the name tells a later save whether the writer is gone.
    std::string temporary = file.string() + "." + std::to_string(::getpid()) + ".XXXXXX";
    Descriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    // Flushed before the rename: after a crash the file is then the old one or the new one, never empty.
    bool written = ::fchmod(fd.get(), 0600) == 0 && writeWhole(fd.get(), content) && ::fsync(fd.get()) == 0;
    written = fd.close() && written;
    if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself lasts once the folder is flushed; were that to fail, the file is still whole.
    const Descriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.get() >= 0)
        ::fsync(folderFd.get());
    return true;
}

/** A folder locked against the cookie saves of other processes while this lives: the lock is on the
 *  folder, which a save never replaces as it replaces the file. Unlocked also when the process dies. */
class FolderLock
{
public:
    explicit FolderLock(const std::filesystem::path& folder)
        : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        while (m_fd.get() >= 0 && ::flock(m_fd.get(), LOCK_EX) != 0 && errno == EINTR) {
        }
    }

private:
    Descriptor m_fd;
};

/** The process number in the name of a temporary file replaceFile made for `fileName`, or nothing
 *  when the name is not one. */
std::optional<long> temporaryOf(std::string_view name, std::string_view fileName)
{
    constexpr size_t kUniquePart = 6;
    if (!name.starts_with(fileName) || name.size() < fileName.size() + 3 + kUniquePart ||
        name[fileName.size()] != '.' || name[name.size() - kUniquePart - 1] != '.')
        return std::nullopt;
    const std::string_view unique = name.substr(name.size() - kUniquePart);
    if (!std::ranges::all_of(unique, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
        return std::nullopt;
    const std::string_view number =
        name.substr(fileName.size() + 1, name.size() - fileName.size() - 2 - kUniquePart);
    long process = 0;
    const char* end = number.data() + number.size();
    if (std::from_chars(number.data(), end, process).ptr != end || process <= 0)
        return std::nullopt;
    return process;
}

/**
 * Removes the temporary files of saves that never finished (a process killed while it wrote): those
 * whose writer is gone, and any older than a minute. Called under the folder's lock, which every save
 * holds from its temporary file's making to its rename. Regular files only: a link is left alone.
 */
void removeStaleTemporaries(const std::filesystem::path& file)
{
    constexpr long long kStaleSeconds = 60;
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    const std::string fileName = file.filename().string();
    struct CloseFolder
    {
        void operator()(DIR* folder) const { ::closedir(folder); }
    };
    const std::unique_ptr<DIR, CloseFolder> entries(::opendir(folder.c_str()));
    if (!entries)
        return;
    const int folderFd = ::dirfd(entries.get());
    while (const dirent* entry = ::readdir(entries.get())) {
        const std::optional<long> process = temporaryOf(entry->d_name, fileName);
        struct stat status = {};
        if (!process || ::fstatat(folderFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode))
            continue;
        const bool writerGone =
            *process != ::getpid() && ::kill(static_cast<pid_t>(*process), 0) != 0 && errno == ESRCH;
        if (writerGone || nowSeconds() - status.st_mtim.tv_sec > kStaleSeconds)
            ::unlinkat(folderFd, entry->d_name, 0);
    }
}

struct FileCookies
{
    std::vector<CookieLine> cookies; // views into the text they were read from
    bool dropped = false;            // a line was skipped
};

/** The cookies of a file's text that the engine may take, in their order. */
FileCookies cookiesOfText(std::string_view text)
{
    FileCookies file;
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (!isCookieLine(line))
            continue;
        if (const std::optional<long long> expiry = loadableExpiryOf(line))
            file.cookies.push_back({line, *expiry});
        else
            file.dropped = true;
    }
    return file;
}

void lockShared(CURL*, curl_lock_data data, curl_lock_access, void* store)
{
    static_cast<CurlCookieStore*>(store)->lockOf(data).lock();
}

void unlockShared(CURL*, curl_lock_data data, void* store)
{
    static_cast<CurlCookieStore*>(store)->lockOf(data).unlock();
}

} // namespace

CurlCookieStore::CurlCookieStore(std::filesystem::path file)
    : m_file(std::move(file))
    , m_share(curl_share_init())
{
    curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, &lockShared);
    curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, &unlockShared);
    curl_share_setopt(m_share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    load();
}

CurlCookieStore::~CurlCookieStore()
{
    save(Save::Now);
    curl_share_cleanup(m_share);
}

void CurlCookieStore::attach(void* easy)
{
    curl_easy_setopt(easy, CURLOPT_SHARE, m_share);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, ""); // the engine on, reading no file of its own
}

void CurlCookieStore::save(Save when)
{
    if (m_file.empty())
        return;
    const std::scoped_lock guard(m_fileLock);
    const auto now = std::chrono::steady_clock::now();
    if (when == Save::Unless && now - m_lastSave < std::chrono::seconds(1))
        return;
    if (!m_changed.exchange(false))
        return;
    m_lastSave = now;

    if (!writeMerged())
        m_changed = true;
}

bool CurlCookieStore::writeMerged()
{
    const std::filesystem::path folder = m_file.has_parent_path() ? m_file.parent_path() : ".";
    if (!makeFolders(folder))
        return false;
    const FolderLock lock(folder);
    removeStaleTemporaries(m_file);

    EasyHandle easy = makeEasy();
    if (!easy)
        return false;
    attach(easy.get());
    const std::vector<std::string> ours = cookieLines(easy.get());
    easy.reset();
    std::map<std::string, size_t> ourIndex;
    for (size_t index = 0; index < ours.size(); ++index)
        ourIndex.emplace(keyOf(ours[index]), index);

    // The file as it is now: another process may have saved since this one read it. Its cookies stay,
    // but where this process has the same cookie in a form it changed since, and those this process
    // had and has since dropped. Of a cookie this process did not change, the file's newer form stays.
    const std::optional<LeadingPart> part = readLeadingPart(m_file);
    std::vector<CookieLine> merged;
    std::vector<bool> theirsWins(ours.size(), false);
    for (const CookieLine& theirs : part ? cookiesOfText(part->text).cookies : std::vector<CookieLine>()) {
        const auto same = ourIndex.find(keyOf(theirs.text));
        if (same == ourIndex.end()) {
            if (!m_known.contains(std::string(theirs.text)))
                merged.push_back(theirs);
        } else if (m_known.contains(ours[same->second]) && ours[same->second] != theirs.text) {
            merged.push_back(theirs);
            theirsWins[same->second] = true;
        }
    }
    for (size_t index = 0; index < ours.size(); ++index)
        if (const std::optional<long long> expiry = expiryOf(ours[index]); expiry && !theirsWins[index])
            merged.push_back({ours[index], *expiry}); // session cookies have 0, and go with the expired

    std::string content = "# Torvash cookies\n";
    for (const std::string_view line : lastingOf(merged, nowSeconds()))
        content.append(line).push_back('\n');
    if (!replaceFile(m_file, content))
        return false;
    m_known = std::set<std::string>(ours.begin(), ours.end());
    return true;
}

void CurlCookieStore::load()
{
    if (m_file.empty())
        return;
    const std::optional<LeadingPart> part = readLeadingPart(m_file);
    EasyHandle easy = makeEasy();
    if (!part || !easy)
        return;

    const FileCookies file = cookiesOfText(part->text);
    const std::vector<CookieLine>& cookies = file.cookies;
    const bool dropped = !part->whole || file.dropped;

    // Only the kept lines reach the engine: it compares each cookie it adds with every other of its
    // domain, so a file a server filled with one domain's cookies would take it quadratic time.
    const std::vector<std::string_view> lasting = lastingOf(cookies, nowSeconds());
    attach(easy.get());
    std::string line;
    for (const std::string_view kept : lasting) {
        line.assign(kept);
        curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, line.c_str());
    }
    // What was left out goes from the file at the next save too.
    m_changed = dropped || lasting.size() < cookies.size();
    m_known = std::set<std::string>(lasting.begin(), lasting.end());
}

} // namespace torvash
