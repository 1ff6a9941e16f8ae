// Pictures in the UI: a camera's view shown inside a UI rectangle, and pictures cut round.
#include "SceneTestUtil.h"
#include "engine/assets/Asset.h"
#include "engine/ui/CameraImage.h"
#include "engine/ui/UISystem.h"

namespace engine::testing {
namespace {

constexpr Color kRed{220, 40, 40, 255};
constexpr Color kViewSky{30, 160, 60, 255};

bool Near(Color a, Color b, int tol = 24) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) <= tol;
}

class UiPicture : public HeadlessScene {
protected:
    void SetUp() override {
        HeadlessScene::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        InstallUi(engine, gfx);
        canvasNode = engine.CreateNode("Canvas");
        auto* c = canvasNode->AddComponent<Canvas>();
        c->referenceResolution = {kW, kH};  // one canvas unit a pixel
    }
    // A rectangle by its bottom-left corner and size, in pixels from the bottom-left.
    Node* Box(const char* name, float x, float y, float w, float h) {
        Node* n = canvasNode->CreateChild(name);
        auto* rt = n->AddComponent<RectTransform>();
        rt->SetAnchors({0, 0}, {0, 0});
        rt->SetPivot({0, 0});
        rt->SetSizeDelta({w, h});
        rt->SetAnchoredPosition({x, y});
        return n;
    }
    // A second camera looking at a box far from the main one's, with a pass under it.
    Camera* ViewRig() {
        AddBox("far box", {100, 0, 0}, kRed, 3);
        Node* n = engine.CreateNode("View");
        n->SetRotation(camera->node().rotation());
        n->SetPosition(Vec3{100, 0, 0} - n->forward() * 30.f);
        auto* cam = n->AddComponent<Camera>();
        cam->orthographicSize = 3;
        cam->cullingMask = 1u << 3;
        cam->clearFlags = CameraClear::Nothing;
        cam->depth = 2;
        auto* under = n->CreateChild("Under")->AddComponent<Camera>();
        under->cullingMask = 0;
        under->backgroundColor = kViewSky;
        under->depth = 1;
        camera->cullingMask = ~(1u << 3);
        return cam;
    }
    void Frame() { engine.RunFrame(1.0 / 60); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    Node* canvasNode = nullptr;
};

// Pixels of the rectangle (from the bottom-left) that match, and those outside it that do.
struct Counts {
    long inside = 0, outside = 0, area = 0;
};
template <class Match>
Counts CountWhere(const Image& img, RectF r, Match match) {
    Counts n;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const float bx = static_cast<float>(x) + 0.5f,
                        by = static_cast<float>(img.height - y) - 0.5f;
            const bool in = bx > r.x && bx < r.x + r.w && by > r.y && by < r.y + r.h;
            // A pixel's breadth of the edge is left out either way.
            const bool edge =
                bx > r.x - 1 && bx < r.x + r.w + 1 && by > r.y - 1 && by < r.y + r.h + 1 &&
                !(bx > r.x + 1 && bx < r.x + r.w - 1 && by > r.y + 1 && by < r.y + r.h - 1);
            if (edge) continue;
            if (in) ++n.area;
            if (!match(img.At(x, y))) continue;
            (in ? n.inside : n.outside)++;
        }
    return n;
}
Counts Count(const Image& img, RectF r, Color c) {
    return CountWhere(img, r, [c](Color p) { return Near(p, c); });
}
// The lit box's faces: red in any shade.
bool Reddish(Color p) {
    return p.r > p.g + 60 && p.r > p.b + 60;
}

TEST_F(UiPicture, ACameraImageShowsItsCameraInsideItsRectangleOnly) {
    Camera* view = ViewRig();
    const RectF r{40, 60, 120, 90};
    auto* img = Box("View", r.x, r.y, r.w, r.h)->AddComponent<CameraImage>();
    img->SetCamera(view);
    Frame();
    Image shot = Render();
    const Counts sky = Count(shot, r, kViewSky);
    EXPECT_GT(sky.inside, sky.area / 2);  // the view's own background fills it
    EXPECT_EQ(sky.outside, 0);
    const Counts box = CountWhere(shot, r, Reddish);
    EXPECT_GT(box.inside, 50);  // its box, seen through the rectangle
    EXPECT_EQ(box.outside, 0);
    // The rectangle's pixels are the camera's: its centre sees the box's centre.
    const Vec2 mid = img->ScreenToCamera({r.x + r.w / 2, r.y + r.h / 2});
    EXPECT_NEAR(mid.x, view->pixelWidth() / 2, 1);
    EXPECT_NEAR(mid.y, view->pixelHeight() / 2, 1);
}

