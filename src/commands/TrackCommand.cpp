// SPDX-License-Identifier: MIT
#include "commands/CommandLine.h"
#include "commands/StoreCommand.h"
#include "run/SearchRun.h"
#include "stack/HistoryStack.h"
#include "stack/SearchStack.h"
#include "track/CheckFigures.h"
#include "track/HistoryReport.h"
#include "track/Pace.h"
#include "track/Schedule.h"
#include "track/TimeText.h"
#include "track/TrackedCheck.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace torvash {

namespace {

// Usage of every track action, printed under each refusal and above kTrackHelp for --help.
constexpr const char* kTrackUsage =
    "usage: torvash track add --keyword K --seller S [--seller C ...] [--every 1d] [--at 09:00] [--site "
    "ROOT]\n"
    "       torvash track list | remove ID | edit ID [options of add] [--any-time]\n"
    "       torvash track run [--due | --all | ID ...] [--pace P] | pace [P] | schedule\n"
    "       (each with [--store FILE])\n";

constexpr const char* kTrackHelp =
    "Tracked keywords: each checked on a schedule for the user's shop (the first --seller) and the shops\n"
    "they watch (the others), one fetch of the pages for all of them; every check is kept in the history.\n"
    "\n"
    "  add        --keyword K --seller S [--seller C ...] [--every N(m|h|d)] [--at HH:MM] [--site ROOT]\n"
    "             Tracks a keyword. --every: 15m to 90d [default: 1d]. --at: the local time of day a check\n"
    "             is due (with an interval of whole days, or one that divides a day).\n"
    "  list       The tracked keywords, their last check and when each is due next.\n"
    "  edit ID    Changes what is given; --seller replaces all sellers; --any-time drops --at.\n"
    "  remove ID  Stops tracking a keyword; its checks stay in the history.\n"
    "  run        Checks the keywords that are due (--due, the default), all of them (--all) or those\n"
    "             named, one after the other, paced: a random wait between pages and between checks.\n"
    "             Ctrl-C stops after the page in flight, keeping what was fetched. A check that takes\n"
    "             over 30 minutes ends as failed. Exit codes: 0 done, 3 a check stopped at a page that\n"
    "             failed, 130 interrupted, 73 the history could not be written.\n"
    "  pace [P]   Shows or sets the pace: seconds between pages, then between checks [default: 1-3,10-30].\n"
    "             `track run --pace P` uses P for one run.\n"
    "  schedule   Has the system run `track run --due` every hour (Windows: a Task Scheduler task,\n"
    "             \"Torvash track\"; Linux: says how to enable the systemd user timer). Exit code 69 when\n"
    "             the system would not take it.\n"
    "\n"
    "  --store FILE  The history file [default: $XDG_DATA_HOME/torvash/history.sqlite].\n";

/** The system would not take the schedule (sysexits' EX_UNAVAILABLE). */
constexpr int kExitScheduleFailed = 69;

/** "1, 2": the IDs of the operands, or nothing (with the reason printed) when one is not an ID. */
std::optional<std::vector<int64_t>> idsOf(const StoreCommand& command,
                                          const std::vector<std::string>& operands)
{
    // IDs keep the operands' order and any repeats.
    std::vector<int64_t> ids;
    for (const std::string& operand : operands) {
        int64_t id = 0;
        // The whole operand must be decimal digits of a positive int64_t: "12" gives 12, while
        // "12x", "-3", "0" and a value too large for int64_t are all refused.
        const auto [end, error] = std::from_chars(operand.data(), operand.data() + operand.size(), id);
        if (operand.empty() || error != std::errc() || end != operand.data() + operand.size() || id <= 0) {
            command.refuse("not a tracked keyword's ID: " + operand);
            return std::nullopt;
        }
        ids.push_back(id);
    }
    return ids;
}

/** Reads add's and edit's options into `tracked`; false (with the reason printed) when one is unusable. */
bool readTracked(const StoreCommand& command, const GivenOptions& options, TrackedKeyword& tracked)
{
    // Only fields whose options were given change, so edit keeps the stored values of the rest and
    // add keeps the defaults it started with.
    if (options.has("keyword")) {
        const std::optional<Text> keyword = command.gbkArgument("--keyword", options.last("keyword"));
        if (!keyword)
            return false;
        tracked.keyword = *keyword;
    }
    if (options.has("seller")) {
        // All --seller values replace the old list, in the order given; the first one is the
        // user's shop in the help's terms.
        tracked.sellers.clear();
        for (const std::string& given : options.values.at("seller")) {
            const std::optional<Text> seller = command.gbkArgument("--seller", given);
            if (!seller)
                return false;
            tracked.sellers.push_back(*seller);
        }
    }
    if (options.has("site")) {
        if (!isSiteRoot(options.last("site"), command.console().text)) {
            command.refuse("--site must be http[s]://host or http[s]://host:port without a trailing slash: " +
                           options.last("site"));
            return false;
        }
        tracked.site = *command.console().text.gbkOfUtf8(options.last("site"));
    }
    if (options.has("every")) {
        const std::optional<int64_t> every = parseInterval(options.last("every"));
        if (!every) {
            command.refuse("--every takes a number and m, h or d, from 15m to 90d: " + options.last("every"));
            return false;
        }
        tracked.everySeconds = *every;
    }
    // --any-time is applied before --at, so when both are given the time from --at stays.
    if (options.has("any-time"))
        tracked.atMinute.reset();
    if (options.has("at")) {
        const std::optional<int32_t> at = parseTimeOfDay(options.last("at"));
        if (!at) {
            command.refuse("--at takes a time of day, HH:MM: " + options.last("at"));
            return false;
        }
        tracked.atMinute = *at;
    }
    // Checked on the combined result, including values an edit keeps from the stored keyword. For
    // example, an edit giving only --every 7h to a keyword that has --at is refused, because 7
    // hours does not divide a day.
    if (!isPossibleSchedule(tracked.everySeconds, tracked.atMinute)) {
        command.refuse("--at needs an interval of whole days or one that divides a day, not " +
                       intervalText(tracked.everySeconds));
        return false;
    }
    return true;
}

std::string describe(const TrackedKeyword& tracked, const Utf8Conversion& text)
{
    std::string sellers;
    for (const Text& seller : tracked.sellers)
        sellers += (sellers.empty() ? "" : ", ") + text.utf8OfGbk(seller);
    std::string schedule = "every " + intervalText(tracked.everySeconds);
    if (tracked.atMinute)
        schedule += " at " + timeOfDayText(*tracked.atMinute);
    return "#" + std::to_string(tracked.id) + " " + text.utf8OfGbk(tracked.keyword) + " (" + sellers + "), " +
           schedule;
}

int addTracked(StoreCommand& command, const GivenOptions& options)
{
    if (!options.has("keyword") || !options.has("seller"))
        return command.refuse("track add needs --keyword and at least one --seller");
    // Every field except the site starts at its default before the options are applied; the store
    // assigns the ID.
    TrackedKeyword tracked{.site = SearchSiteRoot()};
    if (!readTracked(command, options, tracked))
        return kExitUsage;
    HistoryStore* store = command.open(options);
    if (store == nullptr)
        return command.storeFailed();
    try {
        tracked.id = store->addTracked(tracked);
    } catch (const StoreError& error) {
        return command.fail(error.what(), kExitStoreFailed);
    }
    return command.print("tracking " + describe(tracked, command.console().text) + "\n");
}

int editTracked(StoreCommand& command, const GivenOptions& options)
{
    const auto ids = idsOf(command, options.operands);
    if (!ids)
        return kExitUsage;
    // Exactly one ID is needed: none and several are both refused.
    if (ids->size() != 1)
        return command.refuse("track edit takes one ID");
    HistoryStore* store = command.open(options);
    if (store == nullptr)
        return command.storeFailed();
    try {
        // The stored keyword is changed in place by readTracked and then written back whole, so
        // the options it lacks keep their stored values.
        std::optional<TrackedKeyword> tracked = store->tracked(ids->front());
        if (!tracked)
            return command.refuse("no tracked keyword has the ID " + std::to_string(ids->front()));
        if (!readTracked(command, options, *tracked))
            return kExitUsage;
        store->updateTracked(*tracked);
        return command.print("changed " + describe(*tracked, command.console().text) + "\n");
    } catch (const StoreError& error) {
        return command.fail(error.what(), kExitStoreFailed);
    }
}

int removeTracked(StoreCommand& command, const GivenOptions& options)
{
    const auto ids = idsOf(command, options.operands);
    if (!ids)
        return kExitUsage;
    if (ids->empty())
        return command.refuse("track remove needs the ID of a tracked keyword");
    HistoryStore* store = command.open(options);
    if (store == nullptr)
        return command.storeFailed();
    try {
        // Every ID is checked before any removal, so one unknown ID leaves all the named keywords
        // tracked.
        for (const int64_t id : *ids) {
            if (!store->tracked(id))
                return command.refuse("no tracked keyword has the ID " + std::to_string(id));
        }
        for (const int64_t id : *ids)
            store->removeTracked(id);
    } catch (const StoreError& error) {
        return command.fail(error.what(), kExitStoreFailed);
    }
    return command.print(ids->size() == 1 ? "removed 1 tracked keyword; its checks stay in the history\n"
                                          : "removed " + std::to_string(ids->size()) +
                                                " tracked keywords; their checks stay in the history\n");
}

int listTracked(StoreCommand& command, const GivenOptions& options)
{
    HistoryStore* store = command.open(options);
    if (store == nullptr)
        return command.storeFailed();
    const Utf8Conversion& text = command.console().text;
    std::string list;
    try {
        const std::vector<TrackedKeyword> all = store->trackedKeywords();
        if (all.empty())
            return command.print("no tracked keywords yet: torvash track add --keyword K --seller S\n");
        const UnixSeconds now = currentUnixSeconds();
        for (const TrackedKeyword& tracked : all) {
            // The next due time comes from the last scheduled start; "never" and "now" replace
            // times that do not exist or have passed.
            const std::optional<UnixSeconds> last = store->lastScheduledStart(tracked.id);
            const UnixSeconds due = nextDue(tracked, last);
            list += describe(tracked, text) + "; last check " +
                    (last ? shortTime(*last, machineLocalOffset(*last)) : "never") + "; due " +
                    (due <= now ? "now" : shortTime(due, machineLocalOffset(due))) + "\n";
        }
    } catch (const StoreError& error) {
        return command.fail(error.what(), kExitStoreFailed);
    }
    return command.print(list);
}

int showOrSetPace(StoreCommand& command, const GivenOptions& options)
{
    // The pace operand is checked before the store is opened; with no operand the stored pace is
    // only shown.
    if (options.operands.size() > 1)
        return command.refuse("track pace takes one pace, such as 1-3,10-30");
    std::optional<Pace> pace;
    if (!options.operands.empty()) {
        pace = parsePace(options.operands.front());
        if (!pace)
            return command.refuse(
                "a pace is seconds between pages, then between checks, such as 1-3,10-30: " +
                options.operands.front());
    }
    HistoryStore* store = command.open(options);
    if (store == nullptr)
        return command.storeFailed();
    try {
        if (pace)
            store->setSetting(kPaceSetting, paceText(*pace));
        // The pace is read back from the store after any change, so what is printed is what was
        // kept; a missing or unreadable setting shows the default Pace{}.
        const std::optional<Pace> stored = parsePace(store->setting(kPaceSetting).value_or(""));
        return command.print("pace: " + paceText(stored.value_or(Pace{})) + "\n");
    } catch (const StoreError& error) {
        return command.fail(error.what(), kExitStoreFailed);
    }
}

/** The line of a finished check: each seller's rank and change, and how the check ended. */
std::string checkLine(HistoryStore& store, const TrackedKeyword& tracked, int64_t checkId,
                      const TrackedCheckResult& result, const Utf8Conversion& text)
{
    // All checks of this keyword are reloaded because each change is measured against the complete
    // check before it, which standingsOf works out across the whole list.
    const std::vector<CheckRecord> checks = store.checks(CheckFilter{.trackedId = tracked.id});
    const std::vector<CheckStanding> standings = standingsOf(checks);
    // Another run's check, or one kept under a clock that was ahead, may have started after this one.
    const auto standing =
        std::find_if(standings.rbegin(), standings.rend(),
                     [checkId](const CheckStanding& check) { return check.check.id == checkId; });
    std::string line = "#" + std::to_string(tracked.id) + " " + text.utf8OfGbk(tracked.keyword) + ":";
    if (standing != standings.rend()) {
        for (const SellerStanding& seller : standing->sellers) {
            line += " " + text.utf8OfGbk(seller.seller) + " " + standingText(seller);
            // An unchanged rank goes without a mark here.
            if (const std::string change = changeText(seller); !change.empty() && change != "=")
                line += " " + change;
            line += ";";
        }
    }
    line += " " + std::string(checkEndingName(result.ending));
    // The failure's reason is added only when a page failed, converted from GBK.
    if (!result.summary.reason.empty() && result.ending == CheckEnding::PageFailed)
        line += " (" + text.utf8OfGbk(result.summary.reason) + ")";
    return line + "\n";
}

int runTracked(StoreCommand& command, const GivenOptions& options, const std::stop_token& interrupt)
{
    const auto ids = idsOf(command, options.operands);
    if (!ids)
        return kExitUsage;
    // The booleans add up as 0 or 1 each, so any two of --all, --due and IDs make 2 and are
    // refused.
    if (options.has("all") + options.has("due") + !ids->empty() > 1)
        return command.refuse("track run takes --due, --all or IDs, one of them");
    std::optional<Pace> pace;
    if (options.has("pace")) {
        pace = parsePace(options.last("pace"));
        if (!pace)
            return command.refuse("--pace is seconds between pages, then between checks, such as 1-3,10-30");
    }
    HistoryStore* store = command.open(options);
    if (store == nullptr)
        return command.storeFailed();
    const ConsoleSetting& console = command.console();

    const bool onlyDue = ids->empty() && !options.has("all");
    std::vector<TrackedKeyword> chosen;
    std::vector<std::optional<UnixSeconds>> lastBeforeRun;
    try {
        // The pace order is --pace, then the stored setting, then the default Pace{}; a stored
        // text that does not parse falls back to the default too.
        if (!pace)
            pace = parsePace(store->setting(kPaceSetting).value_or("")).value_or(Pace{});
        for (const int64_t id : *ids) {
            std::optional<TrackedKeyword> tracked = store->tracked(id);
            if (!tracked)
                return command.refuse("no tracked keyword has the ID " + std::to_string(id));
            chosen.push_back(std::move(*tracked));
        }
        // With no IDs, both --due and --all start from every tracked keyword; --due filters them
        // in the loop below.
        if (ids->empty())
            chosen = store->trackedKeywords();
        // A run checks each keyword once: a check another run starts after this run began counts as its.
        if (!onlyDue) {
            // lastBeforeRun is filled in the same order as `chosen`, so index i matches there.
            for (const TrackedKeyword& tracked : chosen)
                lastBeforeRun.push_back(store->lastScheduledStart(tracked.id));
        }
    } catch (const StoreError& error) {
        return command.fail(error.what(), kExitStoreFailed);
    }

    SearchStack stack(SearchStack::userSettings());
    Pacer pacer(*pace);
    TrackedCheckSetup setup{.store = *store,
                            .addresses = stack.addresses(),
                            .fetchPage =
                                [&stack](TextView address, std::stop_token stop) {
                                    // Each fetch gets the stop token it is handed, which lets an
                                    // interrupt cut a check short.
                                    return stack.fetchPage(address, FetchOptions{.stop = std::move(stop)});
                                },
                            .pacer = pacer};
    if (console.showProgress) {
        setup.progress = [&console](const TrackedKeyword& tracked, int32_t page) {
            // "\r" and the ANSI erase-to-end-of-line sequence redraw the progress in place on one
            // line of standard error.
            console.err.write("\r\x1B[Kchecking #" + std::to_string(tracked.id) + " " +
                              console.text.utf8OfGbk(tracked.keyword) + ": page " + std::to_string(page));
            console.err.flush();
        };
    }

    int code = kExitDone;
    bool checkedOne = false;
    for (size_t i = 0; i < chosen.size(); ++i) {
        const TrackedKeyword& tracked = chosen[i];
        // The interrupt is checked before each keyword; a run stopped here still gets 130 after
        // the loop.
        if (interrupt.stop_requested())
            break;
        std::optional<int64_t> checkId;
        try {
            const UnixSeconds now = currentUnixSeconds();
            // The last start is read again at this keyword's turn, so a check another run made
            // during this run can make it no longer due.
            const std::optional<UnixSeconds> last = store->lastScheduledStart(tracked.id);
            if (onlyDue && nextDue(tracked, last) > now)
                continue;
            // Claimed unless another run has it under way or has started it since the check this run
            // knew of: the last one when it is due, the last one before the run began otherwise.
            const std::optional<UnixSeconds> known = onlyDue ? last : lastBeforeRun[i];
            // Derived from the known start: with a known start of 1000 the value is 1001. With no
            // known start it is the smallest possible time, so any check already started counts.
            const UnixSeconds startedSince = known ? *known + 1 : std::numeric_limits<UnixSeconds>::min();
            // Pacing waits only between checks, never before the first; a false result ends the
            // loop.
            if (checkedOne && !pacer.betweenChecks(interrupt))
                break;
            // The claim is stamped with the time after the pacing wait, not with `now` from before
            // it.
            checkId = store->claimTrackedCheck(tracked, startedSince, currentUnixSeconds());
        } catch (const StoreError& error) {
            return command.fail(error.what(), kExitStoreFailed);
        }
        if (!checkId) {
            // The print's result is not checked; the run goes on to the next keyword.
            command.print("#" + std::to_string(tracked.id) + " is being checked by another run\n");
            continue;
        }
        checkedOne = true;
        const TrackedCheckResult result = runTrackedCheck(setup, tracked, *checkId, interrupt);
        if (console.showProgress) {
            // The progress line is erased before the result line is printed, so the two do not
            // share a line.
            console.err.write("\r\x1B[K");
            console.err.flush();
        }
        // A check that could not be kept ends the whole run, so no later keyword is checked.
        if (result.notKept)
            return command.fail("the check of #" + std::to_string(tracked.id) +
                                    " is not kept in the history: " + *result.notKept,
                                kExitStoreFailed);
        try {
            if (command.print(checkLine(*store, tracked, *checkId, result, console.text)) != kExitDone)
                return kExitOutputFailed;
        } catch (const StoreError& error) {
            return command.fail(error.what(), kExitStoreFailed);
        }
        // A page failure or a check over its time budget sets exit code 3, but the run continues;
        // later checks that end well do not reset it.
        if (result.ending == CheckEnding::PageFailed || result.ending == CheckEnding::OverBudget)
            code = kExitPageFailed;
    }
    // An interrupt outranks 3: any stop request during the run ends with 130.
    if (interrupt.stop_requested())
        return kExitInterrupted;
    // Printed whenever nothing was checked in due mode, including when every due keyword was
    // claimed by another run.
    if (!checkedOne && onlyDue)
        command.print("no tracked keyword is due\n");
    return code;
}

int schedule(StoreCommand& command)
{
    // The message is printed on standard output on success, and on standard error with code 69 on
    // failure.
    const ScheduleOutcome outcome = scheduleDueChecks();
    if (outcome.failed)
        return command.fail(outcome.message, kExitScheduleFailed);
    return command.print(outcome.message);
}

} // namespace

