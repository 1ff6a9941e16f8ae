#pragma once
// Base of every scene object (nodes and components) and the weak handles to them.
// A handle reads as empty once its object is destroyed; it can never dangle, even after
// the engine itself is gone. Single-threaded: handles are used on the main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>

namespace engine {

class Object;

namespace detail {
// Shared by an object and its handles; outlives the object while handles remain.
struct Anchor {
    Object* object = nullptr;
    std::uint32_t refs = 1;
};
struct Access;  // the engine's internal door into objects
// Out of line: keeps GCC's use-after-free analysis from misreading the shared count.
void ReleaseAnchor(Anchor* anchor) noexcept;
}  // namespace detail

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Destroy() was called on this object (or an owner of it); it goes away at the end of
    // the frame and is skipped by lookups and per-frame calls until then.
    bool destroying() const { return destroying_; }

private:
    friend struct detail::Access;
    template <class>
    friend class Handle;
    detail::Anchor* anchor_;
    bool destroying_ = false;
};

template <class T>
class Handle {
    static_assert(std::is_base_of_v<Object, T>, "Handle<T> needs T derived from engine::Object");

public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(T* object) : anchor_(object ? object->Object::anchor_ : nullptr) { Retain(); }
    Handle(const Handle& o) : anchor_(o.anchor_) { Retain(); }
    Handle(Handle&& o) noexcept : anchor_(o.anchor_) { o.anchor_ = nullptr; }
    template <class U>
    requires(std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>) Handle(const Handle<U>& o)
        : Handle(static_cast<T*>(o.Get())) {}
    ~Handle() { Release(); }
    Handle& operator=(const Handle& o) {
        if (this != &o) {
            Handle copy(o);
            std::swap(anchor_, copy.anchor_);
        }
        return *this;
    }
    Handle& operator=(Handle&& o) noexcept {
        std::swap(anchor_, o.anchor_);
        return *this;
    }

    // The object, or null once it has been destroyed.
    T* Get() const {
        return anchor_ && anchor_->object ? static_cast<T*>(anchor_->object) : nullptr;
    }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    // Live and not marked for destruction.
    bool Alive() const {
        T* p = Get();
        return p && !p->destroying();
    }
    // Set once to an object, whether or not that object still exists.
    bool WasSet() const { return anchor_ != nullptr; }
    void Reset() {
        Release();
        anchor_ = nullptr;
    }

    // Same object (two empty handles that were never set compare equal).
    template <class U>
    bool operator==(const Handle<U>& o) const {
        return key() == o.key();
    }
    bool operator==(const T* p) const { return Get() == p; }

    const void* key() const { return anchor_; }  // stable identity, for maps

private:
    void Retain() {
        if (anchor_) ++anchor_->refs;
    }
    void Release() {
        if (anchor_) detail::ReleaseAnchor(anchor_);
    }
    detail::Anchor* anchor_ = nullptr;
};

template <class T>
using WeakRef = Handle<T>;

}  // namespace engine

template <class T>
struct std::hash<engine::Handle<T>> {
    std::size_t operator()(const engine::Handle<T>& h) const noexcept {
        return std::hash<const void*>()(h.key());
    }
};
