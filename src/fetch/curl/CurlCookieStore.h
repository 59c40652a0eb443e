// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

namespace torvash {

/**
 * The process's cookies: a libcurl share handle that every transfer of the HTTP layer attaches to, so
 * that libcurl's cookie engine alone decides, under its locks, what is stored and sent (with its domain
 * and public-suffix checks, for the host that answered), and the file that keeps the lasting cookies
 * between runs.
 *
 * The file only ever holds what servers sent, so it is read as untrusted: its size is bounded, a line
 * that does not parse is skipped without costing the others, a cookie no response could have set (for
 * a public suffix such as "co.uk", say) is dropped, and at most kKeptCookies are taken.
 */
class CurlCookieStore
{
public:
    /**
     * The most lasting cookies loaded and saved; past it, the ones soonest to expire go. The engine
     * compares each cookie it adds with every other of its domain, so this also bounds the load's time
     * when a server has filled one domain: about 80 ms for 2000 there, where 3000 take twice as long.
     */
    static constexpr size_t kKeptCookies = 2000;
    /** The most bytes of the file read; the cookies in that leading part are kept. */
    static constexpr size_t kReadLimit = 16 * 1024 * 1024;

    /** No file is read or written when `file` is empty. */
    explicit CurlCookieStore(std::filesystem::path file);
    /** Saves, then lets the share go; every transfer attached to it must have ended. */
    ~CurlCookieStore();
    CurlCookieStore(const CurlCookieStore&) = delete;
    CurlCookieStore& operator=(const CurlCookieStore&) = delete;

    /** Lets a transfer (a libcurl easy handle) read and store cookies here. */
    void attach(void* easy);
    /** A response set a cookie: the file is out of date. */
    void markChanged() { m_changed = true; }

    enum class Save
    {
        Now,
        Unless, // unless the file was written less than a second ago: the next save or the last one
                // catches up, and a search of a hundred pages does not write it a hundred times
    };
    /**
     * Writes the lasting cookies to the file, if they changed since it was last written. Other runs may
     * save to the same file meanwhile: under a lock on its folder the file is read as it is now, and this
     * process's cookies are merged into it (its own changes win; the others' cookies stay), so that no
     * run loses another's. Temporary files that a save killed midway left are removed. A write that
     * fails leaves the old file as it was, and the next save tries again.
     */
    void save(Save when);

    /** The lock of one kind of shared data, for libcurl's lock callbacks. */
    std::mutex& lockOf(int data) { return m_locks[static_cast<size_t>(data) % kLockCount]; }

private:
    void load();
    bool writeMerged();

    static constexpr size_t kLockCount = 8;

    std::filesystem::path m_file;
    void* m_share;
    std::array<std::mutex, kLockCount> m_locks;
    std::atomic<bool> m_changed = false;
    std::mutex m_fileLock;
    std::set<std::string> m_known; // the cookies as the file last had them from this process, as lines
    // As if just written: the file is current when the store is made, and a search shorter than a
    // second is written once, at the end, rather than also after its first page.
    std::chrono::steady_clock::time_point m_lastSave = std::chrono::steady_clock::now();
};

} // namespace torvash
