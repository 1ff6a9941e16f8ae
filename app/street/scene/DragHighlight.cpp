/*
 * Works out what a drop would do and shows it on the street. PlanDrop turns a ground point into an
 * outcome and a cell by reading the map alone; Show then puts one reusable marker on that cell,
 * coloured by the outcome. Apart from that, Lift moves a held object's nodes to the overlay layer
 * and keeps their former layers and sorting orders until Lower restores them, which the next Lift
 * and the destructor also do.
 */
#include "app/street/scene/DragHighlight.h"

#include <cmath>
#include <memory>

#include "app/street/model/StreetRules.h"
#include "app/street/scene/StreetLod.h"
#include "engine/core/Engine.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"

namespace {

constexpr float kMarkerHeight = 0.07f;  // just over a cell tile's top
// A little under half a cell, so the marker is 0.96 wide and stays inside its one-unit cell.
constexpr float kMarkerHalf = 0.48f;
constexpr float kRingWidth = 0.1f;
constexpr float kEdgeWidth = 0.04f;
constexpr int kLiftedOrder = 5;  // over the far view's boxes and the marker

bool HasBlock(const GirdData& g) {
    return g.buildData && g.buildData->id && !g.buildData->id->empty();
}

void AddRect(engine::Mesh& m, float x0, float z0, float x1, float z1, float y) {
    // Indices are shifted by the vertices already present, so several rectangles can share one
    // mesh.
    const int b = static_cast<int>(m.positions.size());
    m.positions.insert(m.positions.end(), {{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}});
    for (int i : {0, 1, 2, 0, 2, 3}) m.indices.push_back(b + i);
}

std::shared_ptr<const engine::Mesh> FillMesh() {
    static const auto mesh = [] {
        auto m = std::make_shared<engine::Mesh>();
        AddRect(*m, -kMarkerHalf, -kMarkerHalf, kMarkerHalf, kMarkerHalf, 0);
        m->RecalculateBounds();
        return m;
    }();
    return mesh;
}

// A square ring between half widths o and i.
std::shared_ptr<const engine::Mesh> RingMesh(float o, float i, float y) {
    auto m = std::make_shared<engine::Mesh>();
    // Two strips span the full width and two fill the sides between them, so no corner is covered
    // twice.
    AddRect(*m, -o, -o, o, -i, y);
    AddRect(*m, -o, i, o, o, y);
    AddRect(*m, -o, -i, -i, i, y);
    AddRect(*m, i, -i, o, i, y);
    m->RecalculateBounds();
    return m;
}

// The coloured ring, inside a white edge that sets it off from a green cell or grey road.
std::shared_ptr<const engine::Mesh> RingMesh() {
    // Taking the 0.04 edge off 0.48 gives an outer half width of 0.44, and the 0.1 ring an inner
    // one of 0.34. The edge covers 0.44 to 0.48, so the two meet without overlapping; the height
    // of 0.002 keeps both over the fill.
    static const auto mesh =
        RingMesh(kMarkerHalf - kEdgeWidth, kMarkerHalf - kEdgeWidth - kRingWidth, 0.002f);
    return mesh;
}

std::shared_ptr<const engine::Mesh> EdgeMesh() {
    static const auto mesh = RingMesh(kMarkerHalf, kMarkerHalf - kEdgeWidth, 0.002f);
    return mesh;
}

}  // namespace

DropPlan PlanDrop(const GirdDic& map, const GirdData* source, ::Vec3 point, int type) {
    return PlanDrop(StreetLookup(map), source, point, type);
}

DropPlan PlanDrop(const StreetLookup& street, const GirdData* source, ::Vec3 point, int type) {
    const ::Vec3 d{point.x, 0, point.z};
    const ::Vec3 c{StreetRules::RoundHalfUp(d.x), 0, StreetRules::RoundHalfUp(d.z)};
    if (GirdPtr target = street.GirdAt(c)) {
        // Tested before the block check, as the source's own cell holds a block too and would
        // otherwise count as a swap.
        if (target.get() == source) return {DropKind::Same, target->position()};
        return {HasBlock(*target) ? DropKind::Swap : DropKind::Move, target->position()};
    }
    // Open ground: the cell the insertion rule would add.
    const auto at = street.InsertionAt(d);
    // With no cell to stand beside, the rounded point itself becomes the new cell.
    if (!at) return {DropKind::NewCell, c};
    const GirdData& nearest = *at->beside;
    // Only a nearest cell of girdType 0 takes a neighbour; another girdType refuses, whatever
    // `type` is.
    if ((type == 1 && nearest.girdType == 1) || nearest.girdType != 0)
        return {DropKind::Refused, c};
    return {DropKind::NewCell, nearest.GetPosByDirc(at->side)};
}

