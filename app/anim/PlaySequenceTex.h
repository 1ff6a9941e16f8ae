// Frame-by-frame animation of a mesh's texture: a sheet of X columns and Y rows shown one
// frame every `speed` seconds, left to right, then row by row downwards, then again.
// The texture offsets (x, y) count rows upwards from the sheet's bottom, as sheets are
// usually laid out; the engine's textures run downwards, so they are turned at the material.
#pragma once

#include "engine/core/Math.h"
#include "engine/core/Node.h"
#include "engine/render/MeshRenderer.h"

class PlaySequenceTex : public engine::Component {
public:
    int X = 4;
    int Y = 4;
    float speed = 0.3f;  // seconds per frame

    engine::Handle<engine::MeshRenderer> meshMaterial;
    float xRatio = 0;
    float yRatio = 0;
    float time = 0;
    int index = 0;
    float defaultOffsetY = 0;
    float x = 0;
    float y = 0;

    // The frame the material shows now (column, row from the top).
    int ShownColumn() const;
    int ShownRow() const;

protected:
    void Start() override;
    void Update() override;

private:
    void SetOffset(float ox, float oy);
    bool ready_ = false;
};
