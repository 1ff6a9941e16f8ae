// While a block is dragged over the street: what dropping it at the ground point under the
// pointer would do (by the same rules the drop follows), and a marker on the cell it would
// land on, coloured by that outcome. The held block itself is drawn over either street.
#pragma once

#include <utility>
#include <vector>

#include "app/street/model/MapData.h"
#include "app/street/model/StreetLookup.h"
#include "engine/core/Math.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"
#include "engine/render/Color.h"

namespace engine {
class Engine;
}

enum class DropKind {
    Move,     // onto an empty cell
    Swap,     // onto another block's cell: the two change places
    Same,     // back onto its own cell: nothing changes
    NewCell,  // onto open ground: a cell is added for it
    Refused,  // onto ground where the insertion rule adds no cell: the block goes back
};

struct DropPlan {
    DropKind kind = DropKind::Refused;
    ::Vec3 cell;  // where the block would stand (Refused: the cell under the pointer)
};

// The outcome of dropping the block of `source` at ground point `point` for new cells of
// kind `type`.
DropPlan PlanDrop(const GirdDic& map, const GirdData* source, ::Vec3 point, int type);
// The same from a lookup of the map, for a pointer that moves over a map that stays.
DropPlan PlanDrop(const StreetLookup& street, const GirdData* source, ::Vec3 point, int type);

class DragHighlight {
public:
    static engine::Color ColorOf(DropKind kind);

    explicit DragHighlight(engine::Engine& engine) : engine_(engine) {}
    ~DragHighlight();
    DragHighlight(const DragHighlight&) = delete;
    DragHighlight& operator=(const DragHighlight&) = delete;

    void Show(const DropPlan& plan);
    void Hide();
    // The marker while it shows; null otherwise.
    engine::Node* marker() const;

    // Lifts a held object over both streets (its layers and draw orders are kept to put
    // back); Lower puts them back. Taps and drops do not see the layer it goes to.
    void Lift(engine::Node* held);
    void Lower();
    // Puts an object and everything under it on the layer drawn over both streets.
    static void DrawOver(engine::Node* n);

private:
    engine::Node* Marker();
    engine::Engine& engine_;
    engine::Handle<engine::Node> marker_;
    struct Kept {
        engine::Handle<engine::Node> node;
        int layer;
        std::vector<std::pair<engine::Handle<engine::Component>, int>> orders;
    };
    std::vector<Kept> lifted_;
};
