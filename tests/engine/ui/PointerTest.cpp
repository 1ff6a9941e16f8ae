/*
 * Feeds mouse and touch input into a small UI tree and checks which widget reacts. Taps, presses,
 * moves and drags from the shared fixture run through hit testing, after which buttons, scroll
 * views, toggles and sliders respond and report through listeners that the tests record. Positions
 * are canvas points with y pointing up, and boxes are given by centre and size. Several tests
 * change the tree and run a frame before looking at the result.
 */
#include "UiFixture.h"

using namespace engine;
using uitest::UiFixture;

namespace {
// Records the pointer events a widget receives, in order.
class Recorder : public Component,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IPointerClickHandler,
                 public IPointerEnterHandler,
                 public IPointerExitHandler {
public:
    std::vector<std::string> events;
    void OnPointerDown(PointerEventData&) override { events.push_back("down"); }
    void OnPointerUp(PointerEventData&) override { events.push_back("up"); }
    void OnPointerClick(PointerEventData&) override { events.push_back("click"); }
    void OnPointerEnter(PointerEventData&) override { events.push_back("enter"); }
    void OnPointerExit(PointerEventData&) override { events.push_back("exit"); }
};
}  // namespace

using PointerEvents = UiFixture;

// The back widget covers x 120 to 520 and y 368 to 768, the front one x 270 to 370 and y 518 to
// 618. The first tap is over both, the second over the back one alone.
TEST_F(PointerEvents, TopMostTargetTakesThePress) {
    Node* back = Box(canvas, "back", 320, 568, 400, 400);
    Solid(back);
    auto* backRec = back->AddComponent<Recorder>();
    Node* front = Box(canvas, "front", 320, 568, 100, 100);
    Solid(front);
    auto* frontRec = front->AddComponent<Recorder>();
    Tap({320, 568});
    EXPECT_EQ(frontRec->events, (std::vector<std::string>{"enter", "down", "up", "click"}));
    // The back widget is not under the front one in the tree: it hears nothing.
    EXPECT_TRUE(backRec->events.empty());
    Tap({150, 400});  // outside the front one
    EXPECT_EQ(backRec->events, (std::vector<std::string>{"enter", "down", "up", "click"}));
}

TEST_F(PointerEvents, WhatStopsATouch) {
    struct Case {
        const char* what;
        // Changes the finished button just before the tap.
        std::function<void(Node* button)> setup;
        bool clicked;
    };
    const Case cases[] = {
        {"plain button", [](Node*) {}, true},
        {"not a touch target", [](Node* b) { b->GetComponent<UIImage>()->raycastTarget = false; },
         false},
        {"group lets touches through",
         [](Node* b) { b->AddComponent<CanvasGroup>()->blocksRaycasts = false; }, false},
        {"group not interactable",
         [](Node* b) { b->AddComponent<CanvasGroup>()->interactable = false; }, false},
        {"button not interactable",
         [](Node* b) { b->GetComponent<Button>()->interactable = false; }, false},
        {"inactive", [](Node* b) { b->SetActive(false); }, false},
        {"clipped away by a mask",
         [this](Node* b) {
             // The mask covers (0, 0) to (100, 100), far from the tap at (320, 568).
             Node* mask = Box(canvas, "mask", 50, 50, 100, 100);
             mask->AddComponent<RectMask>();
             b->SetParent(mask, false);
         },
         false},
    };
    for (const auto& c : cases) {
        Node* b = Box(canvas, "button", 320, 568, 200, 80);
        Solid(b);
        auto* button = b->AddComponent<Button>();
        // The listener refers to this local counter, so the button is destroyed before the
        // iteration ends.
        int clicks = 0;
        button->onClick.AddListener([&] { ++clicks; });
        c.setup(b);
        Tap({320, 568});
        EXPECT_EQ(clicks, c.clicked ? 1 : 0) << c.what;
        // In the mask case the button hangs under the mask, so destroying the parent removes both.
        // In the other cases the parent is the shared canvas, which has to stay.
        eng.Destroy(b->parent() == canvas ? b : b->parent());
        Frame();
    }
}

TEST_F(PointerEvents, ReleaseOutsideThePressedWidgetIsNoClick) {
    Node* b = Box(canvas, "button", 320, 568, 200, 80);
    Solid(b);
    int clicks = 0;
    b->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
    Press({320, 568});
    // The button ends at y 608, so the pointer has left it before the release.
    MoveTo({320, 700});
    Release({320, 700});
    EXPECT_EQ(clicks, 0);
}

