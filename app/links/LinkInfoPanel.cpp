/*
 * Runs the two sugar-block editors and the helpers they share for names, dates and skins. In
 * LinkInfoPanel a link comes from the clipboard or the input field, MatchRegex extracts it, and
 * Propose uses it to suggest a platform and a name. CreateLink then checks the input, requests the
 * link, registers the block through MapMgr and lets BuildSystem place it, each step starting from
 * the success of the one before. EditorLinkInfoPanel is filled by SetData, and Change writes to
 * the shared BuildData only after the update has succeeded. Answers arrive later, so callbacks
 * hold engine handles and check that the panel still exists.
 */
#include "app/links/LinkInfoPanel.h"

#include <algorithm>

#include "app/account/SDKMgr.h"
#include "app/account/UserMgr.h"
#include "app/core/GameRoot.h"
#include "app/core/Log.h"
#include "app/core/SeverTime.h"
#include "app/links/MatchRegex.h"
#include "app/links/PlatformSelectPanel.h"
#include "app/net/HttpMgr.h"
#include "app/street/model/MapMgr.h"
#include "app/street/scene/BuildSystem.h"
#include "app/street/scene/GameSystem.h"
#include "app/street/scene/StreetObjects.h"
#include "app/ui/Prompts.h"
#include "app/ui/TimeSelectPanel.h"
#include "app/ui/UIManager.h"
#include "app/util/Guid.h"
#include "engine/core/Engine.h"
#include "engine/core/TypeRegistry.h"

namespace sugar_editor {

// An unknown number gives an empty name, which blanks the platform label.
std::string PlatformName(int platform) {
    switch (platform) {
        case 0:
            return "京东";
        case 1:
            return "抖音";
        case 2:
            return "淘宝";
        default:
            return "";
    }
}

std::string DueText(const DateTime& d) {
    return std::to_string(d.Year()) + "." + std::to_string(d.Month()) + "." +
           std::to_string(d.Day());
}

// Length is counted in UTF-16 units, not bytes: 16 Chinese characters pass and 17 are refused,
// while an emoji outside the basic plane takes two units.
std::string NameProblem(const std::string& name) {
    if (name.empty()) return "糖块名称不能为空！";
    if (Utf16Length(name) > kNameMax) return "糖块名称过长！";
    return {};
}

DateTime Now() {
    SeverTime* clock = SeverTime::Instance();
    return clock ? clock->CurrTime() : DateTime::Now();
}

DateTime DueFromPicked(int year, int month, int day) {
    // The picker never hands over a value outside its rows, but a date outside the
    // calendar must not reach DateTime's constructor.
    year = std::clamp(year, 1, 9999);
    month = std::clamp(month, 1, 12);
    // The day's limit depends on the year and month, so those are clamped first: 2023, 2, 31
    // becomes 28 February 2023.
    day = std::clamp(day, 1, DateTime::DaysInMonth(year, month));
    const DateTime picked(year, month, day);
    const DateTime now = Now();
    // The picked date is midnight, so today already counts as past once the day has begun. Picking
    // 7 March at 10:00 that day gives 8 March at 10:00.
    if (picked < now) {
        UIHelp::ShowCommonTip("不能使用过去的时间");
        return now.AddDays(1);
    }
    return picked;
}

// The skin number is the child's position in the group, so reordering the children changes what
// stored numbers mean. Children without a toggle still take up a position. No group, or no toggle
// switched on, gives 0.
int SelectedSkin(const ToggleGroupCom* group) {
    if (!group) return 0;
    const engine::Node& n = group->node();
    for (std::size_t i = 0; i < n.childCount(); ++i)
        if (const ToggleCom* t = n.GetChild(i)->GetComponent<ToggleCom>(); t && t->IsOn())
            return static_cast<int>(i);
    return 0;
}

// A number without a matching child leaves the current choice as it is.
void SelectSkin(ToggleGroupCom* group, int value) {
    if (!group || value < 0 || static_cast<std::size_t>(value) >= group->node().childCount())
        return;
    if (ToggleCom* t =
            group->node().GetChild(static_cast<std::size_t>(value))->GetComponent<ToggleCom>())
        t->IsOn(true);
}

}  // namespace sugar_editor

