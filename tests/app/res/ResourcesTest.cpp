/*
 * Exercises the app's resource layer in a running test engine: the registry of named assets, the
 * pools that reuse nodes and plain objects, zip bundles, node templates, atlases and sound muting.
 * Assets enter ResourcesManager through AddRes or a loader and are then found by name.
 * SceneObjectPool turns a template into a node named "name(Clone)" and files returned nodes under
 * that same name. Destruction, delayed returns and asynchronous loads take effect only as frames
 * run, so the tests step the engine before checking them. Several checks read the captured log,
 * which is cleared before the step under test.
 */
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>

#include "../ui/AppUiFixture.h"
#include "app/res/SoundManager.h"
#include "app/res/SpAltasMgr.h"
#include "engine/assets/AssetRegistry.h"
#include "engine/assets/Audio.h"

using apptest::AppUiFixture;

namespace {
struct Res : AppUiFixture {
    engine::Node* parent = nullptr;
    void SetUp() override {
        AppUiFixture::SetUp();
        // The position is not zero, so a clone that did not take over its template's placement
        // would be noticed.
        AddTemplate(R"({"name": "cell", "transform": {"position": [1, 0, 2]}})");
        parent = eng.CreateNode("Street");
    }
    ResourcesManager& res() { return *ResourcesManager::Instance(); }
    SceneObjectPool& pool() { return SceneObjectPool::Instance(); }
};

// Writes a zip with the given entries into a fresh temporary folder.
std::string MakeZip(const std::string& dir, const std::string& name,
                    const std::vector<std::pair<std::string, std::string>>& entries) {
    // The path is plain dir + name, so dir has to end in a slash.
    std::filesystem::create_directories(dir);
    std::string path = dir + name;
    std::filesystem::remove(path);
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (const auto& [entry, data] : entries) {
        // The final 1 in zip_source_buffer hands the copy to libzip, which releases it with
        // free(), so it must come from malloc and must not be freed here.
        char* copy = static_cast<char*>(std::malloc(data.size()));
        std::copy(data.begin(), data.end(), copy);
        zip_source_t* src = zip_source_buffer(z, copy, data.size(), 1);
        zip_file_add(z, entry.c_str(), src, ZIP_FL_OVERWRITE);
    }
    zip_close(z);
    return path;
}
}  // namespace

// The pool is a queue for each clone name: a and b come out in the order they went in, and the
// third request finds the queue empty and builds a new node. A node taken out is switched on and
// moved under the parent given, here from Street to Other.
TEST_F(Res, PoolHandsBackTheOldestReturnedObjectFirst) {
    engine::Node* a = pool().GetInstance("cell", parent);
    engine::Node* b = pool().GetInstance("cell", parent);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->name(), "cell(Clone)");
    EXPECT_EQ(b->name(), "cell(Clone)");
    EXPECT_EQ(a->localPosition(), (engine::Vec3{1, 0, 2}));  // the template's placement
    pool().ReturnInstance(a);
    pool().ReturnInstance(b);
    pool().ReturnInstance(a);  // twice: filed once
    EXPECT_EQ(pool().mObjDic["cell(Clone)"].size(), 2u);
    EXPECT_FALSE(a->activeSelf());
    engine::Node* other = eng.CreateNode("Other");
    EXPECT_EQ(pool().GetInstance("cell", other), a);
    EXPECT_TRUE(a->activeSelf());
    EXPECT_EQ(a->parent(), other);
    EXPECT_EQ(pool().GetInstance("cell", other), b);
    engine::Node* c = pool().GetInstance("cell", other);  // the pool is empty again: a new one
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
}

// A returned node stays under its old parent, so it can die while it is filed. GetInstance has to
// drop such an entry and build a new node instead; the empty list at the end shows that the dead
// entry was removed and not just passed over.
TEST_F(Res, PooledObjectWhoseParentWentAwayIsNotHandedOut) {
    engine::Node* a = pool().GetInstance("cell", parent);
    pool().ReturnInstance(a);
    eng.Destroy(parent);  // the scene goes, and the pooled object with it
    Frame();
    engine::Node* fresh = pool().GetInstance("cell", nullptr);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->activeSelf());
    EXPECT_TRUE(pool().mObjDic["cell(Clone)"].empty());
}

