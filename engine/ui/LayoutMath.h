#pragma once
// The arithmetic of layout rectangles and layout groups, free of nodes so it can be checked
// on its own. UI space: canvas units, origin bottom-left, y up.
#include <vector>

#include "engine/core/Math.h"

namespace engine {

struct UiRect {
    float x = 0, y = 0, w = 0, h = 0;  // bottom-left corner and size
    Vec2 min() const { return {x, y}; }
    Vec2 max() const { return {x + w, y + h}; }
    Vec2 center() const { return {x + w * 0.5f, y + h * 0.5f}; }
    bool Contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x <= x + w && p.y <= y + h; }
    bool operator==(const UiRect&) const = default;
};

UiRect IntersectUi(const UiRect& a, const UiRect& b);

// A child's rectangle from its parent's: the anchor box spans anchorMin..anchorMax of the
// parent, sizeDelta is added to the box's size, and anchoredPosition is the pivot's offset
// from the pivot-weighted point of the box.
UiRect ComputeChildRect(const UiRect& parent, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot,
                        Vec2 anchoredPosition, Vec2 sizeDelta);

// The inverse for one axis: the sizeDelta that gives `size` under these anchors.
inline float SizeDeltaFor(float parentSize, float anchorMin, float anchorMax, float size) {
    return size - (anchorMax - anchorMin) * parentSize;
}

struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
};

// 0..8 in reading order: UpperLeft, UpperCenter, UpperRight, MiddleLeft, ... LowerRight.
enum class ChildAlignment {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
// Fraction along x (0 left .. 1 right) and along y measured from the top (0 top .. 1 bottom).
Vec2 AlignmentFraction(ChildAlignment a);

struct LayoutItem {
    float minSize = 0, preferred = 0, flexible = 0;  // along the axis being laid out
    float current = 0;  // the child's own size, used when the group does not control it
};

struct LayoutSlot {
    float offset = 0;  // from the group's start edge (left, or top for vertical) to the child's
    float size = 0;
};

struct AxisSettings {
    float padStart = 0, padEnd = 0, spacing = 0;
    bool controlSize = true, forceExpand = false;
    float alignment = 0;  // 0 start .. 1 end
};

// Main axis: children follow each other with `spacing`; extra room goes to flexible
// children (forceExpand makes every child flexible) or shifts the run by the alignment.
std::vector<LayoutSlot> LayoutAlongAxis(const std::vector<LayoutItem>& items, float available,
                                        const AxisSettings& s);
// Cross axis: every child gets the inner room or its own size, placed by the alignment.
std::vector<LayoutSlot> LayoutAcrossAxis(const std::vector<LayoutItem>& items, float available,
                                         const AxisSettings& s);
// The same into a buffer the caller keeps (no allocation once it has grown).
void LayoutAlongAxis(const std::vector<LayoutItem>& items, float available, const AxisSettings& s,
                     std::vector<LayoutSlot>& out);
void LayoutAcrossAxis(const std::vector<LayoutItem>& items, float available, const AxisSettings& s,
                      std::vector<LayoutSlot>& out);
// The group's own preferred size along / across its main axis.
float PreferredAlong(const std::vector<LayoutItem>& items, const AxisSettings& s);
float PreferredAcross(const std::vector<LayoutItem>& items, const AxisSettings& s);

// Scroll position 0..1 over a content larger than its viewport; 0 is the bottom (or left).
// Returns 0 when the content fits.
float NormalizedFromOffset(float contentSize, float viewSize, float offsetFromStart);
float OffsetFromNormalized(float contentSize, float viewSize, float normalized);

}  // namespace engine
