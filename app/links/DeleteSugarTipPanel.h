// DeleteSugarTipPanel: the confirmation before a sugar block is deleted. The build options
// hand it the delete action; "OK" runs it at most once per hand-over, cancel runs nothing.
#pragma once

#include <functional>
#include <memory>

#include "app/street/scene/BuildSystem.h"
#include "app/ui/UIBase.h"

class DeleteSugarTipPanel : public ActionUIBase, public ConfirmActionTarget {
public:
    void SetAction(std::shared_ptr<std::function<void()>> a) { action = std::move(a); }
    void SetConfirmAction(std::shared_ptr<std::function<void()>> a) override {
        SetAction(std::move(a));
    }
    void OkOnClick();
    void Close();

private:
    std::shared_ptr<std::function<void()>> action;
};

namespace engine {
class TypeRegistry;
}
void RegisterLinkTypes(engine::TypeRegistry& types);
