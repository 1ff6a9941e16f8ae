/*
 * Turns mouse, touch and key input into events on UI nodes, and draws the canvases. OnUiPointer
 * lays the canvases out, raycasts for each pointer and feeds the result through hover, press, drag
 * and release; keys come last, so typed text goes to the field that a press in the same frame
 * focused. DrawAll lays out again and walks the node tree in the order the raycast uses, which is
 * why the last hit collected is the top-most. pointers_ keeps press and hover state between
 * frames, while sorted_ and hits_ are scratch lists that later layouts and raycasts overwrite.
 */
#include "engine/ui/UISystem.h"

#include <algorithm>

#include "engine/assets/AssetRegistry.h"
#include "engine/core/Node.h"
#include "engine/platform/Platform.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/RaycastFilter.h"
#include "engine/window/Graphics.h"

namespace engine {

UISystem::UISystem(Engine& engine) : engine_(engine) {}
UISystem::~UISystem() {
    // Each canvas keeps a raw pointer back to this system, so it is cleared here for canvases that
    // outlive it.
    for (Canvas* c : canvases_) c->system_ = nullptr;
}

int UISystem::screenWidth() const {
    return renderer_ ? renderer_->Width() : screenW_;
}
int UISystem::screenHeight() const {
    return renderer_ ? renderer_->Height() : screenH_;
}

void UISystem::AddCanvas(Canvas* c) {
    // Adding a canvas twice keeps one entry and its place in the list, but still refreshes its
    // screen size.
    if (std::find(canvases_.begin(), canvases_.end(), c) == canvases_.end()) canvases_.push_back(c);
    c->system_ = this;
    c->SetScreenSize(screenWidth(), screenHeight());
    // LayoutAll passes over a canvas whose node has no RectTransform, so the root gets one here.
    if (!c->node().GetComponent<RectTransform>()) c->node().AddComponent<RectTransform>();
}

void UISystem::RemoveCanvas(Canvas* c) {
    std::erase(canvases_, c);
    c->system_ = nullptr;
}

// Fills the list with active canvases from back to front. A canvas below another one is left out,
// because walking the outer canvas's children already reaches it.
void UISystem::SortCanvasesInto(std::vector<Canvas*>& out) const {
    out.clear();
    for (Canvas* c : canvases_) {
        if (!c->isActiveAndEnabled()) continue;
        Node* p = c->node().parent();
        if (p && p->GetComponentInParent<Canvas>()) continue;  // drawn with its outer canvas
        out.push_back(c);
    }
    // Insertion sort: stable like std::stable_sort, but without its scratch buffer (this
    // runs several times a frame over a handful of canvases).
    for (std::size_t i = 1; i < out.size(); ++i) {
        Canvas* c = out[i];
        std::size_t j = i;
        // The strict comparison keeps canvases of equal order as they were added: orders 2, 0, 2
        // become 0, first 2, second 2, so the one added last ends up in front.
        for (; j > 0 && c->sortOrder < out[j - 1]->sortOrder; --j) out[j] = out[j - 1];
        out[j] = c;
    }
}

std::vector<Canvas*> UISystem::SortedCanvases() const {
    std::vector<Canvas*> out;
    SortCanvasesInto(out);
    return out;
}

const Sprite* UISystem::FindSprite(const std::string& name) {
    auto it = spriteCache_.find(name);
    if (it != spriteCache_.end()) return &it->second;
    std::optional<Sprite> s;
    if (spriteResolver)
        s = spriteResolver(name);
    else if (assets_)
        s = assets_->FindSprite(name);
    // A miss is not cached, so a name that fails now is looked up again on the next call.
    if (!s) return nullptr;
    // Map entries do not move when others are inserted, so the returned pointer stays good as more
    // sprites are cached.
    return &spriteCache_.emplace(name, *s).first->second;
}

// ---- raycasts -----------------------------------------------------------------------------

void UISystem::CollectTargets(Node* node, const UiRect* clip, float scale, Vec2 screen,
                              std::vector<Node*>& out, GroupState g) const {
    if (!node->activeSelf() || node->destroying()) return;
    if (auto* cg = node->GetComponent<CanvasGroup>(); cg && cg->enabled()) {
        // The state is passed by value, so a group affects its own subtree and not its siblings.
        // Ignoring parents starts again from the defaults before this group's own flag is applied.
        if (cg->ignoreParentGroups) g = GroupState{};
        g.blocksRaycasts = g.blocksRaycasts && cg->blocksRaycasts;
    }
    // Rectangles are in canvas units: at scale 2 the screen point (200, 100) is tested as (100,
    // 50).
    Vec2 canvasPt{screen.x / scale, screen.y / scale};
    UiRect clipHere;
    const UiRect* childClip = clip;
    auto* rt = node->GetComponent<RectTransform>();
    if (auto* mask = node->GetComponent<RectMask>();
        mask && mask->enabled() && mask->enabledClip && rt) {
        // A mask cuts its children, not its own node, which is still tested against the clip from
        // above. clipHere lives in this call's stack frame, so the pointer handed down stays valid
        // for the whole recursion below it.
        clipHere = rt->worldRect();
        if (clip) clipHere = IntersectUi(clipHere, *clip);
        childClip = &clipHere;
    }
    if (g.blocksRaycasts && rt && (!clip || clip->Contains(canvasPt))) {
        for (size_t i = 0; i < node->componentCount(); ++i) {
            auto* gr = dynamic_cast<Graphic*>(node->GetComponentAt(i));
            if (!gr || !gr->enabled() || !gr->raycastTarget || gr->destroying()) continue;
            // One qualifying graphic decides for the node, so it is listed at most once. If the
            // raycast filters reject the point, the node is dropped but its children are still
            // tried.
            if (rt->worldRect().Contains(canvasPt)) {
                if (PassesRaycastFilters(*node, canvasPt)) out.push_back(node);
                break;
            }
        }
    }
    // Children are collected after their parent and later siblings after earlier ones, matching
    // the draw order; callers read the list from its end to get front to back.
    for (size_t i = 0; i < node->childCount(); ++i)
        CollectTargets(node->GetChild(i), childClip, scale, screen, out, g);
}

std::vector<Node*> UISystem::RaycastAll(Vec2 screen) const {
    std::vector<Node*> all;
    auto sorted = SortedCanvases();
    // Canvases are sorted back to front and so are the hits within each, so both are walked in
    // reverse.
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
        Canvas* c = *it;
        if (!c->raycasts) continue;
        hits_.clear();
        CollectTargets(&c->node(), nullptr, c->scaleFactor(), screen, hits_, GroupState{});
        all.insert(all.end(), hits_.rbegin(), hits_.rend());
    }
    return all;
}

