// The friend card for the panel gallery (<build>/screenshots/panels/): the profile of a
// friend, and the friend's street of a few groups and blocks in the card's street view.
#include <filesystem>

#include "AppUiFixture.h"
#include "app/account/UserMgr.h"
#include "app/social/FriendInfoPanel.h"
#include "app/social/FriendMgr.h"
#include "app/street/scene/GameSystem.h"
#include "app/street/scene/StreetScene.h"
#include "engine/render/Image.h"
#include "engine/ui/CameraImage.h"

using apptest::AppUiFixture;

namespace {

namespace fs = std::filesystem;

struct FriendCardGallery : AppUiFixture {
    engine::Image Shoot(const std::string& name) {
        const std::string dir = std::string(STREET_BIN_DIR) + "/../screenshots/panels";
        fs::create_directories(dir);
        const std::string path = dir + "/" + name + ".png";
        gfx.render->RequestScreenshot(path);
        Frame();
        engine::Image img;
        EXPECT_TRUE(engine::Image::LoadPng(path, img)) << path;
        return img;
    }
};

GirdPtr Cell(int x, int z, const std::string& group, const std::string& block = {}, int skin = 0,
             int type = 1) {
    auto c = std::make_shared<GirdData>();
    c->posX = x;
    c->posZ = z;
    c->mapGroup = group;
    c->id = group + std::to_string(x) + "_" + std::to_string(z);
    if (!block.empty()) {
        c->buildData = std::make_shared<BuildData>();
        c->buildData->id = block;
        c->buildData->name = block;
        c->buildData->type = type;
        c->buildData->skin = skin;
        c->buildData->dueTime = "2999/1/1 0:00:00";
        c->buildData->mapGroup = group;
    }
    return c;
}

TEST_F(FriendCardGallery, TheCardWithAFriendsStreet) {
    gfx.render->enabled = true;
    BuildStreetScene(eng);
    ASSERT_NE(GameSystem::Instance, nullptr);
    GameSystem::Instance->SetMap(std::make_shared<MapData>());
    UserMgr::Instance().userData.accountId = "100";
    FriendData pal;
    pal.accountId = "100203";
    pal.userName = "蓝莓松饼";
    FriendMgr::Instance().friendList = {pal};

    auto* card = mgr().OpenUI<FriendInfoPanel>();
    ASSERT_NE(card, nullptr);
    FriendInfo info;
    info.accountId = pal.accountId;
    info.userName = pal.userName;
    info.birthday = "1998.5.20";
    info.gender = "1";
    info.age = "26";
    info.mapStatus = false;  // the tab shows its note and asks nothing; the street comes below
    card->SetData(info);
    Run(0.8);
    Shoot("FriendInfoPanel-profile");

    card->RightClick();
    GameSystem::Instance->checkPar->parent()->SetActive(true);  // what the main scene's
                                                                // GameManager shows
    GirdDic street;
    street.insert("g1", {Cell(0, 0, "g1", "s1", 0), Cell(1, 0, "g1", "s2", 1), Cell(2, 0, "g1"),
                         Cell(0, 1, "g1", "s3", 2)});
    street.insert("g2", {Cell(5, 0, "g2", "s4", 1), Cell(5, 1, "g2")});
    street.insert("g3", {Cell(1, 4, "g3", "home", 0, 3), Cell(2, 4, "g3", "s5", 2)});
    card->ShowMap(&street);
    Run(0.3);
    const engine::Image shot = Shoot("FriendInfoPanel-street");
    // The street is inside the card: the view's rectangle shows the view's ground, the
    // margin around the card does not.
    const engine::RectF r = card->mapView->image()->ScreenRect();
    ASSERT_FALSE(r.Empty());
    auto at = [&](float x, float y) {
        return shot.At(static_cast<int>(x), shot.height - 1 - static_cast<int>(y));
    };
    long inside = 0;
    for (float x = r.x + 4; x < r.x + r.w - 4; x += 8)
        for (float y = r.y + 4; y < r.y + r.h - 4; y += 8) {
            const engine::Color p = at(x, y);
            if (std::abs(p.r - p.g) + std::abs(p.g - p.b) > 30) ++inside;  // not the grey ground
        }
    EXPECT_GT(inside, 20);
    mgr().CloseAllUI();
    Run(0.8);
}

}  // namespace
