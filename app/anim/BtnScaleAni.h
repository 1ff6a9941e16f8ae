// A press "pop" on a button: each tap scales the node up to targetValue and back to its
// scale at creation, half of `ducration` each way; a tap during a pop starts over from the
// scale it has reached.
#pragma once

#include "engine/core/Node.h"
#include "engine/ui/Controls.h"

class BtnScaleAni : public engine::Component {
public:
    float targetValue = 1.1f;
    float ducration = 0.2f;
    float startValue = 1;

    void Play();

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    engine::Handle<engine::Button> button_;
    int listener_ = 0;
};
