// ScrollSlider: a position indicator for a horizontal scroll view; its handle travels 150
// canvas units from the left end to the right end.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/RectTransform.h"

class ScrollSlider : public engine::Component {
public:
    engine::Handle<engine::RectTransform> handel;
    void SetValue(float value);  // 0..1
};
