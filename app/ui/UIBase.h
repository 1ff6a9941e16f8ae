#pragma once
// The base of every panel: a UI tree under the root canvas driven by a UIBase component,
// opened and closed by UIManager. Slides move the panel's anchored X; ActionUIBase plays
// its open/close animation through the animator's "isopen" flag.
#include <functional>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/ui/Widgets.h"

enum class UIState { Null = 0, Show = 1, Hide = 2 };
enum class UIRuningState { DisRuning = 0, Runing = 1 };

class UIBase : public engine::Component {
public:
    engine::Handle<engine::CanvasGroup> mCanvasGroup;
    UIRuningState RuningState = UIRuningState::DisRuning;

    // The registry key and asset name: the registered type name of the panel's class.
    std::string UIName() const;

    virtual void OnEnter();
    virtual void OnPasue();
    virtual void OnResume();
    virtual void OnExit();
    virtual void OnUpdate() {}
    virtual void Execute(int /*eventCode*/, const std::string& /*message*/) {}
    virtual void ShowEnterRightAni();
    virtual void ShowEnterLeftAni();
    void ShowExitLeftAni(std::function<void()> complete = {});
    void ShowExitRightAni(std::function<void()> complete = {});

protected:
    void Awake() override;  // the creation hook: adds the group control
    void Slide(float from, bool jump, float to, std::function<void()> complete);
    double FrameClock() const;
};

class ActionUIBase : public UIBase {
public:
    engine::Handle<engine::Animator> mAni;
    engine::Handle<engine::CanvasGroup> mGroup;

    void OnEnter() override;
    void OnExit() override;  // returns at once; hides 0.3 s later

protected:
    void Awake() override;  // replaces UIBase's: no mCanvasGroup here
};

// Slides a sheet's rectangle to anchored y in 0.3 s, then calls done; at once where the engine
// runs no tweens.
void SlideSheetY(engine::Component* rect, float y, std::function<void()> done);

// Type names for panels built on these bases, and the prompts' own types.
namespace engine {
class TypeRegistry;
}
void RegisterAppUiTypes(engine::TypeRegistry& types);
