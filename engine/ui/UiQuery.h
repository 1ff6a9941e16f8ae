#pragma once
// Reading the UI as a user sees it: which elements are drawn, where, with which text, and
// where a tap must land to reach a given control. For scripted runs and tests; nothing
// here changes the UI.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/ui/LayoutMath.h"

namespace engine {

class Node;
class UISystem;

// Screen pixels, bottom-left origin (as the input and the UI system use them).
std::optional<UiRect> ScreenRectOf(const Node& node);

// Drawn: active, under an active canvas, not faded out by a group, with a non-empty
// rectangle that lies (at least partly) on the screen and inside every clip above it.
bool IsShownUi(const UISystem& ui, const Node& node);

// The text a node shows itself: its text widget's (an input field shows its own text, or
// its placeholder while empty). Empty when it shows none.
std::string ShownText(const Node& node);

struct UiElement {
    Node* node = nullptr;
    std::string path;           // from the scene root
    std::string text;           // ShownText
    UiRect screen;              // visible part, pixels
    bool control = false;       // takes clicks (a button, toggle, field, click handler)
    bool interactable = false;  // a control that would react now
};
// Every shown UI node, canvases back to front, each tree depth first.
std::vector<UiElement> VisibleUi(const UISystem& ui);

// The node that handles a tap whose top-most target is `hit`: the first node at or above
// it with a click or press handler. Null when none.
Node* TapOwnerOf(Node* hit);

struct UiTap {
    Node* control = nullptr;  // what a tap at `point` reaches
    Vec2 point;               // pixels, bottom-left origin
    std::string why;          // when control is null
};

// Where a tap reaches `node` (the node or, when it handles no taps itself, the control above
// it): a point of its visible rectangle at which it is the top-most target.
UiTap TapPointOf(const UISystem& ui, Node& node);

// The top-most shown, interactable control that shows `text` (its own text or a
// descendant's; exact match first, else the only element containing it).
UiTap FindTapByText(const UISystem& ui, std::string_view text);

// Whether some shown node shows `text` (exact, or containing it).
bool ShowsText(const UISystem& ui, std::string_view text);

}  // namespace engine