namespace {
// Builds a vertical list whose scroll range is 1000 - 400 = 600, with one click counter shared by
// its ten rows.
struct ListFixture : UiFixture {
    ScrollRect* scroll = nullptr;
    RectTransform* content = nullptr;
    int clicks = 0;
    void SetUp() override {
        UiFixture::SetUp();
        // A 400-high view over a 1000-high list whose rows are buttons.
        Node* view = Box(canvas, "view", 320, 568, 400, 400);
        Solid(view);
        view->AddComponent<RectMask>();
        scroll = view->AddComponent<ScrollRect>();
        scroll->horizontal = false;
        // Without inertia the content stops where the drag leaves it, which makes positions exact.
        // The spring and coasting test turns it on again.
        scroll->inertia = false;
        Node* c = view->CreateChild("content");
        content = c->AddComponent<RectTransform>();
        // Anchored and pivoted at the top edge, the content has y 0 when the list is at its top,
        // and y grows to 600 as the list moves up.
        content->SetAnchors({0, 1}, {1, 1});
        content->SetPivot({0.5f, 1});
        content->SetSizeDelta({0, 1000});
        auto* vl = c->AddComponent<VerticalLayoutGroup>();
        vl->childForceExpandHeight = false;
        for (int i = 0; i < 10; ++i) {
            Node* row = c->CreateChild("row" + std::to_string(i));
            row->AddComponent<RectTransform>()->SetSizeDelta({0, 100});
            Solid(row);
            row->AddComponent<Button>()->onClick.AddListener([this] { ++clicks; });
        }
        scroll->content = content;
        Frame();
    }
};
}  // namespace

TEST_F(ListFixture, DragThatBeganOnAButtonScrollsTheListInstead) {
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1);  // at the top
    Drag({320, 568}, {320, 868});  // finger up by 300: the list moves up
    EXPECT_EQ(clicks, 0);
    // The full 300 arrives, so the distance needed to recognise the drag is not lost. Half of the
    // range of 600 is scrolled, hence 0.5.
    EXPECT_NEAR(content->anchoredPosition().y, 300, 0.01);
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0.5, 0.01);
    Tap({320, 568});  // a short tap is still a click
    EXPECT_EQ(clicks, 1);
}

// Both points lie in the same row, which covers y 468 to 568. The 6 units moved are too few to
// start a drag, so the list must stay put.
TEST_F(ListFixture, MoveBelowTheThresholdIsStillAClick) {
    Press({320, 520});
    MoveTo({320, 526});
    Release({320, 526});
    EXPECT_EQ(clicks, 1);
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 0);
}

TEST_F(ListFixture, NormalisedPositionsAndValueChanged) {
    std::vector<float> seen;
    scroll->onValueChanged.AddListener([&](Vec2 v) { seen.push_back(v.y); });
    // Vertical positions count from the bottom: 0 is the end of the list, at y 600, and 0.25 gives
    // 0.75 * 600 = 450.
    scroll->SetVerticalNormalizedPosition(0);
    Frame();
    EXPECT_NEAR(content->anchoredPosition().y, 600, 0.01);
    scroll->SetVerticalNormalizedPosition(0.25f);
    Frame();
    EXPECT_NEAR(content->anchoredPosition().y, 450, 0.01);
    // One notification per change is expected, and the count must be right before the elements are
    // read.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NEAR(seen[0], 0, 1e-4);
    EXPECT_NEAR(seen[1], 0.25, 1e-4);
}

TEST_F(UiFixture, HorizontalListScrollsSideways) {
    Node* view = Box(canvas, "view", 320, 568, 400, 100);
    Solid(view);
    auto* scroll = view->AddComponent<ScrollRect>();
    scroll->vertical = false;
    scroll->inertia = false;
    Node* c = view->CreateChild("content");
    auto* crt = c->AddComponent<RectTransform>();
    // Anchored and pivoted at the left edge, the content starts at x 0 and moves to negative x as
    // it scrolls.
    crt->SetAnchors({0, 0}, {0, 1});
    crt->SetPivot({0, 0.5f});
    crt->SetSizeDelta({1200, 0});
    scroll->content = crt;
    Frame();
    EXPECT_FLOAT_EQ(scroll->horizontalNormalizedPosition(), 0);  // left edge
    Drag({500, 568}, {100, 600});  // leftwards; the vertical part is ignored
    // The range is 1200 - 400 = 800, so a drag of 400 is exactly half.
    EXPECT_NEAR(crt->anchoredPosition().x, -400, 0.01);
    EXPECT_FLOAT_EQ(crt->anchoredPosition().y, 0);
    EXPECT_NEAR(scroll->horizontalNormalizedPosition(), 0.5, 1e-4);
    scroll->SetHorizontalNormalizedPosition(1);
    // No frame runs in between: the setter moves the content at once.
    EXPECT_NEAR(crt->anchoredPosition().x, -800, 0.01);
}

