/*
 * Builds the scene in SetUp and lets tests drive it with pointer gestures in screen pixels.
 * AddCell makes a map record and a tile that share one GirdData, so the input can get from a
 * picked node to its record. The input acts through the StreetPort hooks, which change the map or
 * append to calls, and tests then read map, calls and syncs. Tiles are not rebuilt from the map,
 * as the RefreshMap hook only logs; after a drop the result is therefore found in the map and not
 * in the tiles.
 */
#pragma once
// A small street headless: offscreen window 450 x 800, UI with a full-screen input mask and
// one panel over the top 200 pixels, the street camera (Camera, TouchCamera, InputDriver)
// looking down at a 20 x 20 ground plane, and cell tiles with block models whose records
// live in a real MapData. The street hooks are fakes that act on that map and log calls.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "PointerGestures.h"
#include "app/core/AppEngine.h"
#include "app/core/ConfigMgr.h"
#include "app/core/Log.h"
#include "app/input/InputDriver.h"
#include "app/input/InputSystem.h"
#include "app/input/StreetPort.h"
#include "app/input/TouchCamera.h"
#include "app/res/SceneObjectPool.h"
#include "app/street/model/MapData.h"
#include "app/street/model/StreetRules.h"
#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/ui/UISystem.h"
#include "engine/window/Graphics.h"
#include "support/AppFixture.h"

namespace inputtest {

using engine::Vec2;
using engine::Vec3;

// The cell record of a test tile.
class TestGird : public engine::Component {
public:
    // The same object the map holds, so a change made through either is seen by both.
    GirdPtr data;
};

struct StreetFixture : support::AppFixture, PointerGestures<StreetFixture> {
    StreetFixture() : support::AppFixture({.loadFont = false, .draw = true, .appTypes = false}) {}
    engine::Node* camNode = nullptr;
    engine::Camera* cam = nullptr;
    TouchCamera* touchCamera = nullptr;
    InputDriver* driver = nullptr;
    engine::Node* ground = nullptr;
    engine::Node* street = nullptr;
    MapData map;
    std::vector<std::string> calls;  // street hooks in call order
    std::vector<std::string> errors;
    // Counted apart from calls, so that tests comparing the exact list of calls need not allow for
    // saves.
    int syncs = 0;
    // Read by the IsShare hook at each call, so a test can switch it at any time.
    bool share = false;

    static constexpr float kFrame = 1.0f / 60;

    void SetUp() override {
        support::AppFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        Log::SetSink([this](Log::Level level, std::string_view text, std::string_view) {
            if (level == Log::Level::Error) errors.emplace_back(text);
        });
        gfx.physics->syncEveryQuery = true;
        // The hooks are in place before any input component is created, and the closing frame runs
        // the finished scene once before the test starts.
        BindPort();
        BuildUi();
        BuildStreet();
        Frame();
    }

