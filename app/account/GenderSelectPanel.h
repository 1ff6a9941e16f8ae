// GenderSelectPanel: a bottom sheet with a two-row list (女 above 男); the row under the band
// is the choice, handed to the profile when the sheet is confirmed.
#pragma once

#include <vector>

#include "app/ui/UIBase.h"
#include "engine/ui/Controls.h"
#include "engine/ui/RectTransform.h"

class GenderSelectPanel : public UIBase {
public:
    engine::Handle<engine::RectTransform> bg;
    engine::Handle<engine::ScrollRect> genderScroll;
    std::vector<engine::Color> colors;  // normal, selected
    int gender = 0;

    void OnEnter() override;
    void Show();
    void OnValueChange(engine::Vec2 position);
    void Close();

    // The gender a list position means: the lower half is 0 (男), the upper half 1 (女).
    static int GenderAt(float position);

private:
    void Settle();
    bool closing_ = false;
};