namespace {

using namespace sugar_editor;

// A missing field reads as empty text, which the name and link checks then refuse.
std::string TextOf(const engine::Handle<engine::InputField>& f) {
    const engine::InputField* in = f.Get();
    return in ? in->text() : std::string();
}

// Text set from code raises no change event. That way a proposed name does not count as typed, and
// a pasted link does not set isChanged.
void SetField(const engine::Handle<engine::InputField>& f, const std::string& text) {
    if (engine::InputField* in = f.Get()) in->SetTextWithoutNotify(text);
}

void SetLabel(const engine::Handle<engine::UIText>& t, const std::string& text) {
    if (engine::UIText* u = t.Get()) u->SetText(text);
}

void Tip(const std::string& msg) {
    UIHelp::ShowCommonTip(msg);
}

void OpenPicker() {
    if (auto* picker = UIManager::Instance()->OpenUI<TimeSelectPanel>()) picker->Init(true);
}

void OpenPlatforms() {
    if (auto* sheet = UIManager::Instance()->OpenUI<PlatformSelectPanel>()) sheet->Show();
}

// Limits only what the field displays, in bytes; content keeps the whole link.
constexpr std::size_t kLinkShown = 40;

}  // namespace

// --- LinkInfoPanel ------------------------------------------------------------------------

void LinkInfoPanel::OnEnter() {
    ActionUIBase::OnEnter();
    // A fetch left over from an earlier opening must not propose its title for the new block.
    if (preview_) preview_->Cancel();
    content.clear();
    isChanged = false;
    SetField(linkInputField, "");
    SetField(nameInputField, "");
    SetLabel(dueTimeText, "");
    SetSelectSkin(0);
    SetPlatform(0);
    // SetPlatform above marks the platform as picked by the user, so the flag has to be cleared
    // after that call, or links could no longer suggest one.
    platformPicked_ = false;
    nameTyped_ = false;
    // OnEnter runs on each opening, but the listener is added once; a non-negative nameListener_
    // shows that it is in place.
    if (engine::InputField* name = nameInputField.Get(); name && nameListener_ < 0) {
        engine::Handle<LinkInfoPanel> self(this);
        nameListener_ = name->onValueChanged.AddListener([self](const std::string&) {
            if (LinkInfoPanel* p = self.Get()) p->nameTyped_ = true;
        });
    }
    if (SDKMgr* sdk = SDKMgr::Instance()) {
        // The first registration of a key stays, so the answer finds the panel afresh.
        sdk->ReadCilpBoard([](const std::string& text) {
            UIManager* ui = UIManager::Instance();
            if (ui && ui->GetUIState<LinkInfoPanel>() == UIState::Show)
                if (auto* p = ui->GetUI<LinkInfoPanel>()) p->OnClipBoard(text);
        });
    }
    dueDateTime = Now().AddDays(1);
    RefreshDueTimeText();
}

void LinkInfoPanel::OnClipBoard(const std::string& text) {
    content = MatchRegex::MatchURLString(text);
    // Only what was recognised: the clipboard may hold anything the user copied.
    Log::Print("读取剪切板+" + content);
    // With a 60-byte link the field shows the first 40 bytes, while CreateLink still uses all 60
    // from content as long as the user does not edit the field.
    SetField(linkInputField, content.size() > kLinkShown ? content.substr(0, kLinkShown) : content);
    Propose(content);
}

