// TimeSelectPanel: a bottom sheet of three scrolling lists (year, month, day) whose rows
// settle under the middle line; the confirm hands the date to whichever screen asked for
// it: a due date to the block editors, a birthday to the profile.
#pragma once

#include <string>
#include <vector>

#include "app/ui/UIBase.h"
#include "engine/ui/Controls.h"
#include "engine/ui/RectTransform.h"

// A screen that takes a picked due date (the block editors).
class DueTimeTarget {
public:
    virtual ~DueTimeTarget() = default;
    virtual void SetDueTime(int year, int month, int day) = 0;
};

// A screen that takes a picked birthday (the profile).
class BirthTarget {
public:
    virtual ~BirthTarget() = default;
    virtual void SetBirth(int year, int month, int day) = 0;
};

// One row of a picker list.
class TimeItem : public engine::Component {
public:
    engine::Handle<engine::UIText> timeText;

    void SetTime(int n);
    void HideText();
    void SetColor(engine::Color color);
};

class TimeSelectPanel : public UIBase {
public:
    static constexpr int kDueFirstYear = 2022, kBirthFirstYear = 1970, kYears = 53;

    engine::Handle<engine::RectTransform> bg;
    std::vector<engine::Color> colors;  // normal, selected
    engine::Handle<engine::ScrollRect> yearContent, monthContent, dayContent;
    int year = 0, month = 0, day = 0;  // selected child indexes

    // Opens filled in the last mode; the opener's Init then picks the mode.
    void OnEnter() override;
    void Init(bool isDue);
    void YearOnValueChange(engine::Vec2 position);
    void MonthOnValueChange(engine::Vec2 position);
    void DayOnValueChange(engine::Vec2 position);
    void Close();

    bool isDue() const { return isDue_; }

private:
    void Show();
    // Colours the row under the position and returns its child index (0 when none).
    int Settle(engine::ScrollRect* list, int values);
    bool isDue_ = true;
    bool closing_ = false;
};

namespace engine {
class TypeRegistry;
}
void RegisterTimeSelectTypes(engine::TypeRegistry& types);
