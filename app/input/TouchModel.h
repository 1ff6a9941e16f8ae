// What the street does with the gestures the driver lets through: a long press (0.5 s
// without moving) lifts a sugar block or system building, dragging carries it over the
// street plane, the drop moves, swaps or creates a cell; a tap acts on the picked object
// by its tag (ModelOnClickUp). Outward calls go through StreetPort.
#pragma once

#include <optional>
#include <string>

#include "app/street/model/GirdData.h"
#include "app/street/scene/DragHighlight.h"
#include "engine/core/Math.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"

class InputBase;
class InputDriver;
namespace engine {
class Engine;
class PhysicsWorld;
struct RaycastHit;
}  // namespace engine

// Pick layers the street's assets use.
inline constexpr int kGirdLayer = 8;    // cells, system blocks, signboards
inline constexpr int kGroundLayer = 9;  // the ground plane
inline constexpr unsigned kGirdMask = 1u << kGirdLayer;
inline constexpr unsigned kGroundMask = 1u << kGroundLayer;
inline constexpr float kPickDistance = 1000;
inline constexpr double kLongPressSeconds = 0.5;

class TouchModel {
public:
    // Lends selectObj to the build options for as long as this picker lives.
    TouchModel(engine::Engine& engine, InputDriver& driver);
    ~TouchModel();
    TouchModel(const TouchModel&) = delete;
    TouchModel& operator=(const TouchModel&) = delete;

    bool isDrag = false;
    engine::Handle<engine::Node> touchTra;
    engine::Vec3 touchTraStartPos;
    engine::Handle<engine::Node> selectObj;

    void ModelOnClickDown(InputBase&) {}
    void ModelOnBegin(InputBase&) {}
    void ModelOnMove(InputBase& input);
    void ModelOnClickUp(InputBase& input);
    void ModelOnEnd(InputBase& input);
    bool CanMoveCamera() const { return !touchTra.Alive(); }
    void RestTouchTra();
    // The mark on the cell a held block would land on.
    const DragHighlight& highlight() const { return highlight_; }

    // The whole cell a drop at p lands on: x and z rounded with halves going up.
    static engine::Vec3 DropCell(const engine::Vec3& p);

private:
    bool Cast(const InputBase& input, engine::RaycastHit& hit, unsigned mask) const;
    void Drop(engine::Node& model, const engine::Vec3& hit);
    void CloseOptionPanel(engine::Node& collider, int levels);
    // The cell a drop here would land on, marked while a block is held over the ground.
    void MarkDrop(const InputBase& input, engine::Node& held);

    engine::Engine& engine_;
    InputDriver& driver_;
    DragHighlight highlight_;
    std::optional<StreetLookup> dragLookup_;  // the street the held block moves over
};
