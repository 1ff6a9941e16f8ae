/*
 * Turns what a script step names (a node, bound operation, tag, cell or ground point) into a node
 * or a screen point, and lists the street's pickable objects as JSON. Name lookups walk the live
 * scene on every call and prefer a shown match over a hidden one. Tap points for tags and cells
 * end in PointOn, which projects a collider through the main camera and tests spots against the UI
 * and then the physics world. Failures come back as null or false, with the reason in the optional
 * why string.
 */
#include "app/input/ScriptTargets.h"

#include <algorithm>
#include <cmath>

#include "app/input/InputDriver.h"
#include "app/input/TouchModel.h"
#include "app/street/scene/BuildSystem.h"
#include "app/street/scene/GameSystem.h"
#include "app/street/scene/StreetLod.h"
#include "app/street/scene/StreetObjects.h"
#include "app/ui/Prompts.h"
#include "engine/core/Engine.h"
#include "engine/core/TypeRegistry.h"
#include "engine/net/Http.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/UiQuery.h"

namespace {

// Events a template can bind an operation to.
constexpr const char* kEventNames[] = {"onClick",        "onValueChanged", "onEndEdit",
                                       "onPointerClick", "onPointerDown",  "onPointerUp",
                                       "onBeginDrag",    "onDrag",         "onEndDrag"};

// Visits parents before children, inactive nodes included, and skips a node being destroyed
// together with its whole subtree. The callback cannot end the walk, so a caller that has its
// answer must ignore the remaining calls itself.
template <class F>
void ForEachNode(engine::Engine& e, F&& f) {
    auto walk = [&](auto&& self, engine::Node* n) -> void {
        if (n->destroying()) return;
        f(n);
        for (size_t i = 0; i < n->childCount(); ++i) self(self, n->GetChild(i));
    };
    for (engine::Node* r : e.scenes().roots()) walk(walk, r);
}

// Nodes with a RectTransform are judged by the UI system's own visibility test. Others, or all
// nodes when there is no UI system, count as shown when active in the hierarchy.
bool Shown(engine::Engine& e, const engine::Node& n) {
    if (auto* ui = e.GetSubsystem<engine::UISystem>();
        ui && n.GetComponent<engine::RectTransform>())
        return engine::IsShownUi(*ui, n);
    return n.activeInHierarchy();
}

// Keeps empty pieces and returns at least one, so callers may take front() unchecked: "a//b" gives
// "a", "", "b", and an empty string gives one empty piece.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        const size_t at = s.find(sep, from);
        out.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return out;
        from = at + 1;
    }
}

// Null while no InputDriver exists or it has no camera, so each caller must check.
engine::Camera* MainCamera() {
    return InputDriver::instance ? InputDriver::instance->mainCamera() : nullptr;
}

// A collider's world box projected to the screen: its bounding rectangle (bottom-left
// origin) and whether any of it is in front of the camera.
bool ProjectBox(const engine::Camera& cam, const engine::BoxCollider& c, engine::UiRect& out) {
    const engine::Vec3 lo = c.worldMin(), hi = c.worldMax();
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    bool front = false;
    for (int i = 0; i < 8; ++i) {
        // The three low bits of i pick low or high per axis, covering all eight corners: i = 5
        // (binary 101) takes hi.x, lo.y, hi.z.
        const engine::Vec3 p{i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z};
        const engine::Vec3 s = cam.WorldToScreenPoint(p);
        front = front || s.z > 0;
        x0 = std::min(x0, s.x);
        y0 = std::min(y0, s.y);
        x1 = std::max(x1, s.x);
        y1 = std::max(y1, s.y);
    }
    // Filled even when the result is false, so callers must test the return value before using the
    // rectangle.
    out = {x0, y0, x1 - x0, y1 - y0};
    return front;
}

}  // namespace

// Matches the registered type name exactly. The first shown component in walk order wins, then the
// first hidden one, so a closed panel can still be found; null when there is neither.
engine::Component* ScriptTargets::FindComponent(const std::string& typeName) const {
    engine::Component* hidden = nullptr;
    engine::Component* shown = nullptr;
    ForEachNode(engine_, [&](engine::Node* n) {
        if (shown) return;
        for (size_t i = 0; i < n->componentCount(); ++i) {
            engine::Component* c = n->GetComponentAt(i);
            const engine::TypeInfo* t = c ? engine_.types().TypeOf(*c) : nullptr;
            if (!t || t->name() != typeName) continue;
            if (Shown(engine_, *n)) {
                shown = c;
                return;
            }
            if (!hidden) hidden = c;
        }
    });
    return shown ? shown : hidden;
}

