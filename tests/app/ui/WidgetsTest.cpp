// The app's own widgets, built from templates and driven by injected touches and frames.
#include "AppUiFixture.h"

#include "app/ui/Field.h"
#include "app/ui/LongPressButton.h"
#include "app/ui/SpecialSlider.h"
#include "app/ui/ToggleCom.h"
#include "engine/ui/ParticleEmitter.h"

using apptest::AppUiFixture;

namespace {

// Three skin toggles in a row (centres at x 120, 320, 520; y 568), each with an off and an
// on look.
const char* kToggles = R"({
  "name": "Skins", "rect": {"anchor": "stretch"},
  "components": [{"type": "ToggleGroupCom", "toggleComs": [{"ref": "A"}, {"ref": "B"}, {"ref": "C"}]}],
  "children": [
    {"name": "A", "rect": {"anchor": "center", "pos": [-200, 0], "size": [160, 80]},
     "components": [{"type": "Image", "color": "#FFFFFF"}, {"type": "ToggleCom"}],
     "children": [{"name": "Off", "rect": {"anchor": "stretch"}}, {"name": "On", "rect": {"anchor": "stretch"}}]},
    {"name": "B", "rect": {"anchor": "center", "pos": [0, 0], "size": [160, 80]},
     "components": [{"type": "Image", "color": "#FFFFFF"}, {"type": "ToggleCom"}],
     "children": [{"name": "Off", "rect": {"anchor": "stretch"}}, {"name": "On", "rect": {"anchor": "stretch"}}]},
    {"name": "C", "rect": {"anchor": "center", "pos": [200, 0], "size": [160, 80]},
     "components": [{"type": "Image", "color": "#FFFFFF"}, {"type": "ToggleCom"}],
     "children": [{"name": "Off", "rect": {"anchor": "stretch"}}, {"name": "On", "rect": {"anchor": "stretch"}}]}
  ]})";

struct Widgets : AppUiFixture {
    // Registers a template, instances it under the canvas and runs one frame, so callers get a
    // node that has been through a first update and layout. The name must match the template's own
    // "name". A failed instance is reported but still returned as null, because ASSERT macros
    // can't be used in a function that returns a value; callers therefore assert on the result
    // themselves.
    engine::Node* Make(const char* json, const std::string& name) {
        AddTemplate(json);
        engine::Node* n = ResourcesManager::Instance()->GetObjInstance(name, mgr().CanvasTrans());
        EXPECT_NE(n, nullptr);
        Frame();
        return n;
    }
};

