// The components on the street's pooled scene objects: a cell tile (Gird), a road tile
// (Road), a sugar-block model (Modle) and a group's signboard (Board).
#pragma once

#include <memory>
#include <string>

#include "app/street/model/GirdData.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/render/Mesh.h"

namespace engine {
class MeshRenderer;
}

class Modle : public engine::Component {
public:
    // Skins the model's renderer (on its own node: one mesh of all its parts); a skin past
    // the end takes the last material.
    void SetData(const std::shared_ptr<BuildData>& data);
};

class Gird : public engine::Component {
public:
    engine::MeshRenderer* render = nullptr;
    // The cell record inside the map (shared, not a copy).
    GirdPtr girdData;
    engine::Handle<Modle> modle;

    const GirdPtr& Data() const { return girdData; }
    void SetData(GirdPtr data) { girdData = std::move(data); }
    Modle* model() const { return modle.Get(); }
    // The tile's own box parts (top and edge), made on first use: for a tile drawn on its own
    // (a drag preview, the read-only view). The own street draws its tiles in ground chunks.
    void ShowParts(bool on);

protected:
    void Awake() override;
};

class Road : public engine::Component {
public:
    engine::MeshRenderer* mesh = nullptr;
    void SetTexture(const engine::Material& material);

protected:
    void Awake() override;
};

class Board : public engine::Component {
public:
    std::string groupId;
};

// Gives the renderer on its node a picture drawn by code (StreetArt icons), so templates
// can name a look instead of a texture file.
class StreetPaint : public engine::Component {
public:
    std::string icon;
    std::string color = "#8fb8e8";

protected:
    void Awake() override;
};
