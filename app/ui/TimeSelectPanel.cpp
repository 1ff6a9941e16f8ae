/*
 * Offers year, month and day as three scroll lists and turns each scroll position into a picked
 * row. Init fills the lists from pooled rows, Show lays them out and sets the starting positions,
 * and Settle finds the picked row and colours it. The year, month and day members hold row
 * indexes, not calendar values; Close converts them, hands the date to whichever target panels are
 * showing, and slides the sheet away.
 */
#include "app/ui/TimeSelectPanel.h"

#include <algorithm>

#include "app/res/SceneObjectPool.h"
#include "app/ui/UIManager.h"
#include "engine/core/Engine.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/RenderJson.h"
#include "engine/ui/Layout.h"

void TimeItem::SetTime(int n) {
    if (engine::UIText* t = timeText.Get()) {
        t->SetText(std::to_string(n));
        t->node().SetActive(true);
    }
}

void TimeItem::HideText() {
    // Hides the text node, not the row, so a blank row still takes its place in the list.
    if (engine::UIText* t = timeText.Get()) t->node().SetActive(false);
}

void TimeItem::SetColor(engine::Color color) {
    if (engine::UIText* t = timeText.Get()) t->color = color;
}

namespace {

constexpr int kMonths = 12, kDays = 31;

engine::Node* ListOf(engine::ScrollRect* list) {
    engine::RectTransform* c = list ? list->content.Get() : nullptr;
    return c ? &c->node() : nullptr;
}

// Builds two blank rows, the values, then two blank rows: 12 months make 16 rows, with month 1 at
// index 2. Settle and Close rely on this offset of two.
void Fill(engine::ScrollRect* list, int first, int count) {
    engine::Node* rows = ListOf(list);
    if (!rows) return;
    for (engine::Node* row : rows->children()) SceneObjectPool::Instance().ReturnInstance(row);
    // Pooled rows are only hidden; they leave the list so child indexes count shown rows.
    for (engine::Node* row : rows->children())
        if (!row->activeSelf()) row->SetParent(nullptr, false);
    auto add = [&](int value, bool shown) {
        engine::Node* row = SceneObjectPool::Instance().GetInstance("TimeItem", rows);
        if (!row) return;
        row->SetParent(rows, false);
        // A pooled row may come back at any place among its siblings; moving it last keeps child
        // order equal to value order.
        row->SetAsLastSibling();
        if (auto* item = row->GetComponent<TimeItem>()) {
            if (shown)
                item->SetTime(value);
            else
                item->HideText();
        }
    };
    add(0, false);
    add(0, false);
    for (int i = 0; i < count; ++i) add(first + i, true);
    add(0, false);
    add(0, false);
}

}  // namespace

void TimeSelectPanel::OnEnter() {
    UIBase::OnEnter();
    Init(isDue_);
}

void TimeSelectPanel::Init(bool due) {
    isDue_ = due;
    // Cleared on each opening, since a reused panel would otherwise ignore Close.
    closing_ = false;
    Fill(yearContent.Get(), due ? kDueFirstYear : kBirthFirstYear, kYears);
    Fill(monthContent.Get(), 1, kMonths);
    Fill(dayContent.Get(), 1, kDays);
    Show();
}

void TimeSelectPanel::Show() {
    if (engine::RectTransform* b = bg.Get()) {
        b->SetAnchoredY(-1000);
        SlideSheetY(b, 0, {});
    }
    // With 12 months, 0.45 picks index 8, which is month 7. With 31 days, 0.5 picks index 17,
    // which is day 16.
    const std::pair<engine::ScrollRect*, float> starts[] = {
        {yearContent.Get(), 0.5f}, {monthContent.Get(), 0.45f}, {dayContent.Get(), 0.5f}};
    for (auto [list, at] : starts)
        if (list) {
            // The rows were just added: lay them out so the position means a row.
            if (engine::RectTransform* c = list->content.Get())
                engine::ForceRebuildLayoutImmediate(c);
            // Leftover scroll movement would carry the list away from the position set next.
            list->StopMovement();
            list->SetVerticalNormalizedPosition(at);
        }
    year = Settle(yearContent.Get(), kYears);
    month = Settle(monthContent.Get(), kMonths);
    day = Settle(dayContent.Get(), kDays);
}

