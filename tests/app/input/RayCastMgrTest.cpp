// The general touch dispatcher: clicks fire on release unless the finger moved; drags see
// begin, moves and end.
#include <gtest/gtest.h>

#include "StreetFixture.h"
#include "app/input/RayCastMgr.h"

namespace inputtest {
namespace {

// Takes both clicks and drags and writes them to one log, so a test sees their order as well. The
// log belongs to the fixture and must be set before the first touch.
class Receiver : public engine::Component, public ITouchClick, public ITouchDrag {
public:
    std::vector<std::string>* log = nullptr;
    void OnClick(const TouchData&) override { log->push_back("click"); }
    void OnBeginDrag(const TouchData&) override { log->push_back("begin"); }
    void OnDrag(const TouchData& d) override {
        log->push_back("drag@" + std::to_string(int(d.touchPos.x)));
    }
    void OnEndDrag(const TouchData&) override { log->push_back("end"); }
};

struct RayCast : StreetFixture {
    std::vector<std::string> log;
    bool savedRayCast = true;
    void SetUp() override {
        StreetFixture::SetUp();
        // The settings are a singleton that outlives the test, so the switch is kept here and put
        // back in TearDown.
        savedRayCast = AppSettings::Instance().config.rayCast;
        engine::Node* n = street->CreateChild("Target");
        n->AddComponent<engine::BoxCollider>();
        n->AddComponent<Receiver>()->log = &log;
        eng.CreateNode("RayCastMgr")->AddComponent<RayCastMgr>();
        // The dispatcher works where no widget takes touches.
        eng.FindObjectOfType<InputMask>()->node().SetActive(false);
        Frame();
    }
    void TearDown() override {
        AppSettings::Instance().config.rayCast = savedRayCast;
        StreetFixture::TearDown();
    }
    void Finger(engine::InputEvent::Type t, Vec2 p) {
        gfx.input().Inject(engine::InputEvent::Touch(t, 1, p));
        Frame();
    }
};

TEST_F(RayCast, ClickAndDragByMovement) {
    using T = engine::InputEvent::Type;
    struct Case {
        const char* name;
        bool on;
        float dx;  // finger movement before release
        std::vector<std::string> expected;
    };
    // The drag's end comes before the click. Half a pixel is already reported as a drag yet still
    // clicks; from one pixel on the click is left out.
    const std::vector<Case> cases = {
        {"still finger clicks", true, 0, {"begin", "end", "click"}},
        {"under a pixel still clicks", true, 0.5f, {"begin", "drag@", "end", "click"}},
        {"a pixel turns it into a drag", true, 1, {"begin", "drag@", "end"}},
        {"switched off", false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings::Instance().config.rayCast = c.on;
        log.clear();
        const Vec2 p = Screen({0, 0, 0});
        Finger(T::TouchDown, p);
        if (c.dx != 0) Finger(T::TouchMove, p + Vec2{c.dx, 0});
        Finger(T::TouchUp, p + Vec2{c.dx, 0});
        // One more frame, so a callback arriving late would still be in the log.
        Frame();
        std::vector<std::string> got = log;
        // The x after "drag@" depends on where the view puts the target on the screen, so it is
        // cut off before comparing.
        for (auto& s : got)
            if (s.rfind("drag@", 0) == 0) s = "drag@";
        EXPECT_EQ(got, c.expected);
    }
}

}  // namespace
}  // namespace inputtest
