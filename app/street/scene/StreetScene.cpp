/*
 * Builds the nodes, ground planes and cameras of two streets, the own one and a read-only view
 * under CheckRoot, and hands them to GameSystem and GameManager. Each street is drawn by a pair of
 * cameras, a ground pass and an object pass, split by layer masks and ordered by depth.
 * FillSharesThenBuild needs the GameSystem that BuildStreetScene adds, since its callback does
 * nothing without one. Type registration stands apart and gives templates the string names of
 * components and their members.
 */
#include "app/street/scene/StreetScene.h"

#include "app/core/GameManager.h"
#include "app/street/model/MapMgr.h"
#include "app/street/scene/BuildSystem.h"
#include "app/street/scene/CheckView.h"
#include "app/street/scene/GameSystem.h"
#include "app/street/scene/ShareStreetItem.h"
#include "app/street/scene/StreetArt.h"
#include "app/street/scene/StreetLod.h"
#include "app/ui/InvitationPanel.h"
#include "app/ui/MainPanel.h"
#include "app/ui/ScrollSlider.h"
#include "engine/core/Engine.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"

namespace {

// A ground plane: the node is what RefreshMapPlane scales (x and z by the plane size); the
// box under it spans six times that, so the ground reaches three sizes from the origin: past
// the street by more than the view at the framing's sizes (the camera zooms out no further).
engine::Node* MakePlane(engine::Engine& e, const char* name, engine::Node* parent, int layer,
                        engine::Color color) {
    engine::Node* plane = e.CreateNode(name, parent);
    plane->SetTag("Ground");
    plane->SetLayer(layer);
    plane->SetLocalScale({10, 1, 10});
    engine::Node* body = plane->CreateChild("Ground");
    body->SetTag("Ground");
    body->SetLayer(layer);
    // A centre at -0.06 and a height of 0.02 put the top face at -0.05, a little under y = 0. This
    // holds while the parent's y scale stays 1.
    body->SetLocalPosition({0, -0.06f, 0});
    body->SetLocalScale({6, 0.02f, 6});
    auto* r = body->AddComponent<engine::MeshRenderer>();
    r->mesh = engine::Mesh::Box();
    r->material.color = color;
    body->AddComponent<engine::BoxCollider>();
    return plane;
}

// A street camera, with a second camera under it that draws only its ground first: the
// renderer sorts whole objects back to front, and a ground far larger than any tile would
// otherwise sort in front of the street's far half.
engine::Camera* MakeCamera(engine::Engine& e, const char* name, engine::Node* parent, uint32_t mask,
                           uint32_t groundMask, float depth) {
    engine::Node* n = e.CreateNode(name, parent);
    // The rotation comes first because the position below is taken from forward(): 300 units back
    // along the view direction, which leaves the origin in the middle of the picture.
    n->SetRotation(engine::Quat::Euler(40, 45, 0));
    // Far enough back that a preview held 100 units in front of the ground stays in view.
    n->SetPosition(engine::Vec3{} - n->forward() * 300.f);
    auto* cam = n->AddComponent<engine::Camera>();
    cam->orthographicSize = 4;
    // Ground layers are taken out here and given to the child camera, so nothing is drawn by both.
    cam->cullingMask = mask & ~groundMask;
    // Clearing here would wipe the ground that the child camera has already drawn.
    cam->clearFlags = engine::CameraClear::Nothing;
    cam->depth = depth;
    engine::Node* g = n->CreateChild("GroundCamera");
    auto* ground = g->AddComponent<engine::Camera>();
    ground->cullingMask = groundMask;
    // The lower depth draws first. With the depths passed below, the order is -0.5 and 0 for the
    // own street, then 1.5 and 2 for the view.
    ground->depth = depth - 0.5f;
    ground->backgroundColor = engine::Color::Hex(0xcfe6f5);
    // Only a starting value: FollowCamera copies the size again later, so zooming needs to change
    // just the parent camera.
    ground->orthographicSize = cam->orthographicSize;
    g->AddComponent<FollowCamera>();
    return cam;
}

}  // namespace

