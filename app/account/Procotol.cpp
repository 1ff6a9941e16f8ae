/*
 * Holds login actions back until the agreement is accepted, and shows the two texts behind it.
 * Acceptance is read from MapSync's data; a ticked toggle also lets an action through but is not
 * stored here.
 */
#include "app/account/Procotol.h"

#include "app/account/LoginPanel.h"

#include "app/net/MapSync.h"
#include "app/res/ResourcesManager.h"
#include "app/ui/Prompts.h"
#include "app/ui/UIManager.h"
#include "engine/assets/Asset.h"
#include "engine/core/Node.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"

namespace {

void ShowText(const std::string& title, const std::string& resource) {
    // Stays empty if the resource cannot be loaded; the sheet opens all the same.
    std::string body;
    if (ResourcesManager* res = ResourcesManager::Instance())
        if (auto text = res->GetRes<engine::TextAsset>(resource)) body = text->text;
    // Both texts use the same sheet, so its layout is reset before the next one is shown.
    if (UIManager* ui = UIManager::Instance())
        if (auto* sheet = ui->GetUI<BottomTipPanel>()) sheet->ResetLayout();
    UIHelp::ShowBottomTip(title, body, "同意并继续");
}

}  // namespace

bool Procotol::Agreed() {
    MapSync* sync = MapSync::Instance();
    return sync && sync->Data().isAgreenPrivacy;
}

bool Procotol::Allowed(const Procotol* row) {
    if (Agreed()) return true;
    // A missing row or toggle counts as not ticked.
    const engine::Toggle* t = row ? row->toggle.Get() : nullptr;
    if (t && t->isOn()) return true;
    LoginPanel::Tip("请先同意协议");
    return false;
}

void Procotol::ReBuilder() {
    node().SetActive(!Agreed());
    if (auto* rt = node().GetComponent<engine::RectTransform>())
        engine::ForceRebuildLayoutImmediate(rt);
}

void Procotol::UserProcotol() {
    ShowText("用户协议", "UserProcolo");
}

void Procotol::PrivacyProcotol() {
    ShowText("隐私协议", "PrivacyPolicy");
}
