// The response-envelope rule shared by the service wrappers: {"code","msg","data"}, success
// when "code" reads "200" (number or text). Success hands on the whole parsed envelope.
#pragma once

#include <string>

#include "app/net/NetTypes.h"

struct Envelope {
    // Applies the rule to a success text. A text that is not an envelope (not JSON, no
    // "code") is reported to failure as "未知错误！" and the reason, so exactly one callback
    // runs. Errors raised by success are not caught.
    static void Apply(const std::string& text, const JsonAction& success,
                      const TextAction& failure);
    // As Apply, but anything that goes wrong (an unreadable text, a missing "code" or "msg",
    // an error raised by success) reports fallback instead.
    static void ApplyOr(const std::string& text, const JsonAction& success,
                        const TextAction& failure, const std::string& fallback);

    static std::string CodeText(const JsonValue& envelope);
};