// The first part yields several candidate starts and the remaining parts are followed down from
// each. With "Panel/Row/Button", every start that has Row and then Button below it competes.
engine::Node* ScriptTargets::FindByPath(const std::string& path) const {
    const std::vector<std::string> parts = Split(path, '/');
    // The first step may also name a panel by its type or an instance by its asset.
    std::vector<engine::Node*> starts = engine_.scenes().FindNodesNamed(parts.front());
    for (engine::Node* n : engine_.scenes().FindNodesNamed(parts.front() + "(Clone)"))
        starts.push_back(n);
    // Put at the front so that a component type match is tried before nodes that merely carry the
    // name.
    if (engine::Component* c = FindComponent(parts.front()))
        starts.insert(starts.begin(), &c->node());
    engine::Node* hidden = nullptr;
    engine::Node* shown = nullptr;
    for (engine::Node* n : starts) {
        engine::Node* at = n;
        for (size_t i = 1; i < parts.size() && at; ++i) at = at->Find(parts[i]);
        if (!at) continue;
        // The end node is tested, not the start, so a shown panel whose target is hidden gives way
        // to a later start whose target is shown.
        if (Shown(engine_, *at)) {
            shown = at;
            break;
        }
        if (!hidden) hidden = at;
    }
    return shown ? shown : hidden;
}

// Tests the "()" form first because it contains a dot too, then the dotted field form, then a
// plain name or path. A name with a dot therefore never reaches FindByPath whole.
engine::Node* ScriptTargets::FindNode(const std::string& name, std::string* why) {
    auto fail = [&](const std::string& w) -> engine::Node* {
        if (why) *why = w;
        return nullptr;
    };
    // The length test rules out a bare "()", for which name.size() - 3 below would wrap around.
    if (name.size() > 2 && name.ends_with("()")) {
        // "Panel.Method()": the control whose event a template bound to that operation.
        const size_t dot = name.rfind('.', name.size() - 3);
        if (dot == std::string::npos) return fail("an operation is named \"Owner.Method()\"");
        const std::string owner = name.substr(0, dot);
        // For "Shop.Buy()", 10 characters with the dot at 4, the owner is "Shop" and the method is
        // the 10 - 3 - 4 = 3 characters from 5, "Buy".
        const std::string method = name.substr(dot + 1, name.size() - 3 - dot);
        engine::Component* c = FindComponent(owner);
        if (!c) return fail("no " + owner + " in the scene");
        engine::Node* found = nullptr;
        // Searches the owner's own subtree, parents first, until found is set. The binding must
        // match the method and point at this very component, so a second instance of the same
        // panel is not mistaken for it.
        auto visit = [&](auto&& self, engine::Node* n) -> void {
            for (size_t i = 0; i < n->componentCount() && !found; ++i) {
                auto* src = dynamic_cast<engine::EventSource*>(n->GetComponentAt(i));
                if (!src) continue;
                for (const char* ev : kEventNames)
                    if (engine::UIEventBase* e = src->FindEvent(ev))
                        for (const auto& b : e->bindings)
                            if (b.method == method && b.receiver.Get() == c) found = n;
            }
            for (size_t i = 0; i < n->childCount() && !found; ++i) self(self, n->GetChild(i));
        };
        visit(visit, &c->node());
        return found ? found : fail("no control of " + owner + " runs " + method);
    }
    if (name.find('.') != std::string::npos) {
        // "Panel.field.field": follow reference fields from the panel's component.
        const std::vector<std::string> parts = Split(name, '.');
        // The first part may be a component type or, failing that, a name or slash path, so
        // "Panel/Row.field" works as well.
        engine::Component* start = FindComponent(parts.front());
        engine::Node* at = start ? &start->node() : FindByPath(parts.front());
        if (!at) return fail("no " + parts.front() + " in the scene");
        for (size_t i = 1; i < parts.size(); ++i) {
            engine::Node* next = nullptr;
            // Returns whether the field exists, while next holds what it refers to. Keeping the
            // two apart lets the failures below tell an unknown field from an unbound one.
            auto tryComponent = [&](engine::Component* c) {
                const engine::TypeInfo* t = c ? engine_.types().TypeOf(*c) : nullptr;
                const engine::FieldInfo* f = t ? t->FindField(parts[i]) : nullptr;
                if (f && f->getRef) next = f->getRef(*c);
                return f != nullptr;
            };
            // The first hop asks the component found by type before its siblings, which may have a
            // field of the same name. Later hops have only a node to go on, so its first component
            // with the field decides.
            bool known = i == 1 && start && tryComponent(start);
            for (size_t k = 0; k < at->componentCount() && !known; ++k)
                known = tryComponent(at->GetComponentAt(k));
            if (!known) return fail(at->Path() + " has no reference field \"" + parts[i] + "\"");
            if (!next) return fail(at->Path() + "'s \"" + parts[i] + "\" is not bound");
            at = next;
        }
        return at;
    }
    engine::Node* n = FindByPath(name);
    return n ? n : fail("no node named " + name);
}

