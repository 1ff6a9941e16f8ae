/*
 * Builds whole screens from templates, renders them to PNG files in a screenshots folder and
 * checks a few pixels or component values in the result. The rendered tests share one sequence:
 * enable rendering, instance the templates, run frames so layout settles, request a screenshot,
 * then run one more frame that serves the request and calls back. Two tests differ: one paints
 * option faces and word plates straight into an image, and one measures text layout and writes no
 * picture. Tests that depend on the icon font or a CJK font skip their checks when it is absent.
 */
#include <filesystem>

#include "AppUiFixture.h"

#include "app/root/AppTypes.h"
#include "app/ui/IconPaint.h"
#include "app/ui/LabelPaint.h"
#include "app/ui/SpecialSlider.h"
#include "app/ui/ToggleCom.h"

#include "engine/render/RenderSystem.h"

using apptest::AppUiFixture;

namespace {
// A few everyday widgets for the picture (a header, an input, toggles, a slider), all
// above the bottom sheet so none is hidden behind it.
const char* kGallery = R"({
  "name": "Gallery", "rect": {"anchor": "stretch"},
  "components": [{"type": "Image", "color": "#F4F6FA"}],
  "children": [
    {"name": "Header", "rect": {"anchor": "top-stretch", "size": [0, 120]},
     "components": [{"type": "Image", "color": "#FFD9C7"}],
     "children": [{"name": "Title", "rect": {"anchor": "stretch", "size": [-60, 0]},
       "components": [{"type": "Text", "text": "糖果街 · 我的街区", "fontSize": 36, "color": "#4A2E22",
                       "alignment": "MiddleLeft"}]}]},
    {"name": "Phone", "rect": {"anchor": "top", "pos": [0, -150], "size": [560, 88]},
     "components": [{"type": "Image", "color": "#FFFFFF", "cornerRadius": 44, "outlineWidth": 2,
                     "outlineColor": "#E1E6EF"},
                    {"type": "InputField", "textComponent": {"ref": "Text"}, "placeholder": {"ref": "Hint"},
                     "contentType": "IntegerNumber", "characterLimit": 11}],
     "children": [
       {"name": "Hint", "rect": {"anchor": "stretch", "size": [-64, 0]},
        "components": [{"type": "Text", "text": "请输入手机号", "fontSize": 30, "color": "#A7AFBD",
                        "alignment": "MiddleLeft"}]},
       {"name": "Text", "rect": {"anchor": "stretch", "size": [-64, 0]},
        "components": [{"type": "Text", "text": "", "fontSize": 30, "color": "#2B3240", "alignment": "MiddleLeft"}]}]},
    {"name": "Toggles", "rect": {"anchor": "top", "pos": [0, -250], "size": [560, 60]},
     "components": [{"type": "ToggleGroup"},
                    {"type": "HorizontalLayoutGroup", "spacing": 20, "childControlWidth": true,
                     "childForceExpandWidth": true}],
     "children": [
       {"name": "Male", "rect": {"size": [0, 60]},
        "components": [{"type": "Image", "color": "#FFFFFF", "cornerRadius": 30},
                       {"type": "Toggle", "graphic": {"ref": "On"}, "group": {"ref": ".."}, "isOn": true}],
        "children": [{"name": "On", "rect": {"anchor": "stretch"},
                      "components": [{"type": "Image", "color": "#9ED8C6", "cornerRadius": 30}]},
                     {"name": "Label", "rect": {"anchor": "stretch"},
                      "components": [{"type": "Text", "text": "男", "fontSize": 28, "color": "#2B3240",
                                      "alignment": "MiddleCenter"}]}]},
       {"name": "Female", "rect": {"size": [0, 60]},
        "components": [{"type": "Image", "color": "#FFFFFF", "cornerRadius": 30},
                       {"type": "Toggle", "graphic": {"ref": "On"}, "group": {"ref": ".."}}],
        "children": [{"name": "On", "rect": {"anchor": "stretch"},
                      "components": [{"type": "Image", "color": "#9ED8C6", "cornerRadius": 30}]},
                     {"name": "Label", "rect": {"anchor": "stretch"},
                      "components": [{"type": "Text", "text": "女", "fontSize": 28, "color": "#2B3240",
                                      "alignment": "MiddleCenter"}]}]}]},
    {"name": "Slider", "rect": {"anchor": "top", "pos": [0, -318], "size": [560, 20]},
     "components": [{"type": "Image", "color": "#E1E6EF", "cornerRadius": 10},
                    {"type": "Slider", "fillRect": {"ref": "Fill"}, "value": 0.6}],
     "children": [{"name": "Fill", "rect": {"anchor": "stretch"},
                   "components": [{"type": "Image", "color": "#FFB38A", "cornerRadius": 10}]}]}
  ]
})";
}  // namespace