TEST_F(Res, PoolKeepsOrderPastDeadEntriesAndRefilesTakenObjects) {
    engine::Node* doomed = eng.CreateNode("Doomed");
    engine::Node* a = pool().GetInstance("cell", parent);
    // Only b hangs under Doomed, so destroying that node leaves a dead entry between a and c in
    // the returned order a, b, c.
    engine::Node* b = pool().GetInstance("cell", doomed);
    engine::Node* c = pool().GetInstance("cell", parent);
    for (engine::Node* n : {a, b, c}) pool().ReturnInstance(n);
    eng.Destroy(doomed);  // b dies in the middle of the list
    Frame();
    EXPECT_EQ(pool().GetInstance("cell", parent), a);
    EXPECT_EQ(pool().GetInstance("cell", parent), c);
    // a was taken, so returning it again files it again, once.
    pool().ReturnInstance(a);
    pool().ReturnInstance(a);
    EXPECT_EQ(pool().GetInstance("cell", parent), a);
    // Had the double return filed a twice, this request would hand it out again while it is in
    // use; it must build a new node.
    engine::Node* fresh = pool().GetInstance("cell", parent);
    EXPECT_NE(fresh, a);
    EXPECT_NE(fresh, c);
    EXPECT_TRUE(pool().mObjDic["cell(Clone)"].empty());
}

TEST_F(Res, PoolFindsTheCloneNameOfAnAssetWithoutMixingPrefixes) {
    // Objects of a name that shares a prefix with the asset must never be handed out.
    AddTemplate(R"({"name": "cel"})");
    AddTemplate(R"({"name": "cellar"})");
    engine::Node* cell = pool().GetInstance("cell", parent);
    engine::Node* cellar = pool().GetInstance("cellar", parent);
    engine::Node* cel = pool().GetInstance("cel", parent);
    // Returned in one order and asked for in another, so getting the right node depends on the
    // name and not on the order of filing.
    for (engine::Node* n : {cellar, cel, cell}) pool().ReturnInstance(n);
    EXPECT_EQ(pool().GetInstance("cell", parent), cell);
    EXPECT_EQ(pool().GetInstance("cel", parent), cel);
    EXPECT_EQ(pool().GetInstance("cellar", parent), cellar);

    // The lookup orders "<asset>(Clone)" exactly as the text itself would sort.
    const std::vector<std::string> names = {"",
                                            "c",
                                            "cell",
                                            "cell(",
                                            "cell(Clone)",
                                            "cell(Clone)x",
                                            "cell(Clonf)",
                                            "cellar",
                                            "cell (Clone)",
                                            "celm",
                                            "d"};
    const auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const std::string& a : names)
        for (const std::string& asset : {std::string("cell"), std::string(""), std::string("c")}) {
            // With the asset "cell", "cell" sorts before "cell(Clone)" as its prefix, "cell
            // (Clone)" before it because a space is less than '(', and "cellar" after it because
            // 'a' is greater. If this order differed from that of the stored keys, a lookup could
            // miss an entry that is there. Only the signs are compared, as the size of a
            // comparison result means nothing.
            const std::string full = asset + "(Clone)";
            EXPECT_EQ(sign(CloneKeyLess::Compare(a, asset)), sign(a.compare(full)))
                << '"' << a << "\" vs \"" << full << '"';
        }
}

TEST_F(Res, DelayedReturn) {
    engine::Node* a = pool().GetInstance("cell", parent);
    // The delay runs on engine time: after 0.3 s the node is still in use, after 0.6 s the 0.5 s
    // have passed and it is switched off and filed.
    pool().ReturnInstance(a, 0.5f);
    Run(0.3);
    EXPECT_TRUE(a->activeSelf());
    Run(0.3);
    EXPECT_FALSE(a->activeSelf());
    EXPECT_EQ(pool().GetInstance("cell", parent), a);
}