int runTrackCommand(std::span<const std::string> arguments, const ConsoleSetting& console,
                    const std::stop_token& interrupt)
{
    StoreCommand command(console, kTrackUsage);
    // One table serves every action, so an option is accepted with any action and ignored by those
    // that do not read it, as with `track list --every 1d`.
    static const LongOption kTrackOptions[] = {
        {"keyword", true}, {"seller", true}, {"site", true}, {"every", true}, {"at", true},
        {"any-time"},      {"store", true},  {"due"},        {"all"},         {"pace", true}};
    if (arguments.size() < 2)
        return command.refuse("track needs what to do: add, list, edit, remove, run, pace or schedule");
    const std::string& action = arguments[1];
    // The action takes the place getopt_long skips as the program's name, so it is never an
    // operand, and only the arguments after it are read.
    auto read = readOptions(arguments.subspan(1), kTrackOptions);
    if (auto* refusal = std::get_if<OptionRefusal>(&read))
        return command.refuse(refusal->reason);
    const GivenOptions& options = std::get<GivenOptions>(read);
    // "--help" or "-h" as the action sits in that skipped place, so it is compared here by hand.
    if (options.has("help") || action == "--help" || action == "-h")
        return command.print(std::string(kTrackUsage) + "\n" + kTrackHelp);
    if (action == "add")
        return addTracked(command, options);
    if (action == "list")
        return listTracked(command, options);
    if (action == "edit")
        return editTracked(command, options);
    if (action == "remove")
        return removeTracked(command, options);
    if (action == "run")
        return runTracked(command, options, interrupt);
    if (action == "pace")
        return showOrSetPace(command, options);
    if (action == "schedule")
        return schedule(command);
    return command.refuse("track cannot " + action + ": add, list, edit, remove, run, pace or schedule");
}

} // namespace torvash