TEST_F(ListFixture, ElasticPullSpringsBackAndInertiaCoasts) {
    scroll->inertia = true;
    // The list is already at its top, so y goes negative for as long as the elastic pull lasts.
    Drag({320, 568}, {320, 368});  // pull down past the top
    EXPECT_LT(content->anchoredPosition().y, 0);
    // Gives the spring time to bring the content back to the top edge before the flick.
    for (int i = 0; i < 120; ++i) Frame();
    EXPECT_NEAR(content->anchoredPosition().y, 0, 0.5);
    Drag({320, 400}, {320, 700}, 3);  // a quick flick upwards
    float released = content->anchoredPosition().y;
    Frame();
    Frame();
    EXPECT_GT(content->anchoredPosition().y, released);  // keeps moving after the release
    for (int i = 0; i < 600; ++i) Frame();
    // The limit is the scroll range of 600 plus a small tolerance.
    EXPECT_LE(content->anchoredPosition().y, 600.5f);  // and stops inside the list
    EXPECT_FLOAT_EQ(scroll->velocity().y, 0);
}

TEST_F(PointerEvents, TogglesInAGroupKeepOneOn) {
    Node* g = Box(canvas, "group", 320, 568, 600, 100);
    auto* group = g->AddComponent<ToggleGroup>();
    std::vector<Toggle*> toggles;
    for (int i = 0; i < 3; ++i) {
        Node* t = Box(g, "t" + std::to_string(i), 0, 0, 100, 100);
        auto* rt = t->GetComponent<RectTransform>();
        // Anchoring to the group's lower-left corner makes the positions count from there: the
        // toggles' centres are at x 100, 300 and 500.
        rt->SetAnchors({0, 0}, {0, 0});
        rt->SetAnchoredPosition({100.f + 200.f * static_cast<float>(i), 50});
        Solid(t);
        Node* check = t->CreateChild("check");
        check->AddComponent<RectTransform>();
        auto* tog = t->AddComponent<Toggle>();
        tog->graphic = check;
        tog->SetGroup(group);
        tog->SetIsOn(i == 0);
        toggles.push_back(tog);
    }
    auto states = [&] {
        std::vector<bool> s;
        // A toggle counts as on only if its flag is set and its check mark is visible, so the two
        // cannot drift apart unnoticed.
        for (auto* t : toggles) s.push_back(t->isOn() && t->graphic->activeSelf());
        return s;
    };
    EXPECT_EQ(states(), (std::vector<bool>{true, false, false}));
    Tap({20 + 300, 518 + 50});  // the middle toggle's centre: x 320, y 568
    EXPECT_EQ(states(), (std::vector<bool>{false, true, false}));
    Tap({320, 568});  // tapping the one that is on keeps it on
    EXPECT_EQ(states(), (std::vector<bool>{false, true, false}));
}

TEST_F(PointerEvents, SliderFollowsThePointer) {
    Node* s = Box(canvas, "slider", 320, 568, 400, 40);
    Solid(s);
    Node* fill = s->CreateChild("fill");
    auto* fillRt = fill->AddComponent<RectTransform>();
    // With a zero size delta the anchors alone decide the fill's width, so the slider can show its
    // value by moving the right anchor.
    fillRt->SetAnchors({0, 0}, {1, 1});
    fillRt->SetSizeDelta({0, 0});
    auto* slider = s->AddComponent<Slider>();
    slider->fillRect = fillRt;
    std::vector<float> values;
    slider->onValueChanged.AddListener([&](float v) { values.push_back(v); });
    // The slider covers x 120 to 520, so 220 is (220 - 120) / 400 = 0.25. The press sets the value
    // by itself, before any drag.
    Press({220, 568});  // a quarter along
    EXPECT_NEAR(slider->value(), 0.25, 1e-4);
    MoveTo({420, 568});
    // The pointer is now 80 units beyond the right end, yet the slider keeps following it because
    // the press began there.
    MoveTo({600, 568});  // past the end: clamped
    Release({600, 568});
    EXPECT_FLOAT_EQ(slider->value(), 1);
    EXPECT_FLOAT_EQ(fillRt->anchorMax().x, 1);
    EXPECT_EQ(values.front(), 0.25f);
}