    void BindPort() {
        StreetPort p;
        p.GetGirdDataByPos = [this](::Vec3 pos) {
            return StreetRules::GetGirdDataByPos(map.girdDic, pos);
        };
        p.PushGird = [this](int type, ::Vec3 pos, bool, bool) {
            calls.push_back("PushGird");
            StreetRules::PushGird(map, type, pos);
        };
        // The rules do not hand back the cell they add, so it is found by comparison. The pointers
        // of all cells are noted first, and the first cell not among them afterwards is the new
        // one. With three cells before and a drop on bare ground, that is the fourth. If nothing
        // was added the result is null. The old pointers are only compared, never followed.
        p.PushNewGird = [this](int type, ::Vec3 pos) -> GirdPtr {
            calls.push_back("PushGird");
            std::vector<GirdData*> before;
            for (const auto& [id, cells] : map.girdDic)
                for (const GirdPtr& c : cells) before.push_back(c.get());
            StreetRules::PushGird(map, type, pos);
            for (const auto& [id, cells] : map.girdDic)
                for (const GirdPtr& c : cells)
                    if (std::find(before.begin(), before.end(), c.get()) == before.end()) return c;
            return nullptr;
        };
        p.SyncMap = [this] { ++syncs; };
        p.RefreshMap = [this] { calls.push_back("RefreshMap"); };
        p.ShowShareSelect = [this] { calls.push_back("ShowShareSelect"); };
        p.CancelShareSelect = [this] { calls.push_back("CancelShareSelect"); };
        p.SelectGroup = [this](const std::string& id) { calls.push_back("SelectGroup:" + id); };
        p.IsShare = [this] { return share; };
        p.type = [] { return 0; };
        // Reads the member when called, since ground is still null while the hooks are being
        // bound.
        p.plane = [this] { return ground; };
        // Gives null for a null node and for a node without a TestGird, such as the ground or a
        // block model.
        p.GirdDataOf = [](engine::Node* n) -> GirdPtr {
            auto* g = n ? n->GetComponent<TestGird>() : nullptr;
            return g ? g->data : nullptr;
        };
        // A tile counts as empty unless it has an active child tagged Touch, the tag AddCell gives
        // to block models. It looks at the nodes and not at buildData.
        p.IsNullGird = [](engine::Node* n) {
            for (engine::Node* c : n->children())
                if (c->activeSelf() && c->CompareTag("Touch")) return false;
            return true;
        };
        // The sign's node name serves as the group id, so a test must name its sign after the
        // group.
        p.BoardGroupId = [](engine::Node* n) { return n->name(); };
        // Tests compare these strings exactly, for example "ShowOption:Create:gird(Clone)". Every
        // type other than Create is logged as Model.
        p.ShowOption = [this](engine::Node* n, OptionType t) {
            calls.push_back(std::string("ShowOption:") +
                            (t == OptionType::Create ? "Create" : "Model") + ":" + n->name());
        };
        p.HideOption = [this] { calls.push_back("HideOption"); };
        p.OptionSelect = [this](engine::Node* n) { calls.push_back("OptionSelect:" + n->name()); };
        p.OptionDelete = [this](engine::Node* n) { calls.push_back("OptionDelete:" + n->name()); };
        p.ShowHeightGird = [](engine::Node*) {};
        p.OpenPanel = [this](const std::string& name) { calls.push_back("Open:" + name); };
        p.EditLink = [this](const std::shared_ptr<BuildData>& d) {
            calls.push_back("EditLink:" + (d && d->name ? *d->name : std::string("none")));
        };
        p.JumpLink = [this](int type, const std::string& link) {
            calls.push_back("JumpLink:" + std::to_string(type) + ":" + link);
        };
        p.Guide3 = [this] { calls.push_back("Guide3"); };
        // Stored last, once all hooks are set, because the port takes a copy of p.
        StreetPort::Current(eng) = p;
    }

    void BuildUi() {
        engine::Node* canvas = eng.CreateNode("Canvas");
        canvas->AddComponent<engine::RectTransform>();
        canvas->AddComponent<engine::Canvas>()->referenceResolution = {450, 800};
        engine::Node* mask = canvas->CreateChild("Mask");
        auto* mr = mask->AddComponent<engine::RectTransform>();
        // Anchors at opposite corners with a zero size delta stretch the mask over the whole
        // canvas.
        mr->SetAnchors({0, 0}, {1, 1});
        mr->SetSizeDelta({0, 0});
        mask->AddComponent<engine::UIImage>()->color = engine::Color::Clear();
        mask->AddComponent<InputMask>();
        engine::Node* panel = canvas->CreateChild("Panel");
        auto* pr = panel->AddComponent<engine::RectTransform>();
        // Anchored to the top edge with the pivot at its own top, the panel hangs down 200 units.
        // It covers y 600 to 800 counted from the bottom, so a press at y 750 lands on it and one
        // at y 400 on the street.
        pr->SetAnchors({0, 1}, {1, 1});
        pr->SetPivot({0.5f, 1});
        pr->SetSizeDelta({0, 200});
        pr->SetAnchoredPosition({0, 0});
        panel->AddComponent<engine::UIImage>();
    }

