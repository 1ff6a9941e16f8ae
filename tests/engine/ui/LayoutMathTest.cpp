/*
 * Checks the arithmetic behind UI layout with plain numbers, needing neither an engine nor nodes.
 * One table places a child rectangle inside its parent, another lays items out along an axis, and
 * the last converts between scroll offsets and normalised positions. The functions are called with
 * values and compared by result, so the cases are independent of each other.
 */
#include <gtest/gtest.h>

#include "engine/ui/LayoutMath.h"

using namespace engine;

TEST(LayoutMath, ChildRectFromAnchorsPivotAndSize) {
    // Rectangles are x, y, width and height from the lower-left corner, with y pointing up.
    const UiRect parent{0, 0, 640, 1136};
    struct Case {
        const char* what;
        // The size is added to the span between the anchors, and the position moves the pivot from
        // its anchor point. For the top-left case the pivot is at y 1136 - 10 = 1126, and a height
        // of 50 below it gives 1076.
        Vec2 amin, amax, pivot, pos, size;
        UiRect expect;
    };
    const Case cases[] = {
        {"centred fixed size",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0, 0},
         {300, 162},
         {170, 487, 300, 162}},
        {"stretched fills parent", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {0, 0, 640, 1136}},
        {"stretched with inset",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {0, 0},
         {-40, -40},
         {20, 20, 600, 1096}},
        {"bottom edge, pivot at bottom",
         {0, 0},
         {1, 0},
         {0.5f, 0},
         {0, 0},
         {0, 700},
         {0, 0, 640, 700}},
        {"slid off to the right",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {1000, 0},
         {0, 0},
         {1000, 0, 640, 1136}},
        {"top-left corner", {0, 1}, {0, 1}, {0, 1}, {10, -10}, {100, 50}, {10, 1076, 100, 50}},
    };
    for (const auto& c : cases) {
        UiRect r = ComputeChildRect(parent, c.amin, c.amax, c.pivot, c.pos, c.size);
        EXPECT_EQ(r, c.expect) << c.what;
    }
}

TEST(LayoutMath, MainAxisRunsWithSpacingAlignmentAndExpansion) {
    // Preferred sizes of 50, 30 and 20 add up to 100, so 200 available leaves a slack of 100
    // without padding or spacing.
    std::vector<LayoutItem> items = {{0, 50, 0, 0}, {0, 30, 0, 0}, {0, 20, 0, 0}};
    struct Case {
        const char* what;
        AxisSettings s;
        float available;
        std::vector<LayoutSlot> expect;
    };
    // With a start padding of 10 and spacing of 4, the second item starts at 10 + 50 + 4 = 64 and
    // the third at 64 + 30 + 4 = 98. Forced expansion at 160 splits the slack of 60 into 20 for
    // each item.
    const Case cases[] = {
        {"start, spacing, padding",
         {10, 5, 4, true, false, 0},
         200,
         {{10, 50}, {64, 30}, {98, 20}}},
        {"end alignment takes the slack",
         {0, 0, 0, true, false, 1},
         200,
         {{100, 50}, {150, 30}, {180, 20}}},
        {"middle alignment", {0, 0, 0, true, false, 0.5f}, 200, {{50, 50}, {100, 30}, {130, 20}}},
        {"force expand shares the slack",
         {0, 0, 0, true, true, 0},
         160,
         {{0, 70}, {70, 50}, {120, 40}}},
        {"too little room: no shrink", {0, 0, 0, true, true, 0}, 50, {{0, 50}, {50, 30}, {80, 20}}},
    };
    for (const auto& c : cases) {
        auto slots = LayoutAlongAxis(items, c.available, c.s);
        // The sizes must match before the loop below indexes both lists.
        ASSERT_EQ(slots.size(), c.expect.size()) << c.what;
        for (size_t i = 0; i < slots.size(); ++i) {
            EXPECT_FLOAT_EQ(slots[i].offset, c.expect[i].offset) << c.what << " #" << i;
            EXPECT_FLOAT_EQ(slots[i].size, c.expect[i].size) << c.what << " #" << i;
        }
    }
    // Along the axis: 10 + 5 padding, 100 of items and two gaps of 4 make 123.
    EXPECT_FLOAT_EQ(PreferredAlong(items, {10, 5, 4, true, false, 0}), 123);
    // Across the axis the largest item counts, not the sum: 3 + 3 + 50 = 56.
    EXPECT_FLOAT_EQ(PreferredAcross(items, {3, 3, 0, true, false, 0}), 56);
}

TEST(LayoutMath, ScrollNormalisedPositionRoundTrips) {
    struct Case {
        float content, view, offset, normalized;
    };
    // The scroll range is content minus view, here 600, so an offset of 150 is 0.25. Content that
    // fits has no range and reports 0.
    const Case cases[] = {
        {1000, 400, 0, 0}, {1000, 400, 600, 1}, {1000, 400, 150, 0.25f}, {300, 400, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(NormalizedFromOffset(c.content, c.view, c.offset), c.normalized);
        // Without a scroll range there is no offset to recover, so the way back is checked only
        // for content larger than the view.
        if (c.content > c.view) {
            EXPECT_FLOAT_EQ(OffsetFromNormalized(c.content, c.view, c.normalized), c.offset);
        }
    }
}
