/*
 * Notes the resting scale in Awake, hooks Play to the button in Start and unhooks it in OnDestroy,
 * because the listener captures this.
 */
#include "app/anim/BtnScaleAni.h"

#include "engine/core/Engine.h"
#include "engine/tween/Tween.h"

void BtnScaleAni::Awake() {
    startValue = node().localScale().x;
}

void BtnScaleAni::Start() {
    // Listening to the button rather than taking the click: the button keeps its own.
    auto* b = node().GetComponent<engine::Button>();
    if (!b) return;
    button_ = b;
    listener_ = b->onClick.AddListener([this] { Play(); });
}

void BtnScaleAni::OnDestroy() {
    if (engine::Button* b = button_.Get()) b->onClick.RemoveListener(listener_);
}

void BtnScaleAni::Play() {
    auto* tweens = engine().GetSubsystem<engine::TweenSystem>();
    if (!tweens) return;
    // Stops a pop still under way, so two sequences do not scale the node at once.
    tweens->Kill(&node());
    const float half = ducration / 2;
    engine::Sequence s = tweens->CreateSequence();
    s.Append(tweens->Scale(&node(), targetValue, half));
    s.Append(tweens->Scale(&node(), startValue, half));
    s.SetUnscaled();
}
