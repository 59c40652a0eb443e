// SPDX-License-Identifier: MIT
#include "commands/CommandLineSearch.h"

#include "commands/Options.h"
#include "fetch/Address.h"
#include "run/SearchRun.h"
#include "stack/HistoryStack.h"
#include "stack/SearchStack.h"
#include "store/HistoryRecorder.h"

#include <getopt.h>

#include <algorithm>
#include <optional>
#include <stop_token>
#include <variant>
#include <vector>

namespace torvash {

namespace {

#ifndef TORVASH_VERSION
// This fallback is used when the build defines no version.
#define TORVASH_VERSION "unknown"
#endif

// The usage lines follow each refusal and head the help text.
constexpr const char* kUsage = "usage: torvash --keyword K --seller S [--site http[s]://host[:port]] "
                               "[--json] [--store FILE | --no-history]\n"
                               "       torvash track|history|export ...\n";

std::string helpText()
{
    // The default site in the help is the search's site root as its bytes stand.
    const std::string site(SearchSiteRoot().bytes());
    return std::string(kUsage) +
           "Finds a seller's listings on the first 100 result pages of a keyword.\n"
           "\n"
           "Options:\n"
           "  --keyword K    The search keyword.\n"
           "  --seller S     The seller's messenger name.\n"
           "  --site ROOT    The marketplace, http[s]://host[:port] [default: " +
           site +
           "].\n"
           "  --json         One JSON object per row, on standard output.\n"
           "  --store FILE   The history file the search is kept in [default: the user's].\n"
           "  --no-history   Keeps no history of this search.\n"
           "  -h, --help     Shows this help.\n"
           "  -v, --version  Shows the version.\n"
           "\n"
           "Rank tracking: torvash track --help, torvash history --help, torvash export --help.\n"
           "\n"
           "Exit codes: 0 a finished search, 2 unusable arguments, 3 a search that stopped at a page that "
           "failed to load,\n130 interrupted, 74 standard output could not be written.\n";
}

// Keyword, seller and site root are held in GBK; parse converts them from the UTF-8 arguments.
struct SearchArguments
{
    Text keyword;
    Text seller;
    Text siteRoot;
    RowFormat format = RowFormat::Table;
    bool keepHistory = true;
    std::optional<std::string> storeFile{}; // UTF-8; none: the user's
};

/** What to print instead of searching: the help or the version. */
struct Information
{
    std::string text;
};

/** Why the arguments cannot be used. */
struct Refusal
{
    std::string reason;
};

} // namespace

bool isSiteRoot(std::string_view site, const ConsoleText& text)
{
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (!site.starts_with(scheme))
            continue;
        const std::string_view rest = site.substr(scheme.size());
        if (rest.empty() || rest.find_first_of("/?#") != std::string_view::npos)
            return false;
        const std::optional<Text> gbk = text.gbkOfUtf8(site);
        return gbk && isAcceptableHost(HostOfAddress(*gbk, true));
    }
    return false;
}

namespace {

enum Option : int
{
    // The long-only options start at 1000 so they never equal the short options' characters 'h'
    // and 'v', which getopt_long returns as themselves.
    kKeyword = 1000,
    kSeller,
    kSite,
    kJson,
    kStore,
    kNoHistory,
    kHelp = 'h',
    kVersion = 'v',
};

/** The arguments, the information asked for, or the reason the arguments cannot be used. */
std::variant<SearchArguments, Information, Refusal> parse(std::span<const std::string> arguments,
                                                          const ConsoleText& text)
{
    // getopt_long needs the table to end with an all-zero entry.
    const option options[] = {{"keyword", required_argument, nullptr, kKeyword},
                              {"seller", required_argument, nullptr, kSeller},
                              {"site", required_argument, nullptr, kSite},
                              {"json", no_argument, nullptr, kJson},
                              {"store", required_argument, nullptr, kStore},
                              {"no-history", no_argument, nullptr, kNoHistory},
                              {"help", no_argument, nullptr, kHelp},
                              {"version", no_argument, nullptr, kVersion},
                              {}};
    ArgumentVector argv(arguments);

    std::optional<std::string> keyword;
    std::optional<std::string> seller;
    std::string site(SearchSiteRoot().bytes());
    bool json = false;
    bool keepHistory = true;
    std::optional<std::string> storeFile;
    opterr = 0; // the reasons are ours
    optind = 0; // a fresh scan, whatever scanned before
    const int count = argv.count();
    // The leading ':' in the option string makes getopt_long return ':' for a missing value, apart
    // from '?' for an unknown option.
    for (int chosen; (chosen = getopt_long(count, argv.data(), ":hv", options, nullptr)) != -1;) {
        switch (chosen) {
        case kKeyword:
            keyword = optarg;
            break;
        case kSeller:
            seller = optarg;
            break;
        case kSite:
            site = optarg;
            break;
        case kJson:
            json = true;
            break;
        case kStore:
            storeFile = optarg;
            break;
        case kNoHistory:
            keepHistory = false;
            break;
        case kHelp:
            return Information{helpText()};
        case kVersion:
            return Information{"torvash " TORVASH_VERSION "\n"};
        case ':':
            // `optind - 1` is the argument getopt_long has just passed, the option that lacks its
            // value.
            return Refusal{"missing value after " + argv[static_cast<size_t>(optind - 1)]};
        default:
            return Refusal{"unknown option " + argv[static_cast<size_t>(optind - 1)]};
        }
    }
    // getopt_long leaves operands at `optind` and after, and the first of them is named in the
    // refusal.
    if (optind < count)
        return Refusal{"unexpected argument: " + argv[static_cast<size_t>(optind)]};
    if (!keyword || !seller)
        return Refusal{"both --keyword and --seller are needed"};
    // The site is checked only once both keyword and seller are present, so the refusals come in
    // that order.
    if (!isSiteRoot(site, text))
        return Refusal{"--site must be http[s]://host or http[s]://host:port with a port from 1 to 65535, "
                       "without a trailing slash: " +
                       site};

    SearchArguments parsed;
    parsed.format = json ? RowFormat::Json : RowFormat::Table;
    parsed.keepHistory = keepHistory;
    parsed.storeFile = std::move(storeFile);
    // Each of the three values is converted to GBK in turn. The first one that cannot be converted
    // refuses the arguments and names its option.
    for (auto [name, value, field] :
         {std::tuple{"--keyword", &*keyword, &parsed.keyword},
          std::tuple{"--seller", &*seller, &parsed.seller}, std::tuple{"--site", &site, &parsed.siteRoot}}) {
        std::optional<Text> gbk = text.gbkOfUtf8(*value);
        if (!gbk)
            return Refusal{std::string(name) + " holds a character that has no GBK form"};
        *field = std::move(*gbk);
    }
    return parsed;
}

/** Standard output as the run writes it: once it cannot be written, the run is asked to stop, since no
 *  later row could be shown; the page in flight ends it, and the stack saves its cookies as it closes. */
class WatchedOutput final : public ConsoleStream
{
public:
    WatchedOutput(ConsoleStream& out, std::stop_source& failed) : m_out(out), m_failed(failed) {}

