/*
 * Registers the names, fields and methods of the UI components with the type registry. The panel
 * names are also read back by UIName and NameOf, and UIManager uses the result as registry key and
 * asset name. The registration therefore has to come before the first panel is opened by type,
 * since an unregistered type yields an empty name.
 */
#include "app/ui/Field.h"
#include "app/ui/IconPaint.h"
#include "app/ui/LabelPaint.h"
#include "app/ui/LongPressButton.h"
#include "app/ui/Prompts.h"
#include "app/ui/SpecialSlider.h"
#include "app/ui/ToggleCom.h"
#include "app/ui/UIManager.h"
#include "engine/core/TypeRegistry.h"

void RegisterAppUiTypes(engine::TypeRegistry& t) {
    // A call through a pointer to a virtual method reaches the override, so these entries run a
    // derived panel's own OnEnter and OnExit.
    t.Register<UIBase>("UIBase")
        .Method("OnEnter", &UIBase::OnEnter)
        .Method("OnExit", &UIBase::OnExit);
    t.Register<ActionUIBase>("ActionUIBase").Base<UIBase>();
    t.Register<UIManager>("UIManager");
    t.Register<TipPanel>("TipPanel").Base<UIBase>().RequiredField("tipText", &TipPanel::tipText);
    t.Register<CommonTipPanel>("CommonTipPanel")
        .Base<UIBase>()
        .RequiredField("bg", &CommonTipPanel::bg)
        .RequiredField("tipText", &CommonTipPanel::tipText)
        .Method("Hide", &CommonTipPanel::Hide);
    t.Register<BottomTipPanel>("BottomTipPanel")
        .Base<UIBase>()
        .RequiredField("tipContent", &BottomTipPanel::tipContent)
        .RequiredField("content", &BottomTipPanel::content)
        .RequiredField("tipText", &BottomTipPanel::tipText)
        .RequiredField("titleText", &BottomTipPanel::titleText)
        .RequiredField("buttonText", &BottomTipPanel::buttonText)
        .RequiredField("bg", &BottomTipPanel::bg)
        .RequiredField("scrollRect", &BottomTipPanel::scrollRect)
        .Method("Close", &BottomTipPanel::Close)
        .Method("ResetLayout", &BottomTipPanel::ResetLayout);
    t.Register<RequestWaitPanel>("RequestWaitPanel").Base<UIBase>();
    t.Register<IconPaint>("IconPaint")
        .Field("icon", &IconPaint::icon)
        .Field("color", &IconPaint::color);
    t.Register<LabelPaint>("LabelPaint")
        .Field("text", &LabelPaint::text)
        .Field("color", &LabelPaint::color)
        .Field("textColor", &LabelPaint::textColor);
    // The two look handles need no entry, as Awake fills them from children 0 and 1.
    t.Register<ToggleCom>("ToggleCom").Field("isOn", &ToggleCom::isOn);
    // The order of toggleComs matters: ResetToggleCom turns its front entry on.
    t.Register<ToggleGroupCom>("ToggleGroupCom")
        .Field("toggleComs", &ToggleGroupCom::toggleComs)
        .Method("ResetToggleCom", &ToggleGroupCom::ResetToggleCom);
    t.Register<Field>("Field")
        .RequiredField("showText", &Field::showText)
        .RequiredField("cursor", &Field::cursor)
        .RequiredField("showTextRect", &Field::showTextRect)
        .Field("bindField", &Field::bindField)
        .Field("rate", &Field::rate);
    t.Register<LongPressButton>("LongPressButton")
        .Base<engine::Button>()
        .Field("mCheckTime", &LongPressButton::mCheckTime);
    // The lambda gives PlayEffect a call with no arguments beyond the slider.
    t.Register<SpecialSlider>("SpecialSlider")
        .RequiredField("sliderEffect", &SpecialSlider::sliderEffect)
        .MethodFn("PlayEffect", [](SpecialSlider& s) { s.PlayEffect(); });
}
