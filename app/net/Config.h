// The server's endpoint paths, appended to the API base URL (the setting SeverHost). Paths
// ending in "/" take their value appended directly; the others take a "?" query string.
#pragma once

#include <string>

struct Config {
    // The API server's base URL without a trailing slash.
    static std::string SeverHost();

    // Accounts
    static constexpr const char* GetAuthCodeReq = "/account/sms";
    static constexpr const char* AuthCodeLogin = "/account/sms/login";
    static constexpr const char* AccountLogin = "/account/login";
    static constexpr const char* FogetPassWardCheck = "/account/forget/password";
    static constexpr const char* ChangePassWard = "/account/update/password";
    static constexpr const char* EditorUserInfo = "/account/update";
    static constexpr const char* UpLoadHead = "/account/upload/avatar";

    // Friends, messages, shares
    static constexpr const char* ADDFriend = "/friend/add";
    static constexpr const char* DeleteFriend = "/friend/delete";
    static constexpr const char* GETAccountInfo = "/friend/getAccountInfo";
    static constexpr const char* SelectAccounts = "/friend/selectAccounts";
    static constexpr const char* GetFriends = "/friend/getFriends";
    static constexpr const char* GetMessage = "/friend/getMesaage";
    static constexpr const char* AgreeFriend = "/friend/agreedFriend";
    static constexpr const char* SendMessage = "/friend/send/message";
    static constexpr const char* GetFriendMessage = "/friend/getFriendMessages";
    static constexpr const char* UpdateStatus = "/friend/updateStatus";
    static constexpr const char* AgreedShare = "/friend/agreedShare";
    static constexpr const char* ShareStreet = "/friend/share/street";
    static constexpr const char* ShareSugar = "/friend/share/sugar";
    // The whole street of a share that a list carried by reference.
    static constexpr const char* GetMessageContent = "/friend/getMessageContent";

    // Maps
    static constexpr const char* GetMap = "/map/getMap/";
    static constexpr const char* UpdateMap = "/map/update";
    static constexpr const char* ViewMap = "/map/view/";
    static constexpr const char* AddSugar = "/map/addSugar";
    static constexpr const char* GetShareSugar = "/map/getShareSugar/";
    static constexpr const char* GetShareStreet = "/map/getShareStreet/";
    static constexpr const char* DeleteShareRecord = "/map/delete/";
};
