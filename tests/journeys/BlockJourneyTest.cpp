// Sugar-block journeys: the real app makes, changes, opens and deletes blocks through its
// editors against a real street-server, with the links served by a local test page, and is
// judged by the stored street and the server's block records.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <ctime>
#include <map>
#include <optional>
#include <thread>

#include "JourneyFixture.h"

namespace journeys {
namespace {

using json = nlohmann::json;

// These ids are the keys of the two cell groups in the seeded street.
constexpr const char* kStreet = "0c0c0c0c-0000-4000-8000-000000000003";
constexpr const char* kSystem = "0a0a0a0a-0000-4000-8000-000000000001";

// A page for the links: any path answers 200 with a little HTML; under /titled/ the page
// has a title, which the new-block editor proposes as the name.
class TestPage {
public:
    // The routes are tried in the order they are registered, so the titled one must come before
    // the catch-all, which would otherwise answer its paths too. The port is bound before the
    // thread starts, and the constructor returns only once the server runs; url() is therefore
    // usable straight away.
    TestPage() {
        server_.Get("/titled/.*", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><head><title>熊熊饼干铺</title></head></html>", "text/html");
        });
        server_.Get(".*", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><head></head><body>小熊饼干</body></html>", "text/html");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~TestPage() {
        // Stopping makes the listening call return, which lets the join finish; destroying a
        // thread that is still joinable would end the process.
        server_.stop();
        thread_.join();
    }
    // The path brings its own leading slash; an empty one gives the bare base address that scripts
    // extend.
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

// The stored block of each cell by position (null: an empty cell).
std::map<std::pair<int, int>, json> BlocksOf(const std::string& street) {
    std::map<std::pair<int, int>, json> out;
    // Parsing without exceptions turns broken text into a value that is not an object, so the
    // caller gets an empty map and fails on its own checks.
    const json doc = json::parse(street, nullptr, false);
    if (!doc.is_object()) return out;
    // Groups are merged into one map by position; if two cells shared a position, the later one
    // would replace the earlier.
    for (const auto& [group, list] : doc.items())
        for (const json& c : list)
            out[{c.value("posX", 0), c.value("posZ", 0)}] = c.value("buildData", json());
    return out;
}

// Sugars() fills this by position, so the field order has to match the column order of its query.
struct SugarRow {
    std::string id, name, url, overtime;
    long long type = 0, label = 0;
};

class BlockJourney : public JourneyFixture {
protected:
    // Street: the system buildings, then block A (the page's link), block B (no link) and an
    // empty cell in one row below them.
    std::string SeedStreet() const override {
        // The ordered type keeps the groups as written. The ids also sort in that order, so
        // ExpiryJourney can reparse the text into plain json without swapping them.
        nlohmann::ordered_json doc;
        doc[kSystem] = json::array({SeedCell(kSystem, 0, 0, SeedBlock(kSystem, 2, "", "")),
                                    SeedCell(kSystem, 0, 1, SeedBlock(kSystem, 4, "", ""))});
        // The row lies at z = -2 with x = -2, -1 and 0; together with the two system cells the
        // street has five cells, a total the refusal test relies on.
        doc[kStreet] =
            json::array({SeedCell(kStreet, -2, -2, SeedBlock(kStreet, 1, "小熊饼干", linkA())),
                         SeedCell(kStreet, -1, -2, SeedBlock(kStreet, 1, "空链接", "")),
                         SeedCell(kStreet, 0, -2)});
        return doc.dump();
    }

    // The port differs from run to run, so the link can be built only once the page member exists.
    std::string linkA() const { return page.url("/a"); }

    // Plays a script with ${PAGE} (the test page) filled in besides the fixture's variables.
    support::AppRun PlayBlock(const std::string& name) {
        // Replacing in the dumped text reaches the placeholder wherever it occurs, also inside
        // longer strings. The address needs no JSON escaping and does not contain the key, so the
        // loop ends and the text still parses.
        std::string text = Script(name).dump();
        const std::string key = "${PAGE}", value = page.url("");
        for (size_t at; (at = text.find(key)) != std::string::npos;)
            text.replace(at, key.size(), value);
        support::AppOptions o{.devSettingsPath = server->devSettingsPath()};
        o.dir = dir;
        o.name = name;
        o.serverUrl = server->url();
        const support::AppRun run = support::RunApp(o, json::parse(text));
        // A fatal assertion is not possible in a function that returns a value; the test goes on
        // and judges the stored data as well.
        EXPECT_EQ(run.exitCode, 0) << "app log:\n" << run.out << run.err;
        return run;
    }

