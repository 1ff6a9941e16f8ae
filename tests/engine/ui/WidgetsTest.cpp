/*
 * Checks the canvas scale and the rectangles that anchors, node scale, layout groups and a size
 * fitter produce. Each test builds nodes under the fixture's 640 x 1136 canvas and compares
 * worldRect() with numbers worked out by hand; its origin is the bottom-left corner, and y grows
 * upwards. The layout tests rebuild explicitly and read the result without running a frame. Only
 * the scaler test changes the screen size, so it runs a frame before it reads the canvas
 * rectangle.
 */
#include "UiFixture.h"

using namespace engine;
using uitest::UiFixture;

using Widgets = UiFixture;

TEST_F(Widgets, CanvasScalerFitsTheReferenceResolution) {
    auto* c = canvas->GetComponent<Canvas>();
    struct Case {
        int w, h;
        float match, scale;
    };
    // Match 0 takes the width ratio, 1280 / 640 = 2, and match 1 the height ratio, 1136 / 1136 =
    // 1. In between the blend is geometric: ratios 1 and 2 at 0.5 give the square root of 2, not
    // 1.5.
    const Case cases[] = {{640, 1136, 0, 1},
                          {450, 800, 0, 450.f / 640},
                          {1280, 1136, 0, 2},
                          {1280, 1136, 1, 1},
                          {640, 2272, 0.5f, 1.41421356f}};
    for (const auto& k : cases) {
        c->matchWidthOrHeight = k.match;
        EXPECT_NEAR(c->ScaleFor(k.w, k.h), k.scale, 1e-4)
            << k.w << "x" << k.h << " match " << k.match;
    }
    // The loop leaves the match at 0.5; at 0 the width alone decides, so the canvas stays 640
    // units wide and its height becomes 800 / 0.703, about 1137.8.
    c->matchWidthOrHeight = 0;
    ui->SetScreenSize(450, 800);
    Frame();
    UiRect r = canvas->GetComponent<RectTransform>()->worldRect();
    EXPECT_NEAR(r.w, 640, 1e-3);
    EXPECT_NEAR(r.h, 800 * 640.f / 450, 1e-2);
}

TEST_F(Widgets, ScaleAndSlidesMoveTheRectangle) {
    Node* panel = Box(canvas, "panel", 320, 568, 200, 100);
    auto* rt = panel->GetComponent<RectTransform>();
    panel->SetLocalScale({0.5f, 0.5f, 1});
    // At full scale the panel spans 220..420 by 518..618; halving it about its centre (320, 568)
    // moves the corner to (270, 543).
    EXPECT_EQ(rt->worldRect(), (UiRect{270, 543, 100, 50}));  // scaled about the pivot
    Node* child = panel->CreateChild("child");
    auto* crt = child->AddComponent<RectTransform>();
    crt->SetAnchors({0, 0}, {1, 1});
    crt->SetSizeDelta({0, 0});
    EXPECT_EQ(crt->worldRect(), (UiRect{270, 543, 100, 50}));  // children scale with it
    panel->SetLocalScale({1, 1, 1});
    rt->SetAnchoredX(1320);  // a slide to the right moves the node's local x too
    EXPECT_FLOAT_EQ(panel->localPosition().x, 1320);
    // At scale 1 again the panel is 200 wide, so its left edge, and that of the child filling it,
    // is 1320 - 100.
    EXPECT_FLOAT_EQ(crt->worldRect().x, 1220);
}

TEST_F(Widgets, VerticalGroupAndFitterGiveFinalSizesAtOnce) {
    Node* box = Box(canvas, "box", 320, 568, 400, 10);
    auto* group = box->AddComponent<VerticalLayoutGroup>();
    // The first two values pad the sides (row width 400 - 10 - 10 = 380), the last two the top and
    // bottom.
    group->padding = {10, 10, 20, 20};
    group->spacing = 5;
    group->childForceExpandHeight = false;
    auto* fitter = box->AddComponent<ContentSizeFitter>();
    // The fitter replaces the box's initial height of 10 with the 180 its padding, spacing and
    // active rows add up to.
    fitter->verticalFit = FitMode::PreferredSize;
    std::vector<RectTransform*> rows;
    for (float h : {40.f, 60.f, 30.f}) {
        Node* r = box->CreateChild("row");
        rows.push_back(r->AddComponent<RectTransform>());
        r->AddComponent<LayoutElement>()->preferredHeight = h;
    }
    Node* hidden = box->CreateChild("hidden");
    hidden->AddComponent<RectTransform>();
    hidden->AddComponent<LayoutElement>()->preferredHeight = 500;
    hidden->SetActive(false);  // inactive children take no room
    ForceRebuildLayoutImmediate(box->GetComponent<RectTransform>());
    UiRect b = box->GetComponent<RectTransform>()->worldRect();
    EXPECT_FLOAT_EQ(b.h, 20 + 40 + 5 + 60 + 5 + 30 + 20);
    float top = b.y + b.h;
    // Each row starts below the previous one plus the spacing: 20, then 20 + 40 + 5 = 65, then 65
    // + 60 + 5 = 130.
    const float expectTop[] = {top - 20, top - 65, top - 130};
    for (size_t i = 0; i < rows.size(); ++i) {
        UiRect r = rows[i]->worldRect();
        EXPECT_FLOAT_EQ(r.y + r.h, expectTop[i]) << i;
        EXPECT_FLOAT_EQ(r.x, b.x + 10) << i;
        EXPECT_FLOAT_EQ(r.w, 380) << i;
    }
}

TEST_F(Widgets, HorizontalGroupAlignsFixedChildren) {
    Node* box = Box(canvas, "box", 320, 568, 400, 100);
    auto* group = box->AddComponent<HorizontalLayoutGroup>();
    // With control and expansion off on both axes the children keep their own 100 x 40, which
    // leaves the group only their positions to decide.
    group->childControlWidth = false;
    group->childControlHeight = false;
    group->childForceExpandWidth = false;
    group->childForceExpandHeight = false;
    group->spacing = 10;
    group->childAlignment = ChildAlignment::MiddleCenter;
    std::vector<RectTransform*> kids;
    for (int i = 0; i < 2; ++i) {
        Node* k = box->CreateChild("k");
        auto* rt = k->AddComponent<RectTransform>();
        rt->SetSizeDelta({100, 40});
        kids.push_back(rt);
    }
    ForceRebuildLayoutImmediate(box->GetComponent<RectTransform>());
    // 210 wide run centred in 400: starts 95 in; 40 high rows centred in 100.
    EXPECT_EQ(kids[0]->worldRect(), (UiRect{120 + 95, 518 + 30, 100, 40}));
    // The second child follows the first one's width and the gap: 95 + 100 + 10 = 205 from the
    // box's left edge at 120.
    EXPECT_EQ(kids[1]->worldRect(), (UiRect{120 + 205, 518 + 30, 100, 40}));
}
