// The layer between a tap on the street and the sugar-block editors: the floating option
// canvas over a tapped cell and its modes, the share-selection toggles, the two write
// operations of a sugar block, the build button that is dragged onto the ground to lay a
// new cell, and the four-way direction panel.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/core/Singleton.h"
#include "app/street/model/GirdData.h"
#include "app/ui/UIBase.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/ui/PointerEvents.h"

class Gird;
class OptionCanvas;

// A prompt that runs a confirm action given to it (the delete prompt is one).
class ConfirmActionTarget {
public:
    virtual ~ConfirmActionTarget() = default;
    virtual void SetConfirmAction(std::shared_ptr<std::function<void()>> action) = 0;
};

// A signboard's plate with its group's name; an unnamed group shows none.
void ShowBoardName(engine::Node* board, const std::string& groupName);

// What the options of a block say above them: its name, and its platform when it has one.
std::string OptionTitle(const BuildData& block);

enum class CreateDirc : int { Top = 0, Bottom = 1, Left = 2, Right = 3 };
enum class OptionType : int { Create = 0, Model = 1 };

class OptionCanvas : public engine::Component {
public:
    engine::Handle<engine::Node> createBtn, shareBtn, jumpBtn, editorBtn, layout, shareObj,
        deleteObj;
    engine::Handle<engine::Node> shareSelectImg;
    GirdPtr girdData;

    void ShowCreate();
    void ShowOther();
    void ShowSelect(const GirdPtr& data);
    void Select();
    void RefreshSelect();
    void Create();
    void Share();
    void Jump();
    void Editor();
    void Delete();

protected:
    void OnDisable() override;

private:
    void ReturnToPool();
};

class BuildSystem : public Singleton<BuildSystem> {
public:
    engine::Handle<OptionCanvas> optionObj;
    CreateDirc createDirc = CreateDirc::Top;

    // The tap picker's selected object. The tap picker owns it and installs these two;
    // until it does, the value is kept here.
    std::function<engine::Node*()> getSelectObj;
    std::function<void(engine::Node*)> setSelectObj;
    engine::Node* SelectObj() const;
    void SetSelectObj(engine::Node* n);

    void ShowOption(engine::Node* parent, OptionType optionType);
    void HideOption();
    void ShowShareSelect(engine::Node* parent, const GirdPtr& girdData);
    void CreateLink(int label, const std::string& sugarName, const std::string& sugarUrl, int type,
                    const std::string& overtime, int skin, const std::string& sugarId);
    void UpdateSugarInfo(int label, const std::string& sugarName, const std::string& sugarUrl,
                         int type, const std::string& overtime, int skin,
                         std::function<void()> success,
                         std::function<void(const std::string&)> fail);
    void SetCreateDirc(CreateDirc dirc);

    // The confirm action the delete prompt runs; one object shared by every delete.
    const std::shared_ptr<std::function<void()>>& DeleteAction();

private:
    Gird* SelectedGird() const;
    engine::Handle<engine::Node> selectObj_;
    std::shared_ptr<std::function<void()>> deleteAction_;
};

// On the main screen's build button: dragged out and dropped on the ground, it lays a new
// cell there and opens the new-block editor on it.
class CreateBtn : public engine::Component,
                  public engine::IBeginDragHandler,
                  public engine::IDragHandler,
                  public engine::IEndDragHandler {
public:
    engine::Vec3 touchStartPos;
    engine::Handle<engine::Node> dragObject;

    void OnBeginDrag(engine::PointerEventData& e) override;
    void OnDrag(engine::PointerEventData& e) override;
    void OnEndDrag(engine::PointerEventData& e) override;
};

class SelectDircPanel : public UIBase {
public:
    void Top() { Pick(CreateDirc::Top); }
    void Bottom() { Pick(CreateDirc::Bottom); }
    void Left() { Pick(CreateDirc::Left); }
    void Right() { Pick(CreateDirc::Right); }

private:
    void Pick(CreateDirc d);
};
