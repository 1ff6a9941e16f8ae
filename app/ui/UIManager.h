#pragma once
// Opens panels by name, keeps one live instance of each, stacks the open ones (the one
// below the top is paused) and runs a small pop-up queue.
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "app/core/ComponentSingleton.h"
#include "app/ui/MoveList.h"
#include "app/ui/UIBase.h"
#include "engine/ui/RectTransform.h"

class UIManager : public ComponentSingleton<UIManager> {
public:
    // The registry in registration order (CloseAllUI(except) walks it so).
    std::vector<std::pair<std::string, engine::Handle<UIBase>>> mUIDic;
    MoveList<engine::Handle<UIBase>> uIBases;
    std::deque<engine::Handle<UIBase>> popUpQueue;
    bool BolckMouse = false;

    // The scene object named "Canvas", made (screen-space root, 640 x 1136 scaler, touch
    // ray-caster) when the scene has none. Looked up on every call.
    engine::Node* CanvasTrans();
    engine::RectTransform* CanvasRect();

    void AddUI(UIBase* panel);
    void RemoveUI(UIBase* panel);
    void RemoveAllUI();
    UIBase* GetUI(const std::string& name);
    template <class T>
    T* GetUI() {
        return dynamic_cast<T*>(GetUI(NameOf<T>()));
    }

    UIBase* OpenUI(const std::string& name, engine::Node* canvas = nullptr);
    template <class T>
    T* OpenUI(const std::string& name = {}, engine::Node* canvas = nullptr) {
        return dynamic_cast<T*>(OpenUI(name.empty() ? NameOf<T>() : name, canvas));
    }

    void CloseUI(const std::string& name);
    void CloseUI(UIBase* panel);
    template <class T>
    void CloseUI() {
        CloseUI(NameOf<T>());
    }
    void CloseAllUI();
    void CloseAllUI(const std::vector<std::string>& except);

    void Dispatch(const std::string& name, int eventCode, const std::string& message);
    template <class T>
    void Dispatch(int eventCode, const std::string& message) {
        Dispatch(NameOf<T>(), eventCode, message);
    }

    UIState GetUIState(const std::string& name) const;
    template <class T>
    UIState GetUIState() const {
        return GetUIState(NameOf<T>());
    }

    void AddPopUPUI(UIBase* panel);
    void AddPopUPUI(const std::string& name) { AddPopUPUI(GetUI(name)); }
    template <class T>
    void AddPopUPUI() {
        AddPopUPUI(GetUI<T>());
    }
    void CheckPopUpUI(UIBase* closeUI);
    void CheckBolck() {}
    int GetShowUICount() const;

    // The registered type name of T (the panel's asset name).
    template <class T>
    std::string NameOf() const {
        return TypeName(typeid(T));
    }

protected:
    void Awake() override {}  // lives and dies with the scene object that carries it

private:
    std::string TypeName(const std::type_info& t) const;
    UIBase* Registered(const std::string& name) const;
    int RegistryIndex(const std::string& name) const;
    void Stack(UIBase* panel);
};
