/*
 * Resolves a node's rectangle and its map to canvas space by recursing up to the root canvas and
 * composing on the way back down. Nothing is cached, so each query walks the ancestors again and
 * sees changes at once. Rectangles are laid out unscaled; scale lives only in the map, which is
 * applied for world rectangles and inverted for screen points.
 */
#include "engine/ui/RectTransform.h"

#include "engine/core/Node.h"
#include "engine/ui/Canvas.h"

namespace engine {

namespace {
// The rectangle and the canvas map of a node, walking up to the root canvas.
void Compute(const RectTransform& rt, UiRect& rect, UiMap& map) {
    Node& n = rt.node();
    // A canvas is the root only without a parent rectangle; a nested one is laid out like other
    // nodes.
    if (auto* canvas = n.GetComponent<Canvas>(); canvas && !rt.parentRect()) {
        rect = canvas->canvasRect();
        map = UiMap{};
        return;
    }
    // Without a parent rectangle, the node is laid out against an empty one at the origin.
    UiRect prect{0, 0, 0, 0};
    UiMap pmap;
    if (RectTransform* parent = rt.parentRect()) Compute(*parent, prect, pmap);
    rect = ComputeChildRect(prect, rt.anchorMin(), rt.anchorMax(), rt.pivot(),
                            rt.anchoredPosition(), rt.sizeDelta());
    Vec2 p{rect.x + rect.w * rt.pivot().x, rect.y + rect.h * rt.pivot().y};
    Vec3 ls = n.localScale();
    Vec2 s{ls.x, ls.y};
    map.scale = {pmap.scale.x * s.x, pmap.scale.y * s.y};
    // Scaling about the pivot is x * s + (p - p * s), then the parent's map is applied. With pivot
    // 100, scale 2 and an identity parent, the offset is -100, so 150 maps to 200.
    map.offset = {pmap.scale.x * (p.x - p.x * s.x) + pmap.offset.x,
                  pmap.scale.y * (p.y - p.y * s.y) + pmap.offset.y};
}
}  // namespace

Vec2 RectTransform::anchoredPosition() const {
    const Vec3& p = node().localPosition();
    return {p.x, p.y};
}

void RectTransform::SetAnchoredPosition(Vec2 v) {
    Vec3 p = node().localPosition();
    if (p.x == v.x && p.y == v.y) return;
    node().SetLocalPosition({v.x, v.y, p.z});
}

void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
    // A parent 400 wide with anchors 0 and 1 needs a sizeDelta of -100 to give 300.
    UiRect parent = ParentLayoutRect(nullptr);
    if (axis == 0)
        sizeDelta_.x = SizeDeltaFor(parent.w, anchorMin_.x, anchorMax_.x, size);
    else
        sizeDelta_.y = SizeDeltaFor(parent.h, anchorMin_.y, anchorMax_.y, size);
}

UiRect RectTransform::ParentLayoutRect(UiMap* parentMap) const {
    UiRect r{0, 0, 0, 0};
    UiMap m;
    if (RectTransform* parent = parentRect()) Compute(*parent, r, m);
    if (parentMap) *parentMap = m;
    return r;
}

UiRect RectTransform::layoutRect() const {
    UiRect r;
    UiMap m;
    Compute(*this, r, m);
    return r;
}

UiRect RectTransform::rect() const {
    UiRect r = layoutRect();
    return {-r.w * pivot_.x, -r.h * pivot_.y, r.w, r.h};
}

UiMap RectTransform::worldMap() const {
    UiRect r;
    UiMap m;
    Compute(*this, r, m);
    return m;
}

UiRect RectTransform::worldRect() const {
    UiRect r;
    UiMap m;
    Compute(*this, r, m);
    return m.Apply(r);
}

Vec2 RectTransform::ScreenToLocal(Vec2 screen) const {
    Canvas* c = canvas();
    float s = c ? c->scaleFactor() : 1.f;
    UiRect r;
    UiMap m;
    Compute(*this, r, m);
    // Pixels become canvas units first, because the map knows nothing of the canvas scale factor.
    return m.Inverse({screen.x / s, screen.y / s});
}

bool RectTransform::ContainsScreenPoint(Vec2 screen) const {
    Canvas* c = canvas();
    float s = c ? c->scaleFactor() : 1.f;
    UiRect r;
    UiMap m;
    Compute(*this, r, m);
    return r.Contains(m.Inverse({screen.x / s, screen.y / s}));
}

Canvas* RectTransform::canvas() const {
    Canvas* found = nullptr;
    for (Node* n = &node(); n; n = n->parent())
        if (auto* c = n->GetComponent<Canvas>()) found = c;  // the root canvas decides the scale
    return found;
}

RectTransform* RectTransform::parentRect() const {
    // Looks at the direct parent only; a plain node in between ends the chain.
    Node* p = node().parent();
    return p ? p->GetComponent<RectTransform>() : nullptr;
}

}  // namespace engine
