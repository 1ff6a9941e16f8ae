// ComponentBase: a component ticked by GameRoot's registry instead of by the engine. Its
// creation hook registers it with the root and then calls OnAwake; destroyed components are
// not unregistered but dropped lazily by the root's tick walks.
#pragma once

#include <any>
#include <vector>

#include "engine/core/Component.h"

class ComponentBase : public engine::Component {
public:
    int order = 0;  // tick order key: the highest order is ticked first

    virtual void OnAwake() {}
    virtual void OnUpdate() {}
    virtual void OnFixedUpdate() {}
    virtual void OnDisPose() {}
    virtual void OnExecuteMessage(const std::vector<std::any>& /*message*/) {}

protected:
    void Awake() override;
    void OnDestroy() override {}
};
