/*
 * Sends the friend and message requests through HttpMgr and keeps the answers in local lists that
 * the screens draw from. OnUpdate drives two polls, whose answers are merged into friendList and
 * leaveMessages before the panel's refresh hooks run. Lookups of a friend, a name or a head try
 * the held data first and go to the server only on a miss, so a callback may run before the call
 * returns. The lists are searched from the front by id; an index found that way holds only until
 * the list changes.
 */
#include "app/social/FriendMgr.h"

#include <algorithm>
#include <memory>

#include "app/account/UserMgr.h"
#include "app/core/Log.h"
#include "app/net/Envelope.h"
#include "app/net/HttpMgr.h"
#include "app/res/ResourcesManager.h"
#include "engine/assets/AssetRegistry.h"

namespace {
// Builds the text handler given to HttpMgr. The callbacks and the fallback text are moved into the
// closure, because the answer can come after the wrapper that made it has returned.
TextAction Checked(JsonAction success, TextAction fail, std::string fallback) {
    return [success = std::move(success), fail = std::move(fail), fallback = std::move(fallback)](
               const std::string& text) { Envelope::ApplyOr(text, success, fail, fallback); };
}
}  // namespace

void FriendMgr::AddFriend(const std::string& accountId, const std::string& friendId,
                          JsonAction success, TextAction fail, const std::string& avatar,
                          const std::string& groupId, const std::string& userName) {
    // `fail` is copied into Checked, not moved, here and in the wrappers below: the same argument
    // list passes it again as the transport's own failure handler, and the order in which
    // arguments are evaluated is not fixed.
    HttpMgr::Instance()->AddFriend(accountId, friendId,
                                   Checked(std::move(success), fail, "添加好友失败"), fail, avatar,
                                   groupId, userName);
}

void FriendMgr::DeleteFriend(const std::string& accountId, const std::string& friendId,
                             NetAction success, TextAction fail) {
    HttpMgr::Instance()->DeleteFriend(
        accountId, friendId,
        [success, fail] {
            // No answer text arrives here, so Checked cannot be used. The try does its part: an
            // exception from the caller's handler becomes the failure text instead of escaping
            // into the transport.
            try {
                if (success) success();
            } catch (const std::exception&) {
                if (fail) fail("删除好友失败");
            }
        },
        fail);
}

void FriendMgr::GetAccountInfo(const std::string& accountId, JsonAction success, TextAction fail,
                               bool isShowRequestWait) {
    HttpMgr::Instance()->GetAccountInfo(
        accountId, Checked(std::move(success), fail, "查询账号信息失败"), fail, isShowRequestWait);
}

void FriendMgr::SelectAccounts(const std::string& key, JsonAction success, TextAction fail) {
    HttpMgr::Instance()->SelectAccounts(
        key,
        [success, fail](const std::string& text) {
            Envelope::ApplyOr(
                text,
                [success](const JsonValue& doc) {
                    try {
                        if (success) success(doc);
                    } catch (const std::exception& e) {
                        // The log keeps the real cause, which the fixed text shown to the user
                        // hides. The rethrow is needed so that ApplyOr still sees the failure and
                        // reports that text.
                        Log::PrintErr(e.what());
                        throw;
                    }
                },
                fail, "该用户不存在");
        },
        fail);
}

void FriendMgr::GetFriends(const std::string& accountId, JsonAction success, TextAction fail,
                           bool isShowRequest) {
    HttpMgr::Instance()->GetFriends(
        accountId, Checked(std::move(success), fail, "获取好友列表失败"), fail, isShowRequest);
}

void FriendMgr::GetMessage(const std::string& accountId, JsonAction success, TextAction fail,
                           bool isShowRequest) {
    HttpMgr::Instance()->GetMessage(
        accountId, Checked(std::move(success), fail, "查询好友消息失败"), fail, isShowRequest);
}

