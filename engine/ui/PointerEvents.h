#pragma once
// Pointer events and the handler interfaces a component implements to receive them. An
// event goes to the top-most touch target, then up its ancestors to the first component
// that handles that kind of event.
#include <cstdint>

#include "engine/core/Math.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"

namespace engine {

class Node;
class Component;

struct PointerEventData {
    int64_t pointerId = -1;  // -1 the mouse, else the finger id
    Vec2 position;           // screen pixels, bottom-left origin
    Vec2 delta;              // since the last event of this pointer
    Vec2 pressPosition;
    bool dragging = false;
    bool eligibleForClick = false;
    Handle<Node> pointerEnter;  // the top-most target under the pointer
    Handle<Node> rawPress;      // the target hit at the press
    Handle<Node> pointerPress;  // the node whose handler took the press
    Handle<Node> pointerDrag;   // the node whose handler takes the drag
    Vec2 scrollDelta;
    bool used = false;
};

class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& e) = 0;
};
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& e) = 0;
};
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& e) = 0;
};
class IPointerEnterHandler {
public:
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(PointerEventData& e) = 0;
};
class IPointerExitHandler {
public:
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(PointerEventData& e) = 0;
};
// Told at the press, before any drag: lets a scroll view stop its inertia.
class IInitializePotentialDragHandler {
public:
    virtual ~IInitializePotentialDragHandler() = default;
    virtual void OnInitializePotentialDrag(PointerEventData& e) = 0;
};
class IBeginDragHandler {
public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& e) = 0;
};
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& e) = 0;
};
class IEndDragHandler {
public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& e) = 0;
};
class IScrollHandler {
public:
    virtual ~IScrollHandler() = default;
    virtual void OnScroll(PointerEventData& e) = 0;
};

}  // namespace engine
