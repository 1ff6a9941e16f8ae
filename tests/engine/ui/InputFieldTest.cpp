/*
 * Drives a text input field the way a player would, through injected taps, text, key and IME
 * events, and checks the stored text, the displayed text and the notifications. The fixture builds
 * a field with a text child and a placeholder, and logs both of its events. Input goes through the
 * shared input object and takes effect when a frame runs, so the helpers inject and then run one.
 * Where only filtering matters, tests call the field directly and skip the event path.
 */
#include "UiFixture.h"

#include "engine/platform/Platform.h"

using namespace engine;
using uitest::UiFixture;

namespace {
// Builds the field in the middle of the canvas, covering x 120 to 520 and y 528 to 608, so a tap
// at (320, 568) hits it and one at (10, 10) misses.
struct FieldFixture : UiFixture {
    InputField* field = nullptr;
    UIText* text = nullptr;
    Node* placeholder = nullptr;
    std::vector<std::string> changes, ends;
    void SetUp() override {
        UiFixture::SetUp();
        Node* f = Box(canvas, "field", 320, 568, 400, 80);
        Solid(f);
        Node* t = f->CreateChild("Text");
        // Anchors at opposite corners with a zero size delta make the text area exactly as large
        // as the field.
        t->AddComponent<RectTransform>()->SetAnchors({0, 0}, {1, 1});
        t->GetComponent<RectTransform>()->SetSizeDelta({0, 0});
        text = t->AddComponent<UIText>();
        Node* p = f->CreateChild("Placeholder");
        p->AddComponent<RectTransform>();
        p->AddComponent<UIText>()->text = "请输入手机号";
        placeholder = p;
        field = f->AddComponent<InputField>();
        field->textComponent = text;
        field->placeholder = p->GetComponent<UIText>();
        field->onValueChanged.AddListener([this](std::string s) { changes.push_back(s); });
        field->onEndEdit.AddListener([this](std::string s) { ends.push_back(s); });
        Frame();
    }
    // Sends text by way of the input system, so it arrives only if the field has focus; InsertText
    // bypasses that route.
    void Type(const std::string& s) {
        input.Inject(InputEvent::Text(s));
        Frame();
    }
    // Press and release arrive in the same frame. The parameter type is qualified because this
    // method has the same name as the enum.
    void Key(engine::Key k, KeyMods m = {}) {
        input.Inject(InputEvent::KeyPress(k, true, m));
        input.Inject(InputEvent::KeyPress(k, false, m));
        Frame();
    }
};
}  // namespace

TEST_F(FieldFixture, FocusTypingAndEndEdit) {
    Type("abc");  // not focused: ignored
    EXPECT_EQ(field->text(), "");
    Tap({320, 568});
    EXPECT_TRUE(field->isFocused());
    EXPECT_TRUE(input.TextInputActive());
    Type("13");
    Type("8");
    EXPECT_EQ(field->text(), "138");
    EXPECT_FALSE(placeholder->activeSelf());
    Key(Key::Backspace);
    EXPECT_EQ(field->text(), "13");
    Tap({10, 10});  // a press elsewhere ends editing
    EXPECT_FALSE(field->isFocused());
    EXPECT_FALSE(input.TextInputActive());
    // There is one change per injected piece of text, not per character: "13", then "138", then
    // the backspace. The text ignored before focus adds none.
    EXPECT_EQ(changes, (std::vector<std::string>{"13", "138", "13"}));
    EXPECT_EQ(ends, (std::vector<std::string>{"13"}));
}

