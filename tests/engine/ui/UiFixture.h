#pragma once
// A headless engine with the UI subsystem and an injectable input; frames of fixed length.
// The fixture owns the engine from its construction to TearDown, which shuts it down while
// every member (the input, a derived fixture's listeners) is still alive: the shutdown ends
// editing and fires the widgets' events.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/ui/UISystem.h"

namespace uitest {

// Turns injected events into the frame's input state, as the window does.
class InputPump : public engine::Subsystem {
public:
    explicit InputPump(engine::Input& in) : input(in) {}
    void OnEvents() override { input.NewFrame(); }
    engine::Input& input;
};

struct UiFixture : ::testing::Test {
    std::unique_ptr<engine::Engine> engine = std::make_unique<engine::Engine>();
    engine::Engine& eng = *engine;
    engine::Input input;
    engine::UISystem* ui = nullptr;
    engine::Node* canvas = nullptr;

    void SetUp() override {
        eng.AddSubsystem<InputPump>(input);
        ui = &eng.AddSubsystem<engine::UISystem>(eng);
        engine::RegisterUiTypes(eng.types());
        ui->SetInput(&input);
        ui->SetScreenSize(640, 1136);  // one canvas unit per pixel
        input.SetScreenSize(640, 1136);
        canvas = eng.CreateNode("Canvas");
        canvas->AddComponent<engine::RectTransform>();
        canvas->AddComponent<engine::Canvas>();
    }
    // A derived TearDown calls this last.
    void TearDown() override {
        engine->Shutdown();
        engine.reset();
        ui = nullptr;
        canvas = nullptr;
    }

    // A widget rectangle: centre (x, y) in canvas units from the bottom-left, size w x h.
    engine::Node* Box(engine::Node* parent, const std::string& name, float x, float y, float w,
                      float h) {
        engine::Node* n = parent->CreateChild(name);
        auto* rt = n->AddComponent<engine::RectTransform>();
        if (parent == canvas) {
            rt->SetAnchors({0, 0}, {0, 0});
        }
        rt->SetSizeDelta({w, h});
        rt->SetAnchoredPosition({x, y});
        return n;
    }
    engine::UIImage* Solid(engine::Node* n) { return n->AddComponent<engine::UIImage>(); }

    void Frame(double dt = 1.0 / 60) { eng.RunFrame(dt); }
    void Press(engine::Vec2 p) {
        input.Inject(engine::InputEvent::Move(p));
        input.Inject(engine::InputEvent::Down(p));
        Frame();
    }
    void MoveTo(engine::Vec2 p) {
        input.Inject(engine::InputEvent::Move(p));
        Frame();
    }
    void Release(engine::Vec2 p) {
        input.Inject(engine::InputEvent::Move(p));
        input.Inject(engine::InputEvent::Up(p));
        Frame();
    }
    void Tap(engine::Vec2 p) {
        Press(p);
        Release(p);
    }
    // A press, a drag in steps, a release.
    void Drag(engine::Vec2 from, engine::Vec2 to, int steps = 6) {
        Press(from);
        for (int i = 1; i <= steps; ++i)
            MoveTo(from + (to - from) * (static_cast<float>(i) / steps));
        Release(to);
    }
};

}  // namespace uitest
