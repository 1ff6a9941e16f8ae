#pragma once
// A screen-space UI root. Its rectangle is the screen in canvas units: the scaler fits the
// reference resolution (640 x 1136 by default) to the screen, blending between matching
// width and height, so panels laid out for the reference look the same on any screen.
#include "engine/core/Component.h"
#include "engine/ui/LayoutMath.h"

namespace engine {

class UISystem;

class Canvas : public Component {
public:
    Vec2 referenceResolution{640, 1136};
    float matchWidthOrHeight = 0;  // 0: match width, 1: match height (log-blended between)
    int sortOrder = 0;             // higher draws later (in front)
    bool raycasts = true;          // takes pointer events (a UI touch ray-caster)

    // Screen pixels per canvas unit for a screen of this size.
    float ScaleFor(int screenWidth, int screenHeight) const;
    float scaleFactor() const;
    UiRect canvasRect() const;  // (0, 0, screen / scale)

    UISystem* system() const { return system_; }
    // Screen size in pixels the canvas lays out for; the UI system sets it every frame.
    void SetScreenSize(int w, int h) {
        screenW_ = w;
        screenH_ = h;
    }
    int screenWidth() const { return screenW_; }
    int screenHeight() const { return screenH_; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class UISystem;
    UISystem* system_ = nullptr;
    int screenW_ = 640, screenH_ = 1136;
};

}  // namespace engine