TEST_F(Res, RegistryRulesAndLogLines) {
    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> lines;
    };
    // The cases run in order and share the registry: UserProcolo is removed in the third and is
    // therefore unknown in the fourth. lines is the whole log of a step, so an empty list means
    // the step must stay silent. An instance of an unknown name logs twice, once for the lookup
    // and once for the instance.
    const std::vector<Case> cases = {
        {"unknown name",
         [&] { EXPECT_EQ(res().GetResByName("nope"), nullptr); },
         {"查找资源失败：res:nope"}},
        {"instance of an unknown name",
         [&] { EXPECT_EQ(res().GetObjInstance("nope", parent), nullptr); },
         {"查找资源失败：res:nope", "不能实例化空的资源：res:nope"}},
        {"removing a registered name is silent", [&] { res().RemoveRes("UserProcolo"); }, {}},
        {"removing an unknown name",
         [&] { res().RemoveRes("UserProcolo"); },
         {"无法移除一个不存在的资源列表:UserProcolo"}},
        {"a second asset of a name is ignored",
         [&] {
             auto first = res().GetResByName("PrivacyPolicy");
             // The asset is registered under its own name, PrivacyPolicy, and not under z.txt from
             // the path, which is what makes it a duplicate.
             res().AddRes("x/y\\z.txt",
                          std::make_shared<engine::TextAsset>("PrivacyPolicy", "other"));
             EXPECT_EQ(res().GetResByName("PrivacyPolicy"), first);
         },
         {}},
        {"file name is the last path segment",
         [&] {
             res().AddRes("bundles\\ui/extra.zip",
                          std::vector<AssetPtr>{std::make_shared<engine::TextAsset>("Extra", "t")});
             EXPECT_EQ(res().Pool()->at("Extra").fileName, "extra.zip");
             EXPECT_EQ(res().Pool()->at("TipPanel").fileName, "");  // loaded at start
         },
         {}},
        {"not a template: no instance, no error",
         [&] { EXPECT_EQ(res().GetObjInstance("PrivacyPolicy", parent), nullptr); },
         {}},
    };
    for (const auto& c : cases) {
        logLines.clear();
        c.act();
        EXPECT_EQ(logLines, c.lines) << c.what;
    }
}

TEST_F(Res, BundlesAreZipArchives) {
    // The process id keeps test runs at the same time out of each other's folder.
    std::string dir = testing::TempDir() + "bundles-" + std::to_string(::getpid()) + "/";
    MakeZip(dir, "ui.bundle",
            {{"texts/Hello.txt", "你好"},
             {"Popup.node.json", R"({"name": "Popup"})"},
             {"broken.node.json", "{"}});
    // The bundle paths below start with a slash, so the one at the end of dir is cut off.
    res().bundelLoader.root = dir.substr(0, dir.size() - 1);
    logLines.clear();
    res().LoadRes(LoaderType::AssetBundel, "/ui.bundle");
    EXPECT_EQ(logLines.front(), "加载/ui.bundle");
    auto hello = res().GetRes<engine::TextAsset>("Hello");
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->text, "你好");
    EXPECT_EQ(res().Pool()->at("Hello").fileName, "ui.bundle");
    engine::Node* popup = res().GetObjInstance("Popup", parent);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->name(), "Popup(Clone)");
    // The broken entry is reported and the rest still loads.
    bool reported = false;
    for (const auto& l : logLines)
        reported = reported || l.find("broken.node.json") != std::string::npos;
    EXPECT_TRUE(reported);

    logLines.clear();
    res().LoadRes(LoaderType::AssetBundel, "/missing.bundle");  // no file: an error, no crash
    EXPECT_EQ(logLines.size(), 2u);
    EXPECT_THROW(res().LoadAll(LoaderType::AssetBundel, ""), NotImplementedError);

    MakeZip(dir, "later.bundle", {{"Later.txt", "l"}});
    // The call returns before the assets are in the registry; they appear only after some frames,
    // which the two counts show as 0 and then 1.
    res().LoadResAsync(LoaderType::AssetBundel, "/later.bundle");
    EXPECT_EQ(res().Pool()->count("Later"), 0u);
    Frames(3);
    EXPECT_EQ(res().Pool()->count("Later"), 1u);
    std::filesystem::remove_all(dir);
}

TEST_F(Res, BuiltInStoreLoadsOneOrAll) {
    // Cleared so that Count() starts from 0 and shows exactly what a load adds.
    res().Pool()->clear();
    res().LoadRes(LoaderType::Resources, "texts/UserProcolo");  // without the extension
    EXPECT_EQ(res().Count(), 1u);
    // This path has its extension, the one above has none, and both forms must be found. The count
    // is still 1 because the load finishes in a later frame.
    res().LoadResAsync(LoaderType::Resources, "ui/prompts/TipPanel.node.json");
    EXPECT_EQ(res().Count(), 1u);
    Frames(2);
    EXPECT_TRUE(res().GetRes<engine::TemplateAsset>("TipPanel"));
    res().LoadAll(LoaderType::Resources, "");
    EXPECT_TRUE(res().GetRes<engine::TemplateAsset>("BottomTipPanel"));
    EXPECT_TRUE(res().GetRes<engine::AudioAsset>(SoundManager::btnClick));
    EXPECT_TRUE(res().headIcon);
}

