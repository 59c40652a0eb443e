// SPDX-License-Identifier: MIT
// A 100-page search over https to a server 25 ms away each way (torvash_bench_server behind its
// delaying forwarder), beside the curl tool fetching the same 100 addresses in one process:
//   torvash_delayed_run_bench      makes a CA and a server certificate, runs both in turns, prints the
//                                  ratios (exit 1 when the target is missed)
//   torvash_delayed_run_bench --run ROOT --ca FILE [--addresses]
//       one SearchRun on a SearchStack searching ROOT, trusting only FILE's CA, with no window behind
//       its controls; fails when a page did not come; --addresses prints the pages' addresses as sent
#include "Measuring.h"
#include "run/SearchRun.h"
#include "stack/SearchStack.h"
#include "support/TemporaryFolder.h"
#include "system/posix/MemoryReuse.h"

#include <getopt.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace torvash::bench {
namespace {

constexpr int kDelayMilliseconds = 25;
constexpr int kRounds = 3;
constexpr double kLimit = 1.1;
// 茶叶 and 茶叶旗舰店, in GBK
constexpr TextView kKeyword = "\xB2\xE8\xD2\xB6";
constexpr TextView kSeller = "\xB2\xE8\xD2\xB6\xC6\xEC\xBD\xA2\xB5\xEA";

/** The fields hold the keyword and the seller; rows go nowhere; only how the run ended is kept. */
class QuietFrontEnd final : public RunFrontEnd
{
public:
    Text FieldText(InputField field) override
    {
        return Text(field == InputField::Keyword ? kKeyword : kSeller);
    }
    void SetRunning(bool) override {}
    void ClearResultRows() override {}
    void AddResultRow(const ResultRow& row) override
    {
        m_failedRows += row.status == RowStatus::Failed ? 1 : 0;
    }
    void ShowProgress(int32_t) override {}
    void ShowMessage(TextView) override {}
    void RunEnded(const RunSummary& summary) override
    {
        m_ended = true;
        m_summary = summary;
    }

    /** Every page came, and the run went to its end. */
    [[nodiscard]] bool wholeRun() const
    {
        return m_ended && m_failedRows == 0 && m_summary.ending == RunEnding::AllPages &&
               m_summary.lastPage == kResultPages;
    }

private:
    int32_t m_failedRows = 0;
    bool m_ended = false;
    RunSummary m_summary;
};

int search(const std::string& root, const std::string& authorities, bool printAddresses)
{
    keepFreedMemoryForReuse(); // as the program does
    SearchStack stack(SearchStackSettings{.certificateAuthorities = authorities, .siteRoot = Text(root)});
    QuietFrontEnd frontEnd;
    SearchRunSetup setup = stack.runSetup(frontEnd);
    std::vector<std::string> fetched;
    setup.fetchPage = [&, fetch = setup.fetchPage](TextView address, std::stop_token stop) {
        fetched.emplace_back(address.bytes());
        return fetch(address, std::move(stop));
    };
    SearchRun(setup);
    if (printAddresses)
        for (const std::string& address : fetched)
            std::cout << percentEncoded(address) << "\n";
    if (!frontEnd.wholeRun() || fetched.size() != size_t{kResultPages}) {
        std::cerr << "the run did not fetch the 100 pages once each: " << fetched.size() << " fetches\n";
        return 1;
    }
    return 0;
}

/** A CA, and a certificate it signed for 127.0.0.1 and localhost, made with the openssl tool. */
struct Certificates
{
    explicit Certificates(const std::filesystem::path& folder)
        : authority(folder / "ca.pem")
        , chain(folder / "server.pem")
        , key(folder / "server.key")
    {
        const std::string caKey = folder / "ca.key";
        const std::string request = folder / "server.csr";
        const std::string extensions = folder / "server.ext";
        std::ofstream(extensions) << "basicConstraints = critical, CA:FALSE\n"
                                     "keyUsage = critical, digitalSignature\n"
                                     "extendedKeyUsage = serverAuth\n"
                                     "subjectAltName = IP:127.0.0.1, DNS:localhost\n";
        runQuietly({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-days", "2", "-subj", "/CN=Torvash bench CA", "-keyout", caKey, "-out",
                    authority});
        runQuietly({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", request});
        runQuietly({"openssl", "x509", "-req", "-in", request, "-CA", authority, "-CAkey", caKey,
                    "-CAcreateserial", "-days", "2", "-extfile", extensions, "-out", chain});
    }

    const std::string authority;
    const std::string chain;
    const std::string key;
};

int drive(const std::string& self)
{
    const TemporaryFolder folder;
    const Certificates certificates(folder.path());
    const std::string binaries = self.substr(0, self.find_last_of('/') + 1);
    const ServerProcess server({binaries + "torvash_bench_server", "--tls", certificates.chain,
                                certificates.key, "--delay", std::to_string(kDelayMilliseconds)});
    const std::string root = "https://127.0.0.1:" + server.firstLine();
    const std::vector<std::string> own = {self, "--run", root, "--ca", certificates.authority};

    std::vector<std::string> addresses;
    std::istringstream lines(outputOf({self, "--run", root, "--ca", certificates.authority, "--addresses"}));
    for (std::string line; std::getline(lines, line);)
        addresses.push_back(line);
    const std::vector<std::string> kept = curlFetching(addresses, {"--cacert", certificates.authority});
    // A connection each: the server closes it after its answer.
    const std::vector<std::string> fresh =
        curlFetching(addresses, {"--cacert", certificates.authority, "--header", "Connection: close"});

    const auto [reference, ours] = bestInTurns(kept, own, kRounds);
    const Measured freshOnce = run(fresh);
    std::printf("%zu pages, %d ms each way, https: curl on one connection %.3f s, on a connection per page "
                "%.3f s; SearchRun %.3f s\n",
                addresses.size(), kDelayMilliseconds, reference.seconds, freshOnce.seconds, ours.seconds);
    std::printf("%-48s %6.2fx  (no target)\n", "delayed run, time over fresh-connection curl's",
                ours.seconds / freshOnce.seconds);
    return reportRatio("delayed https run, time over curl's", ours.seconds / reference.seconds, kLimit) ? 0
                                                                                                        : 1;
}

} // namespace
} // namespace torvash::bench

int main(int argc, char** argv)
{
    std::string root;
    std::string authorities;
    bool printAddresses = false;
    const option options[] = {{"run", required_argument, nullptr, 'r'},
                              {"ca", required_argument, nullptr, 'c'},
                              {"addresses", no_argument, nullptr, 'a'},
                              {}};
    for (int chosen; (chosen = getopt_long(argc, argv, "", options, nullptr)) != -1;) {
        if (chosen == 'r')
            root = optarg;
        else if (chosen == 'c')
            authorities = optarg;
        else if (chosen == 'a')
            printAddresses = true;
        else
            return 2;
    }
    if (root.empty())
        return torvash::bench::guarded([&] { return torvash::bench::drive(argv[0]); });
    return torvash::bench::search(root, authorities, printAddresses);
}
