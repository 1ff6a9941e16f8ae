// The read-only street view inside a UI rectangle, on real frames over the real street scene
// with the street's input installed as the main scene does it.
#include "../../input/PointerGestures.h"
#include "StreetFixture.h"
#include "app/input/InputDriver.h"
#include "app/input/StreetInput.h"
#include "app/street/scene/CheckView.h"
#include "app/street/scene/StreetArt.h"
#include "engine/render/Image.h"
#include "engine/ui/CameraImage.h"

using namespace streettest;

namespace {

using engine::Vec2;
using engine::Vec3;

// The view's rectangle in screen pixels from the bottom-left (the canvas is 1:1 here).
constexpr engine::RectF kRect{120, 418, 400, 300};

GirdDic Street(std::vector<std::pair<std::string, std::vector<std::pair<int, int>>>> groups) {
    GirdDic d;
    for (auto& [id, cells] : groups) {
        GirdList list;
        for (auto [x, z] : cells) list.push_back(Cell(x, z, id));
        d.insert(id, std::move(list));
    }
    return d;
}

// The cell tiles' green, in any shade of the light.
bool TileGreen(engine::Color p) {
    return p.g > p.r + 20 && p.g > p.b + 20;
}

struct CheckViewFixture : StreetFixture, PointerGestures<CheckViewFixture> {
    CheckView* view = nullptr;
    engine::Node* viewNode = nullptr;
    engine::Node* viewRoot = nullptr;

    void SetUp() override {
        StreetFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        gfx.render->enabled = true;
        ASSERT_TRUE(InstallStreetInput(eng));
        // The own street, under the rectangle.
        AddGroup("own", {Cell(0, 0), Cell(1, 0)});
        map->girdDic.begin()->second[0]->buildData = Block("b1");
        gs->RefreshMap();
        viewNode = eng.CreateNode("MapView", UIManager::Instance()->CanvasTrans());
        auto* r = viewNode->AddComponent<engine::RectTransform>();
        r->SetAnchors({0, 0}, {0, 0});
        r->SetPivot({0, 0});
        r->SetSizeDelta({kRect.w, kRect.h});
        r->SetAnchoredPosition({kRect.x, kRect.y});
        view = viewNode->AddComponent<CheckView>();
        viewRoot = gs->checkPar->parent();
        viewRoot->SetActive(true);  // what GameManager::SetCheckState(true) does
        Frame();
    }