void FriendMgr::AgreedFriend(const std::string& accountId, const std::string& friendId, bool agreed,
                             JsonAction success, TextAction fail) {
    HttpMgr::Instance()->AgreedFriend(accountId, friendId, agreed,
                                      Checked(std::move(success), fail, "查询是否同意添加好友失败"),
                                      fail);
}

void FriendMgr::SendMessage(const std::string& sendId, const std::string& friendId,
                            const std::string& message, JsonAction success, TextAction fail) {
    HttpMgr::Instance()->SendMessage(sendId, friendId, message,
                                     Checked(std::move(success), fail, "消息发送失败"), fail);
}

void FriendMgr::GetFriendMessage(const std::string& accountId, const std::string& friendId,
                                 JsonAction success, TextAction fail, bool isShowWait) {
    HttpMgr::Instance()->GetFriendMessage(
        accountId, friendId, Checked(std::move(success), fail, "获取消息失败"), fail, isShowWait);
}

void FriendMgr::UpdateStatus(const std::string& id, JsonAction success, TextAction fail) {
    HttpMgr::Instance()->UpdateStatus(id, Checked(std::move(success), fail, "获取消息失败"), fail);
}

void FriendMgr::AgreedShare(const std::string& messageId, bool agreed, JsonAction success,
                            TextAction fail) {
    HttpMgr::Instance()->AgreedShare(messageId, agreed,
                                     Checked(std::move(success), fail, "接收分享失败"), fail);
}

void FriendMgr::ShareStreet(const std::string& accountId, const std::string& friendId,
                            const std::string& streetData, JsonAction success, TextAction fail) {
    HttpMgr::Instance()->ShareStreet(accountId, friendId, streetData,
                                     Checked(std::move(success), fail, "分享街区失败"), fail);
}

void FriendMgr::ShareSugar(const std::string& accountId, const std::string& friendId,
                           const std::string& sugarId, JsonAction success, TextAction fail) {
    HttpMgr::Instance()->ShareSugar(accountId, friendId, sugarId,
                                    Checked(std::move(success), fail, "分享糖块失败"), fail);
}

void FriendMgr::GetMessageContent(const MessageData& message, TextAction success, TextAction fail) {
    if (message.contentRef.empty()) {
        // The handler runs before GetMessageContent returns in this case, so a caller must have
        // its own state ready before the call.
        if (success) success(message.message);
        return;
    }
    HttpMgr::Instance()->GetMessageContent(message.contentRef,
                                           Checked(
                                               [success](const JsonValue& doc) {
                                                   // `at` throws when "data" or "message" is missing.
                                                   // Inside Checked that ends in the failure text, so
                                                   // success is not called with a half-read answer.
                                                   const std::string text =
                                                       JsonText(doc.at("data").at("message"));
                                                   if (success) success(text);
                                               },
                                               fail, "获取消息失败"),
                                           fail);
}

// ---- store ----------------------------------------------------------------------------

namespace {
// Returns the position of the first element that `key` accepts, or -1. For ids {7, 9}, looking for
// 9 gives 1 and looking for 12 gives -1. Callers must test for a negative result before casting to
// size_t, where -1 would become a huge index.
template <class T, class Key>
int IndexOf(const std::vector<T>& list, const Key& key) {
    for (size_t i = 0; i < list.size(); ++i)
        if (key(list[i])) return static_cast<int>(i);
    return -1;
}

// Keeps the order of first insertion; adding a value already held changes nothing.
void AddUnique(std::vector<std::string>& list, const std::string& v) {
    if (std::find(list.begin(), list.end(), v) == list.end()) list.push_back(v);
}

const std::string& OwnId() {
    return UserMgr::Instance().userData.accountId;
}
}  // namespace

void FriendMgr::OnUpdate(float deltaTime) {
    updateTimer += deltaTime;
    if (updateTimer < kPollSeconds) return;
    // The timer restarts from zero and drops the excess: 4.9 s plus a 0.3 s frame polls once and
    // leaves 0, not 0.2. A very long frame therefore causes one poll, not a burst of them.
    updateTimer = 0;
    UpdateFriendList(true);
    UpdateLeaveMessage(true);
}

