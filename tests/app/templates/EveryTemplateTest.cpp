// Every template under assets/ instantiates with the app's full type registration: no
// unknown type, field, reference or button binding anywhere.

#include "../ui/AppUiFixture.h"

#include "app/root/AppTypes.h"
#include "app/ui/IconPaint.h"

namespace {

struct EveryTemplate : apptest::AppUiFixture {
    void SetUp() override {
        AppUiFixture::SetUp();
        RegisterAppTypes(eng.types());
    }
};

TEST_F(EveryTemplate, InstantiatesWithoutAnyError) {
    size_t templates = 0;
    for (const auto& [name, info] : *ResourcesManager::Instance()->Pool()) {
        auto t = std::dynamic_pointer_cast<engine::TemplateAsset>(info.res);
        if (!t) continue;
        ++templates;
        std::vector<std::string> errors;
        engine::Node* n = engine::Instantiate(eng, *t, mgr().CanvasTrans(), &errors);
        ASSERT_NE(n, nullptr) << name;
        EXPECT_EQ(n->name(), name + "(Clone)");
        EXPECT_TRUE(errors.empty()) << name << ": " << ::testing::PrintToString(errors);
        // Every icon it names is in the icon font.
        if (gfx.text().icons().loaded()) {
            for (auto* icon : n->GetComponentsInChildren<engine::UIIcon>(true))
                EXPECT_NE(gfx.text().icons().Codepoint(icon->icon), 0u)
                    << name << ": " << icon->node().Path() << ": no icon \"" << icon->icon << "\"";
            for (auto* paint : n->GetComponentsInChildren<IconPaint>(true))
                EXPECT_NE(gfx.text().icons().Codepoint(paint->icon), 0u)
                    << name << ": " << paint->node().Path() << ": no icon \"" << paint->icon
                    << "\"";
        }
        eng.Destroy(n);
        Frame();
    }
    // The panels the app opens by name are among them.
    for (const char* panel : {"MainPanel", "DeleteSugarTipPanel", "CommonTipPanel",
                              "RequestWaitPanel", "SelectDircPanel"})
        EXPECT_TRUE(ResourcesManager::Instance()->GetRes<engine::TemplateAsset>(panel)) << panel;
    EXPECT_GT(templates, 5u);
}

}  // namespace
