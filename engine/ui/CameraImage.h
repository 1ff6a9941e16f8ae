#pragma once
// Shows a camera's view inside a UI rectangle. The camera draws into a render target of the
// rectangle's size in pixels, and the image draws that target where the UI draws it: above
// what lies under it in the canvas, below the controls over it, clipped like any image. It
// works the same on every renderer and headless, since nothing depends on the window.
//
// While shown, the camera (and every camera under its node, a rig that draws in passes) draws
// only into this image; when the image is hidden or the camera is handed elsewhere, the
// camera draws nothing until it is shown again. One image shows a camera at a time: the one
// shown last, and when it goes, one still shown takes the camera back.
#include <cstdint>

#include "engine/core/Object.h"
#include "engine/render/Camera.h"
#include "engine/ui/Widgets.h"

namespace engine {

class CameraImage : public Graphic {
public:
    void SetCamera(Camera* camera);
    Camera* camera() const { return camera_.Get(); }
    TextureId texture() const { return target_; }

    // A screen point (pixels, bottom-left origin) in the camera's own screen space: where the
    // point falls in the view it draws, for its ScreenToWorldPoint and rays.
    Vec2 ScreenToCamera(Vec2 screen) const;
    // The rectangle on screen in pixels, bottom-left origin.
    RectF ScreenRect() const;

    void Draw(UiDrawContext& ctx) override;

protected:
    void OnEnable() override;
    void LateUpdate() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    Renderer* FindRenderer() const;
    // Sizes the target to the rectangle and points the camera rig at it; without `take`,
    // only a camera that draws here or nowhere.
    void Bind(bool take);
    void Release();
    void FreeTarget();

    Handle<Camera> camera_;
    TextureId target_;
    uint64_t targetOwner_ = 0;  // Renderer::id() of the target's maker; 0: none
    int targetW_ = 0, targetH_ = 0;
};

}  // namespace engine
