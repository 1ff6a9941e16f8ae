/*
 * Works out canvas scale, combines group state and draws the image, text and icon widgets. Widgets
 * keep their sizes in canvas units; a draw maps the world rectangle to pixels with UiDrawContext,
 * gives up early when nothing would show, then sends quads or shapes to the renderer in the
 * widget's colour times tint and group alpha. Text measuring goes the other way: it lays out in
 * pixels and divides by the canvas scale, so layout gets canvas units back. Image textures are
 * created on first draw and kept on the shared image.
 */
#include "engine/ui/Widgets.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/Node.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UISystem.h"

namespace engine {

// ---- Canvas -------------------------------------------------------------------------------

float Canvas::ScaleFor(int w, int h) const {
    // Keeps zero and negative sizes away from the logarithms, and the scale at 1 so that
    // canvasRect can divide by it before a screen size is known.
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || w <= 0 || h <= 0) return 1;
    // Blending the logarithms makes doubling and halving weigh the same. A 2000x1000 screen with a
    // 1000x1000 reference gives lw = 1 and lh = 0; a match of 0.5 yields 2^0.5, about 1.41, where
    // a plain average would yield 1.5.
    float lw = std::log2(static_cast<float>(w) / referenceResolution.x);
    float lh = std::log2(static_cast<float>(h) / referenceResolution.y);
    return std::exp2(LerpUnclamped(lw, lh, Clamp01(matchWidthOrHeight)));
}

float Canvas::scaleFactor() const {
    return ScaleFor(screenW_, screenH_);
}

// The screen in canvas units. With a 1000x1000 reference matched to width, a 2000x1000 screen has
// scale 2 and a canvas of 1000x500, so the unmatched side can differ from the reference.
UiRect Canvas::canvasRect() const {
    float s = scaleFactor();
    return {0, 0, static_cast<float>(screenW_) / s, static_cast<float>(screenH_) / s};
}

void Canvas::OnEnable() {
    if (auto* ui = engine().GetSubsystem<UISystem>()) ui->AddCanvas(this);
}

// Goes through the stored system_ instead of a new lookup, so a canvas without a system has
// nothing to undo.
void Canvas::OnDisable() {
    if (system_) system_->RemoveCanvas(this);
}

// ---- groups -------------------------------------------------------------------------------

GroupState GroupStateOf(const Node& node) {
    // Starts at the node itself, so its own group counts. Two nested groups of alpha 0.5 give
    // 0.25, and one false flag anywhere on the walk makes the result false.
    GroupState g;
    for (const Node* n = &node; n; n = n->parent()) {
        auto* cg = n->GetComponent<CanvasGroup>();
        // A disabled group is skipped whole, so its ignoreParentGroups does not stop the walk
        // either.
        if (!cg || !cg->enabled()) continue;
        g.alpha *= cg->alpha;
        g.interactable = g.interactable && cg->interactable;
        g.blocksRaycasts = g.blocksRaycasts && cg->blocksRaycasts;
        // Checked after the group's own values are applied: it shuts out the groups above, not
        // itself.
        if (cg->ignoreParentGroups) break;
    }
    return g;
}

// ---- image --------------------------------------------------------------------------------

const Sprite* UIImage::Resolve(UISystem* ui) {
    // A sprite set in code comes before the name. Null means there is no picture, and Draw then
    // paints a solid shape.
    if (sprite.Valid()) return &sprite;
    if (spriteName.empty() || !ui) return nullptr;
    return ui->FindSprite(spriteName);
}

namespace {
TextureId TextureOf(Renderer& r, const ImagePtr& img) {
    if (!img) return {};
    // The handle is cached on the image, so widgets sharing an image share its texture. A handle
    // made by another renderer, or one this renderer no longer knows, must not be drawn, so the
    // texture is created again.
    if (img->textureOwner != r.id() || !r.IsValid(img->texture)) {
        img->texture = r.CreateTexture(img->image);
        img->textureOwner = r.id();
    }
    return img->texture;
}
}  // namespace

