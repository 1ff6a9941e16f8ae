// The street scene headless: an offscreen window (640 x 1136), physics, UI, the asset store
// through ResourcesManager, the street's nodes and controller over a map of the test's own,
// and a fake map upload that records what went up.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/AppEngine.h"
#include "app/core/Log.h"
#include "app/res/Loaders.h"
#include "app/res/ResTypes.h"
#include "app/res/ResourcesManager.h"
#include "app/res/SceneObjectPool.h"
#include "app/street/model/MapMgr.h"
#include "app/street/scene/BuildSystem.h"
#include "app/street/scene/GameSystem.h"
#include "app/street/scene/StreetScene.h"
#include "app/ui/UIManager.h"
#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/UISystem.h"
#include "engine/window/Graphics.h"
#include "support/AppFixture.h"

namespace streettest {

inline GirdPtr Cell(double x, double z, std::string group = "g1") {
    auto c = std::make_shared<GirdData>();
    c->posX = x;
    c->posZ = z;
    c->mapGroup = group;
    c->id = "c" + std::to_string(static_cast<int>(x)) + "_" + std::to_string(static_cast<int>(z));
    return c;
}

inline std::shared_ptr<BuildData> Block(std::string id, int type = 1, int skin = 0,
                                        std::string due = "2999/1/1 0:00:00") {
    auto b = std::make_shared<BuildData>();
    b->id = std::move(id);
    b->type = type;
    b->skin = skin;
    b->dueTime = std::move(due);
    b->link = "https://item.jd.com/1.html";
    return b;
}

struct StreetFixture : support::AppFixture {
    StreetFixture()
        : support::AppFixture(
              {.width = 640, .height = 1136, .loadFont = false, .resources = true}) {}
    std::shared_ptr<MapData> map = std::make_shared<MapData>();
    std::vector<std::string> uploads;
    bool uploadFails = false;
    std::vector<int> deletedShares;
    std::vector<std::string> logLines;
    GameSystem* gs = nullptr;
    bool expectUnnoted = false;  // a test of the check itself collects what it reports
    std::vector<std::string> unnoted;

    // Frames are drawn only where a test looks at one.
    void SetUp() override {
        support::AppFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        gfx.physics->syncEveryQuery = true;
        Log::SetSink([this](Log::Level, std::string_view text, std::string_view) {
            logLines.emplace_back(text);
        });
        BuildStreetScene(eng);
        gs = GameSystem::Instance;
        ASSERT_NE(gs, nullptr);
        gs->SetMap(map);
        GameSystem::HooksOf(eng).mapUploader =
            [this](const std::string& json, std::function<void()> ok,
                   std::function<void(const std::string&)> fail) {
                uploads.push_back(json);
                if (uploadFails)
                    fail("网络异常！");
                else
                    ok();
            };
        GameSystem::HooksOf(eng).shareRecordDeleter = [this](int id) {
            deletedShares.push_back(id);
        };
        // Every change the street catches up with is checked against the whole map: an edit
        // that its editor did not note fails the test that made it.
        GameSystem::HooksOf(eng).unnotedChange = [this](const std::string& what) {
            if (expectUnnoted)
                unnoted.push_back(what);
            else
                ADD_FAILURE() << "the street missed an edit: " << what;
        };
        Frame();
    }

    void AddGroup(const std::string& id, std::vector<GirdPtr> cells) {
        for (auto& c : cells) c->mapGroup = id;
        map->girdDic.insert(id, std::move(cells));
    }

    // Active objects directly under a parent with this name.
    std::vector<engine::Node*> Active(engine::Node* parent, const std::string& name) const {
        std::vector<engine::Node*> out;
        for (engine::Node* n : parent->children())
            if (n->activeSelf() && n->name() == name) out.push_back(n);
        return out;
    }
    std::vector<engine::Node*> Tiles() const { return Active(gs->girdPar.Get(), "gird(Clone)"); }
    // The own street's roads are tiles drawn in its ground chunks, not nodes.
    const std::vector<RoadTile>& Roads() const { return gs->ShownRoadTiles(); }
    std::vector<engine::Node*> Boards() const { return Active(gs->girdPar.Get(), "Board(Clone)"); }

    engine::Node* TileAt(float x, float z) const {
        for (engine::Node* n : Tiles())
            if (std::abs(n->position().x - x) < 1e-4f && std::abs(n->position().z - z) < 1e-4f)
                return n;
        return nullptr;
    }
    // The active child of a tile with this name, or null.
    static engine::Node* ChildNamed(engine::Node* tile, const std::string& name) {
        if (!tile) return nullptr;
        for (engine::Node* n : tile->children())
            if (n->activeSelf() && n->name() == name) return n;
        return nullptr;
    }

    engine::Camera& Cam() { return *StreetMainCamera(eng); }
    engine::Vec2 ScreenOf(engine::Vec3 world) {
        const engine::Vec3 s = Cam().WorldToScreenPoint(world);
        return {s.x, s.y};
    }
    // The nearest collider under a screen point on the masked layers.
    engine::Node* Pick(engine::Vec2 screen, uint32_t mask) {
        engine::RaycastHit hit;
        return gfx.physics->Raycast(Cam(), screen, hit, 1000, mask) ? hit.node : nullptr;
    }

    bool Logged(const std::string& line) const {
        for (const auto& l : logLines)
            if (l == line) return true;
        return false;
    }
};

}  // namespace streettest
