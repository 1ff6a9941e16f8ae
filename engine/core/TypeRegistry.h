#pragma once
// Component types by name, for templates and messages: a factory, named methods
// (void() and void(string)) and named fields set from JSON or bound to other objects.
//
//   engine.types().Register<Mover>("Mover")
//       .Method("Go", &Mover::Go)             // void Go()
//       .Method("Say", &Mover::Say)           // void Say(const std::string&)
//       .Field("speed", &Mover::speed)        // any JSON-convertible member
//       .Field("target", &Mover::target);     // Handle<Node>/Node*/Handle<C>/C* member
//
// Method and field lookups also search the registered base types (see Base<B>()).

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/MathJson.h"
#include "engine/core/Node.h"

namespace engine {

struct MethodInfo {
    std::string name;
    bool takesArgument = false;
    std::function<void(Component&, const std::string&)> invoke;
};

struct FieldInfo {
    enum class Kind { Value, NodeRef, ComponentRef, NodeRefList, ComponentRefList };
    std::string name;
    Kind kind = Kind::Value;
    // Value fields. SetJson returns false (and says why) when the JSON does not fit.
    std::function<bool(Component&, const nlohmann::json&, std::string* error)> setJson;
    std::function<nlohmann::json(const Component&)> getJson;
    // Reference fields: bind to a node, or to the first component of the field's type on
    // it. False when the node is null or lacks such a component. Lists append one target.
    std::function<bool(Component&, Node*)> setRef;
    std::function<void(Component&)> clearRefs;  // empties a list field
    // The node a single reference points at (a component's own node), or null.
    std::function<Node*(const Component&)> getRef;
    std::string refTypeName;  // component type for ComponentRef fields (C++ type name)
    // A reference every template must bind (the component cannot work without it).
    bool required = false;
};

class TypeRegistry;

class TypeInfo {
public:
    const std::string& name() const { return name_; }
    std::type_index type() const { return type_; }
    const TypeInfo* base() const;  // the registered base type, if declared
    bool creatable() const { return static_cast<bool>(factory_); }
    std::unique_ptr<Component> Create() const { return factory_ ? factory_() : nullptr; }

    const MethodInfo* FindMethod(std::string_view name) const;
    const FieldInfo* FindField(std::string_view name) const;
    const std::map<std::string, MethodInfo, std::less<>>& methods() const { return methods_; }
    const std::map<std::string, FieldInfo, std::less<>>& fields() const { return fields_; }

private:
    friend class TypeRegistry;
    template <class>
    friend class TypeBuilder;
    explicit TypeInfo(std::type_index t) : type_(t) {}
    std::string name_;
    std::type_index type_;
    const TypeRegistry* registry_ = nullptr;
    std::optional<std::type_index> baseType_;
    std::function<std::unique_ptr<Component>()> factory_;
    std::map<std::string, MethodInfo, std::less<>> methods_;
    std::map<std::string, FieldInfo, std::less<>> fields_;
};

namespace detail {
template <class M>
struct RefTraits {
    static constexpr bool isRef = false;
    static constexpr bool isList = false;
};
template <class X>
struct RefTraits<X*> {
    static constexpr bool isRef = std::is_base_of_v<Object, X>;
    static constexpr bool isList = false;
    using Target = X;
    static void Assign(X*& slot, X* v) { slot = v; }
    static X* Get(X* slot) { return slot; }
};
template <class X>
struct RefTraits<Handle<X>> {
    static constexpr bool isRef = true;
    static constexpr bool isList = false;
    using Target = X;
    static void Assign(Handle<X>& slot, X* v) { slot = Handle<X>(v); }
    static X* Get(const Handle<X>& slot) { return slot.Get(); }
};
// Only lists of references are reference lists; a list of plain values is a JSON value.
template <class E>
requires RefTraits<E>::isRef struct RefTraits<std::vector<E>> {
    static constexpr bool isRef = true;
    static constexpr bool isList = true;
    using Target = typename RefTraits<E>::Target;
    static void Assign(std::vector<E>& slot, Target* v) {
        E e{};
        RefTraits<E>::Assign(e, v);
        slot.push_back(std::move(e));
    }
};
}  // namespace detail

template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}

    TypeBuilder& Method(std::string name, void (T::*fn)()) {
        info_.methods_[name] = MethodInfo{
            name, false, [fn](Component& c, const std::string&) { (static_cast<T&>(c).*fn)(); }};
        return *this;
    }
    TypeBuilder& Method(std::string name, void (T::*fn)(const std::string&)) {
        info_.methods_[name] = MethodInfo{
            name, true, [fn](Component& c, const std::string& a) { (static_cast<T&>(c).*fn)(a); }};
        return *this;
    }
    TypeBuilder& Method(std::string name, void (T::*fn)(std::string)) {
        info_.methods_[name] = MethodInfo{
            name, true, [fn](Component& c, const std::string& a) { (static_cast<T&>(c).*fn)(a); }};
        return *this;
    }
    // Any callable taking (T&) or (T&, const std::string&).
    template <class F>
    TypeBuilder& MethodFn(std::string name, F fn) {
        if constexpr (std::is_invocable_v<F, T&, const std::string&>) {
            info_.methods_[name] = MethodInfo{name, true, [fn](Component& c, const std::string& a) {
                                                  fn(static_cast<T&>(c), a);
                                              }};
        } else {
            info_.methods_[name] = MethodInfo{
                name, false, [fn](Component& c, const std::string&) { fn(static_cast<T&>(c)); }};
        }
        return *this;
    }

    template <class M>
    TypeBuilder& Field(std::string name, M T::*member) {
        FieldInfo f;
        f.name = name;
        using R = detail::RefTraits<M>;
        if constexpr (R::isRef) {
            using X = typename R::Target;
            constexpr bool isNode = std::is_same_v<X, Node>;
            f.kind =
                R::isList
                    ? (isNode ? FieldInfo::Kind::NodeRefList : FieldInfo::Kind::ComponentRefList)
                    : (isNode ? FieldInfo::Kind::NodeRef : FieldInfo::Kind::ComponentRef);
            if constexpr (!isNode) f.refTypeName = typeid(X).name();
            f.setRef = [member](Component& c, Node* target) {
                if (!target) return false;
                X* value = nullptr;
                if constexpr (isNode) {
                    value = target;
                } else {
                    value = target->GetComponent<X>();
                }
                if (!value) return false;
                R::Assign(static_cast<T&>(c).*member, value);
                return true;
            };
            if constexpr (!R::isList) {
                f.getRef = [member](const Component& c) -> Node* {
                    X* value = detail::RefTraits<M>::Get(static_cast<const T&>(c).*member);
                    if constexpr (isNode)
                        return value;
                    else
                        return value ? &value->node() : nullptr;
                };
            }
            f.clearRefs = [member](Component& c) {
                if constexpr (R::isList)
                    (static_cast<T&>(c).*member).clear();
                else
                    (static_cast<T&>(c).*member) = M{};
            };
        } else {
            f.kind = FieldInfo::Kind::Value;
            f.setJson = [member](Component& c, const nlohmann::json& j, std::string* error) {
                try {
                    static_cast<T&>(c).*member = j.get<M>();
                    return true;
                } catch (const std::exception& e) {
                    if (error) *error = e.what();
                    return false;
                }
            };
            f.getJson = [member](const Component& c) {
                return nlohmann::json(static_cast<const T&>(c).*member);
            };
        }
        info_.fields_[name] = std::move(f);
        return *this;
    }
    // A reference field that every template must bind.
    template <class M>
    TypeBuilder& RequiredField(std::string name, M T::*member) {
        static_assert(detail::RefTraits<M>::isRef, "only references can be required");
        Field(name, member);
        info_.fields_[name].required = true;
        return *this;
    }

    // Declares a registered base type whose methods and fields T inherits.
    template <class B>
    TypeBuilder& Base();

    TypeInfo& info() { return info_; }

