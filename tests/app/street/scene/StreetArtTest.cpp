// The road pictures: every look shows road exactly on the sides its shape connects, a stop
// line where an arm meets a junction, and a clear lane where it runs on.
#include <gtest/gtest.h>

#include "app/street/model/RoadTiling.h"
#include "app/street/scene/StreetArt.h"

using namespace StreetArt;

namespace {

constexpr int kMid = kRoadImageSize / 2;

// A point just inside the picture's edge on a side, on the road's centre line.
std::pair<int, int> EdgePoint(int side, int inset) {
    const int n = kRoadImageSize;
    switch (side) {
        case kTop:
            return {kMid + 10, inset};
        case kBottom:
            return {kMid + 10, n - 1 - inset};
        case kLeft:
            return {inset, kMid + 10};
        default:
            return {n - 1 - inset, kMid + 10};
    }
}

}  // namespace

TEST(StreetArtTest, LooksFollowTheShapeTable) {
    // Each shape, with every junction flag, must pick a look whose arms are the shape's.
    struct ShapeArms {
        RoadRowState shape;
        bool t, b, l, r;
    };
    const std::vector<ShapeArms> shapes = {
        {RoadRowState::TopRight, false, true, true, false},
        {RoadRowState::LeftBottom, true, false, false, true},
        {RoadRowState::RightBottom, true, false, true, false},
        {RoadRowState::TopLeft, false, true, false, true},
        {RoadRowState::TopBottomRight, true, true, true, false},
        {RoadRowState::LeftRightBottom, true, false, true, true},
        {RoadRowState::LeftRightTop, false, true, true, true},
        {RoadRowState::TopBottomLeft, true, true, false, true},
        {RoadRowState::TopBottomLeftRight, true, true, true, true},
        {RoadRowState::LeftRight, false, false, true, true},
        {RoadRowState::TopBottom, true, true, false, false},
        {RoadRowState::Top, true, false, false, false},
        {RoadRowState::Bottom, false, true, false, false},
        {RoadRowState::Left, false, false, true, false},
        {RoadRowState::Right, false, false, false, true},
    };
    for (const auto& s : shapes) {
        for (int flags = 0; flags < 16; ++flags) {
            const bool tj = flags & 1, bj = flags & 2, lj = flags & 4, rj = flags & 8;
            const int look = RoadTiling::MaterialIndex(s.shape, tj, bj, lj, rj);
            SCOPED_TRACE(testing::Message()
                         << "shape " << int(s.shape) << " flags " << flags << " look " << look);
            const RoadArms a = ArmsOfLook(look);
            EXPECT_EQ(a.arm[kTop], s.t);
            EXPECT_EQ(a.arm[kBottom], s.b);
            EXPECT_EQ(a.arm[kLeft], s.l);
            EXPECT_EQ(a.arm[kRight], s.r);
            // A closed arm is one whose neighbour is a junction, for the two-armed looks.
            if (a.ArmCount() == 2) {
                EXPECT_EQ(a.closed[kTop], s.t && tj);
                EXPECT_EQ(a.closed[kBottom], s.b && bj);
                EXPECT_EQ(a.closed[kLeft], s.l && lj);
                EXPECT_EQ(a.closed[kRight], s.r && rj);
            }
        }
    }
}

TEST(StreetArtTest, PicturesShowArmsAndStopLines) {
    for (int look = 0; look < kRoadLookCount; ++look) {
        SCOPED_TRACE(look);
        const engine::Image img = DrawRoadLook(look);
        ASSERT_EQ(img.width, kRoadImageSize);
        const RoadArms a = ArmsOfLook(look);
        for (int side = 0; side < 4; ++side) {
            auto [x, y] = EdgePoint(side, 0);
            EXPECT_EQ(img.At(x, y) == kPavement, !a.arm[side]) << "side " << side;
            auto [sx, sy] = EdgePoint(side, 3);
            EXPECT_EQ(img.At(sx, sy) == kStopLine, a.closed[side]) << "side " << side;
        }
    }
    // A look outside the table is plain pavement rather than a crash.
    EXPECT_EQ(DrawRoadLook(99).At(kMid, kMid), kPavement);
}
