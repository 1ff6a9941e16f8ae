/*
 * Drives one share card by data.agreed: 2 offers accept and refuse, 1 offers either the placing
 * buttons or the find button, 0 shows the refusal note. An answer goes through FriendMgr and
 * changes the card only once the request has succeeded. Placing and finding both get the street
 * text from WithStreetText, at once or after a fetch, and parse it with MapMgr::ToShareStreetData.
 * A card may be gone or hold another message when a reply arrives, so the request callbacks
 * capture a handle and the message id.
 */
#include "app/social/MessageBoxShareReceive.h"

#include <map>

#include "app/core/Log.h"
#include "app/input/TouchCamera.h"
#include "app/social/FriendDialogBoxPanel.h"
#include "app/social/FriendMgr.h"
#include "app/street/model/MapMgr.h"
#include "app/street/scene/GameSystem.h"
#include "app/street/scene/StreetScene.h"
#include "app/ui/MainPanel.h"
#include "app/ui/Prompts.h"
#include "app/ui/UIManager.h"
#include "engine/core/Engine.h"
#include "engine/render/Camera.h"

namespace {
void Reveal(const engine::Handle<engine::Node>& h, bool on) {
    if (engine::Node* n = h.Get()) n->SetActive(on);
}

// Whether cells of this share already stand on the user's map.
bool Placed(const std::string& id) {
    // No GameSystem, no list and an empty list all count as not placed.
    const GameSystem* gs = GameSystem::Instance;
    const GirdList* cells = gs ? gs->GetShareDataByShareId(id) : nullptr;
    return cells && !cells->empty();
}

// The conversation, then the friend panel under it: the manager closes from the top.
void ClosePanelsOverTheStreet() {
    UIManager* ui = UIManager::Instance();
    // The state check lets this run when only one of the panels, or neither, is on screen.
    for (const std::string& name : {ui->NameOf<FriendDialogBoxPanel>(), std::string("FriendPanel")})
        if (ui->GetUIState(name) == UIState::Show) ui->CloseUI(name);
}

// Null unless the conversation is showing, so callers must test the result.
FriendDialogBoxPanel* OpenDialog() {
    UIManager* ui = UIManager::Instance();
    return ui->GetUIState<FriendDialogBoxPanel>() == UIState::Show
               ? ui->GetUI<FriendDialogBoxPanel>()
               : nullptr;
}
}  // namespace

void MessageBoxShareReceive::SetData(const MessageData& messageData) {
    // RefreshUI reads the data member, so the base class has to take the message first.
    MessageBoxItem::SetData(messageData);
    RefreshUI();
}

// Runs `use` before returning when the text is at hand, and also when there is neither text nor
// contentRef, in which case it receives an empty string. Otherwise `use` runs after the fetch, or
// not at all if the fetch fails or the card has moved on to another message. Callers must
// therefore not rely on it having run when this returns.
void MessageBoxShareReceive::WithStreetText(std::function<void(const std::string&)> use) {
    // A long street fetched once per run: the conversation redraws its cards every refresh.
    static std::map<std::string, std::string> fetched;
    // A hit fills data.message, so the test below takes the immediate path.
    if (data.message.empty() && !data.contentRef.empty())
        if (auto it = fetched.find(data.id); it != fetched.end()) data.message = it->second;
    if (!data.message.empty() || data.contentRef.empty()) {
        use(data.message);
        return;
    }
    engine::Handle<MessageBoxShareReceive> self(this);
    const std::string id = data.id;
    FriendMgr::Instance().GetMessageContent(
        data,
        [self, id, use](const std::string& text) {
            // Stored before the card is checked, so a fetch whose card has gone still spares the
            // next card with this id a request.
            fetched[id] = text;
            MessageBoxShareReceive* card = self.Get();
            if (!card || card->data.id != id) return;
            card->data.message = text;
            use(text);
        },
        [](const std::string& msg) { UIHelp::ShowCommonTip(msg); });
}

void MessageBoxShareReceive::RefreshUI() {
    // Everything is hidden first so that nothing stays on from an earlier state; a value of agreed
    // other than 0, 1 or 2 leaves the card without buttons or note.
    Reveal(receiveBtn, false);
    Reveal(refuseBtn, false);
    Reveal(checkBtn, false);
    Reveal(refuseTip, false);
    Reveal(layout, false);
    switch (data.agreed) {
        case 2:
            Reveal(receiveBtn, true);
            Reveal(refuseBtn, true);
            break;
        case 1: {
            engine::Handle<MessageBoxShareReceive> self(this);
            const std::string id = data.id;
            WithStreetText([self, id](const std::string& text) {
                MessageBoxShareReceive* card = self.Get();
                // The answer may have changed while the text was being fetched; WithStreetText
                // compares only the id.
                if (!card || card->data.agreed != 1) return;
                // Cells already on the map are placed whatever the cache still holds: the
                // share leaves the cache only once the placing upload has ended.
                const bool waiting = MapMgr::Instance().HasShareStreet(text) && !Placed(id);
                // With the street in the cache and no cells on the map the placing buttons appear.
                // Once cells exist, or when the cache lacks the street, it is the find button.
                Reveal(waiting ? card->layout : card->checkBtn, true);
            });
            break;
        }
        case 0:
            Reveal(refuseTip, true);
            break;
        default:
            break;
    }
}