private:
    TypeInfo& info_;
};

class TypeRegistry {
public:
    explicit TypeRegistry(Engine& engine);

    // Registers (or returns the registration of) T under name. Abstract or not
    // default-constructible types get no factory; they can still carry methods and fields.
    template <class T>
    TypeBuilder<T> Register(std::string name) {
        static_assert(std::is_base_of_v<Component, T>);
        TypeInfo& info = Slot(std::type_index(typeid(T)), std::move(name));
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
            info.factory_ = [] {
                auto c = std::make_unique<T>();
                Component::NoteHooks(*c);
                return std::unique_ptr<Component>(std::move(c));
            };
        }
        return TypeBuilder<T>(info);
    }

    const TypeInfo* Find(std::string_view name) const;
    const TypeInfo* Find(std::type_index type) const;
    template <class T>
    const TypeInfo* Find() const {
        return Find(std::type_index(typeid(T)));
    }
    // The registration of the component's own (most derived) type, if any.
    const TypeInfo* TypeOf(const Component& c) const { return Find(std::type_index(typeid(c))); }
    std::vector<const TypeInfo*> all() const;

    // A new component of the named type on node (Awake/OnEnable run as for AddComponent);
    // null, with an error logged, when the name is unknown or not creatable.
    Component* AddTo(Node& node, std::string_view typeName) const;

    // Calls a named method on c. With an argument-less method the argument is ignored.
    // False when c's type (or its bases) has no such method.
    bool Invoke(Component& c, std::string_view method, const std::string& arg = {}) const;

private:
    TypeInfo& Slot(std::type_index type, std::string name);

    Engine& engine_;
    std::vector<std::unique_ptr<TypeInfo>> infos_;
    std::unordered_map<std::type_index, TypeInfo*> byType_;
    std::map<std::string, TypeInfo*, std::less<>> byName_;
};

template <class T>
template <class B>
TypeBuilder<T>& TypeBuilder<T>::Base() {
    static_assert(std::is_base_of_v<B, T>);
    // Looked up lazily by type so registration order does not matter.
    info_.baseType_ = std::type_index(typeid(B));
    return *this;
}

}  // namespace engine
