// FriendMgr: the client-side store of friends and messages. This part holds its server
// operations: each wraps one friend, message or share endpoint with the envelope rule, and
// reports the operation's fixed failure text when the answer cannot be read or the
// caller's success handler fails.
#pragma once

#include <string>

#include "app/core/Singleton.h"
#include "app/net/NetTypes.h"

class FriendMgr : public Singleton<FriendMgr> {
public:
    void AddFriend(const std::string& accountId, const std::string& friendId, JsonAction success,
                   TextAction fail, const std::string& avatar = {}, const std::string& groupId = {},
                   const std::string& userName = {});
    // Any answer the transport accepts is success (nothing is read).
    void DeleteFriend(const std::string& accountId, const std::string& friendId, NetAction success,
                      TextAction fail);
    void GetAccountInfo(const std::string& accountId, JsonAction success, TextAction fail,
                        bool isShowRequestWait);
    void SelectAccounts(const std::string& key, JsonAction success, TextAction fail);
    void GetFriends(const std::string& accountId, JsonAction success, TextAction fail,
                    bool isShowRequest);
    void GetMessage(const std::string& accountId, JsonAction success, TextAction fail,
                    bool isShowRequest);
    void AgreedFriend(const std::string& accountId, const std::string& friendId, bool agreed,
                      JsonAction success, TextAction fail);
    void SendMessage(const std::string& sendId, const std::string& friendId,
                     const std::string& message, JsonAction success, TextAction fail);
    void GetFriendMessage(const std::string& accountId, const std::string& friendId,
                          JsonAction success, TextAction fail, bool isShowWait);
    // Only the success side is wrapped; failures come straight from the transport.
    void UpdateStatus(const std::string& id, JsonAction success, TextAction fail);
    void AgreedShare(const std::string& messageId, bool agreed, JsonAction success,
                     TextAction fail);
    void ShareStreet(const std::string& accountId, const std::string& friendId,
                     const std::string& streetData, JsonAction success, TextAction fail);
    void ShareSugar(const std::string& accountId, const std::string& friendId,
                    const std::string& sugarId, JsonAction success, TextAction fail);
};
