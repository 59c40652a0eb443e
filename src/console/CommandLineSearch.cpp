// SPDX-License-Identifier: MIT
#include "console/CommandLineSearch.h"

#include "console/ConsoleFrontEnd.h"
#include "fetch/Address.h"
#include "platform/GbkText.h"
#include "run/SearchRun.h"
#include "stack/SearchStack.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <atomic>
#include <csignal>
#include <optional>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace torvash {

namespace {

#ifndef TORVASH_VERSION
// Builds that do not define the version get this value, so --version prints "torvash unknown".
#define TORVASH_VERSION "unknown"
#endif

// Printed under every reason the arguments are refused.
constexpr const char* kUsage = "usage: torvash --keyword K --seller S [--site http[s]://host[:port]] [--json]\n";

// A search's arguments after the checks, each text already in its GBK form.
struct SearchArguments
{
    Text keyword;
    Text seller;
    Text siteRoot;
    // Table unless --json was given.
    RowFormat format = RowFormat::Table;
};

/** What to print instead of searching: the help or the version. */
struct Information
{
    // Printed to standard output as it stands, and the exit code then depends only on whether that
    // write succeeded.
    QString text;
};

/** Whether a site root names a host a request may go to, as a fetch would check it: the scheme, a host
 *  name and a port from 1 to 65535, and nothing after them. */
bool isSiteRoot(const QString& site)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern("https?://[^/?#]+"));
    if (!form.match(site).hasMatch())
        return false;
    // The site is checked in the GBK form a fetch would get, so a site with no GBK form is refused
    // here as well.
    const std::optional<Text> gbk = encodeGbk(site);
    return gbk && IsAcceptableHost(HostOfAddress(*gbk, true));
}

/** The arguments, the information asked for, or the reason the arguments cannot be used. */
std::variant<SearchArguments, Information, QString> parse(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Finds a seller's listings on the first 100 result pages of a keyword.");
    const QCommandLineOption keyword("keyword", "The search keyword.", "K");
    const QCommandLineOption seller("seller", "The seller's messenger name.", "S");
    // The default is the built-in site root, so an unset --site still goes through the site check
    // below.
    const QCommandLineOption site("site", "The marketplace, http[s]://host[:port].", "ROOT",
                                  QString::fromUtf8(SearchSiteRoot().bytes().data()));
    const QCommandLineOption json("json", "One JSON object per row, on standard output.");
    parser.addOptions({keyword, seller, site, json});
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // parse rather than process: an unknown option comes back as a reason, and the parser does not
    // end the program.
    if (!parser.parse(arguments))
        return parser.errorText();
    // Help is checked before version and before every required option, so "--help" alone still
    // prints the help.
    if (parser.isSet(help))
        return Information{parser.helpText() + "\nExit codes: 0 a finished search, 2 unusable arguments, 3 a "
                                               "search that stopped at a page that failed to load,\n130 "
                                               "interrupted, 74 standard output could not be written.\n"};
    if (parser.isSet(version))
        return Information{QStringLiteral("torvash " TORVASH_VERSION "\n")};
    if (!parser.positionalArguments().isEmpty())
        return "unexpected argument: " + parser.positionalArguments().first();
    if (!parser.isSet(keyword) || !parser.isSet(seller))
        return QString("both --keyword and --seller are needed");

    // The check applies to the default as well as to a given value.
    if (!isSiteRoot(parser.value(site)))
        return "--site must be http[s]://host or http[s]://host:port with a port from 1 to 65535, "
               "without a trailing slash: " +
               parser.value(site);

    SearchArguments parsed;
    parsed.format = parser.isSet(json) ? RowFormat::Json : RowFormat::Table;
    // Each text is converted in the same way. The first one without a GBK form ends the parse and
    // names its option, as in "--seller holds a character that has no GBK form".
    for (auto [option, field] : {std::pair{&keyword, &parsed.keyword}, std::pair{&seller, &parsed.seller},
                                 std::pair{&site, &parsed.siteRoot}}) {
        std::optional<Text> gbk = encodeGbk(parser.value(*option));
        if (!gbk)
            return "--" + option->names().first() + " holds a character that has no GBK form";
        *field = std::move(*gbk);
    }
    return parsed;
}