// Copies size, viewport and target but leaves cullingMask and depth alone, since those are what
// make the two passes differ. Without a camera on the parent node nothing changes.
void FollowCamera::LateUpdate() {
    engine::Camera* own = GetComponent<engine::Camera>();
    engine::Camera* lead =
        node().parent() ? node().parent()->GetComponent<engine::Camera>() : nullptr;
    if (!own || !lead) return;
    own->orthographicSize = lead->orthographicSize;
    own->rect = lead->rect;
    own->targetTexture = lead->targetTexture;
}

void BuildStreetScene(engine::Engine& e) {
    StreetLayers::Name(e);
    const uint32_t checkBit = 1u << StreetLayers::kCheck;
    const uint32_t checkGroundBit = 1u << StreetLayers::kCheckGround;
    // The main camera takes every layer except the view's two and layer 5; MakeCamera then moves
    // the ground layer to the child camera.
    MakeCamera(e, "Main Camera", nullptr, ~(checkBit | checkGroundBit | (1u << 5)),
               1u << StreetLayers::kGround, 0);

    engine::Node* girdPar = e.CreateNode("GirdPar");
    engine::Node* plane = MakePlane(e, "Plane", nullptr, StreetLayers::kGround, StreetArt::kGround);

    // The view's blocks, plane and cameras all hang under this root, so one SetActive shows or
    // hides them together.
    engine::Node* checkRoot = e.CreateNode("CheckRoot");
    engine::Node* checkPar = checkRoot->CreateChild("CheckPar");
    engine::Node* checkPlane =
        MakePlane(e, "CheckPlane", checkRoot, StreetLayers::kCheckGround, StreetArt::kCheckGround);
    engine::Camera* checkCam =
        MakeCamera(e, "CheckCamera", checkRoot, checkBit | checkGroundBit, checkGroundBit, 2);
    // The view draws only inside a panel that shows it (CheckView), never over the street.
    for (engine::Camera* c : checkCam->node().GetComponentsInChildren<engine::Camera>(true))
        c->rect = {0, 0, 0, 0};
    checkRoot->SetActive(false);

    engine::Node* n = e.CreateNode("GameSystem");
    // The handles are filled after AddComponent returns, so code that runs while the component is
    // being added finds them empty.
    auto* gs = n->AddComponent<GameSystem>();
    gs->girdPar = engine::Handle<engine::Node>(girdPar);
    gs->plane = engine::Handle<engine::Node>(plane);
    gs->checkPar = engine::Handle<engine::Node>(checkPar);
    gs->checkPlane = engine::Handle<engine::Node>(checkPlane);
    e.CreateNode("StreetLod")->AddComponent<StreetLod>();
    // Without a GameManager the scene is still built; only the view's root and camera are not
    // handed over.
    if (GameManager* gm = GameManager::instance) {
        gm->checkTar = engine::Handle<engine::Node>(checkRoot);
        gm->checkCamera = engine::Handle<engine::Component>(checkCam);
    }
}

void FillSharesThenBuild() {
    auto build = [] {
        // Looked up when the callback runs, not captured beforehand, so it works with the
        // controller that exists then, or does nothing if there is none.
        GameSystem* gs = GameSystem::Instance;
        if (!gs) return;
        gs->CleanSugar();
        if (const auto& show = gs->hooks().showStreet) show(false);
    };
    MapMgr::Instance().FirstFillShareStreetData(build);
}

engine::Camera* StreetMainCamera(engine::Engine& e) {
    // Asked every frame: the one found last, while it lives, saves a walk of the whole scene.
    static engine::Handle<engine::Camera> found;
    // The remembered camera counts only while it is alive, belongs to this engine, keeps its name
    // and is active; otherwise the search below runs. The handle is static, so a second engine in
    // the process would share it.
    if (engine::Camera* c = found.Get(); c && &c->engine() == &e &&
                                         c->node().name() == "Main Camera" &&
                                         c->node().activeInHierarchy())
        return c;
    engine::Node* n = e.scenes().FindNode("Main Camera");
    engine::Camera* c = n ? n->GetComponent<engine::Camera>() : nullptr;
    // A null result is stored too, so the search repeats on every call until a camera turns up.
    found = engine::Handle<engine::Camera>(c);
    return c;
}