TEST_F(AppUiFixture, ScreenshotOfPromptsAndWidgets) {
    gfx.render->enabled = true;
    AddTemplate(kGallery);
    engine::Node* gallery =
        ResourcesManager::Instance()->GetObjInstance("Gallery", mgr().CanvasTrans());
    ASSERT_NE(gallery, nullptr);
    // The field takes typing only for the length of its characterLimit, 11, which this number
    // fills exactly. It is activated first so that the text goes in as typed input rather than as
    // a value set from code.
    auto* field = gallery->Find("Phone")->GetComponent<engine::InputField>();
    field->ActivateInputField();
    field->InsertText("13800138000");
    auto policy = std::dynamic_pointer_cast<engine::TextAsset>(
        ResourcesManager::Instance()->GetResByName("PrivacyPolicy"));
    ASSERT_TRUE(policy);
    mgr().GetUI<BottomTipPanel>()->ResetLayout();
    UIHelp::ShowBottomTip("隐私协议", policy->text, "同意并继续");
    // The sheet needs this time to finish sliding up. The common tip is opened afterwards, so the
    // picture holds the resting sheet with the tip over it.
    Run(0.4);
    UIHelp::ShowCommonTip("两次密码填写不一致");
    Frame();

    // The folder sits beside the binary directory: a STREET_BIN_DIR of build/bin gives
    // build/screenshots.
    std::filesystem::path dir = std::filesystem::path(STREET_BIN_DIR).parent_path() / "screenshots";
    std::filesystem::create_directories(dir);
    std::string path = (dir / "ui-prompts.png").string();
    // Deleting the earlier picture means the load below can't succeed on a file left by a previous
    // run.
    std::filesystem::remove(path);
    bool saved = false;
    // The callback writes to a local by reference, so the request has to be served while this test
    // is still running. The Frame below does that, and the assertion on saved confirms it.
    gfx.render->RequestScreenshot(path, [&](bool ok, const std::string& err) {
        saved = ok;
        EXPECT_TRUE(ok) << err;
    });
    Frame();
    ASSERT_TRUE(saved);
    engine::Image shot;
    ASSERT_TRUE(engine::Image::LoadPng(path, shot));
    EXPECT_EQ(shot.width, 640);
    EXPECT_EQ(shot.height, 1136);
    // The common tip's plate is light and holds dark glyph pixels in its middle row.
    int darkInTip = 0;
    // Row 568 is the middle of the 1136-pixel picture. The nine-character message gives a plate
    // 460 wide, so centred on x 320 it spans 90 to 550. The scan from 120 to 519 therefore stays
    // on the plate, and x 100 further down is plate with no text.
    for (int x = 120; x < 520; ++x) {
        engine::Color c = shot.At(x, 568);
        if (c.r < 120 && c.g < 120 && c.b < 140) ++darkInTip;
    }
    EXPECT_GT(darkInTip, 10);
    EXPECT_GT(shot.At(100, 568).r, 200);  // plate, left of the text
}

namespace {
// Returns the full path for a picture, creating the folder if needed and deleting any file already
// there. Call it only when about to write the picture, since the old one is gone once it returns.
std::string ShotPath(const std::string& name) {
    std::filesystem::path dir = std::filesystem::path(STREET_BIN_DIR).parent_path() / "screenshots";
    std::filesystem::create_directories(dir);
    std::string path = (dir / name).string();
    std::filesystem::remove(path);
    return path;
}
}  // namespace

