/*
 * Answers what a user can see and tap, for callers that drive the UI by its text or nodes.
 * VisibleUi walks the canvases and lists the shown nodes with their text and visible rectangle;
 * FindTapByText matches that list, climbs from each text to its tap handler and asks TapPointOf
 * for a point. That point is confirmed with the system's own Raycast, so a covered control is
 * reported with a reason instead of a position. Rectangles are in screen pixels and depend on the
 * last layout, which these functions do not run.
 */
#include "engine/ui/UiQuery.h"

#include <algorithm>

#include "engine/ui/UISystem.h"

namespace engine {

namespace {

Canvas* CanvasOf(const Node& node) {
    auto* rt = node.GetComponent<RectTransform>();
    return rt ? rt->canvas() : nullptr;
}

// The visible part of the node's rectangle: cut by the screen and every clip above it.
std::optional<UiRect> VisibleRect(const UISystem& ui, const Node& node) {
    std::optional<UiRect> r = ScreenRectOf(node);
    if (!r) return std::nullopt;
    // On a screen 1136 high, a rectangle at y 1120 with height 50 keeps a height of 16.
    UiRect v = IntersectUi(*r, UiRect{0, 0, static_cast<float>(ui.screenWidth()),
                                      static_cast<float>(ui.screenHeight())});
    // Starts at the parent because a mask cuts its children and not its own node.
    for (const Node* n = node.parent(); n; n = n->parent()) {
        auto* mask = n->GetComponent<RectMask>();
        if (!mask || !mask->enabled() || !mask->enabledClip) continue;
        if (std::optional<UiRect> clip = ScreenRectOf(*n)) v = IntersectUi(v, *clip);
    }
    // A sliver of half a pixel or less in either direction counts as not visible.
    if (v.w <= 0.5f || v.h <= 0.5f) return std::nullopt;
    return v;
}

bool HandlesTaps(const Node& n) {
    for (size_t i = 0; i < n.componentCount(); ++i) {
        Component* c = n.GetComponentAt(i);
        if (!c || !c->isActiveAndEnabled()) continue;
        if (dynamic_cast<IPointerClickHandler*>(c) || dynamic_cast<IPointerDownHandler*>(c))
            return true;
    }
    return false;
}

bool Interactable(const Node& n) {
    // A blocking group wins over the control's own state. After that the first active Selectable
    // decides, and a node without one counts as interactable.
    if (!GroupStateOf(n).interactable) return false;
    for (size_t i = 0; i < n.componentCount(); ++i)
        if (auto* s = dynamic_cast<Selectable*>(n.GetComponentAt(i)); s && s->isActiveAndEnabled())
            return s->IsInteractable();
    return true;
}

bool IsUnder(const Node* n, const Node* ancestor) {
    // The node itself counts as being under itself.
    for (; n; n = n->parent())
        if (n == ancestor) return true;
    return false;
}

bool Matches(const std::string& shown, std::string_view text, bool exact) {
    // The comparison is case-sensitive, and in the partial mode an empty text matches everything.
    return exact ? shown == text : shown.find(text) != std::string::npos;
}

// The control a user reaches through a node that shows a text: the node itself or the
// nearest tap handler above it.
Node* ControlFor(Node* n) {
    for (Node* p = n; p; p = p->parent())
        if (HandlesTaps(*p)) return p;
    return nullptr;
}

}  // namespace

std::optional<UiRect> ScreenRectOf(const Node& node) {
    auto* rt = node.GetComponent<RectTransform>();
    Canvas* c = rt ? rt->canvas() : nullptr;
    if (!rt || !c) return std::nullopt;
    // Both position and size are scaled: x 50, width 100 at scale 2 gives x 100, width 200.
    const float s = c->scaleFactor();
    const UiRect w = rt->worldRect();
    return UiRect{w.x * s, w.y * s, w.w * s, w.h * s};
}

bool IsShownUi(const UISystem& ui, const Node& node) {
    if (!node.activeInHierarchy() || node.destroying()) return false;
    Canvas* c = CanvasOf(node);
    if (!c || !c->isActiveAndEnabled()) return false;
    // The group alpha limit here is higher than the one in DrawNode, so a nearly faded element
    // stops counting as shown while it is still drawn.
    if (GroupStateOf(node).alpha <= 0.01f) return false;
    return VisibleRect(ui, node).has_value();
}

std::string ShownText(const Node& node) {
    if (auto* field = node.GetComponent<InputField>(); field && field->isActiveAndEnabled()) {
        // A filled field reports its display form and an empty one its placeholder text, if it has
        // one.
        if (!field->text().empty()) return field->DisplayText();
        if (UIText* ph = dynamic_cast<UIText*>(field->placeholder.Get())) return ph->text;
        return {};
    }
    if (auto* t = node.GetComponent<UIText>(); t && t->isActiveAndEnabled() && t->color.a > 0) {
        // A text inside a field is shown through the field.
        if (node.parent() && node.parent()->GetComponent<InputField>()) return {};
        // The override is what the text currently displays, so it takes the place of the stored
        // string.
        return t->displayOverride ? *t->displayOverride : t->text;
    }
    return {};
}

std::vector<UiElement> VisibleUi(const UISystem& ui) {
    // Sorted on a copy, as the system's own list is read-only here; equal orders keep the order in
    // which they were added.
    std::vector<Canvas*> canvases(ui.canvases().begin(), ui.canvases().end());
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](Canvas* a, Canvas* b) { return a->sortOrder < b->sortOrder; });
    std::vector<UiElement> out;
    auto visit = [&](auto&& self, Node* n) -> void {
        if (!n->activeSelf() || n->destroying()) return;
        if (n->GetComponent<RectTransform>() && IsShownUi(ui, *n)) {
            UiElement e;
            e.node = n;
            e.path = n->Path();
            e.text = ShownText(*n);
            // The dereference relies on IsShownUi having just found a visible rectangle for this
            // node.
            e.screen = *VisibleRect(ui, *n);
            e.control = HandlesTaps(*n);
            e.interactable = e.control && Interactable(*n);
            out.push_back(std::move(e));
        }
        // Children are visited even when the node itself is not listed, since a child can lie on
        // screen while its parent's rectangle does not.
        for (size_t i = 0; i < n->childCount(); ++i) self(self, n->GetChild(i));
    };
    for (Canvas* c : canvases)
        if (c->isActiveAndEnabled()) visit(visit, &c->node());
    return out;
}

