// BrokerMgr: named callbacks, so one part of the app can call another by a text key. One
// callback per key for the single registries, a list per key for the groups. Missing keys
// and duplicate registrations are reported with Log::PrintErr, never raised.
#pragma once

#include <any>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/core/Singleton.h"

// A callback taking one value, with an identity: the same object and member function (or
// the same free function) compare equal however often they are wrapped; a wrapped lambda
// equals its own copies only.
class BrokerAction {
public:
    using Fn = std::function<void(const std::any&)>;

    BrokerAction() = default;
    BrokerAction(std::nullptr_t) {}
    template <typename F>
    requires(std::is_invocable_v<F&, const std::any&> &&
             !std::is_same_v<std::decay_t<F>, BrokerAction> && !std::is_pointer_v<std::decay_t<F>>)
        BrokerAction(F f)
        : fn_(std::move(f)), lambda_(std::make_shared<char>()) {}
    BrokerAction(void (*f)(const std::any&)) : fn_(f) { SetKey(nullptr, f); }
    template <typename C>
    BrokerAction(C* object, void (C::*member)(const std::any&))
        : fn_([object, member](const std::any& v) { (object->*member)(v); }) {
        SetKey(object, member);
    }

    explicit operator bool() const { return static_cast<bool>(fn_); }
    void operator()(const std::any& v) const { fn_(v); }
    bool operator==(const BrokerAction& o) const {
        if (lambda_ || o.lambda_) return lambda_ == o.lambda_;
        return fn_ && o.fn_ && target_ == o.target_ && *type_ == *o.type_ && key_ == o.key_;
    }

private:
    template <typename P>
    void SetKey(const void* target, P p) {
        static_assert(sizeof(P) <= sizeof(key_));
        target_ = target;
        type_ = &typeid(P);
        std::memcpy(key_.data(), &p, sizeof(P));
    }

    Fn fn_;
    std::shared_ptr<char> lambda_;  // identity of a wrapped lambda
    const void* target_ = nullptr;
    const std::type_info* type_ = &typeid(void);
    std::array<unsigned char, 2 * sizeof(void*)> key_{};
};

class BrokerMgr : public Singleton<BrokerMgr> {
public:
    std::map<std::string, std::function<void()>> singleNoParmFunctions;
    std::map<std::string, BrokerAction> singleFunctions;
    std::map<std::string, std::vector<BrokerAction>> mulFunctions;

    void RegisterNoParmFunction(const std::string& key, std::function<void()> action);
    void RemoveNoParmFunction(const std::string& key);
    void ExecuteNoParmFunction(const std::string& key);

    void RegisterFunction(const std::string& key, BrokerAction action);
    void RemoveFunction(const std::string& key);
    void ExecuteFunction(const std::string& key, const std::any& parm);

    void RegisterFunctionGroups(const std::string& key, BrokerAction action);
    void RegisterFunctionGroups(const std::string& key, const std::vector<BrokerAction>& actions);
    // Callbacks added or removed under the key by a callback take effect in the same walk.
    void ExecuteGroupsFunction(const std::string& key, const std::any& parm);
    void RemoveGroupsFunction(const std::string& key);
    // Removes the first occurrence of each given callback.
    void RemoveGroupsFunction(const std::string& key, const std::vector<BrokerAction>& actions);
};
