/*
 * Gathers the registration of the app's component types into one call by handing the same registry
 * to each subsystem's own function. No state is kept here. RunStreetApp calls it before loading
 * the Boot scene. A new subsystem needs its own line in the list for its types to be registered
 * with the rest.
 */
#include "app/root/AppTypes.h"

#include "app/account/LoginPanel.h"
#include "app/account/SDKMgr.h"
#include "app/account/UserInfoPanel.h"
#include "app/anim/AnimTypes.h"
#include "app/guide/GuideTypes.h"
#include "app/input/InputTypes.h"
#include "app/links/DeleteSugarTipPanel.h"
#include "app/res/ResTypes.h"
#include "app/social/FriendInfoPanel.h"
#include "app/social/FriendPanel.h"
#include "app/social/ShareInfoItem.h"
#include "app/street/scene/StreetScene.h"
#include "app/ui/TimeSelectPanel.h"
#include "app/ui/UIBase.h"
#include "engine/core/TypeRegistry.h"

void RegisterAppTypes(engine::TypeRegistry& types) {
    RegisterAppUiTypes(types);
    RegisterResTypes(types);
    RegisterAccountTypes(types);
    RegisterLoginScreenTypes(types);
    RegisterProfileTypes(types);
    RegisterGuideTypes(types);
    RegisterInputTypes(types);
    RegisterStreetSceneTypes(types);
    RegisterLinkTypes(types);
    RegisterFriendInfoTypes(types);
    RegisterFriendScreenTypes(types);
    RegisterTimeSelectTypes(types);
    RegisterSocialTalkTypes(types);
    RegisterAnimTypes(types);
}
