// Changing the own street: placing dropped cells, blocks on cells, moving blocks, removing
// expired ones, the option canvas and its delete, each with the upload that must follow.
#include "StreetFixture.h"
#include "app/core/SeverTime.h"
#include "app/input/TouchModel.h"
#include "app/street/model/StreetJson.h"

using namespace streettest;

// Each case starts from a cleared map, lays its cells as one group and drops one more through
// PushGird. The third argument decides whether the map is uploaded and the fourth whether the
// tiles are rebuilt, so the checks look at the data, the upload and the tile separately.
TEST_F(StreetFixture, PushGirdPlacesTheCellAndUploadsWhenAsked) {
    struct DropCase {
        const char* name;
        std::vector<std::pair<double, double>> start;  // one group
        ::Vec3 drop;
        bool sync, refresh;
        // The drop lands on the nearest whole cell: (2.4, -0.6) becomes (2, -1), while 1.2 becomes
        // 1 and 1.6 becomes 2.
        std::pair<double, double> expectCell;
        // Groups in the map after the drop. From a start at (0, 0), a cell at (1, 0) is a
        // neighbour and leaves one group; a cell at (2, 0) has a gap before it and makes two.
        size_t groups;
    };
    const std::vector<DropCase> cases = {
        {"first drop on an empty map", {}, {2.4f, 0, -0.6f}, true, true, {2, -1}, 1},
        {"beside a cell joins its group", {{0, 0}}, {1.2f, 0, 0.3f}, true, true, {1, 0}, 1},
        {"just out of reach starts a group", {{0, 0}}, {1.6f, 0, 0}, true, false, {2, 0}, 2},
        {"no upload when not asked", {{0, 0}}, {0, 0, 1.2f}, false, true, {0, 1}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        map->girdDic.clear();
        uploads.clear();
        std::vector<GirdPtr> cells;
        for (auto [x, z] : c.start) cells.push_back(Cell(x, z));
        // An empty start must leave the dictionary without entries, since a group with no cells
        // would still count in girdDic.size().
        if (!cells.empty()) AddGroup("g", cells);
        // Draws the starting street first, so in the case without a refresh the absent tile at (2,
        // 0) is down to PushGird and not to a street that was never drawn.
        gs->RefreshMap();
        gs->PushGird(0, c.drop, c.sync, c.refresh);
        EXPECT_EQ(map->girdDic.size(), c.groups);
        const GirdPtr placed =
            gs->GetGirdDataByPos({float(c.expectCell.first), 0, float(c.expectCell.second)});
        ASSERT_NE(placed, nullptr);
        ASSERT_EQ(uploads.size(), c.sync ? 1u : 0u);
        if (c.sync) {
            // The upload has to hold the whole map as it stands after the drop, so the new cell
            // must be in the dictionary before the JSON is made.
            EXPECT_EQ(uploads[0], StreetJson::ToJson(map->girdDic));
        }
        EXPECT_EQ(TileAt(float(c.expectCell.first), float(c.expectCell.second)) != nullptr,
                  c.refresh);
    }
    // Log lines are not cleared between cases, so one look after the loop covers all the drops.
    EXPECT_TRUE(Logged("第一次生成"));
}

// CleanSugar is called directly on a map that has not been drawn, so the street it leaves behind
// shows both what it removed and that it rebuilt the tiles.
TEST_F(StreetFixture, CleanSugarRemovesExpiredBlocksAndUploadsOnlyThen) {
    const DateTime now = SeverTime::Instance()->CurrTime();
    // Due times are taken from the server clock that the cases are built around, a full day to
    // either side, so they hold on whatever date the test runs.
    const std::string yesterday = now.AddDays(-1).ToString(), tomorrow = now.AddDays(1).ToString();
    struct CleanCase {
        const char* name;
        std::vector<std::string> dues;
        size_t kept;
        // One upload covers a whole clean, however many blocks went: the last case removes two and
        // still expects 1. With nothing removed it stays 0.
        size_t uploads;
    };
    const std::vector<CleanCase> cases = {
        {"one due yesterday, one tomorrow", {yesterday, tomorrow}, 1, 1},
        {"nothing expired", {tomorrow, tomorrow}, 2, 0},
        {"an empty due time counts as expired", {"", tomorrow}, 1, 1},
        {"an unreadable due time counts as expired", {"not a date", "also not"}, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        map->girdDic.clear();
        uploads.clear();
        std::vector<GirdPtr> cells;
        for (size_t i = 0; i < c.dues.size(); ++i) {
            cells.push_back(Cell(double(i), 0));
            cells.back()->buildData = Block("b" + std::to_string(i), 1, 0, c.dues[i]);
        }
        AddGroup("g", cells);
        gs->CleanSugar();
        size_t kept = 0, models = 0;
        // These are the same shared cells the map holds, so a block removed through the map shows
        // up here as null.
        for (auto& cell : cells) kept += cell->buildData != nullptr;
        for (engine::Node* t : Tiles()) models += ChildNamed(t, "modle(Clone)") != nullptr;
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(models, c.kept);  // rebuilt in every case
        EXPECT_EQ(uploads.size(), c.uploads);
    }
}

// The taken cell is tried first, while the upload list is still empty, so a refusal that uploaded
// anyway would be seen at once.
TEST_F(StreetFixture, PushLinkModelFillsOnlyEmptyCells) {
    auto empty = Cell(0, 0), taken = Cell(1, 0);
    taken->buildData = Block("old");
    AddGroup("g", {empty, taken});
    gs->RefreshMap();
    Gird* emptyTile = gs->GetGirdByGirdData(empty);
    Gird* takenTile = gs->GetGirdByGirdData(taken);

    gs->PushLinkModel(takenTile, 2, "name", "https://x", 1, "2999/1/1 0:00:00", 3, "new");
    EXPECT_EQ(taken->buildData->id, "old");
    EXPECT_TRUE(uploads.empty());

    gs->PushLinkModel(emptyTile, 2, "糖块", "https://x", 1, "2999/1/1 0:00:00", 3, "new");
    ASSERT_NE(empty->buildData, nullptr);
    EXPECT_EQ(empty->buildData->id, "new");
    EXPECT_EQ(empty->buildData->name, "糖块");
    EXPECT_EQ(empty->buildData->label, 2);
    EXPECT_EQ(empty->buildData->skin, 3);
    // No argument names the group; it is taken over from the cell, where AddGroup set it to "g".
    EXPECT_EQ(empty->buildData->mapGroup, "g");
    DateTime created;
    // The creation time is not passed in either, so PushLinkModel has to stamp it in a form
    // DateTime can read back.
    EXPECT_TRUE(DateTime::TryParse(empty->buildData->createTime.value_or(""), created));
    // Read through the tile pointer fetched before the call: the model must appear on that tile.
    EXPECT_NE(emptyTile->model(), nullptr);
    EXPECT_EQ(uploads.size(), 1u);
    // A second block on the same cell is refused.
    gs->PushLinkModel(emptyTile, 0, "again", "https://y", 1, "", 0, "again");
    EXPECT_EQ(empty->buildData->id, "new");
    EXPECT_EQ(uploads.size(), 1u);
}

// Covers both outcomes of dropping a block's model on another tile: a free tile takes it over, a
// taken one trades its own block and model for it.
TEST_F(StreetFixture, PushModelMovesOrSwapsBlocks) {
    for (bool destTaken : {false, true}) {
        SCOPED_TRACE(destTaken ? "swap" : "move");
        map->girdDic.clear();
        auto src = Cell(0, 0), dst = Cell(1, 0);
        // Kept as pointers because the checks below compare identity: the block objects themselves
        // must change cells, and a copy with equal fields would fail.
        auto a = Block("a"), b = Block("b");
        src->buildData = a;
        if (destTaken) dst->buildData = b;
        AddGroup("g", {src, dst});
        gs->RefreshMap();
        Gird* srcTile = gs->GetGirdByGirdData(src);
        Gird* dstTile = gs->GetGirdByGirdData(dst);
        // Both models are read before the move, since PushModel changes which model each tile
        // holds. On a free destination the second one is null.
        Modle* moving = srcTile->model();
        Modle* other = dstTile->model();
        gs->PushModel(&moving->node(), dstTile);
        EXPECT_EQ(dst->buildData, a);
        EXPECT_EQ(src->buildData, destTaken ? b : nullptr);
        EXPECT_EQ(dstTile->model(), moving);
        EXPECT_EQ(moving->node().parent(), &dstTile->node());
        EXPECT_EQ(srcTile->model(), destTaken ? other : nullptr);
        // PushModel changes data and nodes only; it sends nothing, so saving the move is a
        // separate step.
        EXPECT_TRUE(uploads.empty());
    }
}

TEST_F(StreetFixture, OptionCanvasShowsTheRightOptions) {
    auto empty = Cell(0, 0), taken = Cell(1, 0);
    taken->buildData = Block("b");
    AddGroup("g", {empty, taken});
    gs->RefreshMap();
    auto& bs = BuildSystem::Instance();
    struct ModeCase {
        GirdPtr cell;
        OptionType type;
        bool create, share, jump, editor, del;
    };
    // Goes back to the empty cell at the end, so options switched on for the taken cell must be
    // switched off again.
    const std::vector<ModeCase> cases = {
        {empty, OptionType::Create, true, false, false, false, false},
        {taken, OptionType::Model, false, true, true, true, true},
        {empty, OptionType::Create, true, false, false, false, false},
    };
    for (const auto& c : cases) {
        engine::Node* tile = &gs->GetGirdByGirdData(c.cell)->node();
        bs.ShowOption(tile, c.type);
        OptionCanvas* canvas = bs.optionObj.Get();
        ASSERT_NE(canvas, nullptr);
        EXPECT_EQ(canvas->node().parent(), tile);
        // activeInHierarchy also takes the parents into account, so a button under a hidden parent
        // counts as not shown.
        EXPECT_EQ(canvas->createBtn.Get()->activeInHierarchy(), c.create);
        EXPECT_EQ(canvas->shareBtn.Get()->activeInHierarchy(), c.share);
        EXPECT_EQ(canvas->jumpBtn.Get()->activeInHierarchy(), c.jump);
        EXPECT_EQ(canvas->editorBtn.Get()->activeInHierarchy(), c.editor);
        EXPECT_EQ(canvas->deleteObj.Get()->activeInHierarchy(), c.del);
        // The share part stays closed when the canvas opens, even for a taken cell whose share
        // button is visible.
        EXPECT_FALSE(canvas->shareObj.Get()->activeInHierarchy());
        // Only one canvas is ever shown for a tapped cell.
        EXPECT_EQ(eng.FindObjectsOfType<OptionCanvas>().size(), 1u);
    }
    bs.HideOption();
    EXPECT_TRUE(eng.FindObjectsOfType<OptionCanvas>().empty());
}

TEST_F(StreetFixture, OptionButtonsArePickableWhereTheyAreDrawn) {
    auto taken = Cell(0, 0);
    taken->buildData = Block("b");
    AddGroup("g", {taken, Cell(1, 0)});
    gs->RefreshMap();
    auto& bs = BuildSystem::Instance();
    bs.ShowOption(&gs->GetGirdByGirdData(taken)->node(), OptionType::Model);
    OptionCanvas* canvas = bs.optionObj.Get();
    Frame();
    struct PickCase {
        engine::Node* button;
        const char* tag;
        // Steps from the node that was hit up to the canvas. Tap handling that climbs the parents
        // depends on this depth, which is one less for the delete button.
        int levelsToCanvas;
    };
    const std::vector<PickCase> cases = {
        {canvas->shareBtn.Get(), "OptionShare", 2},
        {canvas->jumpBtn.Get(), "OptionJump", 2},
        {canvas->editorBtn.Get(), "OptionEditor", 2},
        {canvas->deleteObj.Get()->GetChild(0), "Delete", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        // With the mask taps are cast with: a button on another layer is never tapped.
        engine::Node* hit = Pick(ScreenOf(c.button->position()), kGirdMask);
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->tag(), c.tag);
        engine::Node* up = hit;
        for (int i = 0; i < c.levelsToCanvas; ++i) up = up->parent();
        EXPECT_EQ(up, &canvas->node());
        // Buttons stand square to the camera: unit scale, no shear from the tile.
        const engine::Vec3 s = c.button->lossyScale();
        EXPECT_NEAR(s.x, s.y, 1e-3f);
    }
}

// The delete action takes no arguments and works on whatever is selected in BuildSystem, so the
// same action is run first without a selection and then with the block's tile.
TEST_F(StreetFixture, ConfirmingADeleteClearsTheBlockUploadsAndRebuilds) {
    auto cell = Cell(0, 0);
    cell->buildData = Block("b");
    AddGroup("g", {cell, Cell(1, 0)});
    gs->RefreshMap();
    auto& bs = BuildSystem::Instance();
    const auto action = bs.DeleteAction();
    EXPECT_EQ(action, bs.DeleteAction());  // one shared action for every delete

    bs.SetSelectObj(nullptr);
    (*action)();  // nothing selected: still uploads and rebuilds
    EXPECT_NE(cell->buildData, nullptr);
    EXPECT_EQ(uploads.size(), 1u);

    // The tile is looked up only now, because the first run rebuilt the street.
    bs.SetSelectObj(&gs->GetGirdByGirdData(cell)->node());
    (*action)();
    EXPECT_EQ(cell->buildData, nullptr);
    // The count runs on from the first call: one upload for each run of the action.
    EXPECT_EQ(uploads.size(), 2u);
    EXPECT_TRUE(GameSystem::IsNullGird(gs->GetGirdByGirdData(cell)));
}

TEST_F(StreetFixture, UpdateSugarInfoRewritesTheBlockAndReportsTheUpload) {
    auto cell = Cell(0, 0);
    cell->buildData = Block("b");
    // A fixed old time, so that any fresh stamp differs from it.
    cell->buildData->createTime = "2000/1/1 0:00:00";
    AddGroup("g", {cell});
    gs->RefreshMap();
    auto& bs = BuildSystem::Instance();
    // UpdateSugarInfo is given no tile; the selection tells it which block to rewrite.
    bs.SetSelectObj(&gs->GetGirdByGirdData(cell)->node());
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "server refuses" : "server accepts");
        // The fixture's uploader calls back before it returns, so the counters below are settled
        // as soon as UpdateSugarInfo comes back, and its lambdas may refer to these locals.
        uploadFails = fails;
        int ok = 0;
        std::vector<std::string> errors;
        bs.UpdateSugarInfo(
            1, "新名字", "https://v.douyin.com/x", 1, "2999/2/2 0:00:00", 4, [&] { ++ok; },
            [&](const std::string& m) { errors.push_back(m); });
        EXPECT_EQ(ok, fails ? 0 : 1);
        EXPECT_EQ(errors,
                  fails ? std::vector<std::string>{"网络异常！"} : std::vector<std::string>{});
        // Changed locally either way, with a fresh creation time.
        EXPECT_EQ(cell->buildData->name, "新名字");
        EXPECT_EQ(cell->buildData->skin, 4);
        EXPECT_NE(cell->buildData->createTime, "2000/1/1 0:00:00");
    }
}
