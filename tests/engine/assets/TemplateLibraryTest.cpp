// Templates that instance other templates with overrides, and theme values by name.
#include <gtest/gtest.h>

#include "engine/assets/AssetRegistry.h"
#include "engine/assets/TemplateLibrary.h"
#include "engine/assets/Templates.h"
#include "engine/core/Engine.h"
#include "engine/ui/UISystem.h"

using namespace engine;
using nlohmann::json;

namespace {

// A component with a value, a reference and a bindable method, as panels have.
class Probe : public Component {
public:
    std::string label;
    float size = 0;
    Node* target = nullptr;
    // Kept per component, so a test can tell which row's root a click reached.
    int pokes = 0;
    void Poke() { ++pokes; }
};

// A component that cannot work without its reference.
class Needy : public Component {
public:
    // Stays null unless a template binds it, which is what the required-field check looks for.
    UIText* label = nullptr;
};

// Each test gets a fresh engine and registry, with the Theme and Row assets already in place.
// Tests add their own templates on top and build them with Make.
struct Library : ::testing::Test {
    Engine eng;
    AssetRegistry reg;
    TemplateLibrary* lib = nullptr;

    void SetUp() override {
        eng.AddSubsystem<UISystem>(eng);
        RegisterUiTypes(eng.types());
        // These strings are what templates write as "type", as setting names and as "method", so
        // they must match the JSON below.
        eng.types()
            .Register<Probe>("Probe")
            .Field("label", &Probe::label)
            .Field("size", &Probe::size)
            .Field("target", &Probe::target)
            .Method("Poke", &Probe::Poke);
        eng.types().Register<Needy>("Needy").RequiredField("label", &Needy::label);
        // The library finds both templates and the theme by name through this function, so what a
        // test swaps in the registry is what the next lookup returns.
        lib = &eng.AddSubsystem<TemplateLibrary>(
            [this](std::string_view name) { return reg.Find(name); });
        // A template value "@space/m" stands for the entry "m" in the group "space", here 20.
        reg.Add(std::make_shared<JsonAsset>("Theme", json::parse(R"({
            "color": {"ink": "#102030", "paper": "#FFFFFF"},
            "font": {"title": 36},
            "space": {"m": 20}})")));
        // A field row: a label, a value and a clear button that pokes the row's root.
        Add(R"({"name": "Row", "rect": {"anchor": "top-stretch", "size": [0, 88]},
                "components": [{"type": "Probe", "label": "row", "target": {"ref": "/Label"}}],
                "children": [
                  {"name": "Label", "rect": {"anchor": "left", "pos": ["@space/m", 0]},
                   "components": [{"type": "Text", "text": "手机号", "color": "@color/ink",
                                   "fontSize": "@font/title"}]},
                  {"name": "Clear", "rect": {"anchor": "right", "size": [60, 60]},
                   "components": [{"type": "Image"},
                                  {"type": "Button", "onClick": [{"target": "/", "method": "Poke"}]}],
                   "children": [{"name": "Mark", "components": [{"type": "Probe", "target": {"ref": "/"}}]}]}]})");
    }

