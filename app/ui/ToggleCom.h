// ToggleCom: a two-state widget whose first child is its "off" look and second child its
// "on" look; a tap turns it on (never off). ToggleGroupCom keeps one of its toggles on.
#pragma once

#include <vector>

#include "app/core/TaskMgr.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/PointerEvents.h"

class ToggleGroupCom;

class ToggleCom : public engine::Component, public engine::IPointerClickHandler {
public:
    engine::Handle<engine::Node> mUnSelect;  // child 0
    engine::Handle<engine::Node> mSelect;    // child 1
    // The group it belongs to, or null (also once the group is gone).
    ToggleGroupCom* groupCom() const;
    MyAction action;  // called when a tap turns it on
    bool isOn = false;

    bool IsOn() const { return isOn; }
    // Sets the state, shows its look and tells the group.
    void IsOn(bool value);
    void SetGroup(ToggleGroupCom* group);
    // Sets the state and the look only.
    void Change(bool ison);
    void OnPointerClick(engine::PointerEventData& e) override;

protected:
    void Awake() override;

private:
    engine::Handle<engine::Component> group_;
};

class ToggleGroupCom : public engine::Component {
public:
    std::vector<engine::Handle<ToggleCom>> toggleComs;

    // Every other toggle gets the opposite of t's state.
    void OnToggle(ToggleCom* t);
    // Joins every toggle to this group and turns the first on.
    void ResetToggleCom();

protected:
    void Start() override;
};