TEST_F(Widgets, ToggleGroupKeepsOneOnAndATapOnTheOnToggleDoesNothing) {
    engine::Node* skins = Make(kToggles, "Skins");
    ASSERT_NE(skins, nullptr);
    ToggleCom* t[3] = {skins->Find("A")->GetComponent<ToggleCom>(),
                       skins->Find("B")->GetComponent<ToggleCom>(),
                       skins->Find("C")->GetComponent<ToggleCom>()};
    // Reads the three states and, on every call, also checks that each toggle's children agree
    // with it. Child 0 is the off look and child 1 the on look, so the order of children in
    // kToggles matters.
    auto states = [&] {
        std::vector<bool> s;
        for (ToggleCom* x : t) {
            s.push_back(x->IsOn());
            // The looks follow the state.
            EXPECT_EQ(x->node().GetChild(1)->activeSelf(), x->IsOn());
            EXPECT_EQ(x->node().GetChild(0)->activeSelf(), !x->IsOn());
        }
        return s;
    };
    // No toggle is marked as on in the template; the group turns on its first one by itself.
    EXPECT_EQ(states(), (std::vector<bool>{true, false, false}));
    int actions[3] = {0, 0, 0};
    // The index is captured by value because each action runs long after the loop has ended.
    for (int i = 0; i < 3; ++i) t[i]->action = [&actions, i] { ++actions[i]; };

    Tap({520, 568});
    EXPECT_EQ(states(), (std::vector<bool>{false, false, true}));
    Tap({520, 568});  // already on
    EXPECT_EQ(states(), (std::vector<bool>{false, false, true}));
    // Two taps but one action: tapping the toggle that is already on changes nothing and reports
    // nothing.
    EXPECT_EQ(actions[2], 1);
    Tap({320, 568});
    EXPECT_EQ(states(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(actions[1], 1);
    // Turning one off through IsOn turns the others on.
    t[1]->IsOn(false);
    EXPECT_EQ(states(), (std::vector<bool>{true, false, true}));
    // The reset returns the group to its starting state, the first toggle alone on, even from a
    // state with two on.
    skins->GetComponent<ToggleGroupCom>()->ResetToggleCom();
    EXPECT_EQ(states(), (std::vector<bool>{true, false, false}));
}

TEST_F(Widgets, PhoneFieldShowsTheBoundInputSpacedWithItsCursorAtTheEnd) {
    // The digits are typed into Input, and Show displays them through a Field bound to it. The row
    // shrinks or grows to its text by the size fitter. The cursor ignores that layout, so it has
    // to be positioned separately whenever the text changes.
    engine::Node* form = Make(R"({
      "name": "Phone", "rect": {"anchor": "stretch"},
      "children": [
        {"name": "Input", "rect": {"anchor": "center", "size": [400, 80]},
         "components": [{"type": "Image", "color": "#FFFFFF"},
                        {"type": "InputField", "textComponent": {"ref": "Text"}, "contentType": "IntegerNumber"}],
         "children": [{"name": "Text", "rect": {"anchor": "stretch"}, "components": [{"type": "Text"}]}]},
        {"name": "Show", "rect": {"anchor": "center", "pos": [0, 200], "size": [500, 80]},
         "components": [{"type": "Field", "showText": {"ref": "Row/Text"}, "cursor": {"ref": "Row/Cursor"},
                         "showTextRect": {"ref": "Row"}, "bindField": {"ref": "/Input"}}],
         "children": [
           {"name": "Row", "rect": {"anchor": "center", "size": [10, 60]},
            "components": [{"type": "HorizontalLayoutGroup", "childControlWidth": true},
                           {"type": "ContentSizeFitter", "horizontalFit": "PreferredSize"}],
            "children": [
              {"name": "Text", "rect": {"anchor": "center", "size": [10, 60]},
               "components": [{"type": "Text", "fontSize": 40, "wrap": false}]},
              {"name": "Cursor", "rect": {"anchor": "center", "size": [3, 44]},
               "components": [{"type": "LayoutElement", "ignoreLayout": true}, {"type": "Image", "color": "#333333"}]}]}]}]})",
                              "Phone");
    ASSERT_NE(form, nullptr);
    auto* input = form->Find("Input")->GetComponent<engine::InputField>();
    auto* field = form->Find("Show")->GetComponent<Field>();
    auto* shown = form->Find("Show/Row/Text")->GetComponent<engine::UIText>();
    engine::Node* cursor = form->Find("Show/Row/Cursor");
    EXPECT_FALSE(cursor->activeSelf());  // hidden until the input takes typing
    struct Case {
        std::string typed, shown;
    };
    // Seven digits split as three and four, eleven as three, four and four, with two spaces
    // between groups. The empty case comes last to check that clearing the input also clears what
    // was shown.
    for (const Case& c :
         {Case{"1380013", "138  0013"}, Case{"13800138000", "138  0013  8000"}, Case{"", ""}}) {
        input->SetText(c.typed);
        // No frame runs between SetText and this check, so the shown text has to be updated within
        // the call.
        EXPECT_EQ(shown->text, c.shown) << c.typed;
        // The cursor's position is measured from the row's centre, so half the row's width is its
        // right end: a row 200 wide puts the cursor at x 100.
        const float half =
            form->Find("Show/Row")->GetComponent<engine::RectTransform>()->size().x / 2;
        EXPECT_FLOAT_EQ(cursor->GetComponent<engine::RectTransform>()->anchoredPosition().x, half)
            << c.typed;
    }
    input->ActivateInputField();
    Frame();
    EXPECT_TRUE(cursor->activeSelf());
    // The cursor blinks with its period.
    auto* img = cursor->GetComponent<engine::UIImage>();
    const bool before = img->enabled();
    // Zeroing the timer starts the blink's count here. The image must be unchanged after 0.5 s and
    // flipped after 0.9 s, so the moment of change lies between the two.
    field->timer = 0;
    Run(0.5);
    EXPECT_EQ(img->enabled(), before);
    Run(0.4);
    EXPECT_NE(img->enabled(), before);
    // Ending the input hides the whole cursor node, whichever phase of the blink it was in.
    input->DeactivateInputField();
    Frame();
    EXPECT_FALSE(cursor->activeSelf());
}

