// SPDX-License-Identifier: MIT
// Fetching beside the curl tool, on the same local server (torvash_bench_server) in the same run:
//   torvash_fetch_bench            runs every case and prints the ratios (exit 1 when a target is missed)
//   torvash_fetch_bench --fetch URL [--times N]
//       FetchPage of URL on one HTTP layer, N times in a row, each with its own query when N > 1;
//       prints the bytes it got, and fails when a fetch did
//   torvash_fetch_bench --keep-only URL
//       the least a program does that keeps a body in memory, for comparison: libcurl's easy interface
//       writing each piece it receives into one block of large pages reserved ahead; prints the bytes
#include "Measuring.h"
#include "fetch/FetchPage.h"
#include "fetch/curl/CurlHttpLayer.h"
#include "system/posix/MemoryReuse.h"
#include "text/LargePages.h"

#include <curl/curl.h>

#include <getopt.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace torvash::bench {
namespace {

constexpr int kPages = 100;
constexpr int64_t kPageSize = 150 * 1024;
constexpr int64_t kBigBody = int64_t{100} << 20;
constexpr int64_t kGzipDecoded = int64_t{128} << 20;

std::string addressOf(const std::string& address, int times, int i)
{
    return times == 1 ? address : address + "?n=" + std::to_string(i);
}

int fetch(const std::string& address, int times)
{
    keepFreedMemoryForReuse(); // as the program does
    const CurlGlobal curl;
    CurlHttpLayer http({}); // no cookie file: nothing to read or write beside the fetches
    int64_t total = 0;
    for (int i = 0; i < times; ++i) {
        const FetchResult result = FetchPage(http, Text(addressOf(address, times, i)));
        if (!result.loaded()) {
            std::cerr << "fetch " << i << " failed: " << failureName(result.outcome.failure) << " (status "
                      << result.outcome.status << ")\n";
            return 1;
        }
        total += result.body.size();
    }
    std::cout << total << "\n";
    return 0;
}

int keepOnly(const std::string& address)
{
    struct Kept
    {
        char* block;
        size_t size = 0;
    };
    constexpr size_t kRoom = size_t{512} << 20;
    Kept kept{reserveLargeBlock(kRoom)};
    if (kept.block == nullptr)
        return 1;
    const CurlGlobal curl;
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 64L * 1024); // as CurlHttpLayer receives
    const auto append = [](char* data, size_t, size_t count, void* user) -> size_t {
        auto* into = static_cast<Kept*>(user);
        if (count > kRoom - into->size)
            return 0;
        std::memcpy(into->block + into->size, data, count);
        into->size += count;
        return count;
    };
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &kept);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, +append);
    const CURLcode result = curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    std::cout << kept.size << "\n";
    releaseLargeBlock(kept.block, kRoom);
    return result == CURLE_OK ? 0 : 1;
}

/** One case: the same address or addresses for both, and the bytes both must bring. */
struct Case
{
    const char* name;
    std::string path;
    int times;
    std::vector<std::string> curlOptions;
    int64_t bytes;
    int rounds;
};

int drive(const std::string& self)
{
    const std::string folder = self.substr(0, self.find_last_of('/') + 1);
    const ServerProcess server({folder + "torvash_bench_server"});
    const std::string root = "http://127.0.0.1:" + server.firstLine();

    // --tr-encoding: curl is told to decode the transfer coding rather than left to its default.
    const Case cases[] = {
        {"100 pages of 150 KB", "/page", kPages, {}, kPages * kPageSize, 7},
        {"100 MiB body", "/big", 1, {}, kBigBody, 15},
        {"128 MiB gzip transfer", "/gzip", 1, {"--tr-encoding"}, kGzipDecoded, 5},
    };
    std::vector<std::pair<Measured, Measured>> measured;
    double overKeeping = 0; // the 100 MiB body's time over the minimal keeping program's
    for (const Case& c : cases) {
        std::vector<std::string> addresses;
        for (int i = 0; i < c.times; ++i)
            addresses.push_back(addressOf(root + c.path, c.times, i));
        const std::vector<std::string> curl = curlFetching(addresses, c.curlOptions);
        const std::vector<std::string> own = {self, "--fetch", root + c.path, "--times",
                                              std::to_string(c.times)};

        // Both must bring the whole body, decoded, before their times mean anything.
        const int64_t curlBytes = outputSize(curl);
        const int64_t ownBytes = std::atoll(outputOf(own).c_str());
        std::printf("%s: curl got %lld bytes, FetchPage %lld, of %lld\n", c.name,
                    static_cast<long long>(curlBytes), static_cast<long long>(ownBytes),
                    static_cast<long long>(c.bytes));
        if (curlBytes != c.bytes || ownBytes != c.bytes)
            return 1;
        if (c.path != "/big") {
            measured.push_back(bestInTurns(curl, own, c.rounds));
        } else {
            // What keeping the body costs beside curl, which throws it away: the floor any program
            // that keeps it stands on, in the same turns. The target is held against it.
            const std::vector<std::string> keeping = {self, "--keep-only", root + c.path};
            if (std::atoll(outputOf(keeping).c_str()) != c.bytes)
                return 1;
            const std::vector<Measured> best = bestInTurns({curl, own, keeping}, c.rounds);
            measured.emplace_back(best[0], best[1]);
            overKeeping = best[1].seconds / best[2].seconds;
            std::printf("  keeping it only: %.3f s, %.2fx curl's; FetchPage %.2fx that\n", best[2].seconds,
                        best[2].seconds / best[0].seconds, best[1].seconds / best[2].seconds);
        }
        const auto& [reference, ours] = measured.back();
        std::printf("  curl %.3f s (peak %.0f MiB), FetchPage %.3f s (peak %.0f MiB)\n", reference.seconds,
                    reference.peakMiB, ours.seconds, ours.peakMiB);
    }

    const auto time = [&](size_t i) { return measured[i].second.seconds / measured[i].first.seconds; };
    const double bigPeak = measured[1].second.peakMiB / (static_cast<double>(kBigBody) / (1 << 20));
    bool allMet = reportRatio("100 pages of 150 KB, time over curl's", time(0), 1.1);
    std::printf("100 MiB body, time over curl's: %.2fx (curl keeps nothing; not a target)\n", time(1));
    allMet = reportRatio("100 MiB body, time over the minimal keeping program's", overKeeping, 1.1) && allMet;
    allMet = reportRatio("100 MiB body, peak memory over the body", bigPeak, 1.5) && allMet;
    allMet = reportRatio("128 MiB gzip transfer, time over curl's", time(2), 2.0) && allMet;
    return allMet ? 0 : 1;
}

} // namespace
} // namespace torvash::bench

int main(int argc, char** argv)
{
    std::string address;
    std::string keepOnlyAddress;
    int times = 1;
    const option options[] = {{"fetch", required_argument, nullptr, 'f'},
                              {"times", required_argument, nullptr, 't'},
                              {"keep-only", required_argument, nullptr, 'k'},
                              {}};
    for (int chosen; (chosen = getopt_long(argc, argv, "", options, nullptr)) != -1;) {
        if (chosen == 'f')
            address = optarg;
        else if (chosen == 't')
            times = std::max(std::atoi(optarg), 1);
        else if (chosen == 'k')
            keepOnlyAddress = optarg;
        else
            return 2;
    }
    if (!keepOnlyAddress.empty())
        return torvash::bench::keepOnly(keepOnlyAddress);
    if (address.empty())
        return torvash::bench::guarded([&] { return torvash::bench::drive(argv[0]); });
    return torvash::bench::fetch(address, times);
}