TEST_F(UiPicture, AHiddenCameraImageLeavesItsCameraDrawingNothing) {
    Camera* view = ViewRig();
    Node* n = Box("View", 40, 60, 120, 90);
    n->AddComponent<CameraImage>()->SetCamera(view);
    Frame();
    n->SetActive(false);
    Frame();
    const Image shot = Render();
    const Counts sky = Count(shot, {0, 0, kW, kH}, kViewSky);
    EXPECT_EQ(sky.inside + sky.outside, 0);
    for (Camera* c : view->node().GetComponentsInChildren<Camera>()) {
        EXPECT_FALSE(c->targetTexture);
        EXPECT_TRUE(c->pixelRect().Empty());
    }
    n->SetActive(true);  // shown again: drawn again
    Frame();
    EXPECT_GT(Count(Render(), {40, 60, 120, 90}, kViewSky).inside, 0);
}

TEST_F(UiPicture, TheImageShownLastHoldsTheCameraAndTheOtherTakesItBack) {
    Camera* view = ViewRig();
    const RectF left{10, 60, 100, 90}, right{130, 60, 100, 90};
    Node* a = Box("A", left.x, left.y, left.w, left.h);
    a->AddComponent<CameraImage>()->SetCamera(view);
    Node* b = Box("B", right.x, right.y, right.w, right.h);
    b->AddComponent<CameraImage>()->SetCamera(view);
    Frames(3);
    Image shot = Render();
    EXPECT_EQ(Count(shot, left, kViewSky).inside, 0);
    EXPECT_GT(Count(shot, right, kViewSky).inside, 0);
    b->SetActive(false);
    Frames(2);
    shot = Render();
    EXPECT_GT(Count(shot, left, kViewSky).inside, 0);
    EXPECT_EQ(Count(shot, right, kViewSky).inside, 0);
}

// Pictures cut to the shape: outside the shape the background stays, inside the picture.
TEST_F(UiPicture, PicturesAreCutRoundOrRounded) {
    auto pic = std::make_shared<ImageAsset>("red", Image(16, 16, kRed));
    struct Case {
        const char* name;
        bool circle;
        float radius;
        Vec2 inPic, outPic;  // from the rectangle's bottom-left
    };
    // A 160 x 100 rectangle: the circle is the middle 100 x 100.
    const Case cases[] = {
        {"circle: centre and corner", true, 0, {80, 50}, {33, 3}},
        {"circle: square middle only", true, 0, {80, 95}, {20, 50}},
        {"rounded corners", false, 30, {80, 4}, {3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* n = Box("Head", 40, 60, 160, 100);
        auto* img = n->AddComponent<UIImage>();
        img->SetSprite(WholeSprite(pic));
        img->circle = c.circle;
        img->cornerRadius = c.radius;
        camera->backgroundColor = kSky;
        Frame();
        const Image shot = Render();
        auto at = [&](Vec2 p) {
            return shot.At(static_cast<int>(40 + p.x), kH - 1 - static_cast<int>(60 + p.y));
        };
        EXPECT_TRUE(Near(at(c.inPic), kRed)) << int(at(c.inPic).r);
        EXPECT_TRUE(Near(at(c.outPic), kSky)) << int(at(c.outPic).r);
        engine.Destroy(n);
        Frame();
    }
}

TEST_F(UiPicture, ARoundPictureShowsTheSquareMiddleOfAWidePicture) {
    // Blue, red, blue thirds: the circle over a square shows only the red third.
    Image wide(48, 16, Color{40, 40, 220, 255});
    for (int y = 0; y < 16; ++y)
        for (int x = 16; x < 32; ++x) wide.Set(x, y, kRed);
    auto* img = Box("Head", 40, 60, 100, 100)->AddComponent<UIImage>();
    img->SetSprite(WholeSprite(std::make_shared<ImageAsset>("wide", wide)));
    img->circle = true;
    Frame();
    const Image shot = Render();
    for (int x : {15, 30, 70, 85})  // across the circle's middle row
        EXPECT_TRUE(Near(shot.At(40 + x, kH - 1 - 110), kRed)) << x;
}

}  // namespace
}  // namespace engine::testing