Node* TapOwnerOf(Node* hit) {
    return ControlFor(hit);
}

UiTap TapPointOf(const UISystem& ui, Node& node) {
    UiTap tap;
    Node* control = ControlFor(&node);
    // With no tap handler above it, the node itself is probed; the result may then carry a point,
    // but its control stays null and why gives the reason.
    Node* target = control ? control : &node;
    if (!IsShownUi(ui, *target)) {
        tap.why = target->Path() + " is not shown";
        return tap;
    }
    const UiRect r = *VisibleRect(ui, *target);
    // The centre first, then points towards the corners: a partly covered control can still
    // be reached where it is uncovered.
    static constexpr float kSpots[][2] = {{0.5f, 0.5f}, {0.3f, 0.5f}, {0.7f, 0.5f},
                                          {0.5f, 0.3f}, {0.5f, 0.7f}, {0.2f, 0.2f},
                                          {0.8f, 0.2f}, {0.2f, 0.8f}, {0.8f, 0.8f}};
    Node* blocker = nullptr;
    for (const auto& s : kSpots) {
        // For a visible rectangle at (100, 200) of 80 by 40 the first probe is (140, 220) and the
        // second (124, 220).
        const Vec2 p{r.x + r.w * s[0], r.y + r.h * s[1]};
        Node* hit = ui.Raycast(p);
        // Being under the target is not enough: a smaller button nested inside it would take the
        // tap, so the hit's nearest handler must be this control.
        if (hit && IsUnder(hit, target) && (!control || ControlFor(hit) == control)) {
            tap.control = control;
            tap.point = p;
            if (!control) tap.why = target->Path() + " handles no taps";
            return tap;
        }
        // Keeps the first node found in the way, which is the one closest to the centre in probe
        // order.
        if (!blocker) blocker = hit;
    }
    tap.why = target->Path() + " is covered" +
              (blocker ? " by " + blocker->Path() : std::string(" (it takes no touches)"));
    return tap;
}

UiTap FindTapByText(const UISystem& ui, std::string_view text) {
    const std::vector<UiElement> shown = VisibleUi(ui);
    UiTap best;
    // Whole-text matches are tried first, so "Play" finds that button even when "Play again" is
    // also shown.
    for (bool exact : {true, false}) {
        std::vector<Node*> controls;
        std::string why;
        for (const UiElement& e : shown) {
            if (e.text.empty() || !Matches(e.text, text, exact)) continue;
            Node* control = ControlFor(e.node);
            if (!control) {
                why = e.path + " shows it but nothing above it takes taps";
                continue;
            }
            if (!Interactable(*control)) {
                why = control->Path() + " shows it but is not interactable";
                continue;
            }
            // Several matching texts can lead to one control, which must count once or the
            // ambiguity check below would refuse it.
            if (std::find(controls.begin(), controls.end(), control) == controls.end())
                controls.push_back(control);
        }
        // A partial match has to be unique, while several exact matches are settled by which one
        // can be reached.
        if (!exact && controls.size() > 1) {
            best.why = "more than one control contains \"" + std::string(text) + "\"";
            return best;
        }
        // Later in the list is drawn later: the top-most reachable one wins.
        for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
            UiTap tap = TapPointOf(ui, **it);
            if (tap.control) return tap;
            if (best.why.empty()) best.why = tap.why;
        }
        // Usable controls were found but none could be reached, so the search stops here instead
        // of falling back to a partial match elsewhere.
        if (!controls.empty()) return best;
        // The reason from the exact pass is kept over one from the partial pass.
        if (best.why.empty()) best.why = why;
    }
    if (best.why.empty()) best.why = "no shown element shows \"" + std::string(text) + "\"";
    return best;
}

bool ShowsText(const UISystem& ui, std::string_view text) {
    // Matches any part of a shown text, whether or not a control could be tapped for it.
    for (const UiElement& e : VisibleUi(ui))
        if (!e.text.empty() && Matches(e.text, text, false)) return true;
    return false;
}

}  // namespace engine
