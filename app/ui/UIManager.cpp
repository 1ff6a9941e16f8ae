/*
 * Finds or creates panels by type name and tracks them in a registry of instances, a stack of open
 * panels and a queue of pop-ups. OpenUI reuses a live registered panel or takes one from
 * SceneObjectPool, puts it on top of the stack and then calls OnEnter. CloseUI pops the stack,
 * resumes the new top, calls OnExit on the named panel and then lets CheckPopUpUI open a waiting
 * one. The registry holds handles, so an entry can outlast its panel and lookups have to test for
 * that.
 */
#include "app/ui/UIManager.h"

#include <algorithm>
#include <typeindex>

#include "app/core/Log.h"
#include "app/res/SceneObjectPool.h"
#include "engine/core/Engine.h"
#include "engine/ui/Canvas.h"

std::string UIManager::TypeName(const std::type_info& t) const {
    const engine::TypeInfo* info = engine().types().Find(std::type_index(t));
    return info ? info->name() : std::string();
}

engine::Node* UIManager::CanvasTrans() {
    if (engine::Node* n = engine().scenes().FindNode("Canvas")) return n;
    engine::Node* n = engine().CreateNode("Canvas");
    n->SetLayer(5);
    n->AddComponent<engine::RectTransform>();
    auto* canvas = n->AddComponent<engine::Canvas>();
    canvas->referenceResolution = {640, 1136};
    canvas->raycasts = true;
    return n;
}

engine::RectTransform* UIManager::CanvasRect() {
    return CanvasTrans()->GetComponent<engine::RectTransform>();
}

int UIManager::RegistryIndex(const std::string& name) const {
    for (size_t i = 0; i < mUIDic.size(); ++i)
        if (mUIDic[i].first == name) return static_cast<int>(i);
    return -1;
}

UIBase* UIManager::Registered(const std::string& name) const {
    int i = RegistryIndex(name);
    return i < 0 ? nullptr : mUIDic[static_cast<size_t>(i)].second.Get();
}

void UIManager::AddUI(UIBase* panel) {
    if (!panel) return;
    std::string name = panel->UIName();
    // An entry whose panel is gone still counts as present, so OpenUI erases such an entry before
    // it registers a fresh instance.
    if (RegistryIndex(name) >= 0) {
        Log::Print("已经添加过 " + name);
        return;
    }
    mUIDic.emplace_back(name, engine::Handle<UIBase>(panel));
}

void UIManager::RemoveUI(UIBase* panel) {
    if (!panel) return;
    int i = RegistryIndex(panel->UIName());
    if (i >= 0) mUIDic.erase(mUIDic.begin() + i);
}

void UIManager::RemoveAllUI() {
    mUIDic.clear();
}

UIBase* UIManager::GetUI(const std::string& name) {
    if (UIBase* p = Registered(name); p && !p->destroying()) return p;
    UIBase* p = OpenUI(name, nullptr);
    if (p) p->node().SetActive(false);
    return p;
}

void UIManager::Stack(UIBase* panel) {
    engine::Handle<UIBase> h(panel);
    if (uIBases.Contains(h)) {
        // A single entry is the panel itself, so there is no other one to pause. With A, B, C
        // stacked, opening A pauses C and leaves the order B, C, A.
        if (uIBases.Count() >= 2)
            if (UIBase* top = uIBases.Back().Get()) top->OnPasue();
        uIBases.Move(h, uIBases.Count() - 1);
    } else {
        if (!uIBases.Empty())
            if (UIBase* top = uIBases.Back().Get()) top->OnPasue();
        uIBases.Add(h);
    }
}