void UIImage::Draw(UiDrawContext& ctx) {
    RectTransform* rt = rectTransform();
    if (!rt || !ctx.renderer) return;
    RectF px = ctx.ToPixels(rt->worldRect());
    if (px.Empty() || Intersect(px, ctx.renderer->CurrentClip()).Empty())
        return;  // off screen or clipped
    Color c = DrawColor(ctx);
    // A fully transparent fill may still carry a visible outline, so it ends the draw only when
    // there is no outline width.
    if (c.a == 0 && outlineWidth <= 0) return;
    float fill = type == ImageType::Filled ? Clamp01(fillAmount) : 1.f;
    if (fill <= 0) return;
    const Sprite* s = Resolve(ctx.ui);
    if (s && s->Valid()) {
        TextureId tex = TextureOf(*ctx.renderer, s->image);
        float iw = static_cast<float>(s->image->width()),
              ih = static_cast<float>(s->image->height());
        // Turns the sprite's pixel frame into 0..1 texture coordinates: a 64 pixel wide frame at x
        // = 128 in a 512 pixel wide image gets x = 0.25 and w = 0.125.
        RectF uv{s->x / iw, s->y / ih, s->w / iw, s->h / ih};
        RectF dst = px;
        // Shrinks the longer side and centres the rest. A 2:1 sprite in a 100x100 rectangle
        // becomes 100x50, moved down by 25. This comes before the fill, so the fill cuts the
        // fitted picture and not the empty margin.
        if (preserveAspect && s->h > 0) {
            float aspect = static_cast<float>(s->w) / static_cast<float>(s->h);
            if (dst.w / dst.h > aspect) {
                float w = dst.h * aspect;
                dst.x += (dst.w - w) * 0.5f;
                dst.w = w;
            } else {
                float h = dst.w / aspect;
                dst.y += (dst.h - h) * 0.5f;
                dst.h = h;
            }
        }
        // The rectangle and its texture part are cut by the same share; cutting only one would
        // stretch the picture.
        if (fill < 1) {
            if (fillMethod == FillMethod::Horizontal) {
                dst.w *= fill;
                uv.w *= fill;
            } else {  // from the bottom up
                // Pixel y grows downwards here, so filling from the bottom moves the top edge.
                // With fill 0.25 and height 100, y moves by 75 and 25 remain, showing the lowest
                // quarter of the picture.
                float cut = dst.h * (1 - fill);
                dst.y += cut;
                dst.h -= cut;
                uv.y += uv.h * (1 - fill);
                uv.h *= fill;
            }
        }
        // Rounded or round (a head picture): the picture is cut to the shape, ring included.
        const float radius = circle ? std::min(dst.w, dst.h) * 0.5f : cornerRadius * ctx.scale;
        if (radius > 0.5f) {
            if (circle) {
                // The circle shows the picture's square middle, whatever the shapes of the
                // rectangle and the picture: a head is neither squashed nor stretched.
                const float side = std::min(dst.w, dst.h);
                dst = {dst.x + (dst.w - side) * 0.5f, dst.y + (dst.h - side) * 0.5f, side, side};
                const float pw = uv.w * iw, ph = uv.h * ih;  // the shown part, in pixels
                // Compared in pixels, because equal uv sizes are not square on a non-square image.
                // A whole 200x100 picture has keep = 0.5 and uv.x = 0.25, which is its middle
                // 100x100.
                if (pw > ph && pw > 0) {
                    const float keep = uv.w * ph / pw;
                    uv = {uv.x + (uv.w - keep) * 0.5f, uv.y, keep, uv.h};
                } else if (ph > pw && ph > 0) {
                    const float keep = uv.h * pw / ph;
                    uv = {uv.x, uv.y + (uv.h - keep) * 0.5f, uv.w, keep};
                }
            }
            ctx.renderer->DrawRoundedQuad(tex, dst, uv, radius, c);
        } else {
            ctx.renderer->DrawQuad(tex, dst, uv, c);
        }
        // Uses the final dst, so the ring follows the fitted, filled or circular shape. It takes
        // the tint and group alpha but not the widget's own colour.
        if (outlineWidth > 0 && outlineColor.a > 0)
            ctx.renderer->StrokeRoundedRect(dst, radius, outlineWidth * ctx.scale,
                                            (outlineColor * tint).WithAlpha(ctx.alpha));
        return;
    }
    // No usable sprite, which includes a name that was not found: the same fill and corner rules
    // apply to a plain coloured shape.
    RectF dst = px;
    if (fill < 1) {
        if (fillMethod == FillMethod::Horizontal) {
            dst.w *= fill;
        } else {
            float cut = dst.h * (1 - fill);
            dst.y += cut;
            dst.h -= cut;
        }
    }
    float radius = circle ? std::min(dst.w, dst.h) * 0.5f : cornerRadius * ctx.scale;
    if (c.a > 0) {
        if (radius > 0.5f)
            ctx.renderer->FillRoundedRect(dst, radius, c);
        else
            ctx.renderer->FillRect(dst, c);
    }
    if (outlineWidth > 0 && outlineColor.a > 0)
        ctx.renderer->StrokeRoundedRect(dst, radius, outlineWidth * ctx.scale,
                                        (outlineColor * tint).WithAlpha(ctx.alpha));
}