    // Stores the template under the name in its own JSON. A failed ASSERT leaves only this
    // function, not the test that called it.
    void Add(const std::string& text) {
        json doc = json::parse(text);
        std::string error;
        auto t = MakeTemplateAsset(doc.value("name", std::string()), doc, &error);
        ASSERT_TRUE(t) << error;
        // The registry keeps the first asset of a name and refuses later ones, so the old one has
        // to go before a replacement counts.
        reg.Remove(t->name());
        reg.Add(t);
    }
    Node* Make(const std::string& name, std::vector<std::string>& errors) {
        auto t = reg.Get<TemplateAsset>(name);
        // ASSERT needs a void function, so a missing template is recorded here and the null is
        // handed back to the caller.
        EXPECT_TRUE(t) << name;
        return t ? Instantiate(eng, *t, nullptr, &errors) : nullptr;
    }
};

TEST_F(Library, ThemeNamesBecomeValues) {
    std::vector<std::string> errors;
    Node* row = Make("Row", errors);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(errors.empty()) << testing::PrintToString(errors);
    auto* label = row->Find("Label")->GetComponent<UIText>();
    EXPECT_EQ(label->color, Color::Hex(0x102030));
    EXPECT_EQ(label->fontSize, 36);
    // The theme name sits inside the "pos" array, so names are replaced in nested values too, not
    // only in direct settings.
    EXPECT_EQ(row->Find("Label")->GetComponent<RectTransform>()->anchoredPosition().x, 20);
}

TEST_F(Library, InstanceWithOverridesKeepsItsOwnRootReferences) {
    // Overrides are keyed by the node's path inside the instanced template, with "" for its root,
    // then by component type. Phone changes three nodes of its Row; Mail changes none but adds a
    // child.
    Add(R"({"name": "Form", "rect": {"anchor": "stretch"},
            "children": [
              {"name": "Phone", "template": "Row", "rect": {"pos": [0, -100]},
               "overrides": {"Label": {"Text": {"text": "验证码"}, "rect": {"size": [200, 50]}},
                             "": {"Probe": {"label": "phone"}},
                             "Clear": {"active": false}}},
              {"name": "Mail", "template": "Row",
               "children": [{"name": "Extra"}]}]})");
    std::vector<std::string> errors;
    Node* form = Make("Form", errors);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(errors.empty()) << testing::PrintToString(errors);
    Node* phone = form->Find("Phone");
    Node* mail = form->Find("Mail");
    ASSERT_TRUE(phone && mail);
    EXPECT_EQ(phone->Find("Label")->GetComponent<UIText>()->text, "验证码");
    // Both come from the same Row asset, so an override written into the shared template would
    // show up here.
    EXPECT_EQ(mail->Find("Label")->GetComponent<UIText>()->text, "手机号");
    EXPECT_EQ(phone->Find("Label")->GetComponent<RectTransform>()->sizeDelta().x, 200);
    // Merged rectangle: the new position, the template's anchors and height.
    auto* prt = phone->GetComponent<RectTransform>();
    EXPECT_EQ(prt->anchoredPosition().y, -100);
    // Phone's rect gives only a position, so the height is still the 88 from Row.
    EXPECT_EQ(prt->sizeDelta().y, 88);
    EXPECT_EQ(phone->GetComponent<Probe>()->label, "phone");
    EXPECT_EQ(mail->GetComponent<Probe>()->label, "row");
    EXPECT_FALSE(phone->Find("Clear")->activeSelf());
    // Children written on the instancing node join those of the template; the lookups of Mail's
    // Label and Clear/Mark show that they replace nothing.
    EXPECT_NE(mail->Find("Extra"), nullptr);
    // "/" inside the instanced row still means the row, not the form.
    EXPECT_EQ(phone->GetComponent<Probe>()->target, phone->Find("Label"));
    // Mark lies two levels down, and its "/" still stops at the row it was instanced with.
    EXPECT_EQ(mail->Find("Clear/Mark")->GetComponent<Probe>()->target, mail);
    // Runs the handler directly, without pointer input. Its target "/" was bound per instance, so
    // only Mail's count may rise.
    mail->Find("Clear")->GetComponent<Button>()->onClick.Invoke();
    EXPECT_EQ(mail->GetComponent<Probe>()->pokes, 1);
    EXPECT_EQ(phone->GetComponent<Probe>()->pokes, 0);
}

