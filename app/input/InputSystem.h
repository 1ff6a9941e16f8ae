// The scene's input component: makes the reader chosen by inputType and ticks it every frame.
#pragma once

#include <memory>

#include <nlohmann/json.hpp>

#include "app/input/InputBase.h"
#include "engine/core/Component.h"

// Written in templates as "Mouse"/"Touch" or 0/1.
void to_json(nlohmann::json& j, const InputType& t);
void from_json(const nlohmann::json& j, InputType& t);

class InputSystem : public engine::Component {
public:
    static inline InputSystem* instance = nullptr;  // the last one created

    InputType inputType = InputType::Mouse;
    bool multi = false;
    std::unique_ptr<InputBase> input;

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;
};