// Merges by account id. A known friend is replaced in place, so the order on screen stays steady,
// and a new one goes to the end. With A, B held and B, C in the answer the result is A, new B, C:
// a friend missing from the answer is kept.
void FriendMgr::ApplyFriendList(const JsonValue& answer) {
    try {
        const JsonValue& data = answer.at("data");
        // A wrong type is thrown so that it takes the same path to the catch as a missing "data"
        // or an unreadable entry.
        if (!data.is_array()) throw std::runtime_error("friend list is not an array");
        for (const JsonValue& e : data) {
            FriendData d = FriendData::Read(e);
            const int at = CotainsFriend(d.accountId);
            if (at < 0)
                friendList.push_back(std::move(d));
            else
                friendList[static_cast<size_t>(at)] = std::move(d);
        }
    } catch (const std::exception& e) {
        Log::PrintErr(std::string("friend list: ") + e.what());
        // The failure may come halfway through the loop, so entries merged before the bad one go
        // too. The next readable answer fills the list again.
        friendList.clear();
    }
}

void FriendMgr::ApplyLeaveMessages(const JsonValue& answer) {
    try {
        const JsonValue& data = answer.at("data");
        if (!data.is_array()) throw std::runtime_error("inbox is not an array");
        for (const JsonValue& e : data) {
            auto id = e.find("id");
            // The id is the merge key, so an entry without one is skipped on its own and does not
            // spoil the rest of the answer.
            if (id == e.end() || JsonText(*id).empty()) continue;
            MessageData m = MessageData::Read(e);
            // Messages whose friendId is the user's own account stay out of the inbox and so out
            // of the unread count.
            if (m.friendId == OwnId()) continue;
            const int at = ContainsLeaveMessage(m.id);
            if (at < 0)
                leaveMessages.push_back(std::move(m));
            else
                leaveMessages[static_cast<size_t>(at)] = std::move(m);
        }
    } catch (const std::exception& e) {
        Log::PrintErr(std::string("inbox: ") + e.what());
        leaveMessages.clear();
    }
}

void FriendMgr::UpdateFriendList(bool isRefreshUI) {
    // Runs after success and after failure, so the panel redraws from whatever the store holds by
    // then. The hook is read when the answer arrives, not when the request is sent: a panel that
    // closed in between has cleared it and is not called.
    auto after = [this, isRefreshUI] {
        if (isRefreshUI && refreshFriendList) refreshFriendList();
    };
    GetFriends(
        OwnId(),
        [this, after](const JsonValue& doc) {
            ApplyFriendList(doc);
            after();
        },
        [after](const std::string&) { after(); }, false);
}

void FriendMgr::UpdateLeaveMessage(bool isRefreshUI) {
    auto after = [this, isRefreshUI] {
        if (isRefreshUI && refreshMessageList) refreshMessageList();
    };
    // Same flow as the friend list, with the inbox merged first so that the hook draws the new
    // messages.
    GetMessage(
        OwnId(),
        [this, after](const JsonValue& doc) {
            ApplyLeaveMessages(doc);
            after();
        },
        [after](const std::string&) { after(); }, false);
}

int FriendMgr::CotainsFriend(const std::string& friendId) const {
    return IndexOf(friendList, [&](const FriendData& f) { return f.accountId == friendId; });
}

// Changes only the local list; the overload with two ids asks the server. The cut is needed
// because the merge keeps friends that an answer leaves out. An unknown id does nothing.
void FriendMgr::DeleteFriend(const std::string& friendId) {
    const int at = CotainsFriend(friendId);
    if (at >= 0) friendList.erase(friendList.begin() + at);
}

