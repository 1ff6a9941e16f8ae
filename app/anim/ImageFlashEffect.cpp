/*
 * Draws a band of light that moves across a UI image. UpdateParam copies the public settings into
 * mDynaMaterial and remembers the image; timing and drawing read that copy, so a changed setting
 * shows only after another UpdateParam. Update advances time_, BandCenter turns it into a place
 * across the image, and Draw builds the band there.
 */
#include "app/anim/ImageFlashEffect.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/core/Log.h"
#include "engine/core/Engine.h"
#include "engine/ui/UISystem.h"

namespace {
constexpr float kBandWidth = 0.2f;  // of the image's width, at Scale 1

float TanOf(float degrees) {
    // Nearly flat bands would never cross; keep them steep enough to sweep.
    const float a = std::clamp(degrees, -80.f, 80.f);
    return std::tan(a * std::numbers::pi_v<float> / 180.f);
}
}  // namespace

bool ImageFlashEffect::UpdateParam() {
    if (Material.empty()) {
        Log::PrintWarn("Metarial is miss");
        return false;
    }
    auto* image = node().GetComponent<engine::UIImage>();
    if (!image) {
        Log::PrintErr("FlashEffec need component type of Image、RawImage");
        return false;
    }
    mGraphic = image;
    if (!mDynaMaterial) {
        mDynaMaterial = FlashMaterial{};
        mDynaMaterial->name = Material + "(Copy)";
    }
    FlashMaterial& m = *mDynaMaterial;
    if (!OverrideTexture.empty()) {
        m.mainTexture = OverrideTexture;
        // Emptied so that the image stops showing its own picture. The old sprite is not kept, so
        // clearing OverrideTexture later does not bring it back.
        image->sprite = {};
        image->spriteName.clear();
    } else {
        m.mainTexture.clear();  // the image draws its own picture
    }
    // A sweep has to end before the next begins: Duration 4 with Interval 3 raises the Interval
    // field itself to 4.5.
    if (Duration > Interval) {
        Log::PrintWarn("ImageFlashEffect.UpdateParam:Duration need less Interval");
        Interval = Duration + 0.5f;
    }
    m.lightColor = Color;
    m.lightPower = Power;
    m.lightScale = Scale;
    m.lightAngle = Angle;
    m.lightDuration = Duration;
    m.lightInterval = Interval;
    m.lightOffSetX = OffSet;
    return true;
}

void ImageFlashEffect::Start() {
    UpdateParam();
}

void ImageFlashEffect::Update() {
    if (!mDynaMaterial) return;
    const float interval = mDynaMaterial->lightInterval;
    time_ += engine().time().unscaledDeltaTime();
    // The remainder is kept, so 3.02 wraps to 0.02 at an interval of 3 and sweeps do not drift.
    if (interval > 0) time_ = std::fmod(time_, interval);
}

std::optional<float> ImageFlashEffect::BandCenter() const {
    if (!mDynaMaterial) return std::nullopt;
    const FlashMaterial& m = *mDynaMaterial;
    if (m.lightDuration <= 0 || time_ > m.lightDuration) return std::nullopt;
    const float p = time_ / m.lightDuration;
    // From wholly off the left edge to wholly off the right, the lean included.
    const float reach = kBandWidth * m.lightScale * 0.5f + 0.5f * std::fabs(TanOf(m.lightAngle));
    // At Scale 1 and 45 degrees reach is 0.1 + 0.5 = 0.6, so the middle travels from -0.6 through
    // 0.5 to 1.6.
    return -reach + p * (1 + 2 * reach) + m.lightOffSetX;
}

void ImageFlashEffect::Draw(engine::UiDrawContext& ctx) {
    engine::UIImage* image = mGraphic.Get();
    engine::RectTransform* rt = rectTransform();
    if (!image || !mDynaMaterial || !rt || !ctx.renderer) return;
    const FlashMaterial& m = *mDynaMaterial;
    const engine::RectF px = ctx.ToPixels(rt->worldRect());
    if (px.Empty()) return;
    if (!m.mainTexture.empty() && ctx.ui) {
        // What the image would show, drawn by the sweep's material in its place.
        if (const engine::Sprite* s = ctx.ui->FindSprite(m.mainTexture); s && s->Valid()) {
            engine::ImageAsset& img = *s->image;
            // A texture belongs to the renderer that made it, so it is uploaded again when another
            // renderer draws or the handle is no longer valid.
            if (img.textureOwner != ctx.renderer->id() || !ctx.renderer->IsValid(img.texture)) {
                img.texture = ctx.renderer->CreateTexture(img.image);
                img.textureOwner = ctx.renderer->id();
            }
            const float iw = static_cast<float>(img.width()), ih = static_cast<float>(img.height());
            ctx.renderer->DrawQuad(img.texture, px, {s->x / iw, s->y / ih, s->w / iw, s->h / ih},
                                   image->DrawColor(ctx));
        }
    }
    const std::optional<float> center = BandCenter();
    if (!center) return;
    // An alpha of 200 at Power 2 would be 400, so it is capped to fit a byte. The image's own
    // alpha fades the sweep with it.
    const float a = std::clamp(
        static_cast<float>(m.lightColor.a) * m.lightPower * image->DrawColor(ctx).a / 255.f, 0.f,
        255.f);
    if (a <= 0) return;
    engine::Color mid = m.lightColor;
    mid.a = static_cast<uint8_t>(std::lround(a));
    engine::Color edge = m.lightColor;
    edge.a = 0;
    const float half = kBandWidth * m.lightScale * 0.5f * px.w;
    const float lean = TanOf(m.lightAngle) * px.h * 0.5f;  // the top leans right
    const float cx = px.x + *center * px.w;
    const float top = px.y, bottom = px.y + px.h;
    // Three points along the top and three along the bottom, shifted opposite ways so the band
    // tilts about its middle.
    const engine::Vertex2D v[6] = {
        {cx - half + lean, top, edge, 0, 0}, {cx + lean, top, mid, 0, 0},
        {cx + half + lean, top, edge, 0, 0}, {cx - half - lean, bottom, edge, 0, 0},
        {cx - lean, bottom, mid, 0, 0},      {cx + half - lean, bottom, edge, 0, 0},
    };
    const int indices[12] = {0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4};
    // The band starts and ends beyond the image's sides, and the clip hides that part.
    ctx.renderer->PushClip(px);
    ctx.renderer->DrawTriangles({}, v, indices);
    ctx.renderer->PopClip();
}
