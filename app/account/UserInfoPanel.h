// UserInfoPanel: the signed-in user's profile. One tab shows and edits the record (head,
// nickname, birthday, age, gender, skin) and saves the changed values; the other previews
// the own street and switches whether friends may view it. The nickname and the gender come
// from their own small pickers, the birthday from the date picker.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/street/scene/CheckView.h"
#include "app/ui/TimeSelectPanel.h"
#include "app/ui/ToggleCom.h"
#include "app/ui/UIBase.h"
#include "engine/ui/Controls.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Widgets.h"

class UserInfoPanel : public ActionUIBase, public BirthTarget {
public:
    static constexpr const char* kUnset = "未填写";

    engine::Handle<engine::Node> userInfoPanel;  // the two tab pages
    engine::Handle<engine::Node> showMapPanel;
    engine::Handle<engine::Node> toggleUserObj;  // markers of the selected tab
    engine::Handle<engine::Node> toggleMapObj;
    engine::Handle<engine::UIImage> headImg;
    engine::Handle<engine::UIText> nameText;
    engine::Handle<engine::RectTransform> nameLayout;
    engine::Handle<engine::Node> changeNameIcon;
    engine::Handle<engine::UIText> accountIdText;
    engine::Handle<engine::InputField> ageInputField;
    engine::Handle<engine::UIText> birthText;
    engine::Handle<engine::UIText> genderText;
    std::vector<engine::Handle<ToggleCom>> skinToggleGroups;  // in skin-number order
    engine::Handle<engine::Node> selectShowImg;               // the visibility switch
    std::vector<engine::Handle<engine::Node>> selectSprite;   // its looks: visible, hidden
    engine::Handle<engine::Node> tipPanel;                    // shown while the map is hidden
    engine::Handle<CheckView> mapView;                        // the own street, read-only
    // Choosing a new head: a path field (a file the platform hands over lands in it too).
    engine::Handle<engine::Node> headPathPanel;
    engine::Handle<engine::InputField> headPathInput;
    int genderValue = 0;

    void OnEnter() override;
    void OnExit() override;

    void ChangeNameBtn();
    void EditorBirth();
    void EditorGender();
    void ChangePassWord();
    void ChangeHead();
    void UpLoadHead();
    void CloseHeadPath();
    void Save();
    void ShowUserInfo();
    void ShowMap();
    void SetSelectShow();
    void Close();

    // Called by the pickers.
    void ChangeName(const std::string& name);
    void SetGender(int gender);
    void SetBirth(int year, int month, int day) override;

    // What Save() sends: each value the user changed, none for one left as it was.
    struct Changes {
        std::optional<std::string> userName, age, birthday, gender;
        int skin = 0;
    };
    Changes Collect() const;

    // The file a typed or pasted path names.
    static std::string HeadPath(std::string typed);
    // What stops a head image from being sent ("" when it may go): size and kind.
    static std::string HeadProblem(const std::string& bytes);

private:
    void RefreshSelectShow();
    void RefreshNameIcon();
    void ShowHead(const std::string& avatar);
    void OnSkinToggled(ToggleCom* on);
    void RelayoutName();
    std::string NameShown() const;
};

namespace engine {
class TypeRegistry;
}
// The profile screen and its two pickers.
void RegisterProfileTypes(engine::TypeRegistry& types);
