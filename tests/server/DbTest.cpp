// The storage layer itself, below the HTTP API: rows read in place and schema upgrades.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Harness.h"
#include "server/Db.h"
#include "server/Schema.h"

namespace streettest {
namespace {

class StorageTest : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        dir = (fs::temp_directory_path() /
               ("street-db-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++)))
                  .string();
        fs::create_directories(dir);
        test = std::make_unique<TestDatabase>(GetParam(), dir);
        if (!test->available()) GTEST_SKIP() << "STREET_TEST_PG_URL is not set";
        db = server::openDatabase(test->url(), 2);
    }
    void TearDown() override {
        db.reset();
        test.reset();
        if (!HasFailure()) std::filesystem::remove_all(dir);
    }
    static inline int counter = 0;
    std::string dir;
    std::unique_ptr<TestDatabase> test;
    std::unique_ptr<server::Database> db;
};

// Nulls, numbers, numbers written as text, text that is no number, and bound values: a row
// read in place gives what the copied row gives, on a pooled connection and on a quick
// reader's.
TEST_P(StorageTest, RowsReadInPlaceReadAsTheCopiedRows) {
    const std::string sql =
        "SELECT NULL, 0, -5, 9007199254740993, '', 'text', '42', '你好', $1, $2 UNION ALL "
        "SELECT 1, 2, 3, 4, 'a', 'b', '-7', 'x1', $1, $2";
    const std::vector<server::Param> params = {std::string("bound"), 12};
    auto compare = [&](server::Connection& c) {
        server::Rows copied = c.query(sql, params);
        ASSERT_EQ(copied.size(), 2u);
        size_t n = 0;
        c.each(sql, params, [&](const server::RowView& r) {
            ASSERT_LT(n, copied.size());
            const server::Row& want = copied[n++];
            for (size_t col = 0; col < want.cols.size(); ++col) {
                SCOPED_TRACE("row " + std::to_string(n) + " column " + std::to_string(col));
                EXPECT_EQ(r.isNull(col), want.isNull(col));
                EXPECT_EQ(r.text(col), want.text(col));
                EXPECT_EQ(r.integer(col), want.integer(col));
                EXPECT_EQ(r.boolean(col), want.boolean(col));
            }
        });
        EXPECT_EQ(n, copied.size());
    };
    db->read([&](server::Connection& c) { compare(c); });
    if (db->quickReads()) {
        server::Database::QuickScope scope;
        db->read([&](server::Connection& c) { compare(c); });
    }
}

// A reader that gives up in the middle of the rows leaves its connection as it found it: the
// same statement reads every row again, and writes still go through.
TEST_P(StorageTest, AReadStoppedInTheMiddleLeavesTheConnectionUsable) {
    db->transact(true, [](server::Connection& c) {
        c.script("CREATE TABLE t (v INTEGER NOT NULL)");
        for (int v : {1, 2, 3}) c.query("INSERT INTO t (v) VALUES ($1)", {v});
    });
    struct Stop {};
    auto rowsOf = [&](server::Connection& c) {
        std::vector<std::int64_t> seen;
        c.each("SELECT v FROM t ORDER BY v", {},
               [&](const server::RowView& r) { seen.push_back(r.integer(0)); });
        return seen;
    };
    for (bool quick : {false, true}) {
        if (quick && !db->quickReads()) continue;
        std::optional<server::Database::QuickScope> scope;
        if (quick) scope.emplace();
        SCOPED_TRACE(quick ? "quick reader" : "pooled connection");
        EXPECT_THROW(db->read([](server::Connection& c) {
            c.each("SELECT v FROM t ORDER BY v", {}, [](const server::RowView&) { throw Stop{}; });
        }),
                     Stop);
        EXPECT_EQ(db->read(rowsOf), (std::vector<std::int64_t>{1, 2, 3}));
    }
    db->transact(true, [](server::Connection& c) { c.query("INSERT INTO t (v) VALUES (4)"); });
    EXPECT_EQ(db->read(rowsOf), (std::vector<std::int64_t>{1, 2, 3, 4}));
}

INSTANTIATE_TEST_SUITE_P(Backends, StorageTest, testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);

// A file of the schema version before the inbox index is brought up to date at start,
// whether or not its inbox index was already made by hand, and keeps its messages.
TEST(StorageUpgrade, AnOlderSqliteFileGainsTheInboxIndexAndKeepsItsRows) {
    for (bool indexMadeByHand : {false, true}) {
        SCOPED_TRACE(indexMadeByHand ? "index already there" : "index missing");
        const std::string file =
            testing::TempDir() + "/upgrade-" + std::to_string(getpid()) + ".db";
        for (const char* suffix : {"", "-wal", "-shm"}) std::remove((file + suffix).c_str());
        auto db = server::openDatabase("sqlite:" + file, 1);
        server::migrate(*db);
        db->transact(true, [&](server::Connection& c) {
            c.query("INSERT INTO accounts (id, phone, created_at) VALUES (7, '13000000007', 0)");
            c.query(
                "INSERT INTO messages (sender_id, receiver_id, content, message_type, created_at) "
                "VALUES (7, 7, 'kept', 0, 0)");
            c.script("DROP INDEX messages_inbox");
            if (indexMadeByHand)
                c.script("CREATE INDEX messages_inbox ON messages (receiver_id, id)");
            // The version before the inbox index came.
            c.query("UPDATE schema_version SET version = 4");
        });
        db.reset();
        db = server::openDatabase("sqlite:" + file, 1);
        ASSERT_NO_THROW(server::migrate(*db));
        db->read([&](server::Connection& c) {
            EXPECT_EQ(c.query("SELECT version FROM schema_version")[0].integer(0),
                      server::schemaVersion());
            EXPECT_EQ(c.query("SELECT COUNT(*) FROM sqlite_master WHERE name = 'messages_inbox'")[0]
                          .integer(0),
                      1);
            EXPECT_EQ(c.query("SELECT content FROM messages WHERE receiver_id = 7")[0].text(0),
                      "kept");
        });
        db.reset();
        for (const char* suffix : {"", "-wal", "-shm"}) std::remove((file + suffix).c_str());
    }
}

}  // namespace
}  // namespace streettest