// Called for the clipboard link and again on each edit of the field. An empty link or one that is
// no web address leaves earlier proposals alone.
void LinkInfoPanel::Propose(const std::string& link) {
    if (link.empty()) return;
    // The address the confirm step would test.
    const std::string url =
        MatchRegex::CheckCompletion(link) ? link : MatchRegex::CompletionHttps(link);
    if (!link_preview::IsWebAddress(url)) return;
    // A platform the user picked is never replaced, and a negative result means the host belongs
    // to no known platform.
    if (const GameRoot* root = GameRoot::Instance(); root && !platformPicked_)
        if (const int known = link_preview::PlatformOfHost(url, root->excelData.platforms);
            known >= 0)
            SetPlatformFromLink(known);
    if (!preview_) preview_ = std::make_unique<LinkPreview>(engine().http());
    // An edit that leaves the address unchanged lets the running fetch go on instead of starting
    // it again.
    if (preview_->pending() && preview_->url() == url) return;
    engine::Handle<LinkInfoPanel> self(this);
    preview_->Start(url, [self](const std::string& title) {
        if (LinkInfoPanel* p = self.Get()) p->OnPreviewTitle(title);
    });
}

void LinkInfoPanel::OnPreviewTitle(const std::string& title) {
    UIManager* ui = UIManager::Instance();
    // The panel object can still exist while hidden, so a live handle alone does not show that the
    // title is wanted.
    if (!ui || ui->GetUIState<LinkInfoPanel>() != UIState::Show) return;
    engine::InputField* name = nameInputField.Get();
    // Whatever the user wrote, or is composing, stays.
    if (!name || nameTyped_ || !name->text().empty() || !name->composition().empty()) return;
    // Cut to the limit NameProblem checks, so a long page title does not become a name the editor
    // refuses.
    SetField(nameInputField, link_preview::CutToUnits(title, kNameMax));
}

void LinkInfoPanel::SetPlatform(int value) {
    platform = value;
    platformPicked_ = true;
    SetLabel(platformText, PlatformName(value));
}

// Unlike SetPlatform, this leaves platformPicked_ alone, so a later link may still change the
// suggestion.
void LinkInfoPanel::SetPlatformFromLink(int value) {
    platform = value;
    SetLabel(platformText, PlatformName(value));
}

void LinkInfoPanel::EditorPlatform() {
    OpenPlatforms();
}

void LinkInfoPanel::EditorDueTime() {
    OpenPicker();
}

void LinkInfoPanel::SetDueTime(int year, int month, int day) {
    dueDateTime = DueFromPicked(year, month, day);
    RefreshDueTimeText();
}

void LinkInfoPanel::RefreshDueTimeText() {
    SetLabel(dueTimeText, DueText(dueDateTime));
}

void LinkInfoPanel::OnValueChange(const std::string& text) {
    // From now on CreateLink reads the link from the field and no longer relies on content.
    isChanged = true;
    Propose(MatchRegex::MatchURLString(text));
}

int LinkInfoPanel::GetSelectSkin() const {
    return SelectedSkin(toggleGroup.Get());
}

void LinkInfoPanel::SetSelectSkin(int value) {
    SelectSkin(toggleGroup.Get(), value);
}

// Checks the name, then the link, and stops at the first problem with a tip, before anything is
// sent.
void LinkInfoPanel::CreateLink() {
    if (const std::string why = NameProblem(TextOf(nameInputField)); !why.empty()) {
        Tip(why);
        return;
    }
    // Without an edit the field may hold a shortened link, so it must not be read back then.
    if (isChanged) content = MatchRegex::MatchURLString(TextOf(linkInputField));
    if (content.empty()) {
        Tip("非法链接!");
        return;
    }
    // A link that is already complete is requested once. One that had to be completed gets a
    // second attempt.
    if (MatchRegex::CheckCompletion(content))
        TestAndAdd(content, false);
    else
        TestAndAdd(MatchRegex::CompletionHttps(content), true);
}

void LinkInfoPanel::TestAndAdd(const std::string& url, bool retry) {
    engine::Handle<LinkInfoPanel> self(this);
    auto again = [self, url](const std::string& msg) {
        // The second attempt passes retry = false, so its failure ends in a tip and there are at
        // most two rounds. If the panel is gone, the message is shown at once.
        if (LinkInfoPanel* p = self.Get())
            p->TestAndAdd(url, false);
        else
            Tip(msg);
    };
    std::function<void(const std::string&)> fail = Tip;
    if (retry) fail = again;
    HttpMgr::Instance()->Request(
        url,
        [self, url, fail](const std::string&) {
            // Success receives the same failure handler, so in the first round a refused
            // registration also leads to the second attempt.
            if (LinkInfoPanel* p = self.Get()) p->Success(url, fail);
        },
        fail, true);
}