// ---- text ---------------------------------------------------------------------------------

int UIText::PixelSize(float scale) const {
    // Never below one pixel, however small the canvas scale.
    return std::max(1, static_cast<int>(std::lround(fontSize * scale)));
}

namespace {
float ScaleOf(const Component& c) {
    auto* rt = c.node().GetComponent<RectTransform>();
    Canvas* canvas = rt ? rt->canvas() : nullptr;
    return canvas ? canvas->scaleFactor() : 1.f;
}
}  // namespace

// Measures at the rounded pixel size: 28 units at scale 1.1 are laid out at 31 pixels, then
// divided by 1.1. No wrap width is set here, and it measures text, not displayOverride.
float UIText::PreferredWidth(UISystem* ui) {
    if (!ui || !ui->text()) return 0;
    float s = ScaleOf(*this);
    TextStyle st;
    st.size = PixelSize(s);
    TextLayout l = ui->text()->Layout(text, st);
    return static_cast<float>(l.width) / s;
}

// With wrap on, the height depends on the rectangle's current width, so the width has to be
// settled before this is asked.
float UIText::PreferredHeight(UISystem* ui) {
    if (!ui || !ui->text()) return 0;
    float s = ScaleOf(*this);
    TextStyle st;
    st.size = PixelSize(s);
    st.lineSpacing = lineSpacing;
    if (wrap)
        if (auto* rt = rectTransform())
            st.wrapWidth = std::max(1, static_cast<int>(rt->size().x * s));
    if (maxLines > 0) {
        st.maxLines = maxLines;
        st.ellipsis = ellipsis;
    }
    // Empty text still asks for one line, so a fitted label keeps its height.
    if (text.empty()) return static_cast<float>(ui->text()->LineHeight(st.size)) / s;
    TextLayout l = ui->text()->Layout(text, st);
    return static_cast<float>(l.height) / s;
}

TextStyle UIText::StyleFor(TextSystem& ts, float pixelSize, const RectF& px) const {
    TextStyle st;
    st.size = std::max(1, static_cast<int>(std::lround(pixelSize)));
    // Rasterised in white; Draw supplies the widget's colour with the quad.
    st.color = Color::White();
    // Relies on TextAnchor listing three columns per row: MiddleRight is 5, so column 2 and row 1.
    int col = static_cast<int>(alignment) % 3;
    st.align = col == 0 ? TextAlign::Left : col == 1 ? TextAlign::Center : TextAlign::Right;
    st.lineSpacing = lineSpacing;
    if (wrap) st.wrapWidth = std::max(1, static_cast<int>(px.w));
    // An ellipsis needs a width to end at, so the wrap width is set even when wrap is off; one
    // line is then the limit.
    if (ellipsis) {
        st.ellipsis = true;
        st.wrapWidth = std::max(1, static_cast<int>(px.w));
        if (!wrap) {
            st.maxLines = 1;
        } else if (maxLines > 0) {
            st.maxLines = maxLines;
        } else {
            // As many lines as the rectangle holds (a first one always shows).
            const int step =
                std::max(1, static_cast<int>(std::lround(ts.LineHeight(st.size) *
                                                         (lineSpacing > 0 ? lineSpacing : 1.f))));
            // The extra pixel forgives rounding: a height of 89.5 with a step of 30 holds 3 lines
            // instead of 2.
            st.maxLines = std::max(1, static_cast<int>((px.h + 1) / static_cast<float>(step)));
        }
    } else if (maxLines > 0) {
        st.maxLines = maxLines;
    }
    return st;
}