// Each string is the name a template uses, tied to the C++ member only by this table. A member can
// be renamed if its string stays, but changing a string breaks the templates that use it.
void RegisterStreetSceneTypes(engine::TypeRegistry& t) {
    t.Register<Gird>("Gird");
    t.Register<Road>("Road");
    t.Register<Modle>("Modle");
    t.Register<Board>("Board").Field("groupId", &Board::groupId);
    t.Register<StreetPaint>("StreetPaint")
        .Field("icon", &StreetPaint::icon)
        .Field("color", &StreetPaint::color);
    t.Register<OptionCanvas>("OptionCanvas")
        .Field("createBtn", &OptionCanvas::createBtn)
        .Field("shareBtn", &OptionCanvas::shareBtn)
        .Field("jumpBtn", &OptionCanvas::jumpBtn)
        .Field("editorBtn", &OptionCanvas::editorBtn)
        .Field("layout", &OptionCanvas::layout)
        .Field("shareObj", &OptionCanvas::shareObj)
        .Field("deleteObj", &OptionCanvas::deleteObj)
        .Field("shareSelectImg", &OptionCanvas::shareSelectImg)
        .Method("Create", &OptionCanvas::Create)
        .Method("Share", &OptionCanvas::Share)
        .Method("Jump", &OptionCanvas::Jump)
        .Method("Editor", &OptionCanvas::Editor)
        .Method("Delete", &OptionCanvas::Delete)
        .Method("Select", &OptionCanvas::Select);
    t.Register<CreateBtn>("CreateBtn");
    t.Register<FollowCamera>("FollowCamera");
    t.Register<CheckView>("CheckView");
    t.Register<ShareStreetItem>("ShareStreetItem");
    t.Register<SelectDircPanel>("SelectDircPanel")
        .Base<UIBase>()
        .Method("Top", &SelectDircPanel::Top)
        .Method("Bottom", &SelectDircPanel::Bottom)
        .Method("Left", &SelectDircPanel::Left)
        .Method("Right", &SelectDircPanel::Right);
    t.Register<InvitationPanel>("InvitationPanel")
        .Base<UIBase>()
        .Field("invitationGroup1", &InvitationPanel::invitationGroup1)
        .Field("invitationGroup2", &InvitationPanel::invitationGroup2)
        .Method("Open", &InvitationPanel::Open)
        .Method("EnterGame", &InvitationPanel::EnterGame);
    // The string handel, like greateBtn below, has to match the templates letter for letter.
    t.Register<ScrollSlider>("ScrollSlider").Field("handel", &ScrollSlider::handel);
    t.Register<MainPanel>("MainPanel")
        .Base<UIBase>()
        .Field("rightMenu", &MainPanel::rightMenu)
        .Field("showBtn", &MainPanel::showBtn)
        .Field("sharePar", &MainPanel::sharePar)
        .Field("greateBtn", &MainPanel::greateBtn)
        .Field("shareBtn", &MainPanel::shareBtn)
        .Field("rightBottomObj", &MainPanel::rightBottomObj)
        .Field("shareScrollRect", &MainPanel::shareScrollRect)
        .Field("scrollSlider", &MainPanel::scrollSlider)
        .Method("ShowUserInfo", &MainPanel::ShowUserInfo)
        .Method("ShowFriend", &MainPanel::ShowFriend)
        .Method("ShowRightMenu", &MainPanel::ShowRightMenu)
        .Method("HideRightMenu", &MainPanel::HideRightMenu)
        .Method("Share", &MainPanel::Share)
        .Method("ShowSharePar", &MainPanel::ShowSharePar)
        .Method("HideSharePar", &MainPanel::HideSharePar);
}