TEST_F(Library, ProblemsNameTheTemplateAndNode) {
    struct Case {
        const char* doc;
        const char* expect;
    };
    // Each message gives the template, the path of the node and then the problem. The text is
    // matched whole, so a change of wording must be made here as well.
    const Case cases[] = {
        {R"({"name": "A", "children": [{"name": "X", "template": "Nope"}]})",
         "A: A/X: no template \"Nope\""},
        {R"({"name": "A", "children": [{"name": "X", "template": "Row",
             "overrides": {"Lable": {"active": false}}}]})",
         "A: A/X/Lable: no node \"Lable\" in template \"Row\""},
        {R"({"name": "A", "children": [{"name": "X", "template": "Row",
             "overrides": {"Label": {"Image": {"color": "#000"}}}}]})",
         "A: A/X/Label: no component \"Image\" to override"},
        {R"({"name": "A", "children": [{"name": "X", "components": [
             {"type": "Text", "color": "@color/inc"}]}]})",
         "A: A/X.Text.color: the theme has no \"color/inc\""},
        {R"({"name": "A", "children": [{"name": "X", "template": "A"}]})",
         "A: A/X: template \"A\" instances itself"},
    };
    for (const auto& c : cases) {
        // Every case is named "A" and replaces the one before. Add expects the asset to be made,
        // so even the template that instances itself is reported only when it is instantiated.
        Add(c.doc);
        std::vector<std::string> errors;
        Make("A", errors);
        EXPECT_NE(std::find(errors.begin(), errors.end(), c.expect), errors.end())
            << c.doc << "\n"
            << testing::PrintToString(errors);
    }
}

TEST_F(Library, ChangedThemeOrInstancedTemplateIsSeen) {
    Add(R"({"name": "Form", "children": [{"name": "R", "template": "Row"}]})");
    std::vector<std::string> errors;
    Node* a = Make("Form", errors);
    EXPECT_EQ(a->Find("R/Label")->GetComponent<UIText>()->color, Color::Hex(0x102030));
    // Form itself is not added again. Its second build must still show the new ink, so theme
    // values may not be frozen into the template asset.
    reg.Remove("Theme");
    reg.Add(std::make_shared<JsonAsset>("Theme", json::parse(R"({
        "color": {"ink": "#000000"}, "font": {"title": 20}, "space": {"m": 4}})")));
    Node* b = Make("Form", errors);
    EXPECT_EQ(b->Find("R/Label")->GetComponent<UIText>()->color, Color::Hex(0x000000));
    // The same holds one level down: Form names Row, and the next build takes the Row that is
    // registered by then.
    Add(R"({"name": "Row", "children": [{"name": "Only"}]})");
    Node* c = Make("Form", errors);
    EXPECT_NE(c->Find("R/Only"), nullptr);
    EXPECT_EQ(c->Find("R/Label"), nullptr);
}

TEST_F(Library, RequiredReferenceMustBeBound) {
    struct Case {
        const char* settings;
        bool fails;
    };
    const Case cases[] = {
        {R"({"type": "Needy"})", true},
        {R"({"type": "Needy", "label": null})", true},
        {R"({"type": "Needy", "label": {"ref": "L"}})", false},
    };
    for (const auto& c : cases) {
        // Box comes before L, so a reference from Box to L can be bound only once both nodes
        // exist. It names a node, while the field takes that node's UIText.
        Add(std::string(R"({"name": "P", "children": [{"name": "Box", "components": [)") +
            c.settings + R"(]}, {"name": "L", "components": [{"type": "Text"}]}]})");
        std::vector<std::string> errors;
        Make("P", errors);
        // The path starts at the live node's name, with "(Clone)", unlike the template messages
        // tested above.
        const std::string expect = "P(Clone)/Box: Needy.label: required, but not bound";
        // Counts exact matches, so a problem reported twice fails as well.
        EXPECT_EQ(std::count(errors.begin(), errors.end(), expect), c.fails ? 1 : 0)
            << c.settings << "\n"
            << testing::PrintToString(errors);
    }
}

TEST(TemplateWithoutLibrary, ReportsWhatItNeeds) {
    Engine eng;
    json doc = json::parse(R"({"name": "A", "children": [{"name": "X", "template": "Row"}]})");
    auto t = MakeTemplateAsset("A", doc, nullptr);
    ASSERT_TRUE(t);
    std::vector<std::string> errors;
    // Making the asset works without a library. Instantiating it is what fails, with a null result
    // and a single error.
    EXPECT_EQ(Instantiate(eng, *t, nullptr, &errors), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("no template library"), std::string::npos);
}

}  // namespace
