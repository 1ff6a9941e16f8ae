// Reading the UI as a user sees it: what counts as shown, which control a text leads to, and
// where a tap reaches it past whatever covers part of it.
#include "UiFixture.h"

#include "engine/ui/UiQuery.h"

using namespace engine;
using uitest::UiFixture;

namespace {

struct Screen : UiFixture {
    int clicks = 0;

    Node* Labelled(Node* parent, const std::string& name, float x, float y, const std::string& text,
                   bool button = true) {
        Node* n = Box(parent, name, x, y, 200, 80);
        Solid(n);
        if (button) n->AddComponent<Button>()->onClick.AddListener([this] { ++clicks; });
        Node* t = n->CreateChild("Text");
        auto* rt = t->AddComponent<RectTransform>();
        rt->SetAnchors({0, 0}, {1, 1});
        rt->SetSizeDelta({0, 0});
        t->AddComponent<UIText>()->text = text;
        return n;
    }

    void SetUp() override {
        UiFixture::SetUp();
        Labelled(canvas, "Title", 320, 1000, "登录", false);  // the same word, not a control
        Labelled(canvas, "Login", 320, 800, "登录");
        Labelled(canvas, "Disabled", 320, 700, "注册")->GetComponent<Button>()->interactable =
            false;
        Labelled(canvas, "Covered", 320, 600, "取消");
        Node* veil = Box(canvas, "Veil", 320, 600, 640, 100);  // drawn later, over "取消"
        Solid(veil);
        Labelled(canvas, "Half", 320, 450, "半遮");
        Solid(Box(canvas, "Patch", 320, 450, 60, 80));  // covers only the middle of "半遮"
        Node* faded = Labelled(canvas, "Faded", 320, 350, "淡出");
        faded->AddComponent<CanvasGroup>()->alpha = 0;
        Labelled(canvas, "Off", 320, 250, "关闭")->SetActive(false);
        Node* clip = Box(canvas, "Clip", 320, 150, 200, 80);
        clip->AddComponent<RectMask>();
        Labelled(clip, "Scrolled", 0, 300, "滚走");  // laid out outside its clip
        Frame();
    }
};

TEST_F(Screen, TextLeadsToTheControlAUserWouldTap) {
    struct Case {
        const char* text;
        const char* control;  // empty: none
        const char* why;      // part of the reason when there is none
    } cases[] = {
        {"登录", "Login", ""},
        {"注册", "", "not interactable"},
        {"取消", "", "covered by Canvas/Veil"},
        {"半遮", "Half", ""},
        {"淡出", "", "no shown element"},
        {"关闭", "", "no shown element"},
        {"滚走", "", "no shown element"},
        {"无此字", "", "no shown element"},
    };
    for (const Case& c : cases) {
        const UiTap tap = FindTapByText(*ui, c.text);
        if (*c.control) {
            ASSERT_NE(tap.control, nullptr) << c.text << ": " << tap.why;
            EXPECT_EQ(tap.control->name(), c.control) << c.text;
            // The point really reaches it: a tap there clicks it.
            const int before = clicks;
            Tap(tap.point);
            EXPECT_EQ(clicks, before + 1) << c.text;
        } else {
            EXPECT_EQ(tap.control, nullptr) << c.text;
            EXPECT_NE(tap.why.find(c.why), std::string::npos) << c.text << ": " << tap.why;
        }
    }
}

TEST_F(Screen, ShownTextsAndTheirRectangles) {
    EXPECT_TRUE(ShowsText(*ui, "登录"));
    EXPECT_TRUE(ShowsText(*ui, "取消")) << "covered is still drawn";
    EXPECT_FALSE(ShowsText(*ui, "淡出"));
    EXPECT_FALSE(ShowsText(*ui, "滚走"));
    bool found = false;
    for (const UiElement& e : VisibleUi(*ui))
        if (e.node->name() == "Login") {
            found = true;
            EXPECT_TRUE(e.control && e.interactable);
            EXPECT_EQ(e.screen, (UiRect{220, 760, 200, 80}));
        }
    EXPECT_TRUE(found);
}

}  // namespace
