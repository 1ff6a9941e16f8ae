/*
 * Wires the input components into a scene that is already loaded. The main camera is looked up
 * first, so a failed call returns before it has created or changed anything. After that come the
 * reader's own node, the components on the camera's node, the mask on the UI canvas and the second
 * camera. The last two are optional: without a canvas or that node the call still succeeds.
 */
#include "app/input/StreetInput.h"

#include "app/core/GameManager.h"
#include "app/core/Log.h"
#include "app/input/InputDriver.h"
#include "app/input/InputSystem.h"
#include "app/input/RayCastMgr.h"
#include "app/input/TouchCamera.h"
#include "app/ui/UIManager.h"
#include "engine/core/Engine.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Widgets.h"

bool InstallStreetInput(engine::Engine& e, const StreetInputOptions& o) {
    engine::Node* camNode = e.scenes().FindNode(o.mainCamera);
    if (!camNode || !camNode->GetComponent<engine::Camera>()) {
        Log::PrintErr(std::string("street input: no camera named ") + o.mainCamera);
        return false;
    }
    // Inactive while it is set up, so the reader is made with the chosen type.
    engine::Node* sysNode = e.CreateNode("InputSystem");
    sysNode->SetActive(false);
    sysNode->AddComponent<InputSystem>()->inputType = static_cast<InputType>(o.inputType);
    sysNode->SetActive(true);
    sysNode->AddComponent<RayCastMgr>();

    if (!camNode->GetComponent<TouchCamera>()) camNode->AddComponent<TouchCamera>();
    if (!camNode->GetComponent<InputDriver>()) camNode->AddComponent<InputDriver>();

    if (UIManager* ui = UIManager::Instance()) {
        if (engine::Node* canvas = ui->CanvasTrans(); canvas && !canvas->Find("InputMask")) {
            engine::Node* mask = canvas->CreateChild("InputMask");
            auto* rect = mask->AddComponent<engine::RectTransform>();
            // Anchors at opposite corners with no extra size stretch the mask over the whole
            // canvas, whatever its resolution.
            rect->SetAnchors({0, 0}, {1, 1});
            rect->SetSizeDelta({0, 0});
            mask->AddComponent<engine::UIImage>()->color = engine::Color::Clear();
            mask->AddComponent<InputMask>();
            mask->SetAsFirstSibling();  // behind every panel
        }
    }

    if (engine::Node* view = e.scenes().FindNodesNamed(o.checkCamera).empty()
                                 ? nullptr
                                 : e.scenes().FindNodesNamed(o.checkCamera).front()) {
        // A component already on the node is reused. The game manager keeps it as a plain
        // component handle, which IDragCheckCamera's handlers read back to find the camera they
        // drag.
        CheckCamera* cc = view->GetComponent<CheckCamera>();
        if (!cc) cc = view->AddComponent<CheckCamera>();
        if (GameManager* gm = GameManager::instance)
            gm->checkCamera = engine::Handle<engine::Component>(cc);
    }
    return true;
}