    // Writes pass straight through. A failure is noticed only at the next flush.
    void write(std::string_view utf8) override { m_out.write(utf8); }
    bool flush() override
    {
        const bool written = m_out.flush();
        // This is the run's own stop source, shared with the interrupt, so the run stops the same
        // way for both. The exit code tells them apart afterwards.
        if (!written)
            m_failed.request_stop();
        return written;
    }

private:
    ConsoleStream& m_out;
    std::stop_source& m_failed;
};

} // namespace

std::filesystem::path pathOfUtf8(std::string_view utf8)
{
    // Building from a u8string makes the path read the bytes as UTF-8, whatever the local code
    // page.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

int runCommandLineSearch(std::span<const std::string> arguments, const ConsoleSetting& console,
                         const std::stop_token& interrupt)
{
    auto parsed = parse(arguments, console.text);
    if (auto* refusal = std::get_if<Refusal>(&parsed)) {
        // The reason can echo a user's argument, so control characters are taken out before it is
        // printed.
        console.err.write("torvash: " + withoutControls(refusal->reason) + "\n" + kUsage);
        console.err.flush();
        return kExitUsage;
    }
    if (auto* information = std::get_if<Information>(&parsed)) {
        console.out.write(information->text);
        // Help or version text that cannot be written ends with the output-failed code.
        return console.out.flush() ? kExitDone : kExitOutputFailed;
    }
    SearchArguments& search = std::get<SearchArguments>(parsed);

    SearchStackSettings settings = SearchStack::userSettings();
    settings.siteRoot = search.siteRoot;
    SearchStack stack(std::move(settings));
    std::stop_source runStop;
    // The callback forwards the interrupt into `runStop` for as long as this function runs. An
    // interrupt already requested runs it at once. `runStop` therefore ends the run on either an
    // interrupt or failed output.
    const std::stop_callback interrupted(interrupt, [&runStop] { runStop.request_stop(); });
    WatchedOutput out(console.out, runStop);
    const ConsoleSetting watched{console.text, out, console.err, console.showProgress};
    ConsoleFrontEnd frontEnd(search.keyword, search.seller, search.format, watched);
    SearchRunSetup setup = stack.runSetup(frontEnd);
    // Keeping the search is a side job: a history that cannot be opened or written costs it nothing but
    // one line on standard error.
    std::unique_ptr<HistoryStore> history;
    std::optional<HistoryRecorder> recorder;
    std::optional<std::string> notKept;
    // A store that cannot be opened leaves `setup.recorder` unset and keeps the error for the note
    // printed after the run.
    if (search.keepHistory) {
        try {
            history = openHistoryStore(
                search.storeFile ? pathOfUtf8(*search.storeFile) : defaultHistoryFile(), console.text);
            // The history and the recorder are locals declared before the run, so both live
            // through it.
            setup.recorder = &recorder.emplace(*history, CheckOrigin::CommandLine, search.siteRoot);
        } catch (const StoreError& error) {
            notKept = error.what();
        }
    }
    // The run uses the combined stop token, not `interrupt` alone.
    SearchRun(setup, runStop.get_token());
    // A recorder exists only when the store opened, so a failure here never hides an open error.
    if (recorder && recorder->failure())
        notKept = recorder->failure();
    if (notKept) {
        console.err.write("torvash: this search is not kept in the history: " + withoutControls(*notKept) +
                          "\n");
        console.err.flush();
    }
    // An interrupt is checked before the output's state, so an interrupted run exits with
    // kExitInterrupted even when output also failed. After those, a refused input, then a failed
    // page, decide the code. A run with no summary counts as done.
    const bool written = console.out.flush();
    if (interrupt.stop_requested())
        return kExitInterrupted;
    if (!written) {
        console.err.write("torvash: standard output could not be written\n");
        console.err.flush();
        return kExitOutputFailed;
    }
    const std::optional<RunSummary> summary = frontEnd.summary();
    if (summary && summary->ending == RunEnding::InputRefused)
        return kExitUsage;
    if (summary && summary->ending == RunEnding::PageFailed)
        return kExitPageFailed;
    return kExitDone;
}

} // namespace torvash
