/*
 * Puts street data on screen for cell tiles, road tiles and block models, and paints pictures
 * drawn by code. Tiles and roads keep a renderer pointer found in Awake, while Modle looks its
 * renderer up on each SetData and takes the materials from GameSystem. StreetPaint does its work
 * once, in Awake, through a texture cache its instances share.
 */
#include "app/street/scene/StreetObjects.h"

#include <algorithm>

#include "app/core/SeverTime.h"
#include "app/res/ResourcesManager.h"
#include "app/street/model/StreetRules.h"
#include "app/street/scene/GameSystem.h"
#include "app/street/scene/StreetArt.h"
#include "app/street/scene/StreetGround.h"
#include "app/ui/LabelPaint.h"
#include "engine/core/Engine.h"
#include "engine/core/Node.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderJson.h"
#include "engine/render/RenderSystem.h"
#include "engine/window/Graphics.h"

#include <map>
#include <nlohmann/json.hpp>
#include <tuple>

void Gird::Awake() {
    render = node().GetComponentInChildren<engine::MeshRenderer>(true);
}

// Children named Mesh or Edge are the sign that the boxes exist, so a repeated call switches them
// instead of adding a second set.
void Gird::ShowParts(bool on) {
    std::vector<engine::Node*> parts;
    for (engine::Node* c : node().children())
        if (c->name() == "Mesh" || c->name() == "Edge") parts.push_back(c);
    // Hiding a tile that has no boxes must not build them just to switch them off.
    if (parts.empty() && !on) return;
    if (parts.empty()) {
        const auto& boxes = StreetBake::TileParts();
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            engine::Node* n = node().CreateChild(i == 0 ? "Mesh" : "Edge");
            n->SetLayer(node().layer());
            n->SetLocalPosition(boxes[i].center);
            n->SetLocalScale(boxes[i].size);
            auto* r = n->AddComponent<engine::MeshRenderer>();
            r->mesh = engine::Mesh::Box();
            r->material.color = boxes[i].color;
            // From here render points at box 0, the part named Mesh, instead of what Awake found.
            if (i == 0) render = r;
            parts.push_back(n);
        }
    }
    for (engine::Node* n : parts) n->SetActive(on);
}

void Road::Awake() {
    mesh = node().GetComponentInChildren<engine::MeshRenderer>(true);
}

void Road::SetTexture(const engine::Material& material) {
    if (mesh) mesh->material = material;
}

void Modle::SetData(const std::shared_ptr<BuildData>& data) {
    if (!data) return;
    GameSystem* gs = GameSystem::Instance;
    auto* r = GetComponent<engine::MeshRenderer>();
    if (!gs || gs->modleMaterials.empty() || !r) return;
    // The empty check above keeps this subtraction from wrapping. With 4 materials last is 3, so
    // skin 9 takes index 3 and skin -2 takes index 0.
    const auto last = gs->modleMaterials.size() - 1;
    const auto skin = data->skin < 0 ? 0u : static_cast<std::size_t>(data->skin);
    r->material = gs->modleMaterials[std::min(skin, last)];
    // A block about to expire says so on the street; the mark is made only for those.
    SeverTime* clock = SeverTime::Instance();
    const DateTime now = clock ? clock->CurrTime() : DateTime::Now();
    const bool soon = data->type == 1 && StreetRules::DueSoon(*data, now);
    engine::Node* mark = node().Find("Due");
    // An existing mark is reused; a block that is not due gets an empty text on it and keeps the
    // node.
    if (!mark && soon) {
        if (ResourcesManager* res = ResourcesManager::Instance())
            mark = res->GetObjInstance("modleDue", &node());
        if (mark) {
            // The Find above looks for this name, so the next SetData picks up this mark instead
            // of making another.
            mark->SetName("Due");
            mark->SetLayer(node().layer());
        }
    }
    if (mark)
        if (auto* word = mark->GetComponent<LabelPaint>()) word->SetText(soon ? "即将到期" : "");
}

void StreetPaint::Awake() {
    auto* r = GetComponent<engine::MeshRenderer>();
    engine::RenderSystem* rs = engine::FindGraphics(engine()).render;
    if (!r || !rs) return;
    // The same colour as the default #8fb8e8; it stays when the color string does not parse.
    engine::Color disc{143, 184, 232, 255};
    try {
        disc = nlohmann::json(color).get<engine::Color>();
    } catch (const std::exception&) {
    }
    // One texture per look and renderer: every option canvas shares them.
    static std::map<std::tuple<uint64_t, std::string, std::string>, engine::TextureId> cache;
    auto key = std::make_tuple(rs->renderer().id(), icon, color);
    auto it = cache.find(key);
    // insert_or_assign replaces an entry whose texture is no longer valid, where a plain insert
    // would keep the dead id.
    if (it == cache.end() || !rs->renderer().IsValid(it->second))
        it = cache
                 .insert_or_assign(key,
                                   rs->renderer().CreateTexture(StreetArt::DrawIcon(icon, disc)))
                 .first;
    r->material.texture = it->second;
    r->material.color = engine::Color::White();
    r->material.lit = false;
    r->material.doubleSided = true;
}
