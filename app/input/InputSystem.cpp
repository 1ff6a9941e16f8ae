/*
 * Creates the mouse or touch reader and runs it once per frame. Awake needs a window to read input
 * from; without one, or with an unknown type, input stays null and Update does nothing. The JSON
 * functions at the end translate the type for templates.
 */
#include "app/input/InputSystem.h"

#include <stdexcept>
#include <string>

#include "engine/core/Engine.h"
#include "engine/window/Graphics.h"

void InputSystem::Awake() {
    engine::Graphics g = engine::FindGraphics(engine());
    if (g.window) {
        const engine::Input& in = g.input();
        const engine::Time& t = engine().time();
        if (inputType == InputType::Mouse)
            input = std::make_unique<WindowsInputSystem>(in, t);
        else if (inputType == InputType::Touch)
            input = std::make_unique<TouchInputSystem>(in, t);
        // Copied once, so changing multi on the component later does not reach the reader.
        if (input) input->multi = multi;
    }
    instance = this;
}

void InputSystem::Update() {
    if (input) input->OnUpdate();
}

void InputSystem::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void to_json(nlohmann::json& j, const InputType& t) {
    j = t == InputType::Touch ? "Touch" : "Mouse";
}

// An unknown name throws, while an unknown number is accepted and Awake then makes no reader for
// it.
void from_json(const nlohmann::json& j, InputType& t) {
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        if (s == "Mouse")
            t = InputType::Mouse;
        else if (s == "Touch")
            t = InputType::Touch;
        else
            throw std::invalid_argument("unknown input type: " + s);
    } else {
        // Other numbers are kept: they make no reader, as with any unknown type.
        t = static_cast<InputType>(j.get<int>());
    }
}