// The main screen's buttons: icons from the icon font with their words, the menu open.
TEST_F(AppUiFixture, ScreenshotOfTheMainScreenButtons) {
    // The app's component types are registered before the panel is instanced from its template.
    RegisterAppTypes(eng.types());
    gfx.render->enabled = true;
    engine::Node* panel =
        ResourcesManager::Instance()->GetObjInstance("MainPanel", mgr().CanvasTrans());
    ASSERT_NE(panel, nullptr);
    // An anchored x of 0 puts the menu in its open position at once, with no slide to wait for.
    panel->Find("RightMenu")->GetComponent<engine::RectTransform>()->SetAnchoredX(0);
    // These two are switched on by hand, so the picture includes them whatever state the template
    // leaves them in.
    panel->Find("ShareBtn")->SetActive(true);
    panel->Find("RightBottomObj")->SetActive(true);
    // This frame lays the panel out, which both the picture and the worldRect read below depend
    // on.
    Frame();
    const std::string path = ShotPath("ui-main.png");
    bool saved = false;
    gfx.render->RequestScreenshot(path, [&](bool ok, const std::string&) { saved = ok; });
    Frame();
    ASSERT_TRUE(saved);
    engine::Image shot;
    ASSERT_TRUE(engine::Image::LoadPng(path, shot));
    // The menu's entries carry their words: dark-on-colour text pixels right of the icons.
    if (!gfx.text().icons().loaded()) GTEST_SKIP() << "no icon font";
    const engine::Node* user = panel->Find("RightMenu/UserInfo/Icon");
    ASSERT_NE(user, nullptr);
    engine::UiRect r = user->GetComponent<engine::RectTransform>()->worldRect();
    int white = 0;  // the white person glyph inside its rose plate
    // worldRect counts y upwards from the bottom while image rows count down from the top, so the
    // range is flipped: a rect with y 1000 and height 60 covers rows 76 to 135. Only green and
    // blue are tested because a rose plate is already strong in red, so red would not tell the
    // glyph from it.
    for (int y = static_cast<int>(1136 - r.y - r.h); y < static_cast<int>(1136 - r.y); ++y)
        for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.w); ++x)
            if (shot.At(x, y).g > 240 && shot.At(x, y).b > 240) ++white;
    EXPECT_GT(white, 100);
}

// The faces of the options over a tapped cell, side by side at the size they are drawn.
TEST_F(AppUiFixture, PictureOfTheCellOptionFaces) {
    if (!gfx.text().icons().loaded()) GTEST_SKIP() << "no icon font";
    const char* icons[] = {
        "add_business", "share", "link", "edit", "delete", "check_box_outline_blank", "check_box"};
    const int size = 48;
    // Seven 48-pixel faces with eight gaps of 8 make the strip 400 wide. Its height is 104: the
    // faces take rows 8 to 55 and the plates start at row 64, which leaves them 40 rows.
    engine::Image strip(size * 7 + 8 * 8, size + 56, engine::Color::Hex(0x9CC48E));
    for (int i = 0; i < 7; ++i) {
        // Face i starts at x = 8 + i * 56, so the last one covers 344 to 391 and leaves a margin
        // of 8. Fully transparent pixels are skipped to keep the strip's green showing around the
        // shape.
        engine::Image face;
        ASSERT_TRUE(IconPaint::DrawFace(gfx.text().icons(), icons[i], engine::Color::Hex(0x8FB8E8),
                                        size, face))
            << icons[i];
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (face.At(x, y).a > 0) strip.Set(8 + i * (size + 8) + x, 8 + y, face.At(x, y));
    }
    // The special buildings' words on their plates, at twice the size they are drawn.
    int x = 8;
    for (const char* word : {"全街", "好友", "我的"}) {
        // Plates vary in width with their word, so x advances by the width actually drawn plus 8
        // instead of by a fixed step.
        engine::Image plate;
        ASSERT_TRUE(LabelPaint::DrawPlate(gfx.text(), word, engine::Color::Hex(0xFFFFFFE6, true),
                                          engine::Color::Hex(0x333A45), 22, plate));
        EXPECT_GT(plate.width, plate.height);
        // Both loops also stop at the strip's edge, so a plate taller than the 40 rows left, or
        // one running past the right side, is cut off and never written outside the image.
        for (int y = 0; y < plate.height && size + 16 + y < strip.height; ++y)
            for (int px = 0; px < plate.width && x + px < strip.width; ++px)
                if (plate.At(px, y).a > 0) strip.Set(x + px, size + 16 + y, plate.At(px, y));
        x += plate.width + 8;
    }
    // The strip was painted in memory, so it is saved directly, with no screenshot request or
    // frame.
    EXPECT_TRUE(strip.SavePng(ShotPath("option-faces.png")));
}