TEST_F(PointerEvents, PointerOverUiFlag) {
    Node* b = Box(canvas, "panel", 320, 568, 100, 100);
    Solid(b);
    // Hovering is enough to set the flag; no button is pressed.
    MoveTo({320, 568});
    EXPECT_TRUE(input.PointerOverUI());
    MoveTo({10, 10});
    EXPECT_FALSE(input.PointerOverUI());
}

TEST_F(PointerEvents, FingersWorkLikeTheMouseAndEachOnItsOwn) {
    std::vector<int> clicks(2, 0);
    for (int i = 0; i < 2; ++i) {
        // The buttons cover x 60 to 260 and x 380 to 580, so each finger can touch only its own.
        Node* b = Box(canvas, "b" + std::to_string(i), 160.f + 320.f * static_cast<float>(i), 568,
                      200, 200);
        Solid(b);
        // The index is captured by value because the loop variable is gone by the time of the
        // click.
        b->AddComponent<Button>()->onClick.AddListener(
            [&clicks, i] { ++clicks[static_cast<size_t>(i)]; });
    }
    using T = InputEvent::Type;
    // Both fingers go down in the same frame; the number after the event type tells them apart.
    input.Inject(InputEvent::Touch(T::TouchDown, 1, {160, 568}));
    input.Inject(InputEvent::Touch(T::TouchDown, 2, {480, 568}));
    Frame();
    EXPECT_TRUE(input.PointerOverUI());
    input.Inject(InputEvent::Touch(T::TouchUp, 2, {480, 568}));
    Frame();
    EXPECT_EQ(clicks, (std::vector<int>{0, 1}));                   // the first finger is still down
    // The button ends at y 668, so at 700 the finger is off it and its release must not click.
    input.Inject(InputEvent::Touch(T::TouchMove, 1, {160, 700}));  // slides off its button
    Frame();
    input.Inject(InputEvent::Touch(T::TouchUp, 1, {160, 700}));
    Frame();
    EXPECT_EQ(clicks, (std::vector<int>{0, 1}));
    input.Inject(InputEvent::Touch(T::TouchDown, 3, {160, 568}));
    Frame();
    input.Inject(InputEvent::Touch(T::TouchCancel, 3, {160, 568}));
    Frame();
    // One more frame would expose a click that arrives late.
    Frame();
    EXPECT_EQ(clicks[0], 0);  // a cancelled touch is no tap
}

namespace {
// Overlapping root canvases: the higher sort order is on top; equal orders keep the order
// in which the canvases were made (the later one on top).
TEST_F(PointerEvents, CanvasSortOrderDecidesTheTopTarget) {
    struct Case {
        const char* what;
        std::vector<int> orders;  // one root canvas each, made in this order
        // In the mixed case two canvases share the highest order 7, and the later one, index 2,
        // wins although a canvas of order 0 is made after it.
        size_t top;               // index of the canvas whose widget takes the press
    };
    const std::vector<Case> cases = {
        {"higher order made first", {5, 1}, 0},
        {"higher order made last", {1, 5}, 1},
        {"equal orders: the later one", {2, 2, 2}, 2},
        {"mixed", {3, 7, 7, 0}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Node*> roots;
        std::vector<Node*> widgets;
        for (size_t i = 0; i < c.orders.size(); ++i) {
            Node* root = eng.CreateNode("C" + std::to_string(i));
            root->AddComponent<RectTransform>();
            root->AddComponent<Canvas>()->sortOrder = c.orders[i];
            Node* w = Box(root, "W" + std::to_string(i), 320, 568, 200, 200);
            // Anchored to the root's lower-left corner, each widget is centred on the same point,
            // so only the canvas order can decide.
            w->GetComponent<RectTransform>()->SetAnchors({0, 0}, {0, 0});
            w->GetComponent<RectTransform>()->SetAnchoredPosition({320, 568});
            Solid(w);
            roots.push_back(root);
            widgets.push_back(w);
        }
        Frame();
        EXPECT_EQ(ui->Raycast({320, 568}), widgets[c.top]);
        // Roots left over from one case would compete for the touch in the next.
        for (Node* r : roots) eng.Destroy(r);
        Frame();
    }
}
}  // namespace