    std::map<std::pair<int, int>, json> Stored() { return BlocksOf(StoredText()); }

    // The server's block records of the account.
    std::vector<SugarRow> Sugars() {
        std::vector<SugarRow> rows;
        sqlite3* db = nullptr;
        const std::string path = dir + "/server/street.db";
        // Read-only access cannot create a missing database, so a wrong path shows up as a failure
        // here and not as an empty table.
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << path;
            // SQLite can hand out a handle even when opening fails, and it still has to be closed.
            sqlite3_close(db);
            return rows;
        }
        sqlite3_stmt* st = nullptr;
        const char* sql =
            "SELECT sugar_id, sugar_name, sugar_url, overtime, type, label FROM sugars";
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        // SQLite owns the text and may drop it at the next step, hence the copy; a NULL column
        // becomes an empty string.
        auto col = [&](int i) {
            const unsigned char* t = sqlite3_column_text(st, i);
            return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
        };
        // If the prepare failed, st is still null: the loop is skipped, and finalizing null does
        // nothing.
        while (st && sqlite3_step(st) == SQLITE_ROW)
            rows.push_back({col(0), col(1), col(2), col(3), sqlite3_column_int64(st, 4),
                            sqlite3_column_int64(st, 5)});
        // The statement goes first, because sqlite3_close refuses a connection that still has one
        // open.
        sqlite3_finalize(st);
        sqlite3_close(db);
        return rows;
    }

