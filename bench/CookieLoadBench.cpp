// SPDX-License-Identifier: MIT
// How long the cookie store takes to load a file of 10,000 cookies, all of one domain (the engine's
// worst case, which a single server can bring about) and spread over many. Exits 1 when the median load
// takes 200 ms or more. For comparison, the time libcurl's engine takes when handed every line.
#include "fetch/curl/CurlCookieStore.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kCookies = 10'000;
constexpr int kRuns = 5;
constexpr double kLimitMs = 200;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<std::string> cookieLines(int domains)
{
    const long long now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    std::vector<std::string> lines;
    for (int index = 0; index < kCookies; ++index)
        lines.push_back("shop" + std::to_string(index % domains) + ".example\tFALSE\t/\tFALSE\t" +
                        std::to_string(now + 86400 + index) + "\tname" + std::to_string(index) + "\t" +
                        std::string(32, 'v'));
    return lines;
}

void writeLines(const fs::path& file, const std::vector<std::string>& lines)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines)
        out << line << '\n';
}

/** The engine given every line, each on its own, as the store once did. */
double everyLineToTheEngine(const std::vector<std::string>& lines)
{
    const auto start = Clock::now();
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    for (const std::string& line : lines)
        curl_easy_setopt(easy, CURLOPT_COOKIELIST, line.c_str());
    curl_easy_cleanup(easy);
    return millisecondsSince(start);
}

struct Case
{
    const char* name;
    int domains;
};

} // namespace

int main()
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::string pattern = (fs::temp_directory_path() / "torvash-cookie-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path folder = pattern;
    const fs::path file = folder / "cookies.txt";

    bool tooSlow = false;
    for (const Case& row :
         {Case{"one domain", 1}, Case{"1,000 domains", 1000}, Case{"10,000 domains", kCookies}}) {
        const std::vector<std::string> lines = cookieLines(row.domains);
        std::vector<double> loads;
        std::vector<double> saves;
        for (int run = 0; run < kRuns; ++run) {
            writeLines(file, lines); // the last run's save left only the kept cookies
            auto start = Clock::now();
            auto store = std::make_unique<torvash::CurlCookieStore>(file);
            loads.push_back(millisecondsSince(start));
            start = Clock::now();
            store.reset(); // over the cap, so the file is written again
            saves.push_back(millisecondsSince(start));
        }
        std::sort(loads.begin(), loads.end());
        std::sort(saves.begin(), saves.end());
        const double median = loads[kRuns / 2];
        std::printf("%d cookies, %s: load %.1f ms median (%.1f..%.1f), save of %zu %.1f ms median; "
                    "every line to the engine %.1f ms\n",
                    kCookies, row.name, median, loads.front(), loads.back(),
                    torvash::CurlCookieStore::kKeptCookies, saves[kRuns / 2], everyLineToTheEngine(lines));
        tooSlow = tooSlow || median >= kLimitMs;
    }
    fs::remove_all(folder);
    curl_global_cleanup();
    if (tooSlow)
        std::printf("too slow: a load took %.0f ms or more\n", kLimitMs);
    return tooSlow ? 1 : 0;
}
