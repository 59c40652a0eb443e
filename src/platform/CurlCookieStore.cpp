// SPDX-License-Identifier: MIT
#include "platform/CurlCookieStore.h"

#include <curl/curl.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace torvash {

namespace {

constexpr uintmax_t kCookieFileCeiling = 4 * 1024 * 1024;

using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

EasyHandle makeEasy()
{
    return EasyHandle(curl_easy_init(), &curl_easy_cleanup);
}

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

/** Fields of a cookie file line: domain, include-subdomains, path, secure, expiry, name, value. */
std::vector<std::string> fieldsOf(const std::string& cookie)
{
    std::vector<std::string> fields;
    std::istringstream stream(cookie);
    for (std::string field; std::getline(stream, field, '\t');)
        fields.push_back(field);
    return fields;
}

long long expiryOf(const std::string& cookie)
{
    const std::vector<std::string> fields = fieldsOf(cookie);
    return fields.size() >= 7 ? std::strtoll(fields[4].c_str(), nullptr, 10) : 0;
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

CurlCookieStore::CurlCookieStore(std::filesystem::path file) : m_file(std::move(file)), m_share(curl_share_init())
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
    const auto now = std::chrono::steady_clock::now();
    if (when == Save::Unless) {
        const std::scoped_lock guard(m_fileLock);
        if (now - m_lastSave < std::chrono::seconds(1))
            return;
    }
    if (!m_changed.exchange(false))
        return;
    EasyHandle easy = makeEasy();
    if (!easy)
        return;
    attach(easy.get());
    std::string content = "# Torvash cookies\n";
    const auto epochSeconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    for (const std::string& cookie : cookieLines(easy.get()))
        if (expiryOf(cookie) > epochSeconds)
            content += cookie + "\n";

    const std::scoped_lock guard(m_fileLock);
    m_lastSave = now;
    std::error_code error;
    std::filesystem::create_directories(m_file.parent_path(), error);
    const std::filesystem::path temporary = m_file.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out.flush())
            return;
    }
    std::filesystem::rename(temporary, m_file, error);
}

void CurlCookieStore::load()
{
    std::error_code error;
    if (m_file.empty() || std::filesystem::file_size(m_file, error) > kCookieFileCeiling || error)
        return;
    std::ifstream in(m_file, std::ios::binary);
    EasyHandle easy = makeEasy();
    if (!in || !easy)
        return;
    attach(easy.get());
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && (line[0] != '#' || line.starts_with("#HttpOnly_")))
            curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, line.c_str()); // a line it cannot read, it skips
}

} // namespace torvash
