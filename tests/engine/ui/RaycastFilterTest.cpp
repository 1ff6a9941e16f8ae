// Touch filters: an overlay with a hole takes touches everywhere but inside the hole, where
// they reach the widget below it.
#include "UiFixture.h"
#include "engine/ui/RaycastFilter.h"

using namespace engine;
using uitest::UiFixture;

namespace {

// Puts a full-size overlay above a full-size button. Each tested point lies over both, so a touch
// goes to the overlay unless the hole passes it on.
struct RaycastFilters : UiFixture {
    Node* below = nullptr;
    Node* overlay = nullptr;
    RaycastHole* hole = nullptr;
    int clicks = 0;

    void SetUp() override {
        UiFixture::SetUp();
        below = Box(canvas, "Below", 320, 568, 640, 1136);
        Solid(below);
        below->AddComponent<Button>()->onClick.AddListener([this] { ++clicks; });
        // Made after the button below it, so the overlay is on top.
        overlay = Box(canvas, "Overlay", 320, 568, 640, 1136);
        Solid(overlay);
        hole = overlay->AddComponent<RaycastHole>();
    }
};

TEST_F(RaycastFilters, AHoleLetsTouchesThroughOnlyInsideIt) {
    // Holes: a circle of radius 50 about (320, 568), the rectangle (100, 200) to (300, 300),
    // and the rectangle of a node, (60, 880) to (140, 920).
    enum Hole { None, Circle, Rect, NodeRect };
    struct Case {
        const char* what;
        Hole hole;
        Vec2 point;
        bool reachesBelow;
    };
    // Only lends its rectangle to the hole. It is not made solid, so it takes no touches itself
    // although it comes after the overlay.
    Node* target = Box(canvas, "Target", 100, 900, 80, 40);
    // The edge counts as inside: (350, 608) is 30 and 40 away from the centre, exactly the radius
    // of 50. At (360, 608) the distance is about 56.6, which is outside the circle though inside
    // its bounding square.
    const Case cases[] = {
        {"no hole", None, {320, 568}, false},
        {"circle centre", Circle, {320, 568}, true},
        {"circle edge", Circle, {350, 608}, true},
        {"circle's square corner", Circle, {360, 608}, false},
        {"outside the circle", Circle, {100, 100}, false},
        {"rect inside", Rect, {150, 290}, true},
        {"rect corner", Rect, {300, 300}, true},
        {"just right of the rect", Rect, {301, 250}, false},
        {"just above the rect", Rect, {150, 301}, false},
        {"node rect inside", NodeRect, {139, 881}, true},
        {"node rect outside", NodeRect, {141, 900}, false},
    };
    // The cases share one filter, and each setter replaces the hole left by the case before.
    for (const Case& c : cases) {
        switch (c.hole) {
            case None:
                hole->ClearHole();
                break;
            case Circle:
                hole->SetCircle({320, 568}, 50);
                break;
            case Rect:
                // Given as corner and size: 100 + 200 and 200 + 100 put the far corner at (300,
                // 300).
                hole->SetRect({100, 200, 200, 100});
                break;
            case NodeRect:
                hole->SetNodeRect(target->GetComponent<RectTransform>());
                break;
        }
        Frame();
        EXPECT_EQ(ui->Raycast(c.point) == below, c.reachesBelow) << c.what;
        EXPECT_EQ(ui->Raycast(c.point) == overlay, !c.reachesBelow) << c.what;
        // The counter runs on across the cases, so only the difference belongs to this tap.
        const int before = clicks;
        Tap(c.point);
        EXPECT_EQ(clicks - before, c.reachesBelow ? 1 : 0) << c.what;
    }
}

TEST_F(RaycastFilters, ANodeHoleFollowsItsTargetAndClosesWhenItIsHidden) {
    Node* target = Box(canvas, "Target", 100, 100, 40, 40);
    hole->SetNodeRect(target->GetComponent<RectTransform>());
    Frame();
    EXPECT_EQ(ui->Raycast({100, 100}), below);
    target->GetComponent<RectTransform>()->SetAnchoredPosition({500, 900});
    Frame();
    // The hole is not a copy of the rectangle taken when it was set: the old place closes and the
    // new one opens.
    EXPECT_EQ(ui->Raycast({100, 100}), overlay);
    EXPECT_EQ(ui->Raycast({500, 900}), below);
    target->SetActive(false);
    // No frame runs after hiding the target, so the filter must look at its state during the
    // raycast.
    EXPECT_EQ(ui->Raycast({500, 900}), overlay);
}

TEST_F(RaycastFilters, ADisabledFilterAndTheTargetsChildrenAreLeftAlone) {
    hole->SetCircle({320, 568}, 100);
    // A child of the overlay inside the hole is a target of its own.
    Node* child = Box(overlay, "Child", 0, 0, 20, 20);
    Solid(child);
    Frame();
    EXPECT_EQ(ui->Raycast({320, 568}), child);
    EXPECT_EQ(ui->Raycast({320, 640}), below);
    // Disabling the filter makes the overlay take touches over its whole area again, at once and
    // with the circle still set.
    hole->SetEnabled(false);
    EXPECT_EQ(ui->Raycast({320, 640}), overlay);
}

}  // namespace
