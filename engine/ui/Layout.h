#pragma once
// Layout groups (vertical, horizontal), size fitting and per-child layout settings. The UI
// system lays every group out once per frame before drawing; ForceRebuildLayoutImmediate
// does it at once for one subtree so sizes are final in the same frame.
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/LayoutMath.h"
#include "engine/ui/RectTransform.h"

namespace engine {

class UISystem;

// Overrides what a child reports to its group; negative values mean "not set".
class LayoutElement : public Component {
public:
    bool ignoreLayout = false;
    float minWidth = -1, minHeight = -1;
    float preferredWidth = -1, preferredHeight = -1;
    float flexibleWidth = -1, flexibleHeight = -1;
};

class LayoutGroup : public Component {
public:
    Padding padding;
    float spacing = 0;
    ChildAlignment childAlignment = ChildAlignment::UpperLeft;
    bool childControlWidth = true, childControlHeight = true;
    bool childForceExpandWidth = true, childForceExpandHeight = true;

    virtual bool isVertical() const = 0;
    // Preferred size of the group on an axis (0 = width, 1 = height).
    float Preferred(int axis, UISystem* ui);
    // Sizes and places the children along one axis.
    void Arrange(int axis, UISystem* ui);

private:
    // Reused every frame; a group is never on the call stack twice (children are measured
    // through their own groups).
    std::vector<RectTransform*> kids_;
    std::vector<LayoutItem> items_;
    std::vector<LayoutSlot> slots_;
};

class VerticalLayoutGroup : public LayoutGroup {
public:
    bool isVertical() const override { return true; }
};

class HorizontalLayoutGroup : public LayoutGroup {
public:
    bool isVertical() const override { return false; }
};

enum class FitMode { Unconstrained, MinSize, PreferredSize };

// Sizes its own rectangle to the preferred size of what it holds.
class ContentSizeFitter : public Component {
public:
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;
};

// Preferred and minimum sizes as a group sees a child: a layout element's settings, else
// a nested group's or graphic's preferred size, else the child's current size.
float LayoutPreferred(RectTransform& rt, int axis, UISystem* ui);
float LayoutMin(RectTransform& rt, int axis, UISystem* ui);
float LayoutFlexible(RectTransform& rt, int axis);

// Lays out the subtree of `root`: width first (text heights depend on it), then height.
void ForceRebuildLayoutImmediate(RectTransform* root);

}  // namespace engine
