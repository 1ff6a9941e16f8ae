/*
 * Turns parent rectangles, item sizes and scroll distances into positions, keeping no state
 * between calls. Along the main axis, the sum of padding, gaps and item sizes is compared with the
 * available length, and the difference decides how far items grow or the run shifts. Across it,
 * each item is fitted on its own into the room inside the padding. One helper gives an item's base
 * size to both the measuring and the main-axis code, so the two agree.
 */
#include "engine/ui/LayoutMath.h"

#include <algorithm>

namespace engine {

UiRect IntersectUi(const UiRect& a, const UiRect& b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    // Rectangles that only touch count as disjoint, and the result has zero size rather than a
    // negative one.
    if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

UiRect ComputeChildRect(const UiRect& parent, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot,
                        Vec2 anchoredPosition, Vec2 sizeDelta) {
    Vec2 boxMin{parent.x + anchorMin.x * parent.w, parent.y + anchorMin.y * parent.h};
    Vec2 boxMax{parent.x + anchorMax.x * parent.w, parent.y + anchorMax.y * parent.h};
    // With a parent 200 wide at x 0, anchors 0 and 1, sizeDelta -20, pivot 0.5 and position 0, the
    // width is 180, the pivot lands at 100 and x is 10.
    Vec2 size{boxMax.x - boxMin.x + sizeDelta.x, boxMax.y - boxMin.y + sizeDelta.y};
    Vec2 ref{LerpUnclamped(boxMin.x, boxMax.x, pivot.x),
             LerpUnclamped(boxMin.y, boxMax.y, pivot.y)};
    Vec2 pivotPos = ref + anchoredPosition;
    return {pivotPos.x - size.x * pivot.x, pivotPos.y - size.y * pivot.y, size.x, size.y};
}

Vec2 AlignmentFraction(ChildAlignment a) {
    int i = static_cast<int>(a);
    // The remainder is the column and the quotient the row, so the enum order must stay as it is:
    // MiddleRight is 5, giving column 2 and row 1, or {1, 0.5}.
    return {static_cast<float>(i % 3) * 0.5f, static_cast<float>(i / 3) * 0.5f};
}

static float ItemSize(const LayoutItem& it, const AxisSettings& s) {
    return s.controlSize ? std::max(it.minSize, it.preferred) : it.current;
}

float PreferredAlong(const std::vector<LayoutItem>& items, const AxisSettings& s) {
    float total = s.padStart + s.padEnd;
    // Spacing goes in front of all items but the first, so an empty group measures just its
    // padding.
    for (size_t i = 0; i < items.size(); ++i) total += ItemSize(items[i], s) + (i ? s.spacing : 0);
    return total;
}

float PreferredAcross(const std::vector<LayoutItem>& items, const AxisSettings& s) {
    float widest = 0;
    for (const auto& it : items) widest = std::max(widest, ItemSize(it, s));
    return s.padStart + s.padEnd + widest;
}

void LayoutAlongAxis(const std::vector<LayoutItem>& items, float available, const AxisSettings& s,
                     std::vector<LayoutSlot>& out) {
    out.assign(items.size(), LayoutSlot{});
    float used = PreferredAlong(items, s);
    // Negative when the items don't fit. They are not shrunk then; the run starts at the padding
    // and overflows the end.
    float extra = available - used;
    float flexTotal = 0;
    if (s.controlSize)
        for (const auto& it : items)
            flexTotal += s.forceExpand ? std::max(1.f, it.flexible) : it.flexible;
    float pos = s.padStart;
    if (extra > 0 && flexTotal <= 0) {
        pos += extra * s.alignment;
    } else if (extra > 0 && !s.controlSize && s.forceExpand && !items.empty()) {
        // Uncontrolled children in an expanding group keep their size; each gets an equal
        // share of the room and sits in it by the alignment.
        float share = extra / static_cast<float>(items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            out[i].size = items[i].current;
            out[i].offset = pos + share * s.alignment;
            pos += out[i].size + share + s.spacing;
        }
        return;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        float size = ItemSize(items[i], s);
        if (extra > 0 && flexTotal > 0) {
            float flex = s.forceExpand ? std::max(1.f, items[i].flexible) : items[i].flexible;
            // Shares are proportional: 60 units of room over flex 1 and 2 add 20 and 40.
            size += extra * flex / flexTotal;
        }
        out[i] = {pos, size};
        pos += size + s.spacing;
    }
}

void LayoutAcrossAxis(const std::vector<LayoutItem>& items, float available, const AxisSettings& s,
                      std::vector<LayoutSlot>& out) {
    out.assign(items.size(), LayoutSlot{});
    float inner = std::max(0.f, available - s.padStart - s.padEnd);
    for (size_t i = 0; i < items.size(); ++i) {
        float size;
        if (s.controlSize)
            size = (s.forceExpand || items[i].flexible > 0)
                       ? inner
                       : std::max(items[i].minSize, items[i].preferred);
        else
            size = items[i].current;
        // An oversized child overflows according to the alignment: 120 in an inner room of 100 at
        // 0.5 starts 10 before the padding edge.
        out[i] = {s.padStart + (inner - size) * s.alignment, size};
    }
}

float NormalizedFromOffset(float contentSize, float viewSize, float offsetFromStart) {
    float range = contentSize - viewSize;
    // Content that fits has no range to divide by. Otherwise the result is not clamped, so an
    // offset outside the range gives a value outside 0..1.
    if (range <= 0) return 0;
    return offsetFromStart / range;
}

float OffsetFromNormalized(float contentSize, float viewSize, float normalized) {
    float range = contentSize - viewSize;
    if (range <= 0) return 0;
    return normalized * range;
}

std::vector<LayoutSlot> LayoutAlongAxis(const std::vector<LayoutItem>& items, float available,
                                        const AxisSettings& s) {
    std::vector<LayoutSlot> out;
    LayoutAlongAxis(items, available, s, out);
    return out;
}

std::vector<LayoutSlot> LayoutAcrossAxis(const std::vector<LayoutItem>& items, float available,
                                         const AxisSettings& s) {
    std::vector<LayoutSlot> out;
    LayoutAcrossAxis(items, available, s, out);
    return out;
}

}  // namespace engine
