// SystemDialogBoxPanel: the conversation with the app itself: every friend request the user
// received, each answered with its own accept and refuse buttons.
#pragma once

#include <vector>

#include "app/social/FriendData.h"
#include "app/ui/UIBase.h"
#include "engine/ui/Controls.h"
#include "engine/ui/RectTransform.h"

class SystemDialogBoxPanel : public ActionUIBase {
public:
    engine::Handle<engine::RectTransform> content;
    FriendData friendData;
    engine::Handle<engine::ScrollRect> scrollRect;

    void SetAccountId(const FriendData& friendInfo);
    void RefreshUI(const std::vector<MessageData>& datas);
    void ClearMessageList();
    void FroceBottom();
    void Close();
};
