/*
 * Sizes and places UI nodes from what their children ask for. A rebuild walks the tree from the
 * given root twice, first for widths (axis 0), then for heights (axis 1). At each node the size
 * fitter runs first, then the layout group arranges its children, then the walk goes down into
 * them. The groups ask the measuring functions for minimum, preferred and flexible sizes, and
 * these recurse into nested groups. Each group refills its own child and item buffers on every
 * call, so nested measuring does not disturb the parent's lists.
 */
#include "engine/ui/Layout.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/Node.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/Widgets.h"

namespace engine {

namespace {
float Current(RectTransform& rt, int axis) {
    UiRect r = rt.layoutRect();
    return axis == 0 ? r.w : r.h;
}

// Collects the direct children that take part in layout, in child order. A LayoutElement with
// ignoreLayout takes its node out only while that element is enabled.
void LayoutChildren(Node& n, std::vector<RectTransform*>& out) {
    out.clear();
    for (size_t i = 0; i < n.childCount(); ++i) {
        Node* c = n.GetChild(i);
        if (!c || !c->activeSelf() || c->destroying()) continue;
        auto* rt = c->GetComponent<RectTransform>();
        if (!rt) continue;
        if (auto* le = c->GetComponent<LayoutElement>(); le && le->enabled() && le->ignoreLayout)
            continue;
        out.push_back(rt);
    }
}
}  // namespace

// The first source with an answer wins: LayoutElement, then layout group, then the first enabled
// graphic reporting zero or more, then the current size. A negative value means unset.
float LayoutPreferred(RectTransform& rt, int axis, UISystem* ui) {
    Node& n = rt.node();
    if (auto* le = n.GetComponent<LayoutElement>(); le && le->enabled()) {
        float v = axis == 0 ? le->preferredWidth : le->preferredHeight;
        // A preferred size below the minimum is raised to it: preferred 40 with minimum 60 gives
        // 60.
        if (v >= 0) return std::max(v, LayoutMin(rt, axis, ui));
    }
    if (auto* g = n.GetComponent<LayoutGroup>(); g && g->enabled()) return g->Preferred(axis, ui);
    for (size_t i = 0; i < n.componentCount(); ++i) {
        auto* gr = dynamic_cast<Graphic*>(n.GetComponentAt(i));
        if (!gr || gr->destroying() || !gr->enabled()) continue;
        float v = axis == 0 ? gr->PreferredWidth(ui) : gr->PreferredHeight(ui);
        if (v >= 0) return v;
    }
    return Current(rt, axis);
}

float LayoutMin(RectTransform& rt, int axis, UISystem*) {
    if (auto* le = rt.node().GetComponent<LayoutElement>(); le && le->enabled()) {
        float v = axis == 0 ? le->minWidth : le->minHeight;
        if (v >= 0) return v;
    }
    return 0;
}

float LayoutFlexible(RectTransform& rt, int axis) {
    if (auto* le = rt.node().GetComponent<LayoutElement>(); le && le->enabled()) {
        float v = axis == 0 ? le->flexibleWidth : le->flexibleHeight;
        if (v >= 0) return v;
    }
    return 0;
}

namespace {
AxisSettings SettingsFor(const LayoutGroup& g, int axis) {
    AxisSettings s;
    // True when the axis is the one the children are stacked along; only there does spacing count.
    bool main = (axis == 1) == g.isVertical();
    if (axis == 0) {
        s.padStart = g.padding.left;
        s.padEnd = g.padding.right;
        s.controlSize = g.childControlWidth;
        s.forceExpand = g.childForceExpandWidth;
        s.alignment = AlignmentFraction(g.childAlignment).x;
    } else {
        s.padStart = g.padding.top;
        s.padEnd = g.padding.bottom;
        s.controlSize = g.childControlHeight;
        s.forceExpand = g.childForceExpandHeight;
        s.alignment = AlignmentFraction(g.childAlignment).y;
    }
    s.spacing = main ? g.spacing : 0;
    return s;
}

void Items(const std::vector<RectTransform*>& kids, int axis, UISystem* ui,
           std::vector<LayoutItem>& items) {
    items.clear();
    for (RectTransform* k : kids)
        items.push_back({LayoutMin(*k, axis, ui), LayoutPreferred(*k, axis, ui),
                         LayoutFlexible(*k, axis), Current(*k, axis)});
}
}  // namespace

float LayoutGroup::Preferred(int axis, UISystem* ui) {
    LayoutChildren(node(), kids_);
    Items(kids_, axis, ui, items_);
    AxisSettings s = SettingsFor(*this, axis);
    bool main = (axis == 1) == isVertical();
    return main ? PreferredAlong(items_, s) : PreferredAcross(items_, s);
}

// Writes the children's anchors, size and position on one axis and keeps their values on the
// other. It reads the group's own size, so that must be settled first.
void LayoutGroup::Arrange(int axis, UISystem* ui) {
    auto* self = node().GetComponent<RectTransform>();
    if (!self) return;
    LayoutChildren(node(), kids_);
    if (kids_.empty()) return;
    Items(kids_, axis, ui, items_);
    AxisSettings s = SettingsFor(*this, axis);
    bool main = (axis == 1) == isVertical();
    float available = Current(*self, axis);
    if (main)
        LayoutAlongAxis(items_, available, s, slots_);
    else
        LayoutAcrossAxis(items_, available, s, slots_);
    for (size_t i = 0; i < kids_.size(); ++i) {
        RectTransform* k = kids_[i];
        // Slots match the children by index, so both lists must come from the same pass.
        const LayoutSlot& slot = slots_[i];
        Vec2 amin = k->anchorMin(), amax = k->anchorMax(), size = k->sizeDelta();
        Vec2 pos = k->anchoredPosition();
        if (axis == 0) {
            // With both anchors equal, sizeDelta is the size itself, not a difference from the
            // parent's.
            amin.x = amax.x = 0;  // measured from the left edge
            size.x = slot.size;
            // The position is that of the pivot: offset 10, size 100 and pivot 0.5 give 60.
            pos.x = slot.offset + slot.size * k->pivot().x;
        } else {
            amin.y = amax.y = 1;  // measured from the top edge
            size.y = slot.size;
            // Y grows upwards while offsets run down from the top, hence the signs: offset 10,
            // size 40 and pivot 0.5 give -30.
            pos.y = -slot.offset - slot.size * (1 - k->pivot().y);
        }
        k->SetAnchors(amin, amax);
        k->SetSizeDelta(size);
        k->SetAnchoredPosition(pos);
    }
}

namespace {
void ApplyAxis(Node& n, int axis, UISystem* ui) {
    if (!n.activeSelf() || n.destroying()) return;
    if (auto* rt = n.GetComponent<RectTransform>()) {
        if (auto* f = n.GetComponent<ContentSizeFitter>(); f && f->enabled()) {
            FitMode mode = axis == 0 ? f->horizontalFit : f->verticalFit;
            if (mode != FitMode::Unconstrained) {
                float size = 0;
                if (mode == FitMode::MinSize) {
                    size = LayoutMin(*rt, axis, ui);
                } else if (auto* g = n.GetComponent<LayoutGroup>(); g && g->enabled()) {
                    size = g->Preferred(axis, ui);
                } else {
                    // Negative marks that no graphic has answered yet; the first result of zero or
                    // more is kept, and without one the current size stays.
                    size = -1;
                    for (auto* gr : n.GetComponents<Graphic>())
                        if (gr->enabled() && size < 0)
                            size = axis == 0 ? gr->PreferredWidth(ui) : gr->PreferredHeight(ui);
                    if (size < 0) size = Current(*rt, axis);
                }
                rt->SetSizeWithCurrentAnchors(axis, size);
            }
        }
        // Runs after the fitter, because Arrange divides up the size just set.
        if (auto* g = n.GetComponent<LayoutGroup>(); g && g->enabled()) g->Arrange(axis, ui);
    }
    // Children come last so that a nested group works within the size its parent gave it. This
    // also runs for a node without a RectTransform.
    for (size_t i = 0; i < n.childCount(); ++i)
        if (Node* c = n.GetChild(i)) ApplyAxis(*c, axis, ui);
}
}  // namespace

void ForceRebuildLayoutImmediate(RectTransform* root) {
    if (!root) return;
    UISystem* ui = root->node().engine().GetSubsystem<UISystem>();
    // Widths are finished for the whole tree before heights, so heights are measured with the new
    // widths in place.
    ApplyAxis(root->node(), 0, ui);
    ApplyAxis(root->node(), 1, ui);
}

}  // namespace engine
