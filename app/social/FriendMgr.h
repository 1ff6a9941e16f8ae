// FriendMgr: the client-side store of friends and messages, kept fresh by polling while the
// main scene runs, and the wrappers of every friend, message and share endpoint: each
// applies the envelope rule and reports the operation's fixed failure text when the answer
// cannot be read or the caller's success handler fails. Records handed out are copies.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/core/Singleton.h"
#include "app/net/NetTypes.h"
#include "app/social/FriendData.h"
#include "engine/assets/Asset.h"

class FriendMgr : public Singleton<FriendMgr> {
public:
    using HeadAction = std::function<void(const engine::ImagePtr&)>;
    using FriendAction = std::function<void(const FriendData&)>;
    static constexpr float kPollSeconds = 5.0f;

    std::vector<std::string> applyingAccount;
    std::map<std::string, std::vector<MessageData>> messageDirc;
    std::map<std::string, engine::ImagePtr> friendHeads;
    std::vector<MessageData> leaveMessages;
    std::vector<FriendData> friendList;
    std::vector<std::string> shareFriendCache;
    // Names of accounts that are neither the user nor a friend, learnt once: inbox rows are
    // redrawn on every poll, and the server limits profile lookups per minute.
    std::map<std::string, std::string> otherNames;
    std::map<std::string, std::vector<TextAction>> pendingNames;
    float updateTimer = 0;

    // Set by the friend panel while it is open: redraws after a poll that asked for it.
    std::function<void()> refreshFriendList;
    std::function<void()> refreshMessageList;

    // Advances the poll timer by the frame's time; polls the friend list, then the inbox,
    // every 5 seconds whether or not the previous answers came.
    void OnUpdate(float deltaTime);
    void UpdateFriendList(bool isRefreshUI);
    void UpdateLeaveMessage(bool isRefreshUI);

    int CotainsFriend(const std::string& friendId) const;
    void DeleteFriend(const std::string& friendId);
    void GetFriendDataByAccountId(const std::string& accountId, FriendAction success,
                                  TextAction fail);
    // The own name, a friend's, or the server's; empty when nothing could be learnt.
    void GetUserName(const std::string& accountId, TextAction success);
    // The default head for an empty address or a failed download (not remembered).
    void GetHead(const std::string& avatar, HeadAction success);

    void AddMessage(const std::string& friendId, const MessageData& message);
    std::optional<std::vector<MessageData>> GetFriendMessageDatas(
        const std::string& friendId) const;
    bool ContainsMessageKey(const std::string& friendId) const;
    int ContainsMessageId(const std::string& friendId, const std::string& messageId) const;
    void AddLeaveMessage(const MessageData& message);
    int ContainsLeaveMessage(const std::string& id) const;
    std::vector<MessageData> GetLeaveMessage(int messageType) const;
    void UpdateLeaveStaus(const std::string& id);
    int GetLeaveUnReadMessageCount() const;
    bool IsApplyIng(const std::string& accountId) const;
    void AddApplyAcount(const std::string& account);
    void AddShareFriend(const std::string& accountId);
    bool CotainsShareFriend(const std::string& accountId) const;
    void ClearShareFriend() { shareFriendCache.clear(); }

    // A poll answer applied by the merge rules; an unreadable one empties that list.
    void ApplyFriendList(const JsonValue& answer);
    void ApplyLeaveMessages(const JsonValue& answer);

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
    // The message's whole text: at once when the list carried it, else fetched by its
    // reference (a long street share); fails with "获取消息失败".
    void GetMessageContent(const MessageData& message, TextAction success, TextAction fail);
};