    TestPage page;
};

TEST_F(BlockJourney, DropOnTheGroundMakesABlockFromTheClipboardWithTheChosenValues) {
    const support::AppRun run = PlayBlock("block-create");
    auto blocks = Stored();
    // The seeded row ends at x = 0, so a cell at x = 1 can only come from the drop. The count
    // comes before the lookup because operator[] would add a missing cell.
    ASSERT_TRUE(blocks.count({1, -2})) << "no cell beside the group";
    const json& b = blocks[{1, -2}];
    ASSERT_TRUE(b.is_object()) << "the new cell holds no block";
    EXPECT_EQ(b.value("link", json()), page.url("/item?id=7&from=share"));
    EXPECT_EQ(b.value("name", json()), "饼干店");
    // The default of -1 makes a missing field fail the comparison instead of passing for a real
    // choice.
    EXPECT_EQ(b.value("label", -1), 2) << "the sheet's choice";
    EXPECT_EQ(b.value("skin", -1), 2) << "the third skin";
    EXPECT_EQ(b.value("type", -1), 1);
    EXPECT_EQ(b.value("dueTime", json()), "2048/7/16 0:00:00");
    const std::vector<SugarRow> sugars = Sugars();
    ASSERT_EQ(sugars.size(), 1u);
    // The same id in the street and in the server's table shows that both describe one block.
    EXPECT_EQ(json(sugars[0].id), b.value("id", json()));
    EXPECT_EQ(sugars[0].name, "饼干店");
    EXPECT_EQ(sugars[0].url, page.url("/item?id=7&from=share"));
    EXPECT_EQ(sugars[0].label, 2);
    EXPECT_EQ(sugars[0].type, 1);
    EXPECT_EQ(sugars[0].overtime, "2048/7/16 0:00:00");
    // Only the recognised link is logged, never the whole clipboard.
    EXPECT_NE(run.out.find("读取剪切板+" + page.url("/item?id=7&from=share")), std::string::npos);
    EXPECT_EQ(run.out.find("复制整段信息"), std::string::npos);
}

// Both places are checked: the street still has its five seeded cells, and the server has no block
// record.
TEST_F(BlockJourney, RefusedInputShowsItsTipAndWritesNothing) {
    PlayBlock("block-refused");
    auto blocks = Stored();
    EXPECT_EQ(blocks.size(), 5u) << "a refused editor adds nothing";
    EXPECT_TRUE(Sugars().empty());
}

TEST_F(BlockJourney, EditChangesTheStoredBlockAndRestartsItsCreateTime) {
    PlayBlock("block-edit");
    auto blocks = Stored();
    const json& b = blocks[{-2, -2}];
    ASSERT_TRUE(b.is_object());
    EXPECT_EQ(b.value("name", json()), "小熊饼干2");
    EXPECT_EQ(b.value("label", -1), 2);
    EXPECT_EQ(b.value("link", json()), linkA());
    EXPECT_EQ(b.value("type", -1), 1);
    // An edit counts as a new creation time, so the seeded one must be gone while the link and
    // type stay.
    EXPECT_NE(b.value("createTime", json()), kSeedCreateTime);
    // make_pair is needed inside the macro: the comma of a braced pair would split its argument in
    // two.
    EXPECT_TRUE(blocks[std::make_pair(-1, -2)].is_object()) << "the other block is untouched";
}

TEST_F(BlockJourney, JumpOpensTheBlockLinkAndAnEmptyLinkIsRefused) {
    const support::AppRun run = PlayBlock("block-jump");
    EXPECT_NE(run.out.find("web view: " + linkA()), std::string::npos) << run.out;
    // A view opened for the empty link would log the prefix followed directly by a line break.
    EXPECT_EQ(run.out.find("web view: \n"), std::string::npos);
}

// The block goes into the seeded empty cell at x = 0, and its link lies under /titled/, so the
// proposed name is the page's title.
TEST_F(BlockJourney, TheEditorProposesThePageTitleAndTheDatePickerIsDraggedToADueDate) {
    const support::AppRun run = PlayBlock("block-due-picked");
    auto blocks = Stored();
    const json& b = blocks[{0, -2}];
    ASSERT_TRUE(b.is_object()) << "the empty cell got no block\n" << run.out;
    EXPECT_EQ(b.value("name", json()), "熊熊饼干铺") << "the page's title, untouched";
    EXPECT_EQ(b.value("link", json()), page.url("/titled/shop?id=9"));
    EXPECT_EQ(b.value("dueTime", json()), "2050/9/18 0:00:00")
        << "the rows the lists were dragged to";
    const std::vector<SugarRow> sugars = Sugars();
    ASSERT_EQ(sugars.size(), 1u);
    EXPECT_EQ(sugars[0].overtime, "2050/9/18 0:00:00");
}

// Block A was due yesterday, block B is due tomorrow.
class ExpiryJourney : public BlockJourney {
protected:
    std::string SeedStreet() const override {
        // Reuses the street of the base fixture and finds the two blocks by their seeded names, so
        // renaming one there would leave its due date unchanged here.
        json doc = json::parse(BlockJourney::SeedStreet());
        // The is_object test has to come first: indexing a null value by name would turn the empty
        // cell's block into an object.
        for (json& c : doc[kStreet])
            if (c["buildData"].is_object() && c["buildData"]["name"] == "小熊饼干") {
                c["buildData"]["name"] = "过期饼干";
                c["buildData"]["dueTime"] = Yesterday();
            } else if (c["buildData"].is_object() && c["buildData"]["name"] == "空链接") {
                c["buildData"]["dueTime"] = Tomorrow();
            }
        return doc.dump();
    }
    static std::string Yesterday() { return Day(-1); }
    static std::string Tomorrow() { return Day(1); }
    // Gives local midnight of a day in the app's own format, without leading zeros, such as
    // 2048/7/16 0:00:00. Years in tm count from 1900 and months from 0. Yesterday's midnight has
    // always passed, and tomorrow's is at most about a day away, near enough to count as due soon.
    static std::string Day(int fromToday) {
        const std::time_t t = std::time(nullptr) + fromToday * 24 * 3600;
        std::tm tm{};
        localtime_r(&t, &tm);
        return std::to_string(tm.tm_year + 1900) + "/" + std::to_string(tm.tm_mon + 1) + "/" +
               std::to_string(tm.tm_mday) + " 0:00:00";
    }
};

// Expiry empties the cell but keeps it, so the position must still be stored with a null block.
// The notice names the expired block and only counts the one due soon.
TEST_F(ExpiryJourney, ABlockDueYesterdayIsRemovedWithANoticeNamingItAndOneDueSoonIsCounted) {
    const support::AppRun run = PlayBlock("block-expired");
    auto blocks = Stored();
    ASSERT_TRUE(blocks.count({-2, -2})) << "the cell stays";
    EXPECT_TRUE(blocks[std::make_pair(-2, -2)].is_null()) << "its block is gone from the server";
    EXPECT_TRUE(blocks[std::make_pair(-1, -2)].is_object()) << "a block not due stays";
    // Headless, the host's notification is recorded and logged.
    EXPECT_NE(run.out.find("notification: 糖块提醒: 1 个糖块已到期：过期饼干；1 个糖块即将到期"),
              std::string::npos)
        << run.out;
}

}  // namespace
}  // namespace journeys
