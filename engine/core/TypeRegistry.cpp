/*
 * Finds component types, methods and fields by name at run time. Registration goes through Slot,
 * which keeps one TypeInfo per C++ type and indexes it by type and by name. AddTo and Invoke start
 * from those indexes, and member lookups then climb the chain of registered bases.
 */
#include "engine/core/TypeRegistry.h"

#include "engine/core/Engine.h"

namespace engine {

const TypeInfo* TypeInfo::base() const {
    return registry_ && baseType_ ? registry_->Find(*baseType_) : nullptr;
}

const MethodInfo* TypeInfo::FindMethod(std::string_view name) const {
    int depth = 0;
    // Goes from the derived type upwards, so a derived method hides a base one of the same name.
    // The depth limit ends the walk if a type was declared as its own base.
    for (const TypeInfo* t = this; t && depth < 64; t = t->base(), ++depth) {
        auto it = t->methods_.find(name);
        if (it != t->methods_.end()) return &it->second;
    }
    return nullptr;
}

const FieldInfo* TypeInfo::FindField(std::string_view name) const {
    int depth = 0;
    for (const TypeInfo* t = this; t && depth < 64; t = t->base(), ++depth) {
        auto it = t->fields_.find(name);
        if (it != t->fields_.end()) return &it->second;
    }
    return nullptr;
}

TypeRegistry::TypeRegistry(Engine& engine) : engine_(engine) {}

TypeInfo& TypeRegistry::Slot(std::type_index type, std::string name) {
    auto it = byType_.find(type);
    TypeInfo* info;
    if (it != byType_.end()) {
        info = it->second;
    } else {
        // Held by pointer so that its address stays valid in both maps as infos_ grows.
        infos_.push_back(std::unique_ptr<TypeInfo>(new TypeInfo(type)));
        info = infos_.back().get();
        info->registry_ = this;
        byType_[type] = info;
    }
    auto named = byName_.find(name);
    // Only a warning: the name then points to the newer type, while the older one can still be
    // found by type.
    if (named != byName_.end() && named->second != info)
        engine_.log().Warning("Component type name " + name + " registered again for another type");
    info->name_ = name;
    byName_[std::move(name)] = info;
    return *info;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

const TypeInfo* TypeRegistry::Find(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

std::vector<const TypeInfo*> TypeRegistry::all() const {
    std::vector<const TypeInfo*> out;
    out.reserve(infos_.size());
    for (auto& i : infos_) out.push_back(i.get());
    return out;
}

Component* TypeRegistry::AddTo(Node& node, std::string_view typeName) const {
    const TypeInfo* info = Find(typeName);
    if (!info) {
        engine_.log().Error("Unknown component type " + std::string(typeName));
        return nullptr;
    }
    if (!info->creatable()) {
        engine_.log().Error("Component type " + std::string(typeName) +
                            " cannot be created by name");
        return nullptr;
    }
    return node.AddComponent(info->Create());
}

bool TypeRegistry::Invoke(Component& c, std::string_view method, const std::string& arg) const {
    // Starts from the exact dynamic type: an unregistered class derived from a registered one
    // gives false.
    const TypeInfo* info = TypeOf(c);
    if (!info) return false;
    const MethodInfo* m = info->FindMethod(method);
    if (!m) return false;
    m->invoke(c, arg);
    return true;
}

}  // namespace engine
