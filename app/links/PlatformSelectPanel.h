// PlatformSelectPanel: a sheet sliding up from the bottom with a short scrolling list of the
// three platforms; the label under the highlight is the choice, handed to the open editor
// when the sheet is closed.
#pragma once

#include <vector>

#include "app/ui/UIBase.h"
#include "engine/ui/Controls.h"
#include "engine/ui/RectTransform.h"

class PlatformSelectPanel : public UIBase {
public:
    std::vector<engine::Color> colors;  // normal, highlight
    engine::Handle<engine::RectTransform> bg;
    engine::Handle<engine::ScrollRect> platformScroll;
    int platform = 0;

    void OnEnter() override;
    void Show();
    void UpdateScroll();
    void OnValueChange(engine::Vec2 position);
    void Close();

private:
    bool closing_ = false;
};
