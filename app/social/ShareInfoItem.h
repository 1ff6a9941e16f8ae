// ShareInfoItem: one friend in the share panel; its button sends the selected street.
#pragma once

#include "app/social/FriendData.h"
#include "engine/core/Component.h"
#include "engine/core/Node.h"
#include "engine/ui/Widgets.h"

class ShareInfoItem : public engine::Component {
public:
    engine::Handle<engine::UIImage> icon;
    engine::Handle<engine::UIText> nickNameText;
    engine::Handle<engine::UIText> accoundIdText;
    engine::Handle<engine::Node> shareOn;
    engine::Handle<engine::Node> shareOff;
    FriendData friendData;
    bool isOn = false;

    void RefreshUI(const FriendData& data);
    void Share();
};

namespace engine {
class TypeRegistry;
}
// The conversation and share screens, their bubbles and rows.
void RegisterSocialTalkTypes(engine::TypeRegistry& types);