    void BuildStreet() {
        engine::Node* sys = eng.CreateNode("InputSystem");
        sys->AddComponent<InputSystem>();
        ground = eng.CreateNode("Plane");
        ground->SetTag("Ground");
        ground->SetLayer(9);
        ground->SetLocalScale({20, 1, 20});
        // The node's scale multiplies this box, giving 20 x 0.02 x 20. A test can shrink the
        // ground through the scale alone.
        ground->AddComponent<engine::BoxCollider>()->size = {1, 0.02f, 1};
        camNode = eng.CreateNode("Main Camera");
        camNode->SetLocalEulerAngles({50, 0, 0});
        // Uses forward(), so the rotation must be set first. Backing off along the view direction
        // keeps the world origin in the middle of the window, at pixel (225, 400).
        camNode->SetPosition(Vec3{0, 0, 0} - camNode->forward() * 100);
        cam = camNode->AddComponent<engine::Camera>();
        touchCamera = camNode->AddComponent<TouchCamera>();
        driver = camNode->AddComponent<InputDriver>();
        street = eng.CreateNode("Street");
    }

    // A tile at (x, z) in group `group`; with a block named `block` (and its model) when given.
    engine::Node* AddCell(float x, float z, const std::string& group,
                          const std::string& block = {}) {
        auto g = std::make_shared<GirdData>();
        g->id = group + ":" + std::to_string(x) + "," + std::to_string(z);
        g->SetPosition({x, 0, z});
        g->mapGroup = group;
        // Creates the group on its first cell. The record is shared, so the block added to it
        // further down shows up in the map as well.
        map.girdDic[group].push_back(g);
        engine::Node* tile = street->CreateChild("gird(Clone)");
        tile->SetTag("Gird");
        tile->SetLayer(8);
        tile->SetPosition({x, 0, z});
        tile->AddComponent<engine::BoxCollider>()->size = {1, 0.1f, 1};
        tile->AddComponent<TestGird>()->data = g;
        if (!block.empty()) {
            g->buildData = std::make_shared<BuildData>();
            g->buildData->id = block;
            g->buildData->name = block;
            g->buildData->type = 1;
            g->buildData->link = "https://item.jd.com/" + block;
            g->buildData->mapGroup = g->mapGroup;
            engine::Node* model = tile->CreateChild("modle(Clone)");
            model->SetTag("Touch");
            // The box is 0.6 high and centred 0.3 above the tile, so it stands on the street from
            // 0 to 0.6. This is why tests press a block at y 0.3.
            model->SetLocalPosition({0, 0.3f, 0});
            auto* box = model->AddComponent<engine::BoxCollider>();
            box->size = {0.6f, 0.6f, 0.6f};
        }
        return tile;
    }
    // Null when the map has no cell at that place.
    GirdPtr CellAt(float x, float z) {
        return StreetRules::GetGirdDataByPos(map.girdDic, {x, 0, z});
    }

    // Screen pixel of a world point, bottom-left origin.
    Vec2 Screen(Vec3 world) const {
        const Vec3 s = cam->WorldToScreenPoint(world);
        return {s.x, s.y};
    }

    void Frame() { eng.RunFrame(kFrame); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // Long press still for the lift, then a drag to `to` and the drop there.
    void LongPressDrag(Vec3 from, Vec3 to) {
        Press(Screen(from));
        // kFrame is a float slightly above 1/60, so the quotient comes out just under 36 and the
        // cast cuts it to 35 frames, about 0.58 s.
        Frames(static_cast<int>(0.6 / kFrame));
        MoveTo(Screen(to), 10);
        // The pixel is worked out again for the release. It matches the end of the move because
        // the camera stands still while a block is held.
        Release(Screen(to));
    }
};

}  // namespace inputtest