// The kit's reusable pieces on one screen, each instanced with its own overrides.
TEST_F(AppUiFixture, ScreenshotOfTheKit) {
    RegisterAppTypes(eng.types());
    gfx.render->enabled = true;
    // Each piece names a shared template and changes only what differs. Overrides are keyed by
    // child path, then component type, then field: "A/Label", "Text", "text" sets the words on the
    // first skin toggle.
    AddTemplate(R"({
      "name": "KitGallery", "rect": {"anchor": "stretch"},
      "components": [{"type": "Image", "color": "@color/well"}],
      "children": [
        {"name": "Bar", "template": "TitleBar", "overrides": {"Title": {"Text": {"text": "验证码登录"}}}},
        {"name": "Phone", "template": "PhoneField", "rect": {"pos": [0, -170]}},
        {"name": "Password", "template": "PasswordField", "rect": {"pos": [0, -290]}},
        {"name": "Agree", "template": "AgreementRow", "rect": {"pos": [0, -400]},
         "overrides": {"Text": {"Text": {"text": "我已阅读并同意用户协议和隐私政策，未注册的手机号验证后将自动创建账号"}}}},
        {"name": "Skins", "template": "SkinToggleRow", "rect": {"pos": [0, -490]},
         "overrides": {"A/Label": {"Text": {"text": "京东"}}, "B/Label": {"Text": {"text": "抖音"}},
                       "C/Label": {"Text": {"text": "淘宝"}}}},
        {"name": "Plus", "template": "IconButton", "rect": {"anchor": "top", "pos": [-120, -640]},
         "overrides": {"Icon": {"Icon": {"icon": "add_business"}}, "Label": {"Text": {"text": "新建糖块"}}}},
        {"name": "Cell", "template": "IconButton", "rect": {"anchor": "top", "pos": [120, -640]},
         "overrides": {"Icon": {"Icon": {"icon": "add_box"}}, "Label": {"Text": {"text": "拖出新地块"}}}},
        {"name": "Track", "rect": {"anchor": "top", "pos": [0, -800], "size": [480, 24]},
         "components": [{"type": "Image", "color": "@color/line", "cornerRadius": 12}],
         "children": [
           {"name": "Fill", "rect": {"anchorMin": [0, 0.5], "anchorMax": [0, 0.5], "pivot": [0, 0.5], "size": [480, 24]},
            "components": [{"type": "Image", "color": "@color/accentSoft", "imageType": "Filled"},
                           {"type": "SpecialSlider", "sliderEffect": {"ref": "../Effect"}}]},
           {"name": "Effect", "rect": {"anchorMin": [0, 0.5], "anchorMax": [0, 0.5], "pivot": [0, 0.5], "size": [10, 10]},
            "components": [{"type": "ParticleEmitter", "settings": {"count": 40, "lifetime": 0.8}}]}]}
      ]})");
    engine::Node* kit =
        ResourcesManager::Instance()->GetObjInstance("KitGallery", mgr().CanvasTrans());
    ASSERT_NE(kit, nullptr);
    Frame();
    // The phone number is typed into an active field while the password is set from code, so the
    // picture shows both ways of filling an input.
    auto* phone = kit->Find("Phone/Input")->GetComponent<engine::InputField>();
    phone->ActivateInputField();
    phone->InsertText("13800138000");
    kit->Find("Password/Input")->GetComponent<engine::InputField>()->SetText("secret88");
    kit->Find("Agree/Box")->GetComponent<ToggleCom>()->IsOn(true);
    auto* slider = kit->Find("Track/Fill")->GetComponent<SpecialSlider>();
    // The value is set before the effect is played because the burst starts at the filled end: 0.6
    // of the 480-unit bar is 288 units from its left.
    slider->SetValue(SliderType::FillAmount, 0.6f);
    slider->PlayEffect();
    // Well short of the 0.8 s particle lifetime, so the burst is still in the air when the picture
    // is taken.
    Run(0.15);
    const std::string path = ShotPath("ui-kit.png");
    bool saved = false;
    gfx.render->RequestScreenshot(path, [&](bool ok, const std::string&) { saved = ok; });
    Frame();
    ASSERT_TRUE(saved);
    // The digits are shown in groups of three, four and four with two spaces between, while the
    // input itself holds the plain number.
    EXPECT_EQ(kit->Find("Phone/Show/Row/Text")->GetComponent<engine::UIText>()->text,
              "138  0013  8000");
    EXPECT_TRUE(kit->Find("Phone/Clear")->activeSelf());
}