TEST_F(Res, EveryTemplateInstantiatesCleanly) {
    // Types of other subsystems that this binary does not register are listed, not failed;
    // every reference and binding that can be checked here must resolve.
    size_t templates = 0;
    std::set<std::string> unregistered;
    for (const auto& [name, info] : *res().Pool()) {
        auto t = std::dynamic_pointer_cast<engine::TemplateAsset>(info.res);
        if (!t) continue;
        ++templates;
        std::vector<std::string> errors;
        engine::Node* n = engine::Instantiate(eng, *t, mgr().CanvasTrans(), &errors);
        ASSERT_NE(n, nullptr) << name;
        EXPECT_EQ(n->name(), name + "(Clone)");
        // Nodes left without a component because its type is unknown here; a binding to a
        // method on such a node cannot be checked in this binary either.
        std::set<std::string> incomplete;
        // Such an error starts with the node's path, followed by the searched text and the type.
        // The path goes into incomplete; the 26 characters of the searched text are skipped to cut
        // out the type up to its closing quote. The error is then dropped from the list.
        std::erase_if(errors, [&](const std::string& e) {
            auto at = e.find(": unknown component type \"");
            if (at == std::string::npos) return false;
            incomplete.insert(e.substr(0, at));
            std::string type = e.substr(at + 26);
            type = type.substr(0, type.find('"'));
            unregistered.insert(type);
            return true;
        });
        // Has to run after the pass above, which fills incomplete. In these errors the node's path
        // stands at the end, after the five characters that rfind looks for. A missing method is
        // forgiven only if that node lost a component, so a bad binding to a complete node still
        // fails.
        std::erase_if(errors, [&](const std::string& e) {
            auto on = e.rfind("\" on ");
            return e.find(": no method \"") != std::string::npos && on != std::string::npos &&
                   incomplete.count(e.substr(on + 5)) > 0;
        });
        EXPECT_TRUE(errors.empty()) << name << ": " << ::testing::PrintToString(errors);
        eng.Destroy(n);
    }
    // Guards against a registry without templates, where the loop would check nothing and pass.
    EXPECT_GT(templates, 0u);
    // The prompts are this binary's own: all of their types are known.
    for (const char* own : {"TipPanel", "CommonTipPanel", "BottomTipPanel", "RequestWaitPanel"})
        EXPECT_TRUE(res().GetRes<engine::TemplateAsset>(own)) << own;
    if (!unregistered.empty())
        std::cout << "types not registered in this test: " << ::testing::PrintToString(unregistered)
                  << "\n";
    Frame();
}

TEST_F(Res, TemplateProblemsAreReported) {
    struct Case {
        const char* what;
        std::string json;
        std::string expect;  // part of the one error
    };
    // Each template carries one fault, and the test wants exactly one error, so a fault that sets
    // off follow-up messages fails too. These faults pass the parser and come out only in
    // Instantiate, where component types, references and bindings are resolved.
    const std::vector<Case> cases = {
        {"unknown component", R"({"name": "T", "components": [{"type": "Nope"}]})",
         "unknown component type \"Nope\""},
        {"unknown field",
         R"({"name": "T", "rect": {}, "components": [{"type": "Image", "colour": "#fff"}]})",
         "unknown field \"colour\""},
        {"bad value",
         R"({"name": "T", "rect": {}, "components": [{"type": "Image", "color": "red"}]})",
         "Image.color"},
        {"dangling reference",
         R"({"name": "T", "rect": {}, "components": [{"type": "TipPanel", "tipText": {"ref": "Missing"}}]})",
         "no node at \"Missing\""},
        {"reference to the wrong kind",
         R"({"name": "T", "rect": {}, "components": [{"type": "TipPanel", "tipText": {"ref": ""}}]})",
         "has no component of the field's type"},
        {"binding to a missing method",
         R"({"name": "T", "rect": {}, "components": [{"type": "Image"}, {"type": "Button",
             "onClick": [{"target": "", "method": "Fly"}]}]})",
         "no method \"Fly\""},
    };
    for (const auto& c : cases) {
        std::string error;
        auto root = engine::ParseNodeTemplate(c.json, &error);
        ASSERT_TRUE(root) << c.what << ": " << error;
        engine::TemplateAsset asset("T", *root);
        std::vector<std::string> errors;
        engine::Node* n = engine::Instantiate(eng, asset, nullptr, &errors);
        ASSERT_EQ(errors.size(), 1u) << c.what << ": " << ::testing::PrintToString(errors);
        EXPECT_NE(errors[0].find(c.expect), std::string::npos) << c.what << ": " << errors[0];
        eng.Destroy(n);
    }
    std::string error;
    // A bad anchor or an unknown node key stops the parser itself, and the message has to name the
    // offending word.
    EXPECT_FALSE(
        engine::ParseNodeTemplate(R"({"name": "T", "rect": {"anchor": "sideways"}})", &error));
    EXPECT_NE(error.find("anchor"), std::string::npos);
    EXPECT_FALSE(engine::ParseNodeTemplate(R"({"name": "T", "childs": []})", &error));
    EXPECT_NE(error.find("childs"), std::string::npos);
}