TEST_F(FieldFixture, ContentTypesLimitsAndMasking) {
    struct Case {
        const char* what;
        ContentType type;
        // Greatest number of characters; 0 means no limit.
        int limit;
        // Pieces are inserted one after another, so the filter must also consider what the field
        // already holds: after "1.5", the point of ".2" is dropped and the result is "1.52".
        std::vector<std::string> typed;
        std::string text, shown;
    };
    const std::vector<Case> cases = {
        {"digits only", ContentType::IntegerNumber, 0, {"1a2", "-3"}, "123", "123"},
        {"limit counts characters, not bytes",
         ContentType::Standard,
         4,
         {"糖街", "ab", "cd"},
         "糖街ab",
         "糖街ab"},
        {"password is masked", ContentType::Password, 0, {"pa", "ss"}, "pass", "****"},
        {"pin keeps digits", ContentType::Pin, 6, {"12345678"}, "123456", "123456"},
        {"one decimal point", ContentType::DecimalNumber, 0, {"1.5", ".2"}, "1.52", "1.52"},
        {"no line breaks", ContentType::Standard, 0, {"a\nb"}, "ab", "ab"},
        {"broken UTF-8 is dropped",
         ContentType::Standard,
         0,
         {std::string("a\xff\xfe") + "b"},
         "ab",
         "ab"},
    };
    for (const auto& c : cases) {
        field->contentType = c.type;
        field->characterLimit = c.limit;
        // Clears the previous case's text under the new type and limit, without raising a change
        // event.
        field->SetTextWithoutNotify("");
        field->ActivateInputField();
        for (const auto& t : c.typed) field->InsertText(t);
        EXPECT_EQ(field->text(), c.text) << c.what;
        EXPECT_EQ(field->DisplayText(), c.shown) << c.what;
        field->DeactivateInputField();
    }
}

TEST_F(FieldFixture, CaretSelectionClipboardAndIme) {
    field->ActivateInputField();
    field->InsertText("hello");
    Key(Key::Left);
    // The caret moves from 5 to 3, so the X lands between "hel" and "lo" and the caret ends at 4.
    Key(Key::Left);
    Type("X");
    EXPECT_EQ(field->text(), "helXlo");
    Key(Key::Home, {true, false, false, false});  // shift+home selects to the start
    EXPECT_EQ(field->SelectedText(), "helX");
    // The second modifier flag is the one that turns C into copy and, below, V into paste.
    Key(Key::C, {false, true, false, false});
    EXPECT_EQ(eng.platform().clipboard().GetText(), "helX");
    // With a selection, Delete removes the selected "helX" as a whole instead of one character.
    // The caret is then at the start, hence the End key before pasting.
    Key(Key::Delete);
    EXPECT_EQ(field->text(), "lo");
    eng.platform().clipboard().SetText("粘贴");
    Key(Key::End);
    Key(Key::V, {false, true, false, false});
    EXPECT_EQ(field->text(), "lo粘贴");
    // The IME shows its composition at the caret without changing the text until commit.
    input.Inject(InputEvent::Editing("tang", 4));
    Frame();
    EXPECT_EQ(field->text(), "lo粘贴");
    EXPECT_EQ(field->DisplayText(), "lo粘贴tang");
    // The committed text replaces the composition, so "tang" vanishes from the display.
    input.Inject(InputEvent::Text("糖"));
    Frame();
    EXPECT_EQ(field->text(), "lo粘贴糖");
    EXPECT_EQ(field->DisplayText(), "lo粘贴糖");
    // The caret counts characters, not bytes: two letters and three Chinese characters make 5.
    EXPECT_EQ(field->caretPosition(), 5);
}

TEST_F(FieldFixture, PasteRespectsTheLimitAndPasswordCannotBeCopied) {
    field->characterLimit = 11;
    field->contentType = ContentType::IntegerNumber;
    field->ActivateInputField();
    field->InsertText("138");
    field->Paste("0013800138000");
    // Three of the 11 places are taken, so the paste is cut to its first eight digits, "00138001",
    // rather than refused.
    EXPECT_EQ(field->text(), "13800138001");
    field->contentType = ContentType::Password;
    field->SelectAll();
    // A known clipboard value shows that copying the selected password leaves the clipboard
    // untouched.
    eng.platform().clipboard().SetText("before");
    Key(Key::C, {false, true, false, false});
    EXPECT_EQ(eng.platform().clipboard().GetText(), "before");
}