void LinkInfoPanel::Success(const std::string& url, std::function<void(const std::string&)> fail) {
    // The same new id goes to the server and to the placed block, which ties the two together.
    const std::string sugarId = NewGuid();
    // Name, date and platform are read before the request and captured, so edits made while
    // waiting cannot make the placed block differ from the registered one.
    const std::string name = TextOf(nameInputField);
    const std::string due = dueDateTime.ToString();
    const int label = platform;
    engine::Handle<LinkInfoPanel> self(this);
    MapMgr::Instance().AddSugar(
        UserMgr::Instance().userData.accountId, label, name, url, 1, due, sugarId,
        [self, label, name, url, due, sugarId](const nlohmann::json&) {
            LinkInfoPanel* p = self.Get();
            // The server has accepted the block by now, so it is placed even if the panel is gone;
            // it then gets skin 0.
            const int skin = p ? p->GetSelectSkin() : 0;
            BuildSystem::Instance().CreateLink(label, name, url, 1, due, skin, sugarId);
            if (p) p->Close();
        },
        [fail](const std::string& msg) {
            if (fail) fail(msg);
        });
}

void LinkInfoPanel::Close() {
    // Stops the title fetch, since its result is of no use once the panel closes.
    if (preview_) preview_->Cancel();
    if (UIManager* ui = UIManager::Instance()) ui->CloseUI(this);
}

// --- EditorLinkInfoPanel ------------------------------------------------------------------

void EditorLinkInfoPanel::SetData(std::shared_ptr<BuildData> data) {
    buildData = std::move(data);
    RefreshUI();
}

void EditorLinkInfoPanel::RefreshUI() {
    // Without a record the fields are emptied, so nothing of an earlier block stays on display.
    if (!buildData) {
        SetField(linkInputField, "");
        SetField(nameInputField, "");
        SetLabel(dueTimeText, "");
        SetPlatform(0);
        SetSelectSkin(0);
        return;
    }
    const BuildData& b = *buildData;
    SetField(linkInputField, b.link.value_or(""));
    SetSelectSkin(b.skin);
    SetPlatform(b.label);
    SetField(nameInputField, b.name.value_or(""));
    const std::string due = b.dueTime.value_or("");
    DateTime parsed;
    // A block without a due date is shown as due one day after its creation: created on 7 March
    // 2024, it shows 2024.3.8. Dates that cannot be parsed fall back to MinValue.
    if (due.empty()) {
        if (DateTime::TryParse(b.createTime.value_or(""), parsed))
            dueDateTime = parsed.AddDays(1);
        else
            dueDateTime = DateTime::MinValue();
    } else {
        dueDateTime = DateTime::TryParse(due, parsed) ? parsed : DateTime::MinValue();
    }
    RefreshDueTimeText();
}

void EditorLinkInfoPanel::OnEnter() {
    ActionUIBase::OnEnter();
}

int EditorLinkInfoPanel::GetSelectSkin() const {
    return SelectedSkin(toggleGroup.Get());
}

void EditorLinkInfoPanel::SetSelectSkin(int value) {
    SelectSkin(toggleGroup.Get(), value);
}

void EditorLinkInfoPanel::EditorDueTime() {
    OpenPicker();
}

void EditorLinkInfoPanel::SetDueTime(int year, int month, int day) {
    dueDateTime = DueFromPicked(year, month, day);
    RefreshDueTimeText();
}

void EditorLinkInfoPanel::RefreshDueTimeText() {
    SetLabel(dueTimeText, DueText(dueDateTime));
}

void EditorLinkInfoPanel::EditorPlatform() {
    OpenPlatforms();
}

void EditorLinkInfoPanel::SetPlatform(int value) {
    platform = value;
    SetLabel(platformText, PlatformName(value));
}