Node* UISystem::Raycast(Vec2 screen) const {
    SortCanvasesInto(sorted_);
    for (auto it = sorted_.rbegin(); it != sorted_.rend(); ++it) {
        Canvas* c = *it;
        if (!c->raycasts) continue;
        hits_.clear();  // kept between calls for its capacity
        CollectTargets(&c->node(), nullptr, c->scaleFactor(), screen, hits_, GroupState{});
        // The front-most canvas with a hit ends the search, and its last hit was drawn on top of
        // the others.
        if (!hits_.empty()) return hits_.back();
    }
    return nullptr;
}

// ---- pointer pass -------------------------------------------------------------------------

void UISystem::SetFocus(InputField* field) {
    InputField* old = focused_.Get();
    if (old == field) return;
    // The new focus is stored before the old field is deactivated, so code run by that call
    // already sees the new value from focused().
    focused_ = field;
    if (old) old->DeactivateInputField();
    if (field) {
        field->focused_ = true;
        if (input_) {
            UiRect r = field->node().GetComponent<RectTransform>()
                           ? field->node().GetComponent<RectTransform>()->worldRect()
                           : UiRect{};
            Canvas* c = field->node().GetComponent<RectTransform>()
                            ? field->node().GetComponent<RectTransform>()->canvas()
                            : nullptr;
            float s = c ? c->scaleFactor() : 1.f;
            // Text input wants screen pixels: a field at x 50 and 100 wide on a canvas of scale 2
            // is passed as x 100, width 200.
            input_->StartTextInput(r.x * s, r.y * s, r.w * s, r.h * s);
        }
    } else if (input_) {
        input_->StopTextInput();
    }
}

