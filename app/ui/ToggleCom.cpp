/*
 * A tap reaches OnPointerClick, which calls IsOn(true); that repaints the toggle through Change
 * and hands it to the group's OnToggle. The group repaints its other toggles with Change, which
 * does not call the group, so the update cannot loop.
 */
#include "app/ui/ToggleCom.h"

#include "engine/core/Node.h"

void ToggleCom::Awake() {
    mUnSelect = engine::Handle<engine::Node>(node().GetChild(0));
    mSelect = engine::Handle<engine::Node>(node().GetChild(1));
}

void ToggleCom::Change(bool ison) {
    isOn = ison;
    if (engine::Node* on = mSelect.Get()) on->SetActive(ison);
    if (engine::Node* off = mUnSelect.Get()) off->SetActive(!ison);
}

void ToggleCom::IsOn(bool value) {
    isOn = value;
    Change(value);
    if (ToggleGroupCom* g = groupCom()) g->OnToggle(this);
}

void ToggleCom::SetGroup(ToggleGroupCom* group) {
    group_ = engine::Handle<engine::Component>(group);
}

ToggleGroupCom* ToggleCom::groupCom() const {
    return static_cast<ToggleGroupCom*>(group_.Get());
}

void ToggleCom::OnPointerClick(engine::PointerEventData&) {
    // A tap on a toggle that is already on runs no action.
    if (isOn) return;
    IsOn(true);
    if (action) action();
}

void ToggleGroupCom::Start() {
    ResetToggleCom();
}

void ToggleGroupCom::OnToggle(ToggleCom* t) {
    if (!t) return;
    for (auto& h : toggleComs)
        if (ToggleCom* other = h.Get(); other && other != t) other->Change(!t->isOn);
}

void ToggleGroupCom::ResetToggleCom() {
    if (toggleComs.empty()) return;
    // Joining comes first, because IsOn(true) reaches the other toggles only through the group
    // handle.
    for (auto& h : toggleComs)
        if (ToggleCom* t = h.Get()) t->SetGroup(this);
    ToggleCom* first = toggleComs.front().Get();
    if (!first) return;
    first->IsOn(true);
    OnToggle(first);
}
