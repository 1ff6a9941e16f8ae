/*
 * Places the handle along x, so 0.5 puts it at 75.
 */
#include "app/ui/ScrollSlider.h"

#include "engine/core/Node.h"

void ScrollSlider::SetValue(float value) {
    if (engine::RectTransform* h = handel.Get()) h->node().SetLocalPosition({150 * value, 0, 0});
}
