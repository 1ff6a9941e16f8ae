/*
 * Turns one JSON object into a friend, profile or message record. Each Read goes through the
 * helpers below, which fetch a member by name and throw std::runtime_error when it is absent, so
 * callers must be ready to catch.
 */
#include "app/social/FriendData.h"

#include <charconv>
#include <stdexcept>

#include "app/account/UserMgr.h"

namespace {
const JsonValue& Member(const JsonValue& obj, const char* name) {
    if (!obj.is_object()) throw std::runtime_error("record is not a JSON object");
    auto it = obj.find(name);
    if (it == obj.end()) throw std::runtime_error(std::string("record has no \"") + name + "\"");
    return *it;
}

std::string Text(const JsonValue& obj, const char* name) {
    return JsonText(Member(obj, name));
}

// Null gives the fallback, while text that is not wholly an int, or is out of range, gives 0. For
// agreed, null gives -1, "2" gives 2 and "2x" gives 0.
int Integer(const JsonValue& obj, const char* name, int fallback) {
    const JsonValue& v = Member(obj, name);
    if (v.is_null()) return fallback;
    const std::string t = JsonText(v);
    int n = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    return ec == std::errc() && end == t.data() + t.size() ? n : 0;
}

// Stricter than Integer: the text "true" or the number 1 throws instead of being converted.
bool Boolean(const JsonValue& obj, const char* name, bool fallback) {
    const JsonValue& v = Member(obj, name);
    if (v.is_null()) return fallback;
    if (!v.is_boolean()) throw std::runtime_error(std::string("\"") + name + "\" is not a boolean");
    return v.get<bool>();
}
}  // namespace

FriendData FriendData::Read(const JsonValue& obj) {
    FriendData d;
    // Other text members may be null, but friends are looked up by this id, so a record without
    // one is refused.
    if (Member(obj, "accountId").is_null()) throw std::runtime_error("\"accountId\" is null");
    d.accountId = Text(obj, "accountId");
    d.avatar = Text(obj, "avatar");
    d.userName = Text(obj, "userName");
    d.deleted = Boolean(obj, "deleted", false);
    return d;
}

FriendInfo FriendInfo::Read(const JsonValue& obj) {
    FriendInfo i;
    i.userName = Text(obj, "userName");
    i.accountId = Text(obj, "accountId");
    i.avatar = Text(obj, "avatar");
    i.birthday = Text(obj, "birthday");
    i.gender = Text(obj, "gender");
    i.age = Text(obj, "age");
    i.skin = Integer(obj, "skin", 0);
    i.mapStatus = Boolean(obj, "mapStatus", true);
    return i;
}

MessageData MessageData::Read(const JsonValue& obj) {
    MessageData m;
    m.friendId = Text(obj, "friendId");
    m.message = Text(obj, "message");
    m.messageType = Integer(obj, "messageType", 0);
    m.status = Boolean(obj, "status", false);
    m.userName = Text(obj, "userName");
    m.createTime = Text(obj, "createTime");
    m.agreed = Integer(obj, "agreed", -1);
    m.id = Text(obj, "id");
    // The one member that may be absent, hence find instead of Member. The reads above have
    // already proved that obj is an object.
    if (auto it = obj.find("contentRef"); it != obj.end()) m.contentRef = JsonText(*it);
    return m;
}
