// SPDX-License-Identifier: MIT
#include "store/sqlite/SqliteHistoryStore.h"

#include <sqlite3.h>

#include <array>
#include <map>
#include <span>
#include <string>

namespace torvash {

namespace {

// Closes the database when the owning unique_ptr goes; sqlite3_close_v2 defers the real close
// until every statement on the handle is finalized, so closing before the statements are gone
// cannot fail.
struct DatabaseCloser
{
    void operator()(sqlite3* database) const { sqlite3_close_v2(database); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

// Lets a unique_ptr own a prepared statement and finalize it when it goes, as singleInteger's
// one-off statements and the cached ones in m_statements need.
struct StatementFinalizer
{
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using PreparedStatement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

/** Each step brings the file from the version of its index to the next; a file is never changed by
 *  anything else. Append a step for a new version; never edit one that has shipped. */
constexpr std::array<const char*, kHistorySchemaVersion> kMigrations = {
    // 1: the checks, their pages and their sellers' listings.
    R"(
CREATE TABLE check_run (
    id INTEGER PRIMARY KEY,
    tracked_id INTEGER,
    keyword TEXT NOT NULL,
    site TEXT NOT NULL,
    origin TEXT NOT NULL CHECK (origin IN ('window', 'command-line', 'tracker')),
    started_at INTEGER NOT NULL,
    ended_at INTEGER,
    ending TEXT NOT NULL DEFAULT 'running',
    last_page INTEGER NOT NULL DEFAULT 0,
    reason TEXT NOT NULL DEFAULT '',
    pages_loaded INTEGER NOT NULL DEFAULT 0,
    pages_failed INTEGER NOT NULL DEFAULT 0,
    owner_process INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX check_run_by_keyword ON check_run (keyword, started_at);
CREATE INDEX check_run_running ON check_run (ending) WHERE ending = 'running';
CREATE TABLE check_seller (
    check_id INTEGER NOT NULL REFERENCES check_run (id) ON DELETE CASCADE,
    seller_index INTEGER NOT NULL,
    seller TEXT NOT NULL,
    best_rank INTEGER,
    best_page INTEGER NOT NULL DEFAULT 0,
    best_position INTEGER NOT NULL DEFAULT 0,
    listings INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (check_id, seller_index)
) WITHOUT ROWID;
CREATE INDEX check_seller_by_seller ON check_seller (seller, check_id);
CREATE TABLE result_page (
    check_id INTEGER NOT NULL REFERENCES check_run (id) ON DELETE CASCADE,
    number INTEGER NOT NULL,
    status TEXT NOT NULL CHECK (status IN ('found', 'absent', 'empty', 'failed')),
    reason TEXT NOT NULL DEFAULT '',
    address TEXT NOT NULL,
    listings INTEGER NOT NULL,
    PRIMARY KEY (check_id, number)
) WITHOUT ROWID;
CREATE TABLE listing (
    check_id INTEGER NOT NULL,
    seller_index INTEGER NOT NULL,
    page INTEGER NOT NULL,
    ordinal INTEGER NOT NULL,
    position INTEGER NOT NULL,
    rank INTEGER NOT NULL,
    title TEXT NOT NULL,
    link TEXT NOT NULL,
    PRIMARY KEY (check_id, seller_index, page, ordinal),
    FOREIGN KEY (check_id, seller_index) REFERENCES check_seller (check_id, seller_index) ON DELETE CASCADE
) WITHOUT ROWID;
)",
    // 2: tracked keywords with their sellers, and settings.
    R"(
CREATE TABLE tracked (
    id INTEGER PRIMARY KEY,
    keyword TEXT NOT NULL,
    site TEXT NOT NULL,
    every_seconds INTEGER NOT NULL CHECK (every_seconds > 0),
    at_minute INTEGER CHECK (at_minute BETWEEN 0 AND 1439)
);
CREATE TABLE tracked_seller (
    tracked_id INTEGER NOT NULL REFERENCES tracked (id) ON DELETE CASCADE,
    seller_index INTEGER NOT NULL,
    seller TEXT NOT NULL,
    PRIMARY KEY (tracked_id, seller_index)
) WITHOUT ROWID;
CREATE INDEX check_run_by_tracked ON check_run (tracked_id, started_at);
CREATE TABLE setting (
    name TEXT PRIMARY KEY,
    value TEXT NOT NULL
) WITHOUT ROWID;
)",
    // 3: each tracked keyword's sellers' best ranks, kept as checks see them: found among all its checks,
    // they would be read through the whole history each time the tracker opens.
    R"(
CREATE TABLE tracked_best (
    tracked_id INTEGER NOT NULL REFERENCES tracked (id) ON DELETE CASCADE,
    seller TEXT NOT NULL,
    rank INTEGER NOT NULL,
    at INTEGER NOT NULL,
    PRIMARY KEY (tracked_id, seller)
) WITHOUT ROWID;
WITH seen AS (
    SELECT c.tracked_id, s.seller, s.best_rank AS rank, c.started_at AS at
    FROM check_run c JOIN check_seller s ON s.check_id = c.id
    WHERE s.best_rank IS NOT NULL AND c.tracked_id IN (SELECT id FROM tracked)),
best AS (SELECT tracked_id, seller, min(rank) AS rank FROM seen GROUP BY tracked_id, seller)
INSERT INTO tracked_best (tracked_id, seller, rank, at)
SELECT b.tracked_id, b.seller, b.rank, min(seen.at) FROM best b
JOIN seen ON seen.tracked_id = b.tracked_id AND seen.seller = b.seller AND seen.rank = b.rank
GROUP BY b.tracked_id, b.seller;
CREATE TRIGGER tracked_best_seen AFTER UPDATE OF best_rank ON check_seller WHEN NEW.best_rank IS NOT NULL
BEGIN
    INSERT INTO tracked_best (tracked_id, seller, rank, at)
    SELECT c.tracked_id, NEW.seller, NEW.best_rank, c.started_at FROM check_run c
    WHERE c.id = NEW.check_id AND c.tracked_id IN (SELECT id FROM tracked)
    ON CONFLICT (tracked_id, seller) DO UPDATE SET rank = excluded.rank, at = excluded.at
    WHERE excluded.rank < tracked_best.rank OR (excluded.rank = tracked_best.rank AND excluded.at < tracked_best.at);
END;
)",
};

// Origin names in CheckOrigin's order. They must match the CHECK constraint on check_run.origin,
// or an insert is refused and fails with a StoreError.
constexpr std::array<const char*, 3> kOrigins = {"window", "command-line", "tracker"};

const char* nameOf(CheckOrigin origin)
{
    return kOrigins[static_cast<size_t>(origin)];
}

// Maps a stored name back to its enumerator by its index in `names`, so `names` must be in the
// enum's order. An unknown name, or a NULL column read as an empty view, gives `otherwise`:
// CommandLine for origins, Interrupted for endings.
template <typename Enum, size_t N>
Enum fromName(std::string_view name, const std::array<const char*, N>& names, Enum otherwise)
{
    for (size_t i = 0; i < N; ++i) {
        if (name == names[i])
            return static_cast<Enum>(i);
    }
    return otherwise;
}

// Absent and Unlisted are both stored as "absent", since result_page.status only admits these four
// names. Reading a page back therefore cannot tell those two apart.
const char* nameOf(RowStatus status)
{
    switch (status) {
    case RowStatus::Found:
        return "found";
    case RowStatus::Empty:
        return "empty";
    case RowStatus::Failed:
        return "failed";
    case RowStatus::Absent:
    case RowStatus::Unlisted:
        break;
    }
    return "absent";
}

} // namespace

/** The open file and its statements, each prepared once and reset after each use. */
class SqliteHistoryStore::Connection
{
public:
    explicit Connection(const SqliteStoreSettings& settings)
        : m_text(settings.text)
        , m_processId(settings.processId)
        , m_processAlive(settings.processAlive)
    {
        // SQLite takes file names as UTF-8 on every system.
        const std::u8string name = settings.file.u8string();
        // Keeps the path as UTF-8 bytes in m_file; fail() appends it to messages and the
        // newer-version error quotes it.
        m_file.assign(reinterpret_cast<const char*>(name.c_str()), name.size());
        sqlite3* opened = nullptr;
        const int status =
            sqlite3_open_v2(m_file.c_str(), &opened,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        // The handle is taken even when opening failed, because SQLite may hand one back with the
        // error; fail() then reads its error code, and the handle is closed with the Connection.
        m_database.reset(opened);
        if (status != SQLITE_OK)
            fail("cannot open the history file");
        // With extended codes on, errors carry extra bits above the low byte; fail() masks with
        // 0xFF to get the primary code it switches on.
        sqlite3_extended_result_codes(m_database.get(), 1);
        // A statement that meets another process's lock waits up to this many milliseconds before
        // failing as busy.
        sqlite3_busy_timeout(m_database.get(), settings.busyMilliseconds);
        // Reading the schema is the first thing that finds a file that is not a database.
        const int32_t version = static_cast<int32_t>(singleInteger("PRAGMA user_version"));
        if (version > settings.schemaVersion)
            throw StoreError("the history file " + m_file +
                             " was written by a newer Torvash (schema version " + std::to_string(version) +
                             "; this one knows up to " + std::to_string(settings.schemaVersion) +
                             "); it is left as it is");
        // Foreign keys are off by default in each connection; the ON DELETE CASCADE clauses on
        // sellers, pages, listings and tracked_best take effect only with this. It is set outside
        // any transaction, where SQLite would ignore it.
        execute("PRAGMA foreign_keys = ON");
        // Write-ahead logging lets readers in other processes go on while one writes. With
        // synchronous NORMAL, a power loss may drop the last commits but leaves the file
        // consistent.
        execute("PRAGMA journal_mode = WAL");
        execute("PRAGMA synchronous = NORMAL");
        // A new file reads user_version 0 and so runs every migration.
        migrate(version, settings.schemaVersion);
        // A check still 'running' whose owner process is no longer alive is marked 'interrupted'
        // each time a connection opens.
        markInterruptedChecks();
    }

    // The running statement, bound and stepped through its rows; reset when the use ends.
    class Use
    {
    public:
        // Holds a raw statement borrowed from m_statements; the Connection keeps ownership.
        Use(Connection& connection, sqlite3_stmt* statement)
            : m_connection(connection)
            , m_statement(statement)
        {}
        // Resetting and clearing bindings here leaves the cached statement ready for its next use
        // even when a use ends early or by an exception, for example a `return` from inside a row
        // loop.
        ~Use()
        {
            sqlite3_reset(m_statement);
            sqlite3_clear_bindings(m_statement);
        }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

        // Each bind throws through fail() on a bad index or a misuse, so a chain of binds stops at
        // the first failure.
        Use& bind(int index, int64_t value)
        {
            check(sqlite3_bind_int64(m_statement, index, value));
            return *this;
        }
        // An empty optional is stored as SQL NULL, as with tracked_id, ended_at and at_minute.
        Use& bind(int index, std::optional<int64_t> value)
        {
            check(value ? sqlite3_bind_int64(m_statement, index, *value)
                        : sqlite3_bind_null(m_statement, index));
            return *this;
        }
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so a temporary string, such as
        // utf8OfGbk's result in bindText, may die right after the call.
        Use& bind(int index, std::string_view utf8)
        {
            check(sqlite3_bind_text(m_statement, index, utf8.data(), static_cast<int>(utf8.size()),
                                    SQLITE_TRANSIENT));
            return *this;
        }
        // Text in the program is GBK and the file keeps UTF-8; every text value crosses here on
        // its way in.
        Use& bindText(int index, TextView gbk) { return bind(index, m_connection.m_text.utf8OfGbk(gbk)); }

        /** True while there is a row to read. */
        bool step()
        {
            // Any result other than a row or the end, for example busy, a constraint or a full
            // disk, throws StoreError.
            const int status = sqlite3_step(m_statement);
            if (status == SQLITE_ROW)
                return true;
            if (status != SQLITE_DONE)
                m_connection.fail("cannot use the history file");
            return false;
        }
        // Steps to the end, for statements run for their effect; rows are discarded.
        void run()
        {
            while (step()) {
            }
        }

        // Column numbers start at 0, while bind indexes start at 1.
        [[nodiscard]] int64_t integer(int column) const { return sqlite3_column_int64(m_statement, column); }
        [[nodiscard]] std::optional<int64_t> optionalInteger(int column) const
        {
            if (sqlite3_column_type(m_statement, column) == SQLITE_NULL)
                return std::nullopt;
            return integer(column);
        }
        // The view points into SQLite's memory and is valid only until the next step or reset. A
        // NULL column gives an empty view.
        [[nodiscard]] std::string_view utf8(int column) const
        {
            // Text is read before its size, so the size is that of the UTF-8 form just returned.
            const auto* bytes = sqlite3_column_text(m_statement, column);
            const int size = sqlite3_column_bytes(m_statement, column);
            return bytes == nullptr
                       ? std::string_view()
                       : std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
        }
        /** A text column as GBK; a character without a GBK form, which only another program could have
         *  written, becomes "?". */
        [[nodiscard]] Text text(int column) const
        {
            // A value GBK can express comes back exactly.
            const std::string_view value = utf8(column);
            if (std::optional<Text> gbk = m_connection.m_text.gbkOfUtf8(value))
                return std::move(*gbk);
            std::string ascii(value);
            for (char& c : ascii) {
                if (static_cast<unsigned char>(c) >= 0x80)
                    c = '?';
            }
            return Text(ascii);
        }

    private:
        // Binding errors are reported with the connection's last error, as any other failure is.
        void check(int status)
        {
            if (status != SQLITE_OK)
                m_connection.fail("cannot use the history file");
        }

        Connection& m_connection;
        sqlite3_stmt* m_statement;
    };

    /** The statement of `sql`, prepared the first time it is asked for. */
    Use use(const char* sql)
    {
        // Statements are cached by the address of the SQL, not its contents, so `sql` must stay
        // alive as long as the Connection: string literals and the static filtered statements do.
        auto [place, fresh] = m_statements.try_emplace(sql);
        if (fresh) {
            sqlite3_stmt* prepared = nullptr;
            // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be kept and reused many
            // times.
            if (sqlite3_prepare_v3(m_database.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &prepared,
                                   nullptr) != SQLITE_OK) {
                // The empty entry is removed before throwing, so a later call prepares again
                // rather than using a null statement.
                m_statements.erase(place);
                fail("cannot use the history file");
            }
            place->second.reset(prepared);
        }
        return Use(*this, place->second.get());
    }

    /** Runs `work` in a write transaction, taken at once so that no other writer can come between its
     *  reads and its writes; rolled back when it throws. */
    template <typename Work> auto inTransaction(Work&& work)
    {
        // BEGIN IMMEDIATE takes the write lock at once, waiting under the busy timeout. The
        // methods that read and then write, such as claimTrackedCheck and updateTracked, rely on
        // this. Transactions do not nest: work must not call inTransaction again, which is why
        // insertCheck opens none.
        execute("BEGIN IMMEDIATE");
        try {
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                execute("COMMIT");
            } else {
                auto result = work();
                execute("COMMIT");
                return result;
            }
        } catch (...) {
            // ROLLBACK's own result is ignored, so the exception that got here, including a failed
            // COMMIT, is the one that propagates.
            sqlite3_exec(m_database.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    // Runs SQL that may hold several statements, as a migration does, and throws on the first that
    // fails.
    void execute(const char* sql)
    {
        if (sqlite3_exec(m_database.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail("cannot use the history file");
    }

    // Prepared and finalized on each call rather than cached; used for the version read before the
    // schema is known.
    int64_t singleInteger(const char* sql)
    {
        sqlite3_stmt* prepared = nullptr;
        if (sqlite3_prepare_v2(m_database.get(), sql, -1, &prepared, nullptr) != SQLITE_OK)
            fail("cannot read the history file");
        const PreparedStatement statement(prepared);
        const int status = sqlite3_step(statement.get());
        if (status != SQLITE_ROW)
            fail("cannot read the history file");
        return sqlite3_column_int64(statement.get(), 0);
    }

    // The rowid of the latest INSERT on this connection, so it must be read right after that
    // insert and before any other.
    [[nodiscard]] int64_t lastInsertedId() const { return sqlite3_last_insert_rowid(m_database.get()); }
    // Rows changed by the latest statement. An UPDATE counts rows matched even when their values
    // stay the same, so 0 means no row had that id.
    [[nodiscard]] int64_t changes() const { return sqlite3_changes64(m_database.get()); }

    // Builds the message from the connection's latest error, naming the file unless `what` already
    // does, and always throws.
    [[noreturn]] void fail(const std::string& what) const
    {
        const int code = sqlite3_extended_errcode(m_database.get());
        std::string message = what;
        if (!m_file.empty() && what.find(m_file) == std::string::npos)
            message += " " + m_file;
        // Known causes get plain words; any other code gets SQLite's own message, or "out of
        // memory" when there is no handle at all.
        switch (code & 0xFF) {
        case SQLITE_NOTADB:
            message += ": it is not a history file (not an SQLite database)";
            break;
        case SQLITE_CORRUPT:
            message += ": the file is damaged";
            break;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            message += ": another program holds it locked";
            break;
        case SQLITE_READONLY:
            message += ": it cannot be written (a read-only file or folder)";
            break;
        case SQLITE_FULL:
            message += ": the disk is full";
            break;
        case SQLITE_CANTOPEN:
            message += ": the file or its folder cannot be opened";
            break;
        default:
            message += std::string(": ") + (m_database ? sqlite3_errmsg(m_database.get()) : "out of memory");
            break;
        }
        throw StoreError(message);
    }

    const Utf8Conversion& m_text;
    const int64_t m_processId;
    const std::function<bool(int64_t)> m_processAlive;

private:
    // Each step runs in its own transaction together with its new user_version. An upgrade cut
    // short therefore resumes after the last step that was committed. Example: from 1 to 3 runs
    // kMigrations[1] and sets 2, then kMigrations[2] and sets 3.
    void migrate(int32_t from, int32_t to)
    {
        for (int32_t version = from; version < to; ++version) {
            inTransaction([&] {
                execute(kMigrations[static_cast<size_t>(version)]);
                execute(("PRAGMA user_version = " + std::to_string(version + 1)).c_str());
            });
        }
    }

    /** Checks left running by processes that are gone: killed, crashed, or the machine went off. */
    void markInterruptedChecks()
    {
        // Orphans are gathered first, so the reading statement is reset before the write
        // transaction begins.
        std::vector<int64_t> orphans;
        {
            Use running = use("SELECT id, owner_process FROM check_run WHERE ending = 'running'");
            while (running.step()) {
                // Column 1 is owner_process, which insertCheck sets to m_processId.
                if (!m_processAlive(running.integer(1)))
                    orphans.push_back(running.integer(0));
            }
        }
        if (orphans.empty())
            return;
        // The UPDATE repeats `ending = 'running'`, so a check another process ended in the
        // meantime keeps its ending.
        inTransaction([&] {
            for (const int64_t id : orphans)
                use("UPDATE check_run SET ending = 'interrupted' WHERE id = ? AND ending = 'running'")
                    .bind(1, id)
                    .run();
        });
    }

    // Members are destroyed in reverse order, so m_statements is finalized before m_database
    // closes.
    Database m_database;
    std::string m_file;
    std::map<const char*, PreparedStatement> m_statements;
};

namespace {

using Connection = SqliteHistoryStore::Connection;

// Writes the check row and one check_seller row per seller, indexed from 0 in the given order,
// with the figures at their defaults. It opens no transaction; each caller wraps it in one.
int64_t insertCheck(Connection& db, const CheckStart& start)
{
    db.use("INSERT INTO check_run (tracked_id, keyword, site, origin, started_at, owner_process) "
           "VALUES (?, ?, ?, ?, ?, ?)")
        .bind(1, start.trackedId)
        .bindText(2, start.keyword)
        .bindText(3, start.site)
        .bind(4, nameOf(start.origin))
        .bind(5, start.startedAt)
        .bind(6, db.m_processId)
        .run();
    // Read before the seller inserts, which would change the last inserted id.
    const int64_t id = db.lastInsertedId();
    for (size_t i = 0; i < start.sellers.size(); ++i) {
        db.use("INSERT INTO check_seller (check_id, seller_index, seller) VALUES (?, ?, ?)")
            .bind(1, id)
            .bind(2, static_cast<int64_t>(i))
            .bindText(3, start.sellers[i])
            .run();
    }
    return id;
}

/** A row of id, keyword, site, every_seconds and at_minute of the tracked table, without its sellers. */
TrackedKeyword trackedOf(const Connection::Use& row)
{
    // Columns: 0 id, 1 keyword, 2 site, 3 every_seconds, 4 at_minute; the sellers stay empty for
    // trackedSellers to fill.
    const std::optional<int64_t> at = row.optionalInteger(4);
    return TrackedKeyword{
        row.integer(0), row.text(1),
        row.text(2),    {},
        row.integer(3), at ? std::optional<int32_t>(static_cast<int32_t>(*at)) : std::nullopt};
}

// Sellers come back in seller_index order, so the user's shop stays first.
std::vector<Text> trackedSellers(Connection& db, int64_t id)
{
    std::vector<Text> sellers;
    auto rows = db.use("SELECT seller FROM tracked_seller WHERE tracked_id = ? ORDER BY seller_index");
    rows.bind(1, id);
    while (rows.step())
        sellers.push_back(rows.text(0));
    return sellers;
}

/** Binds a tracked keyword's keyword, site, interval and time of day to parameters 1 to 4. */
Connection::Use& bindSchedule(Connection::Use& use, const TrackedKeyword& tracked)
{
    // Returns the same Use so that updateTracked can chain its id onto parameter 5.
    return use.bindText(1, tracked.keyword)
        .bindText(2, tracked.site)
        .bind(3, tracked.everySeconds)
        .bind(4, tracked.atMinute ? std::optional<int64_t>(*tracked.atMinute) : std::nullopt);
}

// Uses tracked.id as the owner, so it must already hold the row's id; addTracked sets it first.
void insertTrackedSellers(Connection& db, const TrackedKeyword& tracked)
{
    for (size_t i = 0; i < tracked.sellers.size(); ++i) {
        db.use("INSERT INTO tracked_seller (tracked_id, seller_index, seller) VALUES (?, ?, ?)")
            .bind(1, tracked.id)
            .bind(2, static_cast<int64_t>(i))
            .bindText(3, tracked.sellers[i])
            .run();
    }
}

} // namespace

// Opening, migrating and marking interrupted checks all happen here, so a StoreError can come from
// construction.
SqliteHistoryStore::SqliteHistoryStore(const SqliteStoreSettings& settings)
    : m_connection(std::make_unique<Connection>(settings))
{}

SqliteHistoryStore::~SqliteHistoryStore() = default;

// Adds the check with its sellers, all or none.
int64_t SqliteHistoryStore::beginCheck(const CheckStart& start)
{
    return m_connection->inTransaction([&] { return insertCheck(*m_connection, start); });
}

// The two reads and the insert share one immediate transaction, so another process cannot claim
// the same keyword between them. Returning nothing commits a transaction that wrote nothing.
std::optional<int64_t> SqliteHistoryStore::claimTrackedCheck(const TrackedKeyword& tracked,
                                                             UnixSeconds dueSince, UnixSeconds now)
{
    Connection& db = *m_connection;
    return db.inTransaction([&]() -> std::optional<int64_t> {
        {
            // A running check whose owner is still alive blocks the claim; one whose owner is gone
            // does not.
            auto running =
                db.use("SELECT owner_process FROM check_run WHERE tracked_id = ? AND ending = 'running'");
            running.bind(1, tracked.id);
            while (running.step()) {
                if (db.m_processAlive(running.integer(0)))
                    return std::nullopt;
            }
        }
        {
            // Example: with dueSince 1000, a finished check started at 1200 means the keyword is
            // already done for this period, while one started at 900 lets a new check begin.
            // Interrupted and running checks never count here.
            auto started = db.use("SELECT 1 FROM check_run WHERE tracked_id = ? AND started_at >= ? "
                                  "AND ending NOT IN ('interrupted', 'running') LIMIT 1");
            started.bind(1, tracked.id).bind(2, dueSince);
            if (started.step())
                return std::nullopt;
        }
        // The new check is stamped with `now`, not with dueSince.
        return insertCheck(db, CheckStart{tracked.keyword, tracked.site, tracked.sellers,
                                          CheckOrigin::Tracker, tracked.id, now});
    });
}

namespace {

/** One page of a check, its listings and its sellers' figures; in the caller's transaction. */
void writePage(Connection& db, int64_t checkId, const PageRecord& page)
{
    // A page kept again for the same check and number replaces the earlier row.
    db.use("INSERT OR REPLACE INTO result_page (check_id, number, status, reason, address, listings) "
           "VALUES (?, ?, ?, ?, ?, ?)")
        .bind(1, checkId)
        .bind(2, int64_t{page.number})
        .bind(3, nameOf(page.status))
        .bindText(4, page.reason)
        .bindText(5, page.address)
        .bind(6, int64_t{page.listings})
        .run();
    // A page counts as loaded unless its status is Failed, so found, absent and empty pages all
    // add to pages_loaded.
    const bool failed = page.status == RowStatus::Failed;
    // last_page only grows, so pages kept out of order leave it at the highest number.
    db.use("UPDATE check_run SET last_page = max(last_page, ?), pages_loaded = pages_loaded + ?, "
           "pages_failed = pages_failed + ? WHERE id = ?")
        .bind(1, int64_t{page.number})
        .bind(2, int64_t{failed ? 0 : 1})
        .bind(3, int64_t{failed ? 1 : 0})
        .bind(4, checkId)
        .run();
    // The seller index is the seller's place in the page's list, which must match the check's
    // seller order, since listing rows reference check_seller by (check_id, seller_index).
    for (size_t seller = 0; seller < page.sellers.size(); ++seller) {
        const SellerListings& found = page.sellers[seller];
        for (const ListingHit& hit : found.hits) {
            // A listing's rank is its place across the whole results: the listings on earlier
            // pages plus its position, for example 40 before and position 3 gives rank 43.
            db.use("INSERT OR REPLACE INTO listing (check_id, seller_index, page, ordinal, position, "
                   "rank, "
                   "title, link) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                .bind(1, checkId)
                .bind(2, static_cast<int64_t>(seller))
                .bind(3, int64_t{page.number})
                .bind(4, int64_t{hit.ordinal})
                .bind(5, int64_t{hit.position})
                .bind(6, int64_t{page.listingsBefore} + hit.position)
                .bindText(7, hit.title)
                .bindText(8, hit.link)
                .run();
        }
        // A seller not found on this page keeps its figures as they were.
        if (found.count() == 0)
            continue;
        // Pages come in order, so a seller's first listing seen is its best.
        const ListingHit& first = found.hits.front();
        // SQLite evaluates every SET expression against the row's old values, so the CASE tests
        // see best_rank before coalesce fills it; the best fields are set once, by the first page
        // the seller appears on. Naming best_rank also fires the tracked_best_seen trigger, which
        // keeps tracked_best when this rank beats the stored one.
        db.use("UPDATE check_seller SET listings = listings + ?, "
               "best_page = CASE WHEN best_rank IS NULL THEN ? ELSE best_page END, "
               "best_position = CASE WHEN best_rank IS NULL THEN ? ELSE best_position END, "
               "best_rank = coalesce(best_rank, ?) WHERE check_id = ? AND seller_index = ?")
            .bind(1, int64_t{found.count()})
            .bind(2, int64_t{page.number})
            .bind(3, int64_t{first.position})
            .bind(4, int64_t{page.listingsBefore} + first.position)
            .bind(5, checkId)
            .bind(6, static_cast<int64_t>(seller))
            .run();
    }
}

} // namespace

// Several pages in one transaction: a failure on any leaves none of them kept.
void SqliteHistoryStore::keepPages(int64_t checkId, std::span<const PageRecord> pages)
{
    Connection& db = *m_connection;
    db.inTransaction([&] {
        for (const PageRecord& page : pages)
            writePage(db, checkId, page);
    });
}

// The ending's name is stored as text; checks() reads back an unknown one as Interrupted.
void SqliteHistoryStore::endCheck(int64_t checkId, CheckEnding ending, int32_t lastPage, TextView reason,
                                  UnixSeconds endedAt)
{
    Connection& db = *m_connection;
    db.inTransaction([&] {
        // As in writePage, last_page never goes below a page already kept.
        db.use("UPDATE check_run SET ending = ?, last_page = max(last_page, ?), reason = ?, ended_at = ? "
               "WHERE id = ?")
            .bind(1, checkEndingName(ending))
            .bind(2, int64_t{lastPage})
            .bindText(3, reason)
            .bind(4, endedAt)
            .bind(5, checkId)
            .run();
    });
}

// The keyword and its sellers are added together or not at all.
int64_t SqliteHistoryStore::addTracked(const TrackedKeyword& tracked)
{
    Connection& db = *m_connection;
    return db.inTransaction([&] {
        auto insert =
            db.use("INSERT INTO tracked (keyword, site, every_seconds, at_minute) VALUES (?, ?, ?, ?)");
        bindSchedule(insert, tracked).run();
        // A copy carries the new id, because insertTrackedSellers takes the id from the keyword it
        // is given.
        TrackedKeyword added = tracked;
        added.id = db.lastInsertedId();
        insertTrackedSellers(db, added);
        return added.id;
    });
}

// On success the seller list is replaced as a whole, indexes renumbered from 0.
bool SqliteHistoryStore::updateTracked(const TrackedKeyword& tracked)
{
    Connection& db = *m_connection;
    return db.inTransaction([&] {
        auto update =
            db.use("UPDATE tracked SET keyword = ?, site = ?, every_seconds = ?, at_minute = ? WHERE id = ?");
        bindSchedule(update, tracked).bind(5, tracked.id).run();
        // No row with this id: nothing was written, and the caller gets false.
        if (db.changes() == 0)
            return false;
        // Old sellers are deleted first so that the new indexes cannot collide with old ones.
        db.use("DELETE FROM tracked_seller WHERE tracked_id = ?").bind(1, tracked.id).run();
        insertTrackedSellers(db, tracked);
        return true;
    });
}

// Deleting the row cascades to its tracked_seller and tracked_best rows; checks are kept.
bool SqliteHistoryStore::removeTracked(int64_t id)
{
    Connection& db = *m_connection;
    return db.inTransaction([&] {
        // changes() is read before the next statement would overwrite it.
        db.use("DELETE FROM tracked WHERE id = ?").bind(1, id).run();
        const bool removed = db.changes() > 0;
        // Its checks stay, as checks of the keyword; a later keyword that gets the id has none of them.
        db.use("UPDATE check_run SET tracked_id = NULL WHERE tracked_id = ?").bind(1, id).run();
        return removed;
    });
}

// In id order. The tracked statement is reset before each keyword's sellers are read.
std::vector<TrackedKeyword> SqliteHistoryStore::trackedKeywords()
{
    Connection& db = *m_connection;
    std::vector<TrackedKeyword> all;
    {
        auto rows = db.use("SELECT id, keyword, site, every_seconds, at_minute FROM tracked ORDER BY id");
        while (rows.step())
            all.push_back(trackedOf(rows));
    }
    for (TrackedKeyword& tracked : all)
        tracked.sellers = trackedSellers(db, tracked.id);
    return all;
}

// Nothing when no row has that id.
std::optional<TrackedKeyword> SqliteHistoryStore::tracked(int64_t id)
{
    Connection& db = *m_connection;
    std::optional<TrackedKeyword> found;
    {
        auto rows = db.use("SELECT id, keyword, site, every_seconds, at_minute FROM tracked WHERE id = ?");
        rows.bind(1, id);
        if (!rows.step())
            return std::nullopt;
        found = trackedOf(rows);
    }
    found->sellers = trackedSellers(db, id);
    return found;
}

// Running checks count here, so a check under way is the schedule's latest start.
std::optional<UnixSeconds> SqliteHistoryStore::lastScheduledStart(int64_t trackedId)
{
    // max() over no rows still yields one row, holding NULL, which becomes nothing.
    auto rows = m_connection->use("SELECT max(started_at) FROM check_run WHERE tracked_id = ? "
                                  "AND ending <> 'interrupted'");
    rows.bind(1, trackedId);
    rows.step();
    return rows.optionalInteger(0);
}

namespace {

/** Which of a filter's parts it has, one bit each: the statement of each shape is prepared once. */
size_t shapeOf(const CheckFilter& filter)
{
    // Example: a keyword and a latest count give 1 | 16 = 17.
    return (filter.keyword ? 1U : 0U) | (filter.trackedId ? 2U : 0U) | (filter.since ? 4U : 0U) |
           (filter.seller ? 8U : 0U) | (filter.latest ? 16U : 0U);
}

// Five optional parts give 2^5 shapes.
constexpr size_t kFilterShapes = 32;

/**
 * `select`, then the WHERE clause of each filter's shape over check_run (as c), then `order`: a term for
 * each part the filter has and none for the others, so that the keyword's or the tracked keyword's index
 * is used rather than every check read; the values are bound from index 1 to 5. The latest of the
 * checks are chosen in a subquery of their own, since `select` joins several rows to each check.
 */
std::array<std::string, kFilterShapes> filteredStatements(const std::string& select, const std::string& order)
{
    // Parameters are numbered (?1 to ?5), so each part is bound at the same index whichever other
    // parts the shape has.
    std::array<std::string, kFilterShapes> statements;
    for (size_t shape = 0; shape < statements.size(); ++shape) {
        // "WHERE 1" lets every term start with AND.
        std::string where = " WHERE 1";
        if (shape & 1U)
            where += " AND c.keyword = ?1";
        if (shape & 2U)
            where += " AND c.tracked_id = ?2";
        if (shape & 4U)
            where += " AND c.started_at >= ?3";
        if (shape & 8U)
            where += " AND EXISTS (SELECT 1 FROM check_seller s WHERE s.check_id = c.id AND s.seller = ?4)";
        // For the latest, the whole filter moves into the subquery, which picks the newest ids;
        // the outer query then sorts those in the caller's order. Example: latest 3 of 10 matching
        // checks gives the three newest, oldest first.
        if (shape & 16U) {
            std::string latest = " WHERE c.id IN (SELECT c.id FROM check_run c";
            latest += where;
            latest += " ORDER BY c.started_at DESC, c.id DESC LIMIT ?5)";
            where = std::move(latest);
        }
        std::string& statement = statements[shape];
        statement = select;
        statement += where;
        statement += " ";
        statement += order;
    }
    return statements;
}

// Binds exactly the parts the filter has, matching the parameters its shape's statement contains.
// Text is converted to UTF-8 so that it compares equal to the stored values.
void bindFilter(Connection::Use& use, const CheckFilter& filter, const Utf8Conversion& text)
{
    if (filter.keyword)
        use.bind(1, text.utf8OfGbk(*filter.keyword));
    if (filter.trackedId)
        use.bind(2, *filter.trackedId);
    if (filter.since)
        use.bind(3, *filter.since);
    if (filter.seller)
        use.bind(4, text.utf8OfGbk(*filter.seller));
    if (filter.latest)
        use.bind(5, int64_t{*filter.latest});
}

} // namespace

// Rows come one per check and seller and are folded into one record per check.
std::vector<CheckRecord> SqliteHistoryStore::checks(const CheckFilter& filter)
{
    Connection& db = *m_connection;
    // Built once per process; the strings live until exit, so their c_str() addresses are valid
    // keys for the statement cache.
    static const std::array<std::string, kFilterShapes> statements = filteredStatements(
        "SELECT c.id, c.tracked_id, c.keyword, c.site, c.origin, c.started_at, c.ended_at, c.ending, "
        "c.last_page, c.reason, c.pages_loaded, c.pages_failed, s.seller, s.best_rank, s.best_page, "
        "s.best_position, s.listings FROM check_run c JOIN check_seller s ON s.check_id = c.id",
        "ORDER BY c.started_at, c.id, s.seller_index");
    std::vector<CheckRecord> found;
    // The statement that matches the filter's parts, prepared on its first use.
    auto rows = db.use(statements[shapeOf(filter)].c_str());
    bindFilter(rows, filter, db.m_text);
    while (rows.step()) {
        const int64_t id = rows.integer(0);
        // The order by started_at then id keeps each check's rows together, so a new id always
        // starts a new record.
        if (found.empty() || found.back().id != id) {
            CheckRecord check;
            check.id = id;
            check.trackedId = rows.optionalInteger(1);
            check.keyword = rows.text(2);
            check.site = rows.text(3);
            check.origin = fromName(rows.utf8(4), kOrigins, CheckOrigin::CommandLine);
            check.startedAt = rows.integer(5);
            check.endedAt = rows.optionalInteger(6);
            // An ending name the program does not know is read as Interrupted.
            check.ending = fromName(rows.utf8(7), kCheckEndingNames, CheckEnding::Interrupted);
            check.lastPage = static_cast<int32_t>(rows.integer(8));
            check.reason = rows.text(9);
            check.pagesLoaded = static_cast<int32_t>(rows.integer(10));
            check.pagesFailed = static_cast<int32_t>(rows.integer(11));
            found.push_back(std::move(check));
        }
        // A seller that was never seen has NULL best_rank, which becomes an empty optional.
        const std::optional<int64_t> best = rows.optionalInteger(13);
        found.back().sellers.push_back(SellerFigures{
            rows.text(12), best ? std::optional<int32_t>(static_cast<int32_t>(*best)) : std::nullopt,
            static_cast<int32_t>(rows.integer(14)), static_cast<int32_t>(rows.integer(15)),
            static_cast<int32_t>(rows.integer(16))});
    }
    return found;
}

// Read from tracked_best, which the migration filled and the trigger keeps current, rather than
// from the whole history.
std::vector<SellerBest> SqliteHistoryStore::bestRanks(int64_t trackedId)
{
    // No ORDER BY, so the order is whatever SQLite returns.
    auto rows = m_connection->use("SELECT seller, rank, at FROM tracked_best WHERE tracked_id = ?");
    rows.bind(1, trackedId);
    std::vector<SellerBest> found;
    while (rows.step())
        found.push_back(SellerBest{rows.text(0), static_cast<int32_t>(rows.integer(1)), rows.integer(2)});
    return found;
}

// Uses the same filter shapes as checks(); the rows come in check order, then by seller, page and
// the order of listings within the page.
std::vector<ListingRecord> SqliteHistoryStore::listings(const CheckFilter& filter)
{
    Connection& db = *m_connection;
    // Static for the same reason as in checks().
    static const std::array<std::string, kFilterShapes> statements =
        filteredStatements("SELECT l.check_id, l.seller_index, l.page, l.position, l.rank, l.title, l.link "
                           "FROM check_run c JOIN listing l ON l.check_id = c.id",
                           "ORDER BY c.started_at, c.id, l.seller_index, l.page, l.ordinal");
    std::vector<ListingRecord> found;
    auto rows = db.use(statements[shapeOf(filter)].c_str());
    bindFilter(rows, filter, db.m_text);
    while (rows.step()) {
        found.push_back(ListingRecord{rows.integer(0), static_cast<int32_t>(rows.integer(1)),
                                      static_cast<int32_t>(rows.integer(2)),
                                      static_cast<int32_t>(rows.integer(3)),
                                      static_cast<int32_t>(rows.integer(4)), rows.text(5), rows.text(6)});
    }
    return found;
}

// Values are kept and returned as UTF-8 without GBK conversion.
std::optional<std::string> SqliteHistoryStore::setting(std::string_view name)
{
    auto rows = m_connection->use("SELECT value FROM setting WHERE name = ?");
    rows.bind(1, name);
    if (!rows.step())
        return std::nullopt;
    // Copied out before the use ends and resets the statement, which would invalidate the view.
    return std::string(rows.utf8(0));
}

// Inserts or overwrites the value under its name.
void SqliteHistoryStore::setSetting(std::string_view name, std::string_view value)
{
    Connection& db = *m_connection;
    db.inTransaction([&] {
        // The upsert keeps one row per name, whatever value was there before.
        db.use("INSERT INTO setting (name, value) VALUES (?, ?) ON CONFLICT (name) DO UPDATE SET value = "
               "excluded.value")
            .bind(1, name)
            .bind(2, value)
            .run();
    });
}

} // namespace torvash