// Divides the scroll range into equal bands, one per value, with position 1 at the first. For 12
// months, index 2 covers 11/12 to 1 and index 13 covers 0 to 1/12. Returns 0 when the list has no
// content or no band matches.
int TimeSelectPanel::Settle(engine::ScrollRect* list, int values) {
    engine::Node* rows = ListOf(list);
    if (!rows) return 0;
    // The position can overshoot the ends of the list; clamping keeps it within the first or last
    // band.
    const float p = std::clamp(list->verticalNormalizedPosition(), 0.f, 1.f);
    const int count = static_cast<int>(rows->childCount());
    int picked = 0;
    // On a boundary the later row wins: it is tested last.
    for (int i = 2; i <= count - 3; ++i) {
        const float low = 1.f - float(i - 1) / float(values);
        const float high = 1.f - float(i - 2) / float(values);
        if (low <= p && p <= high) picked = i;
    }
    // The picked row takes colors[1] and the other value rows colors[0]. With fewer than two
    // colours the rows keep what they have.
    if (colors.size() >= 2)
        for (int i = 2; i <= count - 3; ++i)
            if (auto* item = rows->GetChild(std::size_t(i))->GetComponent<TimeItem>())
                item->SetColor(colors[i == picked ? 1 : 0]);
    return picked;
}

void TimeSelectPanel::YearOnValueChange(engine::Vec2) {
    year = Settle(yearContent.Get(), kYears);
}
void TimeSelectPanel::MonthOnValueChange(engine::Vec2) {
    month = Settle(monthContent.Get(), kMonths);
}
void TimeSelectPanel::DayOnValueChange(engine::Vec2) {
    day = Settle(dayContent.Get(), kDays);
}

void TimeSelectPanel::Close() {
    // A second call during the slide would deliver the date again and start another slide.
    if (closing_) return;
    closing_ = true;
    // The picks are read again from the lists, so the result does not depend on a scroll callback
    // having run last.
    year = Settle(yearContent.Get(), kYears);
    month = Settle(monthContent.Get(), kMonths);
    day = Settle(dayContent.Get(), kDays);
    // Index 2 is month 1 and day 1, so one is subtracted here. For years index 2 is the first
    // year, hence the - 2 below.
    const int m = month - 1, d = day - 1;
    UIManager* ui = UIManager::Instance();
    // Panels in another state get nothing, and the cast passes the date to those that implement
    // the target interface. Birth and due dates count from different first years, matching the
    // lists Init filled.
    if (ui->GetUIState("UserInfoPanel") == UIState::Show)
        if (auto* t = dynamic_cast<BirthTarget*>(ui->GetUI("UserInfoPanel")))
            t->SetBirth(year + kBirthFirstYear - 2, m, d);
    for (const char* editor : {"LinkInfoPanel", "EditorLinkInfoPanel"})
        if (ui->GetUIState(editor) == UIState::Show)
            if (auto* t = dynamic_cast<DueTimeTarget*>(ui->GetUI(editor)))
                t->SetDueTime(year + kDueFirstYear - 2, m, d);
    engine::Handle<TimeSelectPanel> self(this);
    // The date is already delivered by now; the panel itself closes when the slide ends, if it
    // still exists.
    SlideSheetY(bg.Get(), -1000, [self] {
        if (TimeSelectPanel* p = self.Get()) UIManager::Instance()->CloseUI(p);
    });
}

// Binds names to fields and handlers; colors is the one panel field here not marked as required.
// The scroll handlers are wrapped because they take a position, which they ignore, so an empty one
// is passed.
void RegisterTimeSelectTypes(engine::TypeRegistry& t) {
    t.Register<TimeItem>("TimeItem").RequiredField("timeText", &TimeItem::timeText);
    t.Register<TimeSelectPanel>("TimeSelectPanel")
        .Base<UIBase>()
        .RequiredField("bg", &TimeSelectPanel::bg)
        .Field("colors", &TimeSelectPanel::colors)
        .RequiredField("yearContent", &TimeSelectPanel::yearContent)
        .RequiredField("monthContent", &TimeSelectPanel::monthContent)
        .RequiredField("dayContent", &TimeSelectPanel::dayContent)
        .MethodFn("YearOnValueChange", [](TimeSelectPanel& p) { p.YearOnValueChange({}); })
        .MethodFn("MonthOnValueChange", [](TimeSelectPanel& p) { p.MonthOnValueChange({}); })
        .MethodFn("DayOnValueChange", [](TimeSelectPanel& p) { p.DayOnValueChange({}); })
        .Method("Close", &TimeSelectPanel::Close);
}