UIBase* UIManager::OpenUI(const std::string& name, engine::Node* canvas) {
    if (!canvas) canvas = CanvasTrans();
    int idx = RegistryIndex(name);
    if (idx >= 0) {
        UIBase* p = mUIDic[static_cast<size_t>(idx)].second.Get();
        if (p && !p->destroying()) {
            p->node().SetParent(canvas, false);
            p->node().SetAsLastSibling();
            Stack(p);
            p->OnEnter();
            return p;
        }
        mUIDic.erase(mUIDic.begin() + idx);  // its scene went away: make a fresh one
    }
    engine::Node* obj = SceneObjectPool::Instance().GetInstance(name, canvas);
    if (!obj) return nullptr;
    UIBase* p = obj->GetComponent<UIBase>();
    if (!p) {
        Log::PrintErr(name + " has no panel component");
        return nullptr;
    }
    obj->SetAsLastSibling();
    // AddUI files the panel under its type name, so name has to match that for the next OpenUI to
    // find this instance. It comes before OnEnter, whose code can then already look the panel up.
    AddUI(p);
    Stack(p);
    p->OnEnter();
    return p;
}

void UIManager::CloseUI(const std::string& name) {
    int idx = RegistryIndex(name);
    if (idx < 0) return;
    // The handle is copied because OnResume and OnExit are virtual and may change mUIDic, which
    // would make idx stale.
    engine::Handle<UIBase> panel = mUIDic[static_cast<size_t>(idx)].second;
    if (!uIBases.Empty()) {
        uIBases.RemoveLast();
        if (!uIBases.Empty())
            if (UIBase* top = uIBases.Back().Get()) top->OnResume();
    }
    if (UIBase* p = panel.Get()) p->OnExit();
    CheckPopUpUI(panel.Get());
}

void UIManager::CloseUI(UIBase* panel) {
    if (panel) CloseUI(panel->UIName());
}

void UIManager::CloseAllUI() {
    // No panel is resumed on the way down, and the pop-up queue is not consulted.
    while (!uIBases.Empty()) {
        engine::Handle<UIBase> top = uIBases.Back();
        uIBases.RemoveLast();
        if (UIBase* p = top.Get()) p->OnExit();
    }
}

void UIManager::CloseAllUI(const std::vector<std::string>& except) {
    // CloseUI can open a queued pop-up, which may add to or erase from mUIDic; walking a copy
    // keeps the loop's iterators valid.
    auto snapshot = mUIDic;
    for (const auto& [name, h] : snapshot) {
        if (std::find(except.begin(), except.end(), name) != except.end()) continue;
        UIBase* p = h.Get();
        if (p && p->node().activeSelf()) CloseUI(name);
    }
}

void UIManager::Dispatch(const std::string& name, int eventCode, const std::string& message) {
    UIBase* p = Registered(name);
    if (!p) {
        Log::Print("派发消息给" + name + "失败！");
        return;
    }
    p->Execute(eventCode, message);
}

UIState UIManager::GetUIState(const std::string& name) const {
    UIBase* p = Registered(name);
    if (!p || p->destroying()) return UIState::Null;
    // activeSelf stays true during an ActionUIBase's delayed close, so the state is still Show in
    // those 0.3 s.
    return p->node().activeSelf() ? UIState::Show : UIState::Hide;
}

void UIManager::AddPopUPUI(UIBase* panel) {
    if (!panel) return;
    engine::Handle<UIBase> h(panel);
    if (std::find(popUpQueue.begin(), popUpQueue.end(), h) != popUpQueue.end()) return;
    popUpQueue.push_back(h);
    std::string name = panel->UIName();
    if (GetUIState(name) == UIState::Hide) OpenUI(name, nullptr);
}

void UIManager::CheckPopUpUI(UIBase* closeUI) {
    if (popUpQueue.empty()) return;
    engine::Handle<UIBase> head = popUpQueue.front();
    popUpQueue.pop_front();
    // With A, B queued, closing A drops A and opens B; closing a panel outside the queue opens A.
    // The second test keeps a dead head from matching a null closeUI.
    if (head.Get() == closeUI && head.Get()) {
        if (popUpQueue.empty()) return;
        head = popUpQueue.front();
        popUpQueue.pop_front();
    }
    if (UIBase* p = head.Get()) OpenUI(p->UIName(), nullptr);
}

int UIManager::GetShowUICount() const {
    int n = 0;
    for (const auto& [name, h] : mUIDic)
        if (UIBase* p = h.Get(); p && !p->destroying() && p->node().activeSelf()) ++n;
    return n;
}