/** Turns an interrupt or termination into a stop of the run, on a thread of its own. */
class InterruptWatch
{
public:
    // Threads made later inherit the calling thread's blocked mask, so a SIGINT or SIGTERM waits
    // for sigwait here instead of taking its default action.
    InterruptWatch()
    {
        sigemptyset(&m_signals);
        sigaddset(&m_signals, SIGINT);
        sigaddset(&m_signals, SIGTERM);
        sigaddset(&m_signals, kDone);
        pthread_sigmask(SIG_BLOCK, &m_signals, nullptr); // before any other thread starts
        m_thread = std::thread([this] {
            int signal = 0;
            // Only SIGINT or SIGTERM mark the run as interrupted and request the stop; kDone just
            // lets the thread return. The thread waits only once.
            if (sigwait(&m_signals, &signal) == 0 && signal != kDone) {
                m_interrupted = true;
                m_stop.request_stop();
            }
        });
    }

    ~InterruptWatch()
    {
        // Wakes the thread with kDone so that sigwait returns and join cannot wait forever on a
        // run that was never interrupted.
        pthread_kill(m_thread.native_handle(), kDone);
        m_thread.join();
    }

    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    [[nodiscard]] std::stop_token stopToken() const { return m_stop.get_token(); }
    [[nodiscard]] bool interrupted() const { return m_interrupted; }

private:
    static constexpr int kDone = SIGUSR2; // sent by the watch's own end, to wake its thread

    sigset_t m_signals{};
    std::stop_source m_stop;
    // Atomic because the watch thread sets it while the main thread reads it once the run is over.
    std::atomic<bool> m_interrupted = false;
    std::thread m_thread;
};

} // namespace

int runCommandLineSearch(const QStringList& arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    auto parsed = parse(arguments);
    // Refused arguments give exit 2, with the reason and the usage on standard error and nothing
    // on standard output.
    if (auto* reason = std::get_if<QString>(&parsed)) {
        // A reason may quote an argument: show its control characters, do not act on them.
        err << "torvash: " << QString(*reason).replace(QRegularExpression("[\\x00-\\x1F\\x7F]"), "?") << "\n"
            << kUsage;
        return kExitUsage;
    }
    if (auto* information = std::get_if<Information>(&parsed)) {
        out << information->text;
        out.flush();
        // Returns 0 only if the text reached standard output; a write that failed gives 74.
        return out.status() == QTextStream::Ok ? kExitDone : kExitOutputFailed;
    }
    SearchArguments& search = std::get<SearchArguments>(parsed);

    // Made before the stack and the run, so any thread they start inherits the blocked signals.
    InterruptWatch interrupts;
    SearchStackSettings settings = SearchStack::userSettings();
    // The stored user settings are used, except the site root, which always comes from the command
    // line, given or default.
    settings.siteRoot = search.siteRoot;
    SearchStack stack(std::move(settings));
    // Progress is shown only when standard error is a terminal.
    ConsoleFrontEnd frontEnd(search.keyword, search.seller, search.format, out, err, isatty(STDERR_FILENO) != 0);
    // Runs the search on this thread until it ends or the stop token is requested.
    SearchRun(stack.runSetup(frontEnd), interrupts.stopToken());
    out.flush();
    // The interrupt is checked first, so an interrupted run returns 130 even if output also
    // failed.
    if (interrupts.interrupted())
        return kExitInterrupted;
    if (out.status() != QTextStream::Ok) {
        err << "torvash: standard output could not be written\n";
        return kExitOutputFailed;
    }
    const std::optional<RunSummary> summary = frontEnd.summary();
    // The run itself may refuse its input; that is reported like unusable arguments, with exit 2.
    if (summary && summary->ending == RunEnding::InputRefused)
        return kExitUsage;
    // Any other ending, and a run that left no summary, give 0.
    if (summary && summary->ending == RunEnding::PageFailed)
        return kExitPageFailed;
    return kExitDone;
}

} // namespace torvash