// A mask of 0 lets PointOn choose the layers from the node itself.
bool ScriptTargets::NodePoint(engine::Node& node, engine::Vec2& at, std::string* why) {
    return PointOn(node, 0, at, why);
}

// Finds a pixel where a tap would really land on the node's collider, by trying spots on its
// visible rectangle until one is neither covered by UI nor hidden by another object. The output
// point is written only on success.
bool ScriptTargets::PointOn(engine::Node& node, unsigned castMask, engine::Vec2& at,
                            std::string* why) {
    auto fail = [&](const std::string& w) {
        if (why) *why = w;
        return false;
    };
    auto* col = node.GetComponent<engine::BoxCollider>();
    if (!col || !col->isActiveAndEnabled()) return fail(node.Path() + " has no active collider");
    engine::Camera* cam = MainCamera();
    auto* physics = engine_.GetSubsystem<engine::PhysicsWorld>();
    auto* ui = engine_.GetSubsystem<engine::UISystem>();
    if (!cam || !physics || !ui) return fail("the street is not running");
    // Must come before the box is projected and the rays are cast, so that both work from the
    // nodes' current transforms.
    physics->SyncTransforms();
    engine::UiRect box;
    if (!ProjectBox(*cam, *col, box)) return fail(node.Path() + " is behind the camera");
    const engine::UiRect screen{0, 0, static_cast<float>(ui->screenWidth()),
                                static_cast<float>(ui->screenHeight())};
    // Clipping first keeps the spots on the visible part: a box from x = -100 to 200 becomes 0 to
    // 200, and its middle spot moves from 50 to 100.
    const engine::UiRect r = engine::IntersectUi(box, screen);
    if (r.w <= 0 || r.h <= 0) return fail(node.Path() + " is off the screen");
    // Taps are cast against the street layer first; the ground answers only where that
    // finds nothing (as the tap picker does).
    const bool ground = node.layer() == kGroundLayer && castMask == 0;
    // A mask from the caller wins, then the ground mask, then the node's own layer as a single
    // bit: layer 3 gives 1 << 3 = 8.
    const unsigned mask = castMask ? castMask : ground ? kGroundMask : 1u << node.layer();
    std::string blocked;
    // Fractions of the clipped rectangle, centre first. For a rectangle at (100, 200) sized 200 by
    // 100, the first two spots are (200, 250) and (200, 235).
    static constexpr float kSpots[][2] = {{0.5f, 0.5f},  {0.5f, 0.35f}, {0.5f, 0.65f},
                                          {0.35f, 0.5f}, {0.65f, 0.5f}, {0.3f, 0.3f},
                                          {0.7f, 0.3f},  {0.3f, 0.7f},  {0.7f, 0.7f}};
    for (const auto& s : kSpots) {
        const engine::Vec2 p{r.x + r.w * s[0], r.y + r.h * s[1]};
        // UI over the spot would take the tap, except a node with an InputMask, which is let
        // through. Only the first obstacle is kept for the message, so it describes the spot
        // nearest the front of the list.
        if (engine::Node* over = ui->Raycast(p); over && !over->GetComponent<InputMask>()) {
            if (blocked.empty()) blocked = "covered by " + over->Path();
            continue;
        }
        engine::RaycastHit hit;
        // For the ground, anything the kGirdMask cast hits would receive the tap instead, so the
        // spot is rejected even though ground lies beneath it.
        if (ground && physics->Raycast(*cam, p, hit, kPickDistance, kGirdMask)) {
            if (blocked.empty()) blocked = "hidden behind " + hit.node->Path();
            continue;
        }
        // The rectangle bounds the projected box and can be larger than its outline, so a spot may
        // miss everything. That records no obstacle; if no spot records one, the message is
        // "cannot be hit".
        if (!physics->Raycast(*cam, p, hit, kPickDistance, mask)) continue;
        if (hit.node != &node) {
            if (blocked.empty()) blocked = "hidden behind " + hit.node->Path();
            continue;
        }
        at = p;
        return true;
    }
    return fail(node.Path() + (blocked.empty() ? " cannot be hit" : " is " + blocked));
}