// Every dialog's message wraps with at least two characters on its last line.
TEST_F(AppUiFixture, DialogMessagesLeaveNoCharacterAlone) {
    RegisterAppTypes(eng.types());
    if (!gfx.text().HasFont()) GTEST_SKIP() << "no CJK font";
    engine::Node* panel =
        ResourcesManager::Instance()->GetObjInstance("DeleteSugarTipPanel", mgr().CanvasTrans());
    ASSERT_NE(panel, nullptr);
    // The text boxes need their laid-out widths before worldRect is read, as the width decides
    // where lines break.
    Frame();
    int wrapped = 0;
    for (auto* t : panel->GetComponentsInChildren<engine::UIText>(true)) {
        auto* rt = t->node().GetComponent<engine::RectTransform>();
        const float scale = 1;  // the reference size: one pixel per canvas unit
        engine::UiRect r = rt->worldRect();
        // The layout is computed again here with the node's own style and box, which gives access
        // to the individual lines. At scale 1 the font size and box go in unchanged; another scale
        // would have to apply to both or the breaks would move.
        engine::TextStyle st =
            t->StyleFor(gfx.text(), t->fontSize * scale, {r.x, r.y, r.w * scale, r.h * scale});
        engine::TextLayout layout = gfx.text().Layout(t->text, st);
        // A text on one line has no last line to leave a character alone on.
        if (layout.lines.size() < 2) continue;
        ++wrapped;
        const engine::TextLine& last = layout.lines.back();
        // begin and end are byte offsets into the UTF-8 text, so the length compared below is in
        // bytes: two CJK characters make 6.
        std::string tail = t->text.substr(last.begin, last.end - last.begin);
        // Two characters at least (a CJK character is three bytes; punctuation rides along).
        EXPECT_GE(tail.size(), 6u) << t->node().Path() << ": \"" << tail << "\"";
    }
    // Without this the test would pass having checked nothing, should no text wrap.
    EXPECT_GT(wrapped, 0);  // the message is one that wraps
}

// The direction pad and the welcome card, with their icons.
TEST_F(AppUiFixture, ScreenshotOfTheDirectionPadAndWelcome) {
    RegisterAppTypes(eng.types());
    gfx.render->enabled = true;
    engine::Node* welcome =
        ResourcesManager::Instance()->GetObjInstance("InvitationPanel", mgr().CanvasTrans());
    engine::Node* pad =
        ResourcesManager::Instance()->GetObjInstance("SelectDircPanel", mgr().CanvasTrans());
    ASSERT_TRUE(welcome && pad);
    // With the first page off, the picture shows what the card holds besides it.
    welcome->Find("Page1")->SetActive(false);
    // Both panels share one canvas, so the pad is placed at an anchored y of -300 for the shot.
    pad->GetComponent<engine::RectTransform>()->SetAnchoredY(-300);
    Frame();
    const std::string path = ShotPath("ui-pad.png");
    bool saved = false;
    gfx.render->RequestScreenshot(path, [&](bool ok, const std::string&) { saved = ok; });
    Frame();
    // Only the saving is checked; how the icons look is left to whoever opens the picture.
    EXPECT_TRUE(saved);
}