void FriendMgr::GetFriendDataByAccountId(const std::string& accountId, FriendAction success,
                                         TextAction fail) {
    const int at = CotainsFriend(accountId);
    if (at >= 0) {
        // The copy is taken before the handler runs, since the handler may change friendList and a
        // reference into it would then dangle.
        FriendData copy = friendList[static_cast<size_t>(at)];
        if (success) success(copy);
        return;
    }
    GetAccountInfo(
        accountId,
        [success](const JsonValue& doc) {
            // An account fetched this way is handed over but not added to friendList, which holds
            // friends only. A missing "data" throws and ends in the text of GetAccountInfo.
            FriendData d = FriendData::Read(doc.at("data"));
            if (success) success(d);
        },
        fail, false);
}

// Tries the own record, the friend list and the learnt names in that order, and asks the server
// last. The first three answer before the call returns.
void FriendMgr::GetUserName(const std::string& accountId, TextAction success) {
    const UserData& me = UserMgr::Instance().userData;
    if (accountId == me.accountId) {
        if (success) success(me.userName);
        return;
    }
    const int at = CotainsFriend(accountId);
    if (at >= 0) {
        if (success) success(friendList[static_cast<size_t>(at)].userName);
        return;
    }
    if (auto known = otherNames.find(accountId); known != otherNames.end()) {
        if (success) success(known->second);
        return;
    }
    // One lookup per account at a time; every caller waiting on it gets the answer.
    std::vector<TextAction>& waiting = pendingNames[accountId];
    waiting.push_back(std::move(success));
    // Only the caller that opens the list sends a request. If three rows ask for the same account,
    // the sizes are 1, 2 and 3: the first sends, and the other two return and wait.
    if (waiting.size() > 1) return;
    auto answer = [this, accountId](const std::string& name, bool learnt) {
        if (learnt) otherNames[accountId] = name;
        auto it = pendingNames.find(accountId);
        if (it == pendingNames.end()) return;
        // The callbacks are taken out and the entry erased before any of them runs. A callback
        // that asks for the same account again then finds the learnt name or starts a new lookup,
        // and does not add to the list being walked.
        std::vector<TextAction> callbacks = std::move(it->second);
        pendingNames.erase(it);
        for (const TextAction& cb : callbacks)
            if (cb) cb(name);
    };
    // Both paths end in success: a name that cannot be learnt is shown as none.
    auto answered = std::make_shared<bool>(false);
    GetAccountInfo(
        accountId,
        [answer, answered](const JsonValue& doc) {
            std::string name;
            bool learnt = true;
            try {
                name = JsonText(doc.at("data").at("userName"));
            } catch (const std::exception&) {
                // Caught here so that the waiting callers still get an empty name. It is not
                // stored in otherNames, so a later call asks the server again.
                learnt = false;
            }
            *answered = true;
            answer(name, learnt);
        },
        [answer, answered](const std::string&) {
            if (*answered) return;  // the success handler itself failed; it was answered
            answer({}, false);
        },
        false);
}

void FriendMgr::GetHead(const std::string& avatar, HeadAction success) {
    auto fallback = [] {
        // The cast gives null when the resource is missing or is not an image, so a HeadAction
        // must accept a null head, as the one in ShowFriendHead does.
        return std::dynamic_pointer_cast<engine::ImageAsset>(
            ResourcesManager::Instance()->headIcon
                ? ResourcesManager::Instance()->headIcon
                : ResourcesManager::Instance()->GetResByName("headIcon"));
    };
    if (avatar.empty()) {
        if (success) success(fallback());
        return;
    }
    if (auto it = friendHeads.find(avatar); it != friendHeads.end()) {
        if (success) success(it->second);
        return;
    }
    // Calls for one address that overlap each download it, and the last to finish sets the map
    // entry. Images already handed out live on through their shared pointers.
    HttpMgr::Instance()->DownLoad(
        avatar,
        [this, avatar, success, fallback](const std::string& bytes) {
            engine::Image img;
            std::string error;
            if (!engine::DecodeImage(std::vector<uint8_t>(bytes.begin(), bytes.end()), img,
                                     &error)) {
                Log::PrintWarn("head image " + avatar + ": " + error);
                // Bytes that cannot be decoded are treated like a failed download: nothing enters
                // friendHeads, so the next call tries the address again.
                if (success) success(fallback());
                return;
            }
            auto image = std::make_shared<engine::ImageAsset>("head:" + avatar, std::move(img));
            friendHeads[avatar] = image;
            if (success) success(image);
        },
        [success, fallback](const std::string&) {
            if (success) success(fallback());
        });
}

