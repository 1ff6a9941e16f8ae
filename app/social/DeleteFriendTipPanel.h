// DeleteFriendTipPanel: the confirmation before a friend is removed. The card hands it the
// removal; confirming runs it (the removal closes the panel once the server agreed, and
// keeps it open on a refusal), cancelling runs nothing. Leaving drops the action.
#pragma once

#include <functional>
#include <string>

#include "app/ui/UIBase.h"

class DeleteFriendTipPanel : public ActionUIBase {
public:
    using MyAction = std::function<void()>;

    void SetAction(MyAction a) { action = std::move(a); }
    bool HasAction() const { return static_cast<bool>(action); }
    void Delete();
    void Close();
    void OnExit() override;

private:
    MyAction action;
};

// Opens the confirmation for removing `friendId`: confirming removes the friend on the
// server, then from the store and the friend panel's list, calls `removed` and closes; a
// refusal shows its text and keeps the confirmation open.
DeleteFriendTipPanel* ConfirmDeleteFriend(const std::string& friendId,
                                          std::function<void()> removed = {});