engine::Color DragHighlight::ColorOf(DropKind kind) {
    switch (kind) {
        case DropKind::Move:
            return {112, 214, 132, 255};
        case DropKind::NewCell:
            return {104, 182, 238, 255};
        case DropKind::Swap:
            return {246, 190, 72, 255};
        case DropKind::Same:
            return {255, 255, 255, 255};
        case DropKind::Refused:
            // Shares the final return, which also covers a value outside the enum.
            break;
    }
    return {232, 88, 76, 255};
}

// The marker stays in the scene, hidden, and goes with it.
DragHighlight::~DragHighlight() {
    Lower();
    Hide();
}

engine::Node* DragHighlight::Marker() {
    // A marker being destroyed counts as gone, and a new one is built in its place.
    if (engine::Node* n = marker_.Get(); n && !n->destroying()) return n;
    engine::Node* n = engine_.CreateNode("DragHighlight");
    n->SetLayer(StreetLodLayers::kOver);
    for (const char* part : {"Fill", "Ring", "Edge"}) {
        engine::Node* p = n->CreateChild(part);
        p->SetLayer(StreetLodLayers::kOver);
        auto* r = p->AddComponent<engine::MeshRenderer>();
        const std::string_view name = part;
        // Compared as string_view, because == on the char pointers would compare addresses.
        r->mesh = name == "Fill" ? FillMesh() : name == "Ring" ? RingMesh() : EdgeMesh();
        r->material.color = engine::Color::White();
        r->material.lit = false;
        r->material.doubleSided = true;
    }
    marker_ = n;
    return n;
}

engine::Node* DragHighlight::marker() const {
    engine::Node* n = marker_.Get();
    return n && n->activeSelf() ? n : nullptr;
}

void DragHighlight::Show(const DropPlan& plan) {
    engine::Node* n = Marker();
    n->SetPosition({plan.cell.x, kMarkerHeight, plan.cell.z});
    const engine::Color c = ColorOf(plan.kind);
    // A see-through fill, so the cell's own look stays readable, inside a solid ring. From far
    // out the ring is a pixel wide and the cell only a flat colour: the fill goes solid.
    const bool far = StreetLod::Instance && StreetLod::Instance->shown();
    const uint8_t alpha = far ? 255 : 150;
    if (auto* fill = n->Find("Fill")->GetComponent<engine::MeshRenderer>())
        fill->material.color = {c.r, c.g, c.b, alpha};
    if (auto* ring = n->Find("Ring")->GetComponent<engine::MeshRenderer>())
        ring->material.color = c;
    n->SetActive(true);
}

void DragHighlight::Hide() {
    if (engine::Node* n = marker_.Get()) n->SetActive(false);
}

void DragHighlight::Lift(engine::Node* held) {
    // Restoring first keeps the saved values true: a second lift of the same object would
    // otherwise save the overlay layer and order 5 as its originals.
    Lower();
    if (!held) return;
    std::vector<engine::Node*> stack{held};
    while (!stack.empty()) {
        engine::Node* n = stack.back();
        stack.pop_back();
        Kept k{n, n->layer(), {}};
        for (auto* r : n->GetComponents<engine::MeshRenderer>()) {
            k.orders.emplace_back(r, r->sortingOrder);
            r->sortingOrder = kLiftedOrder;
        }
        n->SetLayer(StreetLodLayers::kOver);
        lifted_.push_back(std::move(k));
        for (engine::Node* child : n->children()) stack.push_back(child);
    }
}

void DragHighlight::Lower() {
    for (Kept& k : lifted_) {
        // Nodes and renderers destroyed while held resolve to null and are passed over.
        engine::Node* n = k.node.Get();
        if (!n) continue;
        n->SetLayer(k.layer);
        for (auto& [r, order] : k.orders)
            if (auto* mr = static_cast<engine::MeshRenderer*>(r.Get())) mr->sortingOrder = order;
    }
    lifted_.clear();
}

void DragHighlight::DrawOver(engine::Node* n) {
    if (!n) return;
    // Nothing is remembered here, so Lower does not undo it; whoever uses the object next has to
    // set its layer.
    n->SetLayer(StreetLodLayers::kOver);
    for (engine::Node* child : n->children()) DrawOver(child);
}
