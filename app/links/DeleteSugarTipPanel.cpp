/*
 * Runs the confirmed delete action and closes the panel, and registers the link panels' types by
 * name with the engine's type registry.
 */
#include "app/links/DeleteSugarTipPanel.h"

#include "app/links/LinkInfoPanel.h"
#include "app/links/PlatformSelectPanel.h"
#include "app/links/UnitWebPanel.h"
#include "app/ui/UIManager.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/RenderJson.h"

// Closes the panel even when no action is waiting.
void DeleteSugarTipPanel::OkOnClick() {
    // Cleared before it runs, so a second tap during the close motion does nothing.
    std::shared_ptr<std::function<void()>> run = std::move(action);
    action.reset();
    // The local pointer keeps the function alive while it runs, even if the call hands this panel
    // a new action.
    if (run && *run) (*run)();
    Close();
}

void DeleteSugarTipPanel::Close() {
    if (UIManager* ui = UIManager::Instance()) ui->CloseUI(this);
}

// One call covers all the link panels, since it also runs RegisterLinkEditorTypes for the two
// editors.
void RegisterLinkTypes(engine::TypeRegistry& t) {
    t.Register<DeleteSugarTipPanel>("DeleteSugarTipPanel")
        .Base<ActionUIBase>()
        .Method("OkOnClick", &DeleteSugarTipPanel::OkOnClick)
        .Method("Close", &DeleteSugarTipPanel::Close);
    RegisterLinkEditorTypes(t);
    t.Register<PlatformSelectPanel>("PlatformSelectPanel")
        .Base<UIBase>()
        .Field("colors", &PlatformSelectPanel::colors)
        .RequiredField("bg", &PlatformSelectPanel::bg)
        .RequiredField("platformScroll", &PlatformSelectPanel::platformScroll)
        .MethodFn("OnValueChange", [](PlatformSelectPanel& p) { p.OnValueChange({}); })
        .Method("Close", &PlatformSelectPanel::Close);
    t.Register<UnitWebPanel>("UnitWebPanel").Base<UIBase>().Method("Close", &UnitWebPanel::Close);
}