void UISystem::UpdateHover(PointerState& p, Node* target) {
    Node* old = p.data.pointerEnter.Get();
    if (old == target) return;
    auto chain = [](Node* n) {
        std::vector<Node*> v;
        for (; n; n = n->parent()) v.push_back(n);
        return v;
    };
    // Comparing the two ancestor chains limits events to nodes the pointer really left or entered.
    // Moving between two buttons of one panel exits the first and enters the second, and the panel
    // hears nothing.
    auto oldChain = chain(old), newChain = chain(target);
    // Exits run from the innermost node outwards and enters from the outermost inwards.
    // pointerEnter changes between the two, so exit handlers still see the old target and enter
    // handlers the new one.
    for (Node* n : oldChain)
        if (std::find(newChain.begin(), newChain.end(), n) == newChain.end())
            for (auto* h : n->GetComponents<IPointerExitHandler>())
                if (auto* c = dynamic_cast<Component*>(h); c && c->isActiveAndEnabled())
                    h->OnPointerExit(p.data);
    p.data.pointerEnter = target;
    for (auto it = newChain.rbegin(); it != newChain.rend(); ++it)
        if (std::find(oldChain.begin(), oldChain.end(), *it) == oldChain.end())
            for (auto* h : (*it)->GetComponents<IPointerEnterHandler>())
                if (auto* c = dynamic_cast<Component*>(h); c && c->isActiveAndEnabled())
                    h->OnPointerEnter(p.data);
}

void UISystem::Press(PointerState& p) {
    PointerEventData& d = p.data;
    // The target comes from the hover state, so UpdateHover must have run for this position first.
    Node* target = d.pointerEnter.Get();
    d.pressPosition = d.position;
    d.rawPress = target;
    d.eligibleForClick = true;
    d.dragging = false;
    d.used = false;
    d.delta = {};
    p.pressed = true;
    // A press outside the focused field ends its editing.
    if (InputField* f = focused_.Get(); f && (!target || !target->IsChildOf(&f->node())))
        SetFocus(nullptr);
    Node* owner = nullptr;
    // A pointer-down handler anywhere up the chain takes the press; a click handler owns it only
    // when there is none. Release compares this owner with the click handler's node to decide on a
    // click.
    if (auto* h = FindHandler<IPointerDownHandler>(target, &owner)) {
        d.pointerPress = owner;
        h->OnPointerDown(d);
    } else if (FindHandler<IPointerClickHandler>(target, &owner)) {
        d.pointerPress = owner;
    } else {
        d.pointerPress = nullptr;
    }
    Node* dragOwner = nullptr;
    // The drag owner is looked up separately, so a press can belong to a button while the drag
    // belongs to a list around it.
    if (FindHandler<IDragHandler>(target, &dragOwner)) {
        d.pointerDrag = dragOwner;
        for (auto* h : dragOwner->GetComponents<IInitializePotentialDragHandler>())
            h->OnInitializePotentialDrag(d);
    } else {
        d.pointerDrag = nullptr;
    }
}

void UISystem::Move(PointerState& p) {
    PointerEventData& d = p.data;
    Node* dragNode = d.pointerDrag.Get();
    if (!dragNode) return;
    if (!d.dragging) {
        // The distance is taken from the press position, not from the last move, so slow movement
        // adds up. With the default threshold of 10, going from (100, 100) to (106, 108) is
        // exactly 10 and starts the drag.
        if (Distance(d.position, d.pressPosition) < dragThreshold) return;
        d.dragging = true;
        if (auto* h = FindHandler<IBeginDragHandler>(dragNode)) h->OnBeginDrag(d);
        // The drag takes the pointer from a different pressed widget (a button in a list).
        if (Node* press = d.pointerPress.Get(); press && press != dragNode) {
            // The pressed widget gets its pointer-up now, and clearing pointerPress keeps Release
            // from sending a second one.
            if (auto* up = FindHandler<IPointerUpHandler>(press)) up->OnPointerUp(d);
            d.eligibleForClick = false;
            d.pointerPress = nullptr;
        }
    }
    // Read from the handle again, since the handlers called above may have changed the drag node.
    // The move that crosses the threshold thus sends both a begin and a first drag event.
    if (Node* still = d.pointerDrag.Get())
        if (auto* h = FindHandler<IDragHandler>(still)) h->OnDrag(d);
}