void FriendMgr::AddMessage(const std::string& friendId, const MessageData& message) {
    // The index operator creates the conversation when it is new, so ContainsMessageKey is true
    // from here on. A message with a known id is replaced in place, which lets the same history be
    // added twice without doubling it.
    auto& list = messageDirc[friendId];
    const int at = IndexOf(list, [&](const MessageData& m) { return m.id == message.id; });
    if (at < 0)
        list.push_back(message);
    else
        list[static_cast<size_t>(at)] = message;
}

std::optional<std::vector<MessageData>> FriendMgr::GetFriendMessageDatas(
    const std::string& friendId) const {
    auto it = messageDirc.find(friendId);
    // No value means that no conversation is stored for this friend, which a caller can tell apart
    // from a stored but empty one.
    if (it == messageDirc.end()) return std::nullopt;
    return it->second;
}

bool FriendMgr::ContainsMessageKey(const std::string& friendId) const {
    return messageDirc.count(friendId) > 0;
}

int FriendMgr::ContainsMessageId(const std::string& friendId, const std::string& messageId) const {
    // Uses find so that asking does not create a conversation. An unknown friend and an unknown
    // message both give -1.
    auto it = messageDirc.find(friendId);
    if (it == messageDirc.end()) return -1;
    return IndexOf(it->second, [&](const MessageData& m) { return m.id == messageId; });
}

void FriendMgr::AddLeaveMessage(const MessageData& message) {
    // Appends without looking for the id, unlike the poll's merge; ContainsLeaveMessage tells
    // whether it is already held.
    leaveMessages.push_back(message);
}

int FriendMgr::ContainsLeaveMessage(const std::string& id) const {
    return IndexOf(leaveMessages, [&](const MessageData& m) { return m.id == id; });
}

std::vector<MessageData> FriendMgr::GetLeaveMessage(int messageType) const {
    std::vector<MessageData> out;
    for (const auto& m : leaveMessages)
        if (m.messageType == messageType) out.push_back(m);
    return out;
}

void FriendMgr::UpdateLeaveStaus(const std::string& id) {
    const int at = ContainsLeaveMessage(id);
    // Marks the local copy as read; telling the server is the job of UpdateStatus. A later poll
    // replaces the whole record, status included.
    if (at >= 0) leaveMessages[static_cast<size_t>(at)].status = true;
}

int FriendMgr::GetLeaveUnReadMessageCount() const {
    // Counts messages of every type whose status is still false, friend requests among them.
    return static_cast<int>(std::count_if(leaveMessages.begin(), leaveMessages.end(),
                                          [](const MessageData& m) { return !m.status; }));
}

bool FriendMgr::IsApplyIng(const std::string& accountId) const {
    return std::find(applyingAccount.begin(), applyingAccount.end(), accountId) !=
           applyingAccount.end();
}

void FriendMgr::AddApplyAcount(const std::string& account) {
    AddUnique(applyingAccount, account);
}

void FriendMgr::AddShareFriend(const std::string& accountId) {
    AddUnique(shareFriendCache, accountId);
}

bool FriendMgr::CotainsShareFriend(const std::string& accountId) const {
    return std::find(shareFriendCache.begin(), shareFriendCache.end(), accountId) !=
           shareFriendCache.end();
}
