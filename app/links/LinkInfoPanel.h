// The two sugar-block editors: LinkInfoPanel makes a new block on the selected cell from a
// pasted link, EditorLinkInfoPanel changes the selected cell's block. Both check the name
// and the link, test that the link answers, and only then write.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/links/LinkPreview.h"
#include "app/street/model/GirdData.h"
#include "app/ui/TimeSelectPanel.h"
#include "app/ui/ToggleCom.h"
#include "app/ui/UIBase.h"
#include "app/util/DateTime.h"
#include "engine/ui/Controls.h"

// What both editors show and read the same way.
namespace sugar_editor {
constexpr int kNameMax = 16;  // UTF-16 code units
std::string PlatformName(int platform);
// "2024.3.7": no leading zeros.
std::string DueText(const DateTime& d);
// The tip for a name the editors refuse, or "" when it is good.
std::string NameProblem(const std::string& name);
// The server's now, or the device's before the clock component exists.
DateTime Now();
// Midnight of that date with the day clamped to the month; a past date gives now plus one
// day and the tip.
DateTime DueFromPicked(int year, int month, int day);
int SelectedSkin(const ToggleGroupCom* group);
void SelectSkin(ToggleGroupCom* group, int value);
}  // namespace sugar_editor

class LinkInfoPanel : public ActionUIBase, public DueTimeTarget {
public:
    engine::Handle<engine::InputField> linkInputField;
    engine::Handle<engine::InputField> nameInputField;
    engine::Handle<engine::UIText> dueTimeText;
    engine::Handle<ToggleGroupCom> toggleGroup;
    engine::Handle<engine::Button> dueTimeBtn;
    engine::Handle<engine::UIText> platformText;
    std::string content;  // the recognised link at full length
    bool isChanged = false;
    DateTime dueDateTime;
    int platform = 0;

    void OnEnter() override;
    void SetPlatform(int value);
    void EditorPlatform();
    void EditorDueTime();
    void SetDueTime(int year, int month, int day) override;
    void RefreshDueTimeText();
    void OnValueChange(const std::string& text);
    int GetSelectSkin() const;
    void SetSelectSkin(int value);
    void CreateLink();
    void Success(const std::string& url, std::function<void(const std::string&)> fail);
    void Close();

    // The native side's clipboard answer.
    void OnClipBoard(const std::string& text);
    // The page's title as the proposed name, while the user has not written one.
    void OnPreviewTitle(const std::string& title);
    // The fetch of the recognised link's page, while one runs (for tests).
    const LinkPreview* preview() const { return preview_.get(); }

private:
    // Tests the link, then registers and places the block; retry: a failure tries once more.
    void TestAndAdd(const std::string& url, bool retry);
    // Proposes a platform from the link's host and fetches its page for a name.
    void Propose(const std::string& link);
    void SetPlatformFromLink(int value);

    std::unique_ptr<LinkPreview> preview_;
    bool platformPicked_ = false;  // the user chose one on the sheet
    bool nameTyped_ = false;       // the user has edited the name since the panel opened
    int nameListener_ = -1;
};

class EditorLinkInfoPanel : public ActionUIBase, public DueTimeTarget {
public:
    engine::Handle<engine::InputField> linkInputField;
    engine::Handle<engine::InputField> nameInputField;
    engine::Handle<engine::UIText> dueTimeText;
    engine::Handle<ToggleGroupCom> toggleGroup;
    engine::Handle<engine::Button> dueTimeBtn;
    engine::Handle<engine::UIText> platformText;
    std::shared_ptr<BuildData> buildData;
    DateTime dueDateTime;
    int platform = 0;

    void SetData(std::shared_ptr<BuildData> data);
    void RefreshUI();
    void OnEnter() override;
    int GetSelectSkin() const;
    void SetSelectSkin(int value);
    void EditorDueTime();
    void SetDueTime(int year, int month, int day) override;
    void RefreshDueTimeText();
    void EditorPlatform();
    void SetPlatform(int value);
    void Change();
    void Close();
};

namespace engine {
class TypeRegistry;
}
void RegisterLinkEditorTypes(engine::TypeRegistry& types);
