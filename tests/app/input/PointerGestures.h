#pragma once
// Pointer gestures injected into a headless fixture, one frame per step. The fixture
// provides `gfx` (its engine::Graphics) and `Frame()`.
#include "engine/core/Math.h"
#include "engine/input/Input.h"

template <class Fixture>
struct PointerGestures {
    void Press(engine::Vec2 p) {
        Self().gfx.input().Inject(engine::InputEvent::Move(p));
        Self().gfx.input().Inject(engine::InputEvent::Down(p));
        Self().Frame();
    }
    // Moves there in `frames` even steps, a frame each.
    void MoveTo(engine::Vec2 p, int frames = 1) {
        const engine::Vec2 from = Self().gfx.input().PointerPosition();
        for (int i = 1; i <= frames; ++i) {
            Self().gfx.input().Inject(engine::InputEvent::Move(
                from + (p - from) * (static_cast<float>(i) / static_cast<float>(frames))));
            Self().Frame();
        }
    }
    void Release(engine::Vec2 p) {
        Self().gfx.input().Inject(engine::InputEvent::Move(p));
        Self().gfx.input().Inject(engine::InputEvent::Up(p));
        Self().Frame();
    }
    void Tap(engine::Vec2 p) {
        Press(p);
        Release(p);
    }

private:
    Fixture& Self() { return static_cast<Fixture&>(*this); }
};
