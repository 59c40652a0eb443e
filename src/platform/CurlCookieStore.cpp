// SPDX-License-Identifier: MIT
#include "platform/CurlCookieStore.h"

#include <curl/curl.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <optional>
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
    std::string temporary = file.string() + ".XXXXXX";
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

    bool saved = false;
    if (EasyHandle easy = makeEasy()) {
        attach(easy.get());
        const std::vector<std::string> lines = cookieLines(easy.get());
        easy.reset();
        std::vector<CookieLine> cookies;
        cookies.reserve(lines.size());
        for (const std::string& line : lines)
            if (const std::optional<long long> expiry = expiryOf(line))
                cookies.push_back({line, *expiry}); // session cookies have 0, and go with the expired
        std::string content = "# Torvash cookies\n";
        for (const std::string_view line : lastingOf(cookies, nowSeconds()))
            content.append(line).push_back('\n');
        saved = replaceFile(m_file, content);
    }
    if (!saved)
        m_changed = true;
}

void CurlCookieStore::load()
{
    if (m_file.empty())
        return;
    const std::optional<LeadingPart> part = readLeadingPart(m_file);
    EasyHandle easy = makeEasy();
    if (!part || !easy)
        return;

    std::vector<CookieLine> cookies;
    bool dropped = !part->whole;
    const std::string_view text = part->text;
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (!isCookieLine(line))
            continue;
        if (const std::optional<long long> expiry = expiryOf(line))
            cookies.push_back({line, *expiry});
        else
            dropped = true;
    }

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
}

} // namespace torvash
