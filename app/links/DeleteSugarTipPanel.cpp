#include "app/links/DeleteSugarTipPanel.h"

#include "app/ui/UIManager.h"
#include "engine/core/TypeRegistry.h"

void DeleteSugarTipPanel::OkOnClick() {
    // Cleared before it runs, so a second tap during the close motion does nothing.
    std::shared_ptr<std::function<void()>> run = std::move(action);
    action.reset();
    if (run && *run) (*run)();
    Close();
}

void DeleteSugarTipPanel::Close() {
    if (UIManager* ui = UIManager::Instance()) ui->CloseUI(this);
}

void RegisterLinkTypes(engine::TypeRegistry& t) {
    t.Register<DeleteSugarTipPanel>("DeleteSugarTipPanel")
        .Base<ActionUIBase>()
        .Method("OkOnClick", &DeleteSugarTipPanel::OkOnClick)
        .Method("Close", &DeleteSugarTipPanel::Close);
}
