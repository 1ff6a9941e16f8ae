#include "app/ui/Prompts.h"
#include "app/ui/UIManager.h"
#include "engine/core/TypeRegistry.h"

void RegisterAppUiTypes(engine::TypeRegistry& t) {
    t.Register<UIBase>("UIBase")
        .Method("OnEnter", &UIBase::OnEnter)
        .Method("OnExit", &UIBase::OnExit);
    t.Register<ActionUIBase>("ActionUIBase").Base<UIBase>();
    t.Register<UIManager>("UIManager");
    t.Register<TipPanel>("TipPanel").Base<UIBase>().Field("tipText", &TipPanel::tipText);
    t.Register<CommonTipPanel>("CommonTipPanel")
        .Base<UIBase>()
        .Field("bg", &CommonTipPanel::bg)
        .Field("tipText", &CommonTipPanel::tipText)
        .Method("Hide", &CommonTipPanel::Hide);
    t.Register<BottomTipPanel>("BottomTipPanel")
        .Base<UIBase>()
        .Field("tipContent", &BottomTipPanel::tipContent)
        .Field("content", &BottomTipPanel::content)
        .Field("tipText", &BottomTipPanel::tipText)
        .Field("titleText", &BottomTipPanel::titleText)
        .Field("buttonText", &BottomTipPanel::buttonText)
        .Field("bg", &BottomTipPanel::bg)
        .Field("scrollRect", &BottomTipPanel::scrollRect)
        .Method("Close", &BottomTipPanel::Close)
        .Method("ResetLayout", &BottomTipPanel::ResetLayout);
    t.Register<RequestWaitPanel>("RequestWaitPanel").Base<UIBase>();
}
