// What every route reads from a request, and the refusal texts the routes share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server/Api.h"

namespace server {

inline constexpr const char* kBadParams = "参数错误";
inline constexpr const char* kBadJson = "请求格式错误";
inline constexpr const char* kNoLogin = "登录已失效，请重新登录";
inline constexpr const char* kForbidden = "无权操作";
inline constexpr const char* kNoUser = "该用户不存在";
inline constexpr const char* kNotFriends = "你们还不是好友";
inline constexpr const char* kBadStreet = "街区数据格式不正确";
inline constexpr const char* kTooOften = "请求过于频繁，请稍后再试";

std::int64_t nowMs();
// Local "YYYY-MM-DD HH:MM:SS".
std::string timeText(std::int64_t ms);
// timeText with no copy, for lists: valid until this thread's next call.
const std::string& timeTextShared(std::int64_t ms);
[[noreturn]] void refuse(int code, const std::string& msg);
json envelope(int code, const std::string& msg, json data);

// A body member; nullptr when absent or null.
const json* member(const Ctx& c, const char* name);
std::int64_t idOf(const json* v);
std::int64_t idMember(const Ctx& c, const char* name);
std::int64_t idQuery(const Ctx& c, const char* name);
// The id that ends the path.
std::int64_t idPath(const Ctx& c);
void mustBeSelf(const Ctx& c, std::int64_t id);
// Absent or null gives nullopt; anything but a text, or a text over maxBytes, is refused.
std::optional<std::string> textMember(const Ctx& c, const char* name, size_t maxBytes,
                                      const char* msg = kBadParams);
std::string requiredText(const Ctx& c, const char* name, size_t maxBytes,
                         const char* msg = kBadParams);
// A number or its decimal text, within [lo, hi].
std::optional<std::int64_t> intMember(const Ctx& c, const char* name, std::int64_t lo,
                                      std::int64_t hi, const char* msg = kBadParams);
// A street as JSON text: refused as too large before its format is looked at.
const std::string& streetText(const Ctx& c, const char* name);
bool boolQuery(const Ctx& c, const char* name);
std::string phoneOf(const std::string& phone);
std::string upperHex(std::string s);
// A client password digest: 32 hex digits, upper-cased.
std::string passwordOf(const Ctx& c, const char* name, const char* msg);

}  // namespace server