// Projects the point at height 0 and checks that it is in front of the camera and on the screen.
// Unlike PointOn it does not test whether UI or an object covers the spot.
bool ScriptTargets::GroundPoint(float x, float z, engine::Vec2& at, std::string* why) {
    engine::Camera* cam = MainCamera();
    auto* ui = engine_.GetSubsystem<engine::UISystem>();
    if (!cam || !ui) {
        if (why) *why = "the street is not running";
        return false;
    }
    const engine::Vec3 p = cam->WorldToScreenPoint({x, 0, z});
    if (p.z <= 0 || p.x < 0 || p.y < 0 || p.x > ui->screenWidth() || p.y > ui->screenHeight()) {
        if (why) *why = "the ground there is off the screen";
        return false;
    }
    at = {p.x, p.y};
    return true;
}

// Returns the first candidate that can actually be tapped, so with near set a covered closest
// object is passed over for the next one.
bool ScriptTargets::TagPoint(const std::string& tag, const engine::Vec2* near, engine::Vec2& at,
                             std::string* why) {
    std::string first;
    int seen = 0;
    std::vector<engine::Node*> found = engine_.scenes().FindNodesWithTag(tag);
    engine::Camera* cam = MainCamera();
    if (near && cam) {
        // Nearest on the screen: option buttons float far above their cell in the world.
        const engine::Vec3 to = cam->WorldToScreenPoint({near->x, 0, near->y});
        // Measures from the centre of the collider's box, or from the node's position when it has
        // no collider; the loop below drops the latter.
        auto distance = [&](engine::Node* n) {
            auto* c = n->GetComponent<engine::BoxCollider>();
            const engine::Vec3 p =
                cam->WorldToScreenPoint(c ? (c->worldMin() + c->worldMax()) * 0.5f : n->position());
            return std::hypot(p.x - to.x, p.y - to.y);
        };
        // Stable, so objects at equal distance keep the order in which the scene lookup returned
        // them.
        std::stable_sort(found.begin(), found.end(), [&](engine::Node* a, engine::Node* b) {
            return distance(a) < distance(b);
        });
    }
    for (engine::Node* n : found) {
        if (!n->activeInHierarchy() || !n->GetComponent<engine::BoxCollider>()) continue;
        ++seen;
        std::string w;
        if (NodePoint(*n, at, &w)) return true;
        if (first.empty()) first = w;
    }
    // When candidates existed but none could be reached, the reason given is that of the first one
    // tried, the nearest if near was applied.
    if (why) *why = seen ? first : "nothing tagged " + tag + " is active";
    return false;
}

bool ScriptTargets::CellPoint(int x, int z, bool lift, engine::Vec2& at, std::string* why) {
    GameSystem* gs = GameSystem::Instance;
    if (!gs) {
        if (why) *why = "the street is not built";
        return false;
    }
    for (const auto& h : gs->girds) {
        Gird* g = h.Get();
        if (!g || !g->girdData || !g->node().activeInHierarchy()) continue;
        // Stored positions are rounded before the comparison, so a cell at 2.9999 still answers to
        // 3.
        if (std::lround(g->girdData->posX) != x || std::lround(g->girdData->posZ) != z) continue;
        // A long press lifts what an all-layer cast meets first: the block standing there.
        if (lift && g->model()) return PointOn(g->model()->node(), engine::kAllLayers, at, why);
        // Also reached when lifting from a cell without a model. The first matching cell settles
        // the result: if it cannot be tapped, no further cell is tried.
        return NodePoint(g->node(), at, why);
    }
    if (why)
        *why = "no cell at (" + std::to_string(x) + ", " + std::to_string(z) + ") in the street";
    return false;
}