void UIText::Draw(UiDrawContext& ctx) {
    // The override is a pointer to a string held elsewhere, which must outlive its use here.
    const std::string& shown = displayOverride ? *displayOverride : text;
    RectTransform* rt = rectTransform();
    if (shown.empty() || !rt || !ctx.text || !ctx.renderer) return;
    RectF px = ctx.ToPixels(rt->worldRect());
    if (Intersect(px, ctx.renderer->CurrentClip()).Empty()) return;
    UiMap m = rt->worldMap();
    // The transform's own scale goes into the font size, so scaled text is rasterised at its final
    // size rather than stretched; fabs keeps the size positive under a mirrored scale.
    TextStyle st = StyleFor(*ctx.text, fontSize * ctx.scale * std::fabs(m.scale.y), px);
    int col = static_cast<int>(alignment) % 3;
    int row = static_cast<int>(alignment) / 3;
    const TextImage* img = ctx.text->Rasterise(shown, st);
    if (!img) return;
    // Column 0, 1 or 2 puts 0, half or all of the spare space on the left, and rows do the same
    // vertically. Spare space may be negative: a centred 140 pixel line in 100 pixels starts 20 to
    // the left.
    float x = px.x + (px.w - static_cast<float>(img->width)) * (static_cast<float>(col) * 0.5f);
    float y = px.y + (px.h - static_cast<float>(img->height)) * (static_cast<float>(row) * 0.5f);
    // Whole pixels keep glyph edges crisp.
    ctx.renderer->DrawQuad(img->texture,
                           {std::round(x), std::round(y), static_cast<float>(img->width),
                            static_cast<float>(img->height)},
                           {0, 0, 1, 1}, DrawColor(ctx));
}

// ---- icon ---------------------------------------------------------------------------------

void UIIcon::Draw(UiDrawContext& ctx) {
    RectTransform* rt = rectTransform();
    if (icon.empty() || !rt || !ctx.text || !ctx.renderer) return;
    RectF px = ctx.ToPixels(rt->worldRect());
    if (px.Empty() || Intersect(px, ctx.renderer->CurrentClip()).Empty()) return;
    // An explicit size follows the canvas and transform scale and may exceed the rectangle;
    // otherwise the shorter side is used.
    const float side =
        size > 0 ? size * ctx.scale * std::fabs(rt->worldMap().scale.y) : std::min(px.w, px.h);
    const int pixels = std::max(1, static_cast<int>(std::lround(side)));
    const TextImage* img = ctx.text->RasteriseIcon(icon, pixels);
    if (!img) return;
    const float x = std::round(px.x + (px.w - static_cast<float>(img->width)) * 0.5f);
    const float y = std::round(px.y + (px.h - static_cast<float>(img->height)) * 0.5f);
    ctx.renderer->DrawQuad(img->texture,
                           {x, y, static_cast<float>(img->width), static_cast<float>(img->height)},
                           {0, 0, 1, 1}, DrawColor(ctx));
}

// ---- event trigger ------------------------------------------------------------------------

UIEventBase* EventTrigger::FindEvent(std::string_view name) {
    // Returns a pointer to a member, valid only as long as this component. "onClick" is a second
    // name for onPointerClick, and an unknown name gives null.
    if (name == "onPointerDown") return &onPointerDown;
    if (name == "onPointerUp") return &onPointerUp;
    if (name == "onPointerClick" || name == "onClick") return &onPointerClick;
    if (name == "onBeginDrag") return &onBeginDrag;
    if (name == "onDrag") return &onDrag;
    if (name == "onEndDrag") return &onEndDrag;
    if (name == "onPointerEnter") return &onPointerEnter;
    if (name == "onPointerExit") return &onPointerExit;
    return nullptr;
}

}  // namespace engine