TEST_F(Res, TemplateBindingsCallTheNamedMethod) {
    AddTemplate(R"({"name": "Sheet", "rect": {"anchor": "stretch"},
      "components": [{"type": "Image"}, {"type": "Button", "onClick": [{"target": "/", "method": "Hide"}]},
                     {"type": "CommonTipPanel", "bg": {"ref": "Bg"}, "tipText": {"ref": "Bg/Text"}}],
      "children": [{"name": "Bg", "rect": {}, "children": [{"name": "Text", "rect": {}, "components": [{"type": "Text"}]}]}]})");
    // The root stretches over its parent and carries both the button and the panel, so the tap
    // below lands on the button, whose binding calls Hide. Show has to come first: a panel that
    // was never shown would pass the last check without a click.
    auto* panel = mgr().OpenUI<CommonTipPanel>("Sheet");
    ASSERT_NE(panel, nullptr);
    panel->Show("hi");
    EXPECT_TRUE(panel->isShow);
    Tap({320, 568});
    EXPECT_FALSE(panel->isShow);  // the button's click reached Hide()
}

TEST_F(Res, AtlasesByName) {
    engine::Image img(64, 32, engine::Color::White());
    auto image = std::make_shared<engine::ImageAsset>("icons", img);
    auto atlas = std::make_shared<engine::AtlasAsset>("icons", image);
    atlas->frames["star"] = engine::Sprite{"star", image, 0, 0, 32, 32};
    res().AddRes("", atlas);
    engine::Node* n = eng.CreateNode("Atlases");
    auto* mgrA = n->AddComponent<SpAltasMgr>();
    // Has to be set before the frame in which Start reads it. The unknown name is skipped, which
    // leaves one atlas out of two names.
    mgrA->altaNames = {"nope", "icons"};
    Frame();  // Start looks the names up
    ASSERT_EQ(mgrA->atlas.size(), 1u);
    EXPECT_TRUE(mgrA->GetSpriteByName("star"));
    EXPECT_FALSE(mgrA->GetSpriteByName("moon"));
    EXPECT_TRUE(mgrA->GetSprite("star", "icons"));
    EXPECT_FALSE(mgrA->GetSprite("star", "other"));
}

TEST(PoolOfT, ReusesInReturnOrderAndSkipsEmptyEntries) {
    struct Item {
        int id = 0;
    };
    // Item is local to this test, so this pool shares no objects with another test. Objects come
    // back as they were returned, without a reset: ids 1 and 2 mark the old ones, and the default
    // 0 marks a new one.
    auto& p = Pool<Item>::Instance();
    auto a = p.GetInstance();
    auto b = p.GetInstance();
    a->id = 1;
    b->id = 2;
    p.ReturnInstance(a);
    p.ReturnInstance(nullptr);
    p.ReturnInstance(b);
    EXPECT_EQ(p.GetInstance()->id, 1);
    EXPECT_EQ(p.GetInstance()->id, 2);
    EXPECT_EQ(p.GetInstance()->id, 0);  // empty: a new one
    Pool<Item>::DestroyInstance();
}