void UISystem::Release(PointerState& p) {
    PointerEventData& d = p.data;
    Node* target = d.pointerEnter.Get();
    if (Node* press = d.pointerPress.Get()) {
        // The press owner gets its pointer-up wherever the pointer now is, but a click also needs
        // the release to resolve to that same node.
        if (auto* up = FindHandler<IPointerUpHandler>(press)) up->OnPointerUp(d);
        Node* clickOwner = nullptr;
        auto* click = FindHandler<IPointerClickHandler>(target, &clickOwner);
        if (click && clickOwner == press && d.eligibleForClick) click->OnPointerClick(d);
    }
    if (d.dragging)
        if (Node* drag = d.pointerDrag.Get())
            if (auto* h = FindHandler<IEndDragHandler>(drag)) h->OnEndDrag(d);
    // Cleared only after the handlers have run, because they are passed this same data.
    d.dragging = false;
    d.eligibleForClick = false;
    d.pointerPress = nullptr;
    d.pointerDrag = nullptr;
    d.rawPress = nullptr;
    p.pressed = false;
}

void UISystem::ProcessPointer(int64_t id, Vec2 pos, bool down, bool up) {
    PointerState& p = pointers_[id];
    p.data.pointerId = id;
    p.data.delta = pos - p.data.position;
    bool moved = p.data.position != pos;
    p.data.position = pos;
    p.active = true;
    // Hover goes first because Press and Release take their target from pointerEnter.
    UpdateHover(p, Raycast(pos));
    if (down) Press(p);
    // The frame of the press is not a move: its delta measures the jump from the pointer's
    // previous position, and Press has zeroed it.
    if (p.pressed && moved && !down) Move(p);
    if (up && p.pressed) Release(p);
    // Touches have ids from 0 up; the mouse uses -1 and keeps its hover after a button release.
    if (up && id >= 0) UpdateHover(p, nullptr);  // a lifted finger hovers nothing
}

void UISystem::HandleKeys() {
    if (!input_) return;
    for (const InputEvent& e : input_->Events()) {
        // Focus is read again for each event, since a key may end the editing; the remaining
        // events of the frame are then not delivered.
        InputField* f = focused_.Get();
        if (!f) return;
        switch (e.type) {
            case InputEvent::Type::TextInput:
                f->InsertText(e.text);
                break;
            case InputEvent::Type::TextEditing:
                f->SetComposition(e.text);
                break;
            case InputEvent::Type::KeyDown:
                // Ctrl and the GUI key are merged into one flag, so shortcuts work with either.
                f->KeyPressed(static_cast<int>(e.key), e.mods.shift, e.mods.ctrl || e.mods.gui);
                break;
            default:
                break;
        }
    }
}

void UISystem::OnUiPointer() {
    // Sizes and layout are brought up to date before any raycast, so hits are tested against the
    // current rectangles. This happens even without an input.
    for (Canvas* c : canvases_) c->SetScreenSize(screenWidth(), screenHeight());
    LayoutAll();
    if (!input_) return;
    bool over = false;
    if (input_->TouchCount() > 0) {
        for (const Touch& t : input_->Touches()) {
            bool down = t.phase == TouchPhase::Began;
            // A cancelled touch also counts as up, so its press and drag are closed and no state
            // is left pressed.
            bool up = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Cancelled;
            // A cancelled touch (the app lost focus) ends its press without a tap.
            if (t.phase == TouchPhase::Cancelled)
                pointers_[t.fingerId].data.eligibleForClick = false;
            ProcessPointer(t.fingerId, t.position, down, up);
            if (!up && Raycast(t.position)) over = true;
            if (down && Raycast(t.position)) over = true;
        }
        // Finger states are dropped once they are released and the input no longer reports them.
        // The negative mouse id is kept.
        std::erase_if(pointers_, [this](auto& kv) {
            return kv.first >= 0 && !kv.second.pressed && !input_->FindTouch(kv.first);
        });
    } else {
        Vec2 pos = input_->PointerPosition();
        bool down = input_->GetMouseButtonDown(MouseButton::Left);
        bool up = input_->GetMouseButtonUp(MouseButton::Left);
        // Both in one frame: press, then release at the same place.
        ProcessPointer(-1, pos, down, false);
        if (up) ProcessPointer(-1, pos, false, true);
        over = Raycast(pos) != nullptr;
        Vec2 wheel = input_->Wheel();
        if (wheel.x != 0 || wheel.y != 0) {
            // The wheel goes out on a copy, so scrollDelta does not linger in the stored mouse
            // state.
            PointerEventData d = pointers_[-1].data;
            d.scrollDelta = wheel;
            if (auto* h = FindHandler<IScrollHandler>(Raycast(pos))) h->OnScroll(d);
        }
    }
    overUI_ = over;
    input_->SetPointerOverUI(over);
    HandleKeys();
}

