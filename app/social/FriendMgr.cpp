#include "app/social/FriendMgr.h"

#include "app/core/Log.h"
#include "app/net/Envelope.h"
#include "app/net/HttpMgr.h"

namespace {
TextAction Checked(JsonAction success, TextAction fail, std::string fallback) {
    return [success = std::move(success), fail = std::move(fail), fallback = std::move(fallback)](
               const std::string& text) { Envelope::ApplyOr(text, success, fail, fallback); };
}
}  // namespace

void FriendMgr::AddFriend(const std::string& accountId, const std::string& friendId,
                          JsonAction success, TextAction fail, const std::string& avatar,
                          const std::string& groupId, const std::string& userName) {
    HttpMgr::Instance()->AddFriend(accountId, friendId,
                                   Checked(std::move(success), fail, "添加好友失败"), fail, avatar,
                                   groupId, userName);
}

void FriendMgr::DeleteFriend(const std::string& accountId, const std::string& friendId,
                             NetAction success, TextAction fail) {
    HttpMgr::Instance()->DeleteFriend(
        accountId, friendId,
        [success, fail] {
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
