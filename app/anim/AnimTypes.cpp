/*
 * Enters the animation components in the engine's type registry under string names, along with the
 * fields and methods that can be reached by name, so renaming a string breaks whatever looks it
 * up.
 */
#include "app/anim/AnimTypes.h"

#include "app/anim/AnimationMgr.h"
#include "app/anim/BtnScaleAni.h"
#include "app/anim/ImageFlashEffect.h"
#include "app/anim/PlaySequenceTex.h"
#include "app/anim/RotateAni.h"
#include "app/anim/UpgradeCom.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/RenderJson.h"

void RegisterAnimTypes(engine::TypeRegistry& t) {
    t.Register<AnimationMgr>("AnimationMgr");
    // The lambda drops UpdateParam's bool, so a caller by name does not learn whether the settings
    // were applied; the log is where a refusal shows.
    t.Register<ImageFlashEffect>("ImageFlashEffect")
        .MethodFn("UpdateParam", [](ImageFlashEffect& e) { e.UpdateParam(); })
        .Field("Material", &ImageFlashEffect::Material)
        .Field("OverrideTexture", &ImageFlashEffect::OverrideTexture)
        .Field("Scale", &ImageFlashEffect::Scale)
        .Field("Angle", &ImageFlashEffect::Angle)
        .Field("Duration", &ImageFlashEffect::Duration)
        .Field("Interval", &ImageFlashEffect::Interval)
        .Field("OffSet", &ImageFlashEffect::OffSet)
        .Field("Color", &ImageFlashEffect::Color)
        .Field("Power", &ImageFlashEffect::Power);
    t.Register<PlaySequenceTex>("PlaySequenceTex")
        .Field("X", &PlaySequenceTex::X)
        .Field("Y", &PlaySequenceTex::Y)
        .Field("speed", &PlaySequenceTex::speed);
    t.Register<RotateAni>("RotateAni").Field("speed", &RotateAni::speed);
    t.Register<Rotate>("Rotate");
    // startValue is not listed because Awake fills it from the node's own x scale.
    t.Register<BtnScaleAni>("BtnScaleAni")
        .Field("targetValue", &BtnScaleAni::targetValue)
        .Field("ducration", &BtnScaleAni::ducration)
        .Method("Play", &BtnScaleAni::Play);
    t.Register<UpgradeCom>("UpgradeCom")
        .Field("upgradeType", &UpgradeCom::upgradeType)
        .Field("sceneObjs", &UpgradeCom::sceneObjs)
        .Field("resNames", &UpgradeCom::resNames);
}
