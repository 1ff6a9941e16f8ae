/*
 * Sorts a server answer into success or failure by its "code". Judge parses the text and throws on
 * anything unreadable; Apply and ApplyOr turn that exception into a failure call and differ in
 * what they report and in how far their try block reaches.
 */
#include "app/net/Envelope.h"

#include <stdexcept>

#include "app/account/UserMgr.h"

std::string Envelope::CodeText(const JsonValue& envelope) {
    if (!envelope.is_object() || !envelope.contains("code"))
        throw std::runtime_error("the answer has no \"code\"");
    return JsonText(envelope["code"]);
}

namespace {
// True with the document for "200"; false with "msg" for a refusal; throws when unreadable.
bool Judge(const std::string& text, JsonValue& doc, std::string& msg) {
    doc = JsonValue::parse(text);  // throws on a text that is not JSON
    if (Envelope::CodeText(doc) == "200") return true;
    if (!doc.contains("msg")) throw std::runtime_error("the answer has no \"msg\"");
    msg = JsonText(doc["msg"]);
    return false;
}
}  // namespace

void Envelope::Apply(const std::string& text, const JsonAction& success,
                     const TextAction& failure) {
    JsonValue doc;
    std::string msg;
    bool ok = false;
    try {
        ok = Judge(text, doc, msg);
    } catch (const std::exception& e) {
        if (failure) failure(std::string("未知错误！") + e.what());
        return;
    }
    // Outside the try block, so that an exception from success reaches the caller and is not taken
    // for an unreadable answer.
    if (ok) {
        if (success) success(doc);
    } else if (failure) {
        failure(msg);
    }
}

void Envelope::ApplyOr(const std::string& text, const JsonAction& success,
                       const TextAction& failure, const std::string& fallback) {
    JsonValue doc;
    std::string msg;
    try {
        if (Judge(text, doc, msg)) {
            // Inside the try block: if success throws halfway, failure runs as well, after
            // whatever success had already done.
            if (success) success(doc);
            return;
        }
    } catch (const std::exception&) {
        if (failure) failure(fallback);
        return;
    }
    if (failure) failure(msg);
}