    engine::Image Shot() {
        Frame();
        engine::Image img;
        EXPECT_TRUE(gfx.renderer().ReadPixels(img));
        return img;
    }
    // Pixels for which `match` holds inside the rectangle and outside it (a pixel's breadth
    // of its edge left out).
    template <class Match>
    std::pair<long, long> Where(const engine::Image& img, Match match) {
        long in = 0, out = 0;
        for (int y = 0; y < img.height; y += 2)
            for (int x = 0; x < img.width; x += 2) {
                const float bx = static_cast<float>(x) + 0.5f,
                            by = static_cast<float>(img.height - y) - 0.5f;
                const bool inside = bx > kRect.x + 1 && bx < kRect.x + kRect.w - 1 &&
                                    by > kRect.y + 1 && by < kRect.y + kRect.h - 1;
                const bool outside = bx < kRect.x - 1 || bx > kRect.x + kRect.w + 1 ||
                                     by < kRect.y - 1 || by > kRect.y + kRect.h + 1;
                if (!match(img.At(x, y))) continue;
                if (inside) ++in;
                if (outside) ++out;
            }
        return {in, out};
    }
    size_t ViewTiles() const { return Active(gs->checkPar.Get(), "gird(Clone)").size(); }
    engine::Camera* ViewCam() const { return view->camera(); }
    Vec2 Middle() const { return {kRect.x + kRect.w / 2, kRect.y + kRect.h / 2}; }
};

TEST_F(CheckViewFixture, TheViewDrawsInsideItsRectangleOnly) {
    viewNode->SetActive(false);
    const engine::Image before = Shot();
    viewNode->SetActive(true);
    const GirdDic friendStreet = Street({{"a", {{0, 0}, {1, 0}, {0, 1}}}, {"b", {{4, 0}}}});
    view->ShowStreet(&friendStreet);
    const engine::Image after = Shot();
    long changedIn = 0, changedOut = 0, areaIn = 0;
    for (int y = 0; y < after.height; y += 2)
        for (int x = 0; x < after.width; x += 2) {
            const engine::Color p = before.At(x, y), q = after.At(x, y);
            const bool differs =
                std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 12;
            const float bx = static_cast<float>(x) + 0.5f,
                        by = static_cast<float>(after.height - y) - 0.5f;
            const bool inside = bx > kRect.x + 1 && bx < kRect.x + kRect.w - 1 &&
                                by > kRect.y + 1 && by < kRect.y + kRect.h - 1;
            const bool outside = bx < kRect.x - 1 || bx > kRect.x + kRect.w + 1 ||
                                 by < kRect.y - 1 || by > kRect.y + kRect.h + 1;
            if (inside) ++areaIn;
            if (differs && inside) ++changedIn;
            if (differs && outside) ++changedOut;
        }
    EXPECT_EQ(changedOut, 0);
    EXPECT_GT(changedIn, areaIn / 2);
    // The friend's tiles, framed: every cell in the view.
    EXPECT_GT(Where(after, TileGreen).first, 200);
    for (const auto& [id, cells] : friendStreet)
        for (const GirdPtr& c : cells) {
            const Vec3 v = ViewCam()->WorldToViewportPoint(ToEngine(c->position()));
            EXPECT_TRUE(v.x > 0 && v.x < 1 && v.y > 0 && v.y < 1) << c->posX << "," << c->posZ;
        }
}

TEST_F(CheckViewFixture, AnEmptyStreetShowsNoTilesAndTheNextStreetReplacesTheLast) {
    struct Step {
        const char* name;
        GirdDic street;
        size_t tiles;
    };
    const std::vector<Step> steps = {
        {"a street of two groups", Street({{"a", {{0, 0}, {1, 0}}}, {"b", {{3, 3}, {3, 4}}}}), 4},
        {"another friend's", Street({{"c", {{7, 7}}}}), 1},
        {"a friend without a map", GirdDic{}, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        view->ShowStreet(&s.street);
        EXPECT_EQ(ViewTiles(), s.tiles);
        const engine::Image shot = Shot();
        const auto [green, outside] = Where(shot, TileGreen);
        EXPECT_EQ(green > 50, s.tiles > 0) << green;
        if (s.tiles == 0) {
            EXPECT_EQ(green, 0);
        }
        for (engine::Node* t : Active(gs->checkPar.Get(), "gird(Clone)")) {
            bool listed = false;
            for (const auto& [id, cells] : s.street)
                for (const GirdPtr& c : cells)
                    listed = listed || (std::abs(t->position().x - c->posX) < 1e-4 &&
                                        std::abs(t->position().z - c->posZ) < 1e-4);
            EXPECT_TRUE(listed) << t->position().x << "," << t->position().z;
        }
    }
    EXPECT_EQ(Tiles().size(), 2u);  // the own street is as it was
}

// A tap on an own cell under the rectangle opens its options when the view is not there;
// with the view there, the same tap does nothing to the own street.
TEST_F(CheckViewFixture, ATapInTheViewLeavesTheOwnStreetAlone) {
    const GirdDic friendStreet = Street({{"a", {{0, 0}, {1, 0}}}});
    view->ShowStreet(&friendStreet);
    const Vec2 under = ScreenOf({1, 0, 0});  // the own empty cell
    ASSERT_TRUE(under.x > kRect.x && under.x < kRect.x + kRect.w && under.y > kRect.y &&
                under.y < kRect.y + kRect.h);
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "view shown" : "view hidden");
        viewNode->SetActive(shown);
        Frames(3);
        const Vec3 cam = Cam().node().position();
        Tap(under);
        Frames(3);
        OptionCanvas* options = BuildSystem::Instance().optionObj.Get();
        const bool open = options && options->node().activeInHierarchy();
        EXPECT_EQ(open, !shown);
        EXPECT_EQ(Cam().node().position(), cam);
        EXPECT_TRUE(uploads.empty());
        EXPECT_EQ(ViewTiles(), 2u);
    }
}

TEST_F(CheckViewFixture, ADragInTheViewPansItAndNotTheOwnStreet) {
    const GirdDic friendStreet = Street({{"a", {{0, 0}, {1, 0}, {2, 0}}}});
    view->ShowStreet(&friendStreet);
    Frame();
    const Vec3 ownCam = Cam().node().position();
    const Vec3 viewCam = ViewCam()->node().position();
    engine::CameraImage* img = view->image();
    const Vec2 from = Middle(), to = Middle() + Vec2{-120, 60};
    // The grab begins at the first step past the drag threshold.
    const Vec2 begin = from + (to - from) * (1.f / 12);
    auto world = [&](Vec2 screen) {
        const Vec2 p = img->ScreenToCamera(screen);
        return ViewCam()->ScreenToWorldPoint({p.x, p.y, 0});
    };
    const Vec3 grabbed = world(begin);
    Press(from);
    MoveTo(to, 12);
    Release(to);
    EXPECT_NE(ViewCam()->node().position(), viewCam);
    EXPECT_EQ(Cam().node().position(), ownCam);
    // Grab and follow: the point grabbed is under the pointer again.
    EXPECT_LT((world(to) - grabbed).Length(), 0.05f);
    // Hidden, the view goes back to where its camera was made.
    viewRoot->SetActive(false);
    Frame();
    EXPECT_EQ(ViewCam()->node().position(), ViewCam()->GetComponent<CheckCamera>()->startPos);
}

}  // namespace