// Sends the edit in two steps, first a request to the link and then the update. The record changes
// only after both succeed; a failure of either shows a tip.
void EditorLinkInfoPanel::Change() {
    const std::string name = TextOf(nameInputField);
    if (const std::string why = NameProblem(name); !why.empty()) {
        Tip(why);
        return;
    }
    const std::string link = MatchRegex::MatchURLString(TextOf(linkInputField));
    if (link.empty()) {
        Tip("非法链接!");
        return;
    }
    engine::Handle<EditorLinkInfoPanel> self(this);
    HttpMgr::Instance()->Request(
        link,
        [self, name, link](const std::string&) {
            EditorLinkInfoPanel* p = self.Get();
            // The platform, skin and date are read from the panel only now, so without it there is
            // nothing to send.
            if (!p) return;
            const int label = p->platform, skin = p->GetSelectSkin();
            const std::string due = p->dueDateTime.ToString();
            // Captured before the update goes out, so giving the panel another block meanwhile
            // cannot send these values to the wrong record.
            std::shared_ptr<BuildData> edited = p->buildData;
            BuildSystem::Instance().UpdateSugarInfo(
                label, name, link, 1, due, skin,
                [self, edited, label, name, skin, due, link] {
                    Tip("修改成功!");
                    if (EditorLinkInfoPanel* q = self.Get()) q->Close();
                    // The panel may have had no record; the update still went out, but there is
                    // nothing local to change.
                    if (!edited) return;
                    edited->label = label;
                    edited->name = name;
                    edited->skin = skin;
                    edited->dueTime = due;
                    edited->link = link;
                    edited->type = 1;
                    // Comes last, so GameSystem sees the record with all its new values.
                    if (GameSystem* gs = GameSystem::Instance) gs->BlockEdited(edited);
                },
                Tip);
        },
        Tip, true);
}

void EditorLinkInfoPanel::Close() {
    if (UIManager* ui = UIManager::Instance()) ui->CloseUI(this);
}

// The strings are the names the registry knows these members by, so renaming a C++ member does not
// change them, and a changed string must also change wherever it is used.
void RegisterLinkEditorTypes(engine::TypeRegistry& t) {
    t.Register<LinkInfoPanel>("LinkInfoPanel")
        .Base<ActionUIBase>()
        .RequiredField("linkInputField", &LinkInfoPanel::linkInputField)
        .RequiredField("nameInputField", &LinkInfoPanel::nameInputField)
        .RequiredField("dueTimeText", &LinkInfoPanel::dueTimeText)
        .RequiredField("toggleGroup", &LinkInfoPanel::toggleGroup)
        .RequiredField("dueTimeBtn", &LinkInfoPanel::dueTimeBtn)
        .RequiredField("platformText", &LinkInfoPanel::platformText)
        .Method("EditorPlatform", &LinkInfoPanel::EditorPlatform)
        .Method("EditorDueTime", &LinkInfoPanel::EditorDueTime)
        .Method("OnValueChange", &LinkInfoPanel::OnValueChange)
        .Method("CreateLink", &LinkInfoPanel::CreateLink)
        .Method("Close", &LinkInfoPanel::Close);
    t.Register<EditorLinkInfoPanel>("EditorLinkInfoPanel")
        .Base<ActionUIBase>()
        .RequiredField("linkInputField", &EditorLinkInfoPanel::linkInputField)
        .RequiredField("nameInputField", &EditorLinkInfoPanel::nameInputField)
        .RequiredField("dueTimeText", &EditorLinkInfoPanel::dueTimeText)
        .RequiredField("toggleGroup", &EditorLinkInfoPanel::toggleGroup)
        .RequiredField("dueTimeBtn", &EditorLinkInfoPanel::dueTimeBtn)
        .RequiredField("platformText", &EditorLinkInfoPanel::platformText)
        .Method("EditorPlatform", &EditorLinkInfoPanel::EditorPlatform)
        .Method("EditorDueTime", &EditorLinkInfoPanel::EditorDueTime)
        .Method("Change", &EditorLinkInfoPanel::Change)
        .Method("Close", &EditorLinkInfoPanel::Close);
}