void MessageBoxShareReceive::ReceiveOnClick() {
    engine::Handle<MessageBoxShareReceive> self(this);
    const std::string id = data.id;
    FriendMgr::Instance().AgreedShare(
        id, true,
        [self, id](const JsonValue&) {
            MessageBoxShareReceive* card = self.Get();
            if (!card || card->data.id != id) return;
            card->data.agreed = 1;
            // A copy, so what the dialog receives stays the same whatever it does to this card.
            const MessageData answered = card->data;
            FriendDialogBoxPanel* dialog = OpenDialog();
            if (dialog) dialog->RefreshShareState(answered);
            UIHelp::ShowRequestWait();
            // Passed as both callbacks below, so the wait prompt ends whichever is called. The
            // redraw waits for it because RefreshUI asks MapMgr whether it has the street.
            auto settled = [self] {
                UIHelp::HideRequestWait();
                if (MessageBoxShareReceive* c = self.Get()) c->RefreshUI();
            };
            MapMgr::Instance().UpdateShareStreetData(settled, settled);
            if (dialog) dialog->RefreshFriendMessage();
        },
        [](const std::string& msg) { UIHelp::ShowCommonTip(msg); });
}

void MessageBoxShareReceive::RefuseOnClick() {
    engine::Handle<MessageBoxShareReceive> self(this);
    const std::string id = data.id;
    FriendMgr::Instance().AgreedShare(
        id, false,
        [self, id](const JsonValue&) {
            MessageBoxShareReceive* card = self.Get();
            if (!card || card->data.id != id) return;
            // A refusal needs no street data, so the card simply redraws itself with the note.
            card->data.agreed = 0;
            card->RefreshUI();
        },
        [](const std::string& msg) { UIHelp::ShowCommonTip(msg); });
}

void MessageBoxShareReceive::NormalBtn() {
    engine::Handle<MessageBoxShareReceive> self(this);
    const std::string id = data.id;
    WithStreetText([self, id](const std::string& text) {
        MessageBoxShareReceive* card = self.Get();
        GameSystem* gs = GameSystem::Instance;
        if (!card || !gs) return;
        // A second tap before the card redrew must not place the street twice.
        if (!Placed(id)) {
            std::string why;
            StreetPtr street = MapMgr::ToShareStreetData(text, id, &why);
            if (!street) {
                // The log gets the parser's reason, the user a short tip. The card keeps its
                // buttons, so placing can be tried again.
                Log::PrintErr("share " + id + ": " + why);
                UIHelp::ShowCommonTip("放置分享的街区/糖块失败");
                return;
            }
            gs->FillShareData(street);
            gs->RefreshChanged();
        }
        card->RefreshUI();
        // Settles on the find button whichever of the two RefreshUI has just revealed.
        Reveal(card->layout, false);
        Reveal(card->checkBtn, true);
    });
}

// The dragging route: nothing is parsed or placed here, the main panel takes over once the
// covering panels are closed.
void MessageBoxShareReceive::FreeSettle() {
    ClosePanelsOverTheStreet();
    if (auto* main = UIManager::Instance()->GetUI<MainPanel>()) {
        main->HideRightMenu();  // the street must be free to drop on
        main->ShowSharePar();
    }
}

void MessageBoxShareReceive::CheckOnClick() {
    ClosePanelsOverTheStreet();
    engine::Handle<MessageBoxShareReceive> self(this);
    const std::string id = data.id;
    WithStreetText([self, id](const std::string& text) {
        MessageBoxShareReceive* card = self.Get();
        StreetPtr street = MapMgr::ToShareStreetData(text, id);
        // The panels are already closed at this point; a street that cannot be read or has no
        // cells just leaves the camera where it is.
        if (!card || !street || street->empty()) return;
        const GameSystem* gs = GameSystem::Instance;
        const GirdList* cells = gs ? gs->GetShareDataByShareId(id) : nullptr;
        if (!cells || cells->empty()) return;
        engine::Camera* cam = StreetMainCamera(card->engine());
        TouchCamera* touch = cam ? cam->node().GetComponent<TouchCamera>() : nullptr;
        // The first cell stands for the whole share: with cells at (4, 0, 6) and (5, 0, 6) the
        // camera heads for (4, 0, 6).
        const GirdPtr& first = cells->front();
        if (touch)
            touch->DoMoveTarget({static_cast<float>(first->posX), static_cast<float>(first->posY),
                                 static_cast<float>(first->posZ)});
    });
}
