// The three records of friends and messages, each read from one JSON object as the server
// sends it. Every listed member must be present (a missing one throws std::runtime_error);
// null takes the member's default; text members take any JSON value's text form.
#pragma once

#include <string>
#include <vector>

#include "app/net/NetTypes.h"

struct FriendData {
    std::string accountId;
    std::string userName;
    std::string avatar;
    std::vector<std::string> friendId;
    std::string groupId;
    bool deleted = false;

    static FriendData Read(const JsonValue& obj);
};

struct FriendInfo {
    std::string accountId;
    std::string age;
    std::string avatar;
    std::string birthday;
    std::string gender;
    bool mapStatus = true;
    std::string phone;
    int skin = 0;
    std::string userName;

    static FriendInfo Read(const JsonValue& obj);
};

struct MessageData {
    std::string id;
    std::string friendId;
    std::string message;
    int messageType = 0;  // 0 chat, 1 friend request, 2 share notice, 3 street share
    bool status = false;  // read
    std::string userName;
    std::string createTime;
    int agreed = -1;  // 2 waiting, 1 accepted, 0 refused, -1 no answer asked
    // Set when the server left a long street out of a list; fetched by this id on opening.
    std::string contentRef;

    static MessageData Read(const JsonValue& obj);
};
