// The block editors and their pickers from their real templates: the name and link rules,
// the clipboard's link, due dates picked from the date picker, and the platform sheet.
#include "../ui/AppUiFixture.h"

#include "app/links/LinkInfoPanel.h"
#include "app/links/PlatformSelectPanel.h"
#include "app/ui/TimeSelectPanel.h"

namespace {

// Opens the block editors and their pickers through the UI manager and checks what their fields
// and labels hold after input. For a picker's choice to land, the new-block editor is opened
// first; closing the picker then passes the date or platform on, and the editor stores it and
// updates its text. Run lets motions, scrolls and tips play out before a check. Tips are looked
// for in the log as well as on the tip panel, so the log is cleared before each case that checks
// for one.
struct Editors : apptest::AppUiFixture {
    LinkInfoPanel* OpenNew() {
        auto* p = mgr().OpenUI<LinkInfoPanel>();
        EXPECT_NE(p, nullptr);
        Run(0.5);
        return p;
    }
    static std::string Shown(const engine::Handle<engine::UIText>& t) {
        return t.Get() ? t.Get()->text : std::string();
    }
    bool TipShown(const std::string& text) {
        for (const auto& l : logLines)
            if (l.find(text) != std::string::npos) return true;
        auto* tip = mgr().GetUI<CommonTipPanel>();
        return tip && tip->tipText.Get() && tip->tipText.Get()->text == text;
    }
    // The row texts of a picker list, hidden rows as "".
    static std::vector<std::string> Rows(const engine::Handle<engine::ScrollRect>& list) {
        // Each row keeps its place in the result, blank or not, so the picker's year, month and
        // day can be used as indexes into it.
        std::vector<std::string> out;
        const engine::Node& rows = list.Get()->content.Get()->node();
        for (std::size_t i = 0; i < rows.childCount(); ++i) {
            const auto* item = rows.GetChild(i)->GetComponent<TimeItem>();
            const engine::UIText* t = item ? item->timeText.Get() : nullptr;
            out.push_back(t && t->node().activeSelf() ? t->text : "");
        }
        return out;
    }
};

// The limit is 16 UTF-16 units, not bytes or characters. Each Chinese character here is one unit
// but three UTF-8 bytes, so 16 of them pass at 48 bytes. The emoji is a surrogate pair: eight make
// 16 units and pass, nine make 18 and fail. An empty result means the name is accepted.
TEST_F(Editors, NameRulesCountUtf16Units) {
    struct Case {
        const char* what;
        std::string name;
        const char* tip;
    } cases[] = {
        {"empty", "", "糖块名称不能为空！"},
        {"16 characters", "一二三四五六七八九十一二三四五六", ""},
        {"17 characters", "一二三四五六七八九十一二三四五六七", "糖块名称过长！"},
        {"8 emoji are 16 units", "🍬🍬🍬🍬🍬🍬🍬🍬", ""},
        {"9 emoji are 18 units", "🍬🍬🍬🍬🍬🍬🍬🍬🍬", "糖块名称过长！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sugar_editor::NameProblem(c.name), c.tip);
    }
}

TEST_F(Editors, ClipboardLinkIsShownCutButKeptWhole) {
    LinkInfoPanel* p = OpenNew();
    const std::string link = "https://shop.example.com/item/123456789?from=share&tk=abcdef";
    p->OnClipBoard("【饼干】 " + link + " (复制整段信息)");
    EXPECT_EQ(p->content, link);
    EXPECT_EQ(p->linkInputField.Get()->text(), link.substr(0, 40));
    EXPECT_FALSE(p->isChanged) << "filling from the clipboard is not the user's edit";
    // A hand edit makes the confirm read the field again.
    p->linkInputField.Get()->SetText("shop.example.com/b");
    EXPECT_TRUE(p->isChanged);
    // Entry starts over.
    mgr().CloseUI(p);
    Run(0.5);
    p = OpenNew();
    EXPECT_EQ(p->content, "");
    EXPECT_FALSE(p->isChanged);
    EXPECT_EQ(p->platform, 0);
    EXPECT_EQ(Shown(p->platformText), "京东");
    EXPECT_EQ(p->GetSelectSkin(), 0);
}

// A day past the end of the month becomes its last day, so 31 April gives 30, and 31 February
// gives 29 in 2028 but 28 in 2027. Today or an earlier date becomes tomorrow and shows the tip.
TEST_F(Editors, DueDateIsClampedToTheMonthAndNeverInThePast) {
    LinkInfoPanel* p = OpenNew();
    const DateTime now = DateTime::Now();
    const int next = now.Year() + 1;
    const DateTime tomorrow = now.AddDays(1);
    struct Case {
        const char* what;
        int y, m, d;
        int ey, em, ed;
        bool tip;
    } cases[] = {
        {"an ordinary day", next, 3, 7, next, 3, 7, false},
        {"31 in a 30-day month", next, 4, 31, next, 4, 30, false},
        {"31 February of a leap year", 2028, 2, 31, 2028, 2, 29, false},
        {"31 February of a common year", 2027, 2, 31, 2027, 2, 28, false},
        {"today", now.Year(), now.Month(), now.Day(), tomorrow.Year(), tomorrow.Month(),
         tomorrow.Day(), true},
        {"last year", now.Year() - 1, 6, 1, tomorrow.Year(), tomorrow.Month(), tomorrow.Day(),
         true},
    };
    for (const Case& c : cases) {
        // Rows that expect no tip need a year still ahead. The 2027 row is skipped from 2027 on
        // and the leap-year row from 2028 on; the rows built from next year run whatever the date.
        if (c.y <= now.Year() && !c.tip) continue;  // the fixed years have passed
        SCOPED_TRACE(c.what);
        logLines.clear();
        p->SetDueTime(c.y, c.m, c.d);
        EXPECT_EQ(p->dueDateTime.Year(), c.ey);
        EXPECT_EQ(p->dueDateTime.Month(), c.em);
        EXPECT_EQ(p->dueDateTime.Day(), c.ed);
        EXPECT_EQ(Shown(p->dueTimeText),
                  std::to_string(c.ey) + "." + std::to_string(c.em) + "." + std::to_string(c.ed));
        Run(0.1);
        EXPECT_EQ(TipShown("不能使用过去的时间"), c.tip);
        Run(2.5);  // the tip goes
    }
}

TEST_F(Editors, DatePickerRowsAndItsStartingDateInBothModes) {
    struct Case {
        bool due;
        const char* first;
        const char* last;
        const char* start;  // the year row it opens on
    } cases[] = {{true, "2022", "2074", "2048"}, {false, "1970", "2022", "1996"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.due ? "due date" : "birthday");
        auto* picker = mgr().OpenUI<TimeSelectPanel>();
        ASSERT_NE(picker, nullptr);
        picker->Init(c.due);
        Run(0.5);
        const auto years = Rows(picker->yearContent);
        // 53 years with two blank rows at each end make 57, so the first year is at index 2 and
        // the last at 2 + 52 = 54. Months are 12 + 4 = 16 rows, and day 31 is at 2 + 30 = 32.
        ASSERT_EQ(years.size(), 57u);
        EXPECT_EQ(years[0], "");
        EXPECT_EQ(years[1], "");
        EXPECT_EQ(years[2], c.first);
        EXPECT_EQ(years[54], c.last);
        EXPECT_EQ(years[56], "");
        EXPECT_EQ(Rows(picker->monthContent).size(), 16u);
        EXPECT_EQ(Rows(picker->dayContent)[32], "31");
        // The picker's fields are row indexes, not dates. 2048 is 26 years after 2022, so it
        // stands at row 28; July is row 8 and the 16th is row 17.
        EXPECT_EQ(years[std::size_t(picker->year)], c.start);
        EXPECT_EQ(Rows(picker->monthContent)[std::size_t(picker->month)], "7");
        EXPECT_EQ(Rows(picker->dayContent)[std::size_t(picker->day)], "16");
        mgr().CloseUI(picker);
        Run(0.5);
    }
}

TEST_F(Editors, APickedDateReachesTheOpenEditor) {
    LinkInfoPanel* p = OpenNew();
    auto* picker = mgr().OpenUI<TimeSelectPanel>();
    picker->Init(true);
    Run(0.5);
    // A scroll that stops between rows settles on one; the confirm takes that row.
    engine::ScrollRect* days = picker->dayContent.Get();
    days->SetVerticalNormalizedPosition(0.0f);  // the last day
    Run(1.0);
    picker->Close();
    Run(0.5);
    EXPECT_EQ(mgr().GetUIState<TimeSelectPanel>(), UIState::Hide);
    // Only the day column was moved; year and month are still those the picker opened on.
    EXPECT_EQ(p->dueDateTime.Year(), 2048);
    EXPECT_EQ(p->dueDateTime.Month(), 7);
    EXPECT_EQ(p->dueDateTime.Day(), 31);
    EXPECT_EQ(Shown(p->dueTimeText), "2048.7.31");
}

TEST_F(Editors, DatePickerRowsSettleOnARowAfterAScroll) {
    auto* picker = mgr().OpenUI<TimeSelectPanel>();
    picker->Init(true);
    Run(0.5);
    engine::ScrollRect* years = picker->yearContent.Get();
    // None of these starts on a row's centre: 0.512 gives 1 + 0.488 × 53 = 26.86 by the index
    // formula below, where a centre ends in .5.
    for (float at : {0.512f, 0.23f, 0.9f}) {
        SCOPED_TRACE(at);
        years->SetVerticalNormalizedPosition(at);
        Run(1.0);
        const float y = years->content.Get()->anchoredPosition().y;
        const float row = years->verticalSnap;
        ASSERT_GT(row, 0);
        // On a row's centre: offset plus whole rows.
        const float steps = (y - years->verticalSnapOffset) / row;
        EXPECT_NEAR(steps, std::round(steps), 0.01f);
        // The settled row is the one the selection rule picks: far from its boundaries.
        const float p = years->verticalNormalizedPosition();
        // 53 years share the scroll range, counted from the top, where the position is 1. At 0.5
        // the index is 1 + 26.5 = 27.5, halfway between two boundaries, so a small rounding error
        // can't change the row picked.
        const float idx = 1 + (1 - p) * 53;  // row index at the position
        EXPECT_NEAR(idx - std::floor(idx), 0.5f, 0.05f);
    }
}

TEST_F(Editors, PlatformSheetOpensOnTheLastAndHandsTheChoiceToTheEditor) {
    LinkInfoPanel* p = OpenNew();
    auto* sheet = mgr().OpenUI<PlatformSelectPanel>();
    ASSERT_NE(sheet, nullptr);
    sheet->Show();
    Run(0.5);
    EXPECT_EQ(sheet->platform, 2);
    struct Case {
        float at;
        int platform;
        const char* text;
    } cases[] = {{1.0f, 0, "京东"}, {0.5f, 1, "抖音"}, {0.0f, 2, "淘宝"}};
    // The list runs from top to bottom, so position 1 is platform 0 and position 0 is platform 2.
    // The sheet's value follows the scroll before the sheet is closed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        sheet->platformScroll.Get()->SetVerticalNormalizedPosition(c.at);
        Run(0.5);
        EXPECT_EQ(sheet->platform, c.platform);
    }
    // Platform 1 is neither the sheet's opening choice nor the editor's default, so finding it in
    // the editor shows that it was handed over.
    sheet->platformScroll.Get()->SetVerticalNormalizedPosition(0.5f);
    Run(0.5);
    sheet->Close();
    Run(0.6);
    EXPECT_EQ(p->platform, 1);
    EXPECT_EQ(Shown(p->platformText), "抖音");
    EXPECT_EQ(mgr().GetUIState<PlatformSelectPanel>(), UIState::Hide);
}

TEST_F(Editors, BlockEditorShowsTheBlockAndItsDueDate) {
    auto* e = mgr().OpenUI<EditorLinkInfoPanel>();
    ASSERT_NE(e, nullptr);
    auto block = std::make_shared<BuildData>();
    block->name = "小熊饼干";
    block->link = "https://shop.example.com/a/very/long/link/that/is/not/cut/at/all";
    block->label = 1;
    block->skin = 2;
    block->createTime = "2026/3/7 10:00:00";
    struct Case {
        const char* what;
        std::optional<std::string> due;
        const char* shown;
    } cases[] = {{"a due date", "2027/1/31 0:00:00", "2027.1.31"},
                 {"no due date: created plus a day", std::nullopt, "2026.3.8"},
                 {"an unreadable due date", "soon", "1.1.1"}};
    // With no due date the label shows createTime plus one day, 7 March giving 2026.3.8. Text that
    // can't be read doesn't fall back to that; it shows 1.1.1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        block->dueTime = c.due;
        e->SetData(block);
        EXPECT_EQ(Shown(e->dueTimeText), c.shown);
    }
    EXPECT_EQ(e->linkInputField.Get()->text(), *block->link);
    EXPECT_EQ(e->nameInputField.Get()->text(), "小熊饼干");
    EXPECT_EQ(Shown(e->platformText), "抖音");
    EXPECT_EQ(e->GetSelectSkin(), 2);
    // A null block puts these fields back to their defaults, so nothing of the last block stays in
    // them.
    e->SetData(nullptr);
    EXPECT_EQ(e->linkInputField.Get()->text(), "");
    EXPECT_EQ(Shown(e->platformText), "京东");
    EXPECT_EQ(e->GetSelectSkin(), 0);
}

}  // namespace
