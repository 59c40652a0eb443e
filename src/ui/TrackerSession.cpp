// SPDX-License-Identifier: MIT
#include "ui/TrackerSession.h"

#include "track/HistoryReport.h"
#include "track/Pace.h"

#include <algorithm>

namespace torvash {

TrackerSession::TrackerSession(TrackerSetup setup, std::function<void(std::function<void()>)> post)
    : m_setup(std::move(setup))
    , m_post(std::move(post))
{}

TrackerSession::~TrackerSession()
{
    // Both stops are requested before either join, so the loading thread is already winding down
    // while a check run finishes its page in flight. Joining in the body means both threads have
    // ended before any member they touch is destroyed.
    stopChecks();
    m_load.request_stop();
    if (m_run.joinable())
        m_run.join();
    if (m_load.joinable())
        m_load.join();
}

std::optional<std::string>
TrackerSession::openAndLoad(std::function<void(const std::optional<std::string>& failure)> loaded)
{
    try {
        // The window's own store opens first, on the calling thread, so a history that cannot be
        // opened is reported at once and no thread is started.
        m_store = m_setup.openHistory();
    } catch (const StoreError& error) {
        return std::string(error.what());
    }
    m_loading = true;
    // A window closed while a long history is read does not wait for the rest of it.
    m_load = std::jthread([this, loaded = std::move(loaded)](const std::stop_token& stop) {
        std::vector<TrackedSummary> summaries;
        std::optional<std::string> failure;
        try {
            // The loading thread opens a second store for itself, because a store belongs to one
            // thread. It passes the stop token so that destroying the session cuts a long read
            // short.
            summaries = summarizeAllTracked(*m_setup.openHistory(), m_setup.localOffset, stop);
        } catch (const StoreError& error) {
            failure = error.what();
        }
        // After a stop the results are dropped without posting, so no summaries or loaded call are
        // handed to a session being destroyed.
        if (stop.stop_requested())
            return;
        // The summaries and failure are moved into the posted work, so m_summaries and m_loading
        // change only on the window's thread. On a failure the summaries stay empty.
        m_post([this, loaded, summaries = std::move(summaries), failure]() mutable {
            m_summaries = std::move(summaries);
            m_loading = false;
            loaded(failure);
        });
    });
    return std::nullopt;
}

std::optional<std::string> TrackerSession::open()
{
    try {
        m_store = m_setup.openHistory();
        m_summaries = summarizeAllTracked(*m_store, m_setup.localOffset);
    } catch (const StoreError& error) {
        // Both are cleared on any failure, including one from summarizing after a successful open,
        // so isOpen reports false and no partial list remains.
        m_store.reset();
        m_summaries.clear();
        return std::string(error.what());
    }
    return std::nullopt;
}

HistoryStore& TrackerSession::store()
{
    // Every store-backed call goes through here, so using the session before a successful open
    // throws StoreError.
    if (!m_store)
        throw StoreError("the history is not open");
    return *m_store;
}

void TrackerSession::reloadKeyword(int64_t trackedId)
{
    const auto kept =
        std::find_if(m_summaries.begin(), m_summaries.end(),
                     [trackedId](const TrackedSummary& s) { return s.tracked.id == trackedId; });
    // The keyword's place in the list was found before this read, so if store() throws, the list
    // is left as it was.
    const std::optional<TrackedKeyword> tracked = store().tracked(trackedId);
    // A keyword the store no longer has, such as one just removed, leaves the list. One it has
    // replaces its old summary in place, keeping the list's order.
    if (!tracked) {
        if (kept != m_summaries.end())
            m_summaries.erase(kept);
        return;
    }
    TrackedSummary summary = summarizeFromStore(store(), *tracked, m_setup.localOffset);
    if (kept != m_summaries.end())
        *kept = std::move(summary);
    else
        m_summaries.push_back(std::move(summary)); // the store lists keywords as they were added
}

const TrackedSummary* TrackerSession::summary(int64_t trackedId) const
{
    const auto found =
        std::find_if(m_summaries.begin(), m_summaries.end(),
                     [trackedId](const TrackedSummary& s) { return s.tracked.id == trackedId; });
    return found == m_summaries.end() ? nullptr : &*found;
}

std::vector<TrackerRow> TrackerSession::rows() const
{
    // The clock is read on each call, so the next-due cells compare against the current time.
    return trackerRows(m_summaries, m_setup.text, m_setup.clock(), m_setup.localOffset);
}

std::vector<CheckStanding> TrackerSession::standings(int64_t trackedId)
{
    return standingsOf(store().checks(CheckFilter{.trackedId = trackedId}));
}

int64_t TrackerSession::add(TrackedKeyword tracked)
{
    if (tracked.site.empty())
        tracked.site = m_setup.siteRoot;
    const int64_t id = store().addTracked(tracked);
    // Reading the new summary here is what lets summary() and startChecks find the keyword.
    reloadKeyword(id);
    return id;
}

bool TrackerSession::update(const TrackedKeyword& tracked)
{
    const bool updated = store().updateTracked(tracked);
    // The reload runs even when the update reports false, so a keyword gone from the store leaves
    // the list.
    reloadKeyword(tracked.id);
    return updated;
}

bool TrackerSession::remove(int64_t trackedId)
{
    const bool removed = store().removeTracked(trackedId);
    reloadKeyword(trackedId);
    return removed;
}

std::string TrackerSession::exportCsv()
{
    return historyReport(standingsOf(store().checks(CheckFilter{})), HistoryFormat::Csv,
                         ReportSetting{.text = m_setup.text, .localOffset = m_setup.localOffset});
}

bool TrackerSession::startChecks(const std::vector<int64_t>& trackedIds, CheckRunEvents events)
{
    // m_checking is cleared only when the run's end is posted back, so a second start is refused
    // until then, even after stopChecks.
    if (m_checking)
        return false;
    std::vector<TrackedKeyword> chosen;
    // Ids without a summary are skipped silently. The keywords are copied so the run never reads
    // the list the window edits.
    for (const int64_t id : trackedIds) {
        if (const TrackedSummary* found = summary(id))
            chosen.push_back(found->tracked);
    }
    if (chosen.empty())
        return false;
    // The previous run cleared m_checking from its last posted work, so its thread is ending and
    // this join is short.
    if (m_run.joinable())
        m_run.join(); // the last run has posted its end: it is all but gone
    m_checking = true;
    m_run = std::jthread([this, chosen = std::move(chosen), events = std::move(events)](
                             const std::stop_token& stop) { runChecks(chosen, events, stop); });
    return true;
}

void TrackerSession::stopChecks()
{
    // This only requests the stop. m_checking stays true until the posted runEnded arrives.
    m_run.request_stop();
}

void TrackerSession::runChecks(const std::vector<TrackedKeyword>& chosen, const CheckRunEvents& events,
                               const std::stop_token& stop)
{
    // Each posted closure copies the callback and values it needs, since chosen and events live in
    // the thread's lambda, which may be gone when the closure runs.
    const auto post = [this](std::function<void()> event) { m_post(std::move(event)); };
    const auto endRun = [&] {
        post([this, ended = events.runEnded] {
            m_checking = false;
            if (ended)
                ended();
        });
    };
    std::unique_ptr<HistoryStore> store;
    try {
        store = m_setup.openHistory();
    } catch (const StoreError& error) {
        // A store that cannot be opened is reported once, against the first keyword, as PageFailed
        // with the reason. The run still posts its end, so m_checking is cleared.
        if (!chosen.empty())
            post([ended = events.checkEnded, id = chosen.front().id, why = std::string(error.what())] {
                if (ended)
                    ended(id, CheckEnding::PageFailed, why);
            });
        endRun();
        return;
    }
    Pace pace;
    try {
        // A missing setting reaches parsePace as an empty string. Anything it cannot parse, or a
        // store error while reading, leaves the default Pace.
        pace = parsePace(store->setting(kPaceSetting).value_or("")).value_or(Pace{});
    } catch (const StoreError&) {
        // Each check says for itself when the store cannot be written.
    }
    Pacer betweenChecks(pace);
    bool checkedOne = false;
    for (const TrackedKeyword& tracked : chosen) {
        if (stop.stop_requested())
            break;
        // The pacer waits only after a keyword was actually checked, so keywords skipped before it
        // cost no wait. A stop during the wait ends the run.
        if (checkedOne && !betweenChecks.betweenChecks(stop))
            break;
        std::optional<int64_t> checkId;
        std::optional<std::string> notKept;
        try {
            // Both an empty claim and a throw land in the branch below. notKept carries a reason
            // only when the store threw.
            checkId = claimCheckNow(*store, tracked, m_setup.clock());
        } catch (const StoreError& error) {
            notKept = error.what();
        }
        if (!checkId) {
            // Under way in another run, or not to be kept: either way this run does not check it.
            post([ended = events.checkEnded, id = tracked.id, notKept] {
                if (ended)
                    ended(id, CheckEnding::Running, notKept);
            });
            continue;
        }
        checkedOne = true;
        const CheckProgress progress = [&](int32_t page) {
            post([pageEvent = events.page, id = tracked.id, page] {
                if (pageEvent)
                    pageEvent(id, page);
            });
        };
        const TrackedCheckResult result = m_setup.runCheck(*store, tracked, *checkId, progress, stop);
        post([ended = events.checkEnded, id = tracked.id, result] {
            if (ended)
                ended(id, result.ending, result.notKept);
        });
    }
    // Every path out of the run, including a break for a stop, posts the run's end exactly once.
    endRun();
}

} // namespace torvash
