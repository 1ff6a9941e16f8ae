#pragma once
// The UI subsystem: finds the canvases, runs the pointer pass (events to the top-most
// touch target, drag threshold, focus and typing for input fields) before the fixed and
// update steps, lays out groups and draws every canvas after the scene.
//
//   auto& ui = engine.AddSubsystem<UISystem>(engine);
//   ui.SetInput(&input); ui.SetRenderer(&renderer, &text); ui.SetAssets(&assets);
//   RegisterUiTypes(engine.types());   // "Image", "Text", "Button", ... for templates
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Subsystem.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Layout.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/Widgets.h"

namespace engine {

class AssetRegistry;

class UISystem : public Subsystem {
public:
    explicit UISystem(Engine& engine);
    ~UISystem() override;

    void SetInput(Input* input) { input_ = input; }
    void SetRenderer(Renderer* renderer, TextSystem* text) {
        renderer_ = renderer;
        text_ = text;
    }
    void SetAssets(AssetRegistry* assets) { assets_ = assets; }
    Input* input() const { return input_; }
    Renderer* renderer() const { return renderer_; }
    TextSystem* text() const { return text_; }
    AssetRegistry* assets() const { return assets_; }
    Engine& engine() const { return engine_; }

    // Screen size the canvases lay out for (the renderer's size when there is one).
    void SetScreenSize(int w, int h) {
        screenW_ = w;
        screenH_ = h;
    }
    int screenWidth() const;
    int screenHeight() const;

    // Drag threshold in screen pixels: a press that moves further becomes a drag.
    float dragThreshold = 10;

    // The top-most node under a screen point that takes touches, or null.
    Node* Raycast(Vec2 screen) const;
    // All touch targets under the point, front to back.
    std::vector<Node*> RaycastAll(Vec2 screen) const;
    bool IsPointerOverUI() const { return overUI_; }

    // Keyboard focus (one input field at a time).
    InputField* focused() const { return focused_.Get(); }
    void SetFocus(InputField* field);

    // The frame hooks.
    void OnUiPointer() override;
    void OnRender() override;  // draws when no renderer hook does (see DrawAll)
    // Draws every canvas; the renderer's UI phase calls this after the scene.
    void DrawAll();
    // When the renderer subsystem calls DrawAll itself it turns this off.
    bool drawInOnRender = false;

    // Lays out every active layout group and size fitter (before drawing, and on demand).
    void LayoutAll();

    // Pointer events for headless tests: the same path as the input's events.
    void ProcessPointer(int64_t id, Vec2 pos, bool down, bool up);

    const std::vector<Canvas*>& canvases() const { return canvases_; }
    void AddCanvas(Canvas* c);
    void RemoveCanvas(Canvas* c);

    // Sprite by asset name: an image asset, or "atlas/frame". The resolver, when set,
    // replaces the asset registry (the app keeps its own registry).
    const Sprite* FindSprite(const std::string& name);
    std::function<std::optional<Sprite>(const std::string&)> spriteResolver;

private:
    struct PointerState {
        PointerEventData data;
        bool pressed = false;
        bool active = false;
    };
    void HandleKeys();
    void Press(PointerState& p);
    void Release(PointerState& p);
    void Move(PointerState& p);
    void UpdateHover(PointerState& p, Node* target);
    void CollectTargets(Node* node, const UiRect* clip, float scale, Vec2 screen,
                        std::vector<Node*>& out, GroupState g) const;
    void DrawNode(Node* node, UiDrawContext& ctx);
    std::vector<Canvas*> SortedCanvases() const;
    void SortCanvasesInto(std::vector<Canvas*>& out) const;

    Engine& engine_;
    Input* input_ = nullptr;
    Renderer* renderer_ = nullptr;
    TextSystem* text_ = nullptr;
    AssetRegistry* assets_ = nullptr;
    int screenW_ = 640, screenH_ = 1136;
    std::vector<Canvas*> canvases_;
    std::map<int64_t, PointerState> pointers_;
    Handle<InputField> focused_;
    bool overUI_ = false;
    std::map<std::string, Sprite, std::less<>> spriteCache_;
    // Scratch lists reused every frame so the pointer pass does not allocate.
    mutable std::vector<Canvas*> sorted_;
    mutable std::vector<Node*> hits_;
};

struct Graphics;
// Adds the UI subsystem on top of the presentation subsystems: input, renderer and text
// from `g`, drawing as an overlay after the scene; registers the widget types.
UISystem& InstallUi(Engine& engine, const Graphics& g, AssetRegistry* assets = nullptr);

// Registers every widget type with its template fields, methods and events.
void RegisterUiTypes(TypeRegistry& types);

// Finds the first handler of type H on `node` or its ancestors (active, enabled).
template <class H>
H* FindHandler(Node* node, Node** owner = nullptr) {
    for (Node* n = node; n; n = n->parent()) {
        for (size_t i = 0; i < n->componentCount(); ++i) {
            Component* c = n->GetComponentAt(i);
            if (!c || !c->isActiveAndEnabled()) continue;
            if (auto* h = dynamic_cast<H*>(c)) {
                if (owner) *owner = n;
                return h;
            }
        }
    }
    return nullptr;
}

}  // namespace engine
