#include "engine/core/Object.h"

#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace engine {

namespace {

// Anchors are small and made by the hundred thousand: they come from slabs kept for the
// process, each thread with its own free list (a slab is never given back, so an anchor
// freed on another thread only moves to that thread's list).
struct FreeAnchor {
    FreeAnchor* next;
};
static_assert(sizeof(detail::Anchor) >= sizeof(FreeAnchor));
static_assert(alignof(detail::Anchor) >= alignof(FreeAnchor));

constexpr std::size_t kSlabAnchors = 1024;

struct Slabs {
    std::mutex lock;
    std::vector<std::unique_ptr<detail::Anchor[]>> all;  // keeps every slab reachable
};

Slabs& AllSlabs() {
    static auto* slabs = new Slabs();
    return *slabs;
}

thread_local FreeAnchor* freeAnchors = nullptr;

detail::Anchor* TakeAnchor() {
    if (!freeAnchors) {
        auto slab = std::make_unique<detail::Anchor[]>(kSlabAnchors);
        for (std::size_t i = kSlabAnchors; i-- > 0;)
            freeAnchors = new (&slab[i]) FreeAnchor{freeAnchors};
        Slabs& slabs = AllSlabs();
        std::lock_guard<std::mutex> hold(slabs.lock);
        slabs.all.push_back(std::move(slab));
    }
    FreeAnchor* f = freeAnchors;
    freeAnchors = f->next;
    return new (f) detail::Anchor{};
}

}  // namespace

Object::Object() : anchor_(TakeAnchor()) {
    anchor_->object = this;
    anchor_->refs = 1;
}

Object::~Object() {
    anchor_->object = nullptr;
    detail::ReleaseAnchor(anchor_);
}

void detail::ReleaseAnchor(Anchor* anchor) noexcept {
    if (--anchor->refs != 0) return;
    freeAnchors = new (anchor) FreeAnchor{freeAnchors};
}

}  // namespace engine