TEST_F(Res, SoundMuteRules) {
    // A dummy device where the machine has none; without any device muting still works.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    auto* s = SoundManager::Instance();
    ASSERT_NE(s, nullptr);
    struct Case {
        const char* what;
        std::function<void()> act;
        bool effectPlayer, bgmPlayer, effectFlag, bgmFlag;
    };
    // A running sequence in which a step starts from the state the last one left, so reordering
    // the cases changes the results. SetMute acts on the players and leaves the flags alone: with
    // only the music flag set, unmuting all frees the effects but keeps the music silent.
    const std::vector<Case> cases = {
        {"mute music", [&] { s->SetBgmMute(true); }, false, true, false, true},
        {"mute all leaves the flags", [&] { s->SetMute(true); }, true, true, false, true},
        {"unmute all restores each flag", [&] { s->SetMute(false); }, false, true, false, true},
        {"mute effects", [&] { s->SetEffectMute(true); }, true, true, true, true},
        {"unmute music", [&] { s->SetBgmMute(false); }, true, false, true, false},
    };
    for (const auto& c : cases) {
        c.act();
        EXPECT_EQ(s->mEffectAudio.mute(), c.effectPlayer) << c.what;
        EXPECT_EQ(s->mBgmAudio.mute(), c.bgmPlayer) << c.what;
        EXPECT_EQ(s->effectMute(), c.effectFlag) << c.what;
        EXPECT_EQ(s->bgmMute(), c.bgmFlag) << c.what;
    }
    // Effects are still muted from the fourth case, and the click is counted all the same: muting
    // does not keep PlayOnce from counting a play.
    int before = s->mEffectAudio.playCount();
    s->PlayOnce(SoundManager::btnClick);
    s->PlayOnce("PrivacyPolicy");  // not a sound: nothing
    EXPECT_EQ(s->mEffectAudio.playCount(), before + 1);
}

// A second app in the same process (its own engine) keeps its own assets, templates and
// sound device share; ending it leaves the first app's untouched.
TEST_F(Res, ASecondAppHasItsOwnAssetsAndSound) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    SoundManager* sound = SoundManager::Instance();
    ASSERT_NE(sound, nullptr);
    auto other = std::make_unique<engine::Engine>();
    // The managers are added by hand to bare nodes, so this registry holds nothing until OnlyThere
    // is added, which is why its count is exactly 1.
    auto* otherRes = other->CreateNode("Res")->AddComponent<ResourcesManager>();
    auto* otherSound = other->CreateNode("Sound")->AddComponent<SoundManager>();
    std::string error;
    auto tmpl = engine::MakeTemplateAsset(
        "OnlyThere", nlohmann::json::parse(R"({"name": "OnlyThere"})"), &error);
    ASSERT_TRUE(tmpl) << error;
    otherRes->AddRes("", tmpl);

    EXPECT_EQ(otherRes->Count(), 1u);
    EXPECT_GT(res().Count(), 1u);
    EXPECT_EQ(res().GetRes<engine::TemplateAsset>("OnlyThere"), nullptr);
    EXPECT_EQ(otherRes->GetRes<engine::TemplateAsset>("cell"), nullptr);
    EXPECT_EQ(res().GetObjInstance("OnlyThere", parent), nullptr);
    engine::Node* made = otherRes->GetObjInstance("OnlyThere", nullptr);
    ASSERT_NE(made, nullptr);
    // The node must live in the engine of the manager that made it, not in the one that was
    // created first.
    EXPECT_EQ(&made->engine(), other.get());
    EXPECT_NE(res().GetObjInstance("cell", parent), nullptr);

    EXPECT_EQ(sound->mEffectAudio.system(), &engine::Audio(eng));
    EXPECT_EQ(otherSound->mEffectAudio.system(), &engine::Audio(*other));
    // Remembers whether this machine gave a device, so the check after the second engine ends
    // holds with and without one.
    const bool device = engine::Audio(eng).Open();
    otherSound->PlayOnce(SoundManager::btnClick);  // not in its pool: nothing plays
    EXPECT_EQ(otherSound->mEffectAudio.playCount(), 0);
    // Ends the second engine along with its nodes and components, so otherRes, otherSound and made
    // must not be used from here on.
    other.reset();
    EXPECT_EQ(engine::Audio(eng).available(), device);
    int before = sound->mEffectAudio.playCount();
    sound->PlayOnce(SoundManager::btnClick);
    EXPECT_EQ(sound->mEffectAudio.playCount(), before + 1);
}
