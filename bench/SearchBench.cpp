// SPDX-License-Identifier: MIT
// A whole 100-page search from the command line beside one curl process fetching the same 100
// addresses on one kept-alive connection, both against the demo marketplace and counted from process
// start to end.
#include "Measuring.h"
#include "support/TemporaryFolder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringEncoder>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace torvash::bench {
namespace {

constexpr int kRounds = 7;
constexpr double kLimit = 1.25;

/** The address of each page the run fetched, in order, as it went out: a page's rows share one. */
std::vector<std::string> pageAddresses(const std::string& jsonRows)
{
    std::vector<std::string> addresses;
    for (const QString& line : QString::fromStdString(jsonRows).split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject row = QJsonDocument::fromJson(line.toUtf8()).object();
        if (row.value("page").toString().isEmpty())
            continue;
        // The run sent the keyword's GBK bytes; curl is given the same bytes.
        const QByteArray gbk = QStringEncoder("GBK").encode(row.value("address").toString());
        addresses.push_back(percentEncoded(gbk.toStdString()));
    }
    return addresses;
}

int compare()
{
    // The run keeps its cookies in a file under here, not among the user's own.
    const TemporaryFolder data;
    setenv("XDG_DATA_HOME", data.path().c_str(), 1);

    const ServerProcess market({TORVASH_DEMO_MARKET, "--port", "0"});
    // 茶叶 and 茶叶旗舰店, in UTF-8 as typed on a command line
    const std::vector<std::string> search = {
        TORVASH_EXECUTABLE, "--keyword", "茶叶", "--seller", "茶叶旗舰店", "--site", market.firstLine()};
    std::vector<std::string> listing = search;
    listing.emplace_back("--json");
    const std::vector<std::string> addresses = pageAddresses(outputOf(listing));
    if (addresses.size() != 100) {
        std::printf("the run fetched %zu pages, not 100\n", addresses.size());
        return 1;
    }

    const auto [reference, own] = bestInTurns(curlFetching(addresses), search, kRounds);
    std::printf("100 pages of the demo marketplace: curl %.3f s, torvash %.3f s\n", reference.seconds,
                own.seconds);
    return reportRatio("100-page search, time over curl's", own.seconds / reference.seconds, kLimit) ? 0 : 1;
}

} // namespace
} // namespace torvash::bench

int main()
{
    return torvash::bench::guarded(torvash::bench::compare);
}
