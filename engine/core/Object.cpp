#include "engine/core/Object.h"

namespace engine {

Object::Object() : anchor_(new detail::Anchor{this, 1}) {}

Object::~Object() {
    anchor_->object = nullptr;
    detail::ReleaseAnchor(anchor_);
}

void detail::ReleaseAnchor(Anchor* anchor) noexcept {
    if (--anchor->refs == 0) delete anchor;
}

}  // namespace engine