bool ScriptTargets::Busy() {
    if (engine_.http().pendingCount() > 0) return true;
    return engine_.scenes().FindObjectOfType<RequestWaitPanel>() != nullptr;
}

// Makes two passes over the scene: active colliders first, then option canvases, whose entries
// carry "option": true and no rectangle.
nlohmann::json ScriptTargets::DumpStreet() {
    nlohmann::json list = nlohmann::json::array();
    engine::Camera* cam = MainCamera();
    auto* ui = engine_.GetSubsystem<engine::UISystem>();
    if (auto* physics = engine_.GetSubsystem<engine::PhysicsWorld>()) physics->SyncTransforms();
    const float h = ui ? static_cast<float>(ui->screenHeight()) : 0;
    ForEachNode(engine_, [&](engine::Node* n) {
        auto* col = n->GetComponent<engine::BoxCollider>();
        if (!col || !col->isActiveAndEnabled()) return;
        nlohmann::json item = {{"path", n->Path()}, {"name", n->name()}, {"layer", n->layer()}};
        if (!n->tag().empty() && n->tag() != "Untagged") item["tag"] = n->tag();
        engine::UiRect r;
        // Flips to a top-left origin: on a 600 pixel high screen, a box at y = 100 with height 50
        // gets top 600 - 100 - 50 = 450. The rectangle is not clipped, so it can reach past the
        // screen edges, and it is left out without a camera or when the box is behind it.
        if (cam && ProjectBox(*cam, *col, r))
            item["rect"] = {std::lround(r.x), std::lround(h - r.y - r.h), std::lround(r.w),
                            std::lround(r.h)};
        if (auto* g = n->GetComponent<Gird>(); g && g->girdData) {
            item["cell"] = {std::lround(g->girdData->posX), std::lround(g->girdData->posZ)};
            if (const auto& b = g->girdData->buildData) {
                item["block"] = {{"name", b->name.value_or("")},
                                 {"link", b->link.value_or("")},
                                 {"type", b->type}};
            }
        }
        if (auto* b = n->GetComponent<Board>()) item["group"] = b->groupId;
        list.push_back(std::move(item));
    });
    // Option canvases: which cell they stand on, which row they show and, while blocks are
    // picked for sharing, whether the block is picked.
    ForEachNode(engine_, [&](engine::Node* n) {
        auto* oc = n->GetComponent<OptionCanvas>();
        if (!oc || !n->activeInHierarchy()) return;
        nlohmann::json item = {{"path", n->Path()}, {"name", n->name()}, {"option", true}};
        auto on = [](const engine::Handle<engine::Node>& node) {
            return node.Get() && node.Get()->activeInHierarchy();
        };
        // Share mode is tested first, so it wins when the create button is active too; "block" is
        // what remains when neither is.
        item["mode"] = on(oc->shareObj) ? "select" : on(oc->createBtn) ? "create" : "block";
        if (on(oc->shareObj)) item["selected"] = on(oc->shareSelectImg);
        // Looks only at the direct parent, so a canvas placed deeper gets no "cell" entry.
        Gird* g = n->parent() ? n->parent()->GetComponent<Gird>() : nullptr;
        if (g && g->girdData)
            item["cell"] = {std::lround(g->girdData->posX), std::lround(g->girdData->posZ)};
        list.push_back(std::move(item));
    });
    return list;
}

// Gives null without a camera. "far" is false when there is no StreetLod instance.
nlohmann::json ScriptTargets::DumpView() {
    engine::Camera* cam = MainCamera();
    if (!cam) return nullptr;
    const StreetLod* lod = StreetLod::Instance;
    return {{"size", cam->orthographicSize}, {"far", lod && lod->shown()}};
}