TEST_F(Widgets, HeldRepeatButtonClicksAtThePressThenEveryFrameAfterHalfASecond) {
    engine::Node* n = Make(R"({"name": "Plus", "rect": {"anchor": "center", "size": [120, 120]},
        "components": [{"type": "Image", "color": "#FFFFFF"}, {"type": "LongPressButton"}]})",
                           "Plus");
    ASSERT_NE(n, nullptr);
    auto* b = n->GetComponent<LongPressButton>();
    int clicks = 0;
    b->onClick.AddListener([&] { ++clicks; });
    auto& in = gfx.input();
    // Move and Down are injected without an Up, so the button stays held across the frames that
    // follow until Up is sent further down.
    in.Inject(engine::InputEvent::Move({320, 568}));
    in.Inject(engine::InputEvent::Down({320, 568}));
    Frame();
    EXPECT_EQ(clicks, 1);
    // Still short of the half-second delay, so the click from the press remains the only one.
    Run(0.45);
    EXPECT_EQ(clicks, 1);
    Run(0.1);  // past 0.5 s: one a frame
    const int after = clicks;
    EXPECT_GT(after, 1);
    // Once repeating, the button clicks once per frame, so ten frames must add exactly ten.
    Frames(10);
    EXPECT_EQ(clicks, after + 10);
    in.Inject(engine::InputEvent::Up({320, 568}));
    Frame();
    // The count is taken after the frame that handles the release, so a click made in that frame
    // would not matter; only later ones fail the test.
    const int released = clicks;
    Frames(5);
    EXPECT_EQ(clicks, released);
    // A quick tap clicks once: the release adds nothing.
    clicks = 0;
    Tap({320, 568});
    EXPECT_EQ(clicks, 1);
}

TEST_F(Widgets, SliderFillsAndBurstsAtTheBarsEnd) {
    // The bar's pivot is at its left end, so at x -200 and 400 wide it runs from -200 to 200. The
    // effect shares its anchors, which lets both positions be compared directly.
    engine::Node* n = Make(R"({
      "name": "Bar", "rect": {"anchor": "stretch"},
      "children": [
        {"name": "Fill", "rect": {"anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], "pivot": [0, 0.5], "pos": [-200, 0], "size": [400, 30]},
         "components": [{"type": "Image", "color": "#FFB38A", "imageType": "Filled"},
                        {"type": "SpecialSlider", "sliderEffect": {"ref": "../Effect"}}]},
        {"name": "Effect", "rect": {"anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], "pivot": [0, 0.5], "size": [20, 20]},
         "components": [{"type": "ParticleEmitter", "settings": {"count": 16, "lifetime": 0.5}}]}]})",
                           "Bar");
    ASSERT_NE(n, nullptr);
    auto* s = n->Find("Fill")->GetComponent<SpecialSlider>();
    // The slider takes its weight from the bar's width, and both kinds of value below are
    // fractions of it.
    EXPECT_FLOAT_EQ(s->weight, 400);
    s->SetValue(SliderType::FillAmount, 0.5f);
    EXPECT_FLOAT_EQ(n->Find("Fill")->GetComponent<engine::UIImage>()->fillAmount, 0.5f);
    // The burst goes where the fill ends at this moment, so the value must be set first: -200 +
    // 0.5 * 400 = 0.
    s->PlayEffect();
    auto* fx = n->Find("Effect")->GetComponent<engine::ParticleEmitter>();
    EXPECT_FLOAT_EQ(fx->node().localPosition().x, -200 + 200);  // half way along the bar
    EXPECT_TRUE(fx->isPlaying());
    EXPECT_EQ(fx->burst().particles().size(), 16u);
    // Longer than the 0.5 s particle lifetime, after which the emitter must report that it has
    // stopped.
    Run(0.7);
    EXPECT_FALSE(fx->isPlaying());
    // Weight resizes the bar itself.
    s->SetValue(SliderType::Weight, 0.25f);
    // A quarter of the 400 weight is 100. In this mode the width itself changes, not the filled
    // share of the image.
    EXPECT_FLOAT_EQ(n->Find("Fill")->GetComponent<engine::RectTransform>()->size().x, 100);
}

}  // namespace