// ---- layout and drawing -------------------------------------------------------------------

void UISystem::LayoutAll() {
    // Leaves the sorted list in sorted_, which DrawAll reads straight after calling this.
    SortCanvasesInto(sorted_);
    for (Canvas* c : sorted_)
        if (auto* rt = c->node().GetComponent<RectTransform>()) ForceRebuildLayoutImmediate(rt);
}

void UISystem::DrawNode(Node* node, UiDrawContext& ctx) {
    if (!node->activeSelf() || node->destroying()) return;
    float savedAlpha = ctx.alpha;
    if (auto* cg = node->GetComponent<CanvasGroup>(); cg && cg->enabled()) {
        // Group alphas multiply down the tree: 0.5 inside 0.5 draws at 0.25, while a group that
        // ignores its parents draws at its own 0.5.
        ctx.alpha = cg->ignoreParentGroups ? cg->alpha : ctx.alpha * cg->alpha;
    }
    // An invisible node ends the walk for its whole subtree, including child groups that ignore
    // their parents. The context is shared, so alpha is put back before returning.
    if (ctx.alpha <= 0.001f) {
        ctx.alpha = savedAlpha;
        return;
    }
    for (size_t i = 0; i < node->componentCount(); ++i) {
        auto* g = dynamic_cast<Graphic*>(node->GetComponentAt(i));
        if (g && g->enabled() && !g->destroying()) g->Draw(ctx);
    }
    bool clipped = false;
    if (auto* mask = node->GetComponent<RectMask>(); mask && mask->enabled() && mask->enabledClip) {
        if (auto* rt = node->GetComponent<RectTransform>()) {
            // Pushed after the node's own graphics are drawn, so the mask cuts only what follows,
            // as in CollectTargets.
            ctx.renderer->PushClip(ctx.ToPixels(rt->worldRect()));
            clipped = true;
        }
    }
    for (size_t i = 0; i < node->childCount(); ++i) DrawNode(node->GetChild(i), ctx);
    // Field overlays come after the children so that they lie on top, and before PopClip so that
    // the field's own mask still cuts them.
    for (size_t i = 0; i < node->componentCount(); ++i)
        if (auto* f = dynamic_cast<InputField*>(node->GetComponentAt(i)); f && f->enabled())
            f->DrawOverlay(ctx);
    if (clipped) ctx.renderer->PopClip();
    ctx.alpha = savedAlpha;
}

void UISystem::DrawAll() {
    if (!renderer_) return;
    for (Canvas* c : canvases_) c->SetScreenSize(screenWidth(), screenHeight());
    LayoutAll();
    // sorted_ was filled by LayoutAll just above, so nested canvases are drawn once, through their
    // outer canvas.
    for (Canvas* c : sorted_) {
        UiDrawContext ctx;
        ctx.renderer = renderer_;
        ctx.text = text_;
        ctx.ui = this;
        ctx.scale = c->scaleFactor();
        ctx.screenHeight = renderer_->Height();
        DrawNode(&c->node(), ctx);
    }
}

void UISystem::OnRender() {
    if (drawInOnRender) DrawAll();
}

}  // namespace engine

namespace engine {

UISystem& InstallUi(Engine& engine, const Graphics& g, AssetRegistry* assets) {
    // An installed system is reused, and the widget types are registered only when it is first
    // created.
    UISystem* ui = engine.GetSubsystem<UISystem>();
    if (!ui) {
        ui = &engine.AddSubsystem<UISystem>(engine);
        RegisterUiTypes(engine.types());
    }
    // Without a window the input and renderer are left as they were. A new system then still lays
    // out, using its stored screen size, but draws nothing and handles no input.
    if (g.window) {
        ui->SetInput(&g.input());
        ui->SetRenderer(&g.renderer(), &g.text());
    }
    if (assets) ui->SetAssets(assets);
    if (g.render) {
        // The overlay now does the drawing, so OnRender must stay off or each canvas would be
        // drawn twice.
        ui->drawInOnRender = false;
        g.render->AddOverlay(100, [ui](Renderer&) { ui->DrawAll(); });
    }
    return *ui;
}

}  // namespace engine
