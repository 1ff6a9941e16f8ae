/*
 * Plays a sprite sheet by moving the texture offset of the mesh renderer on the same node. Start
 * scales the texture to one cell and shows the top left frame; until it has succeeded, Update does
 * nothing. x, y and index carry the coming frame from one switch to the next, while the Shown
 * methods read back the material itself.
 */
#include "app/anim/PlaySequenceTex.h"

#include <cmath>

#include "app/core/Log.h"
#include "engine/core/Engine.h"

void PlaySequenceTex::Start() {
    if (X < 1 || Y < 1) {
        Log::PrintErr("PlaySequenceTex: a sheet has at least one column and one row");
        return;
    }
    xRatio = 1.f / static_cast<float>(X);
    yRatio = 1.f / static_cast<float>(Y);
    auto* r = node().GetComponent<engine::MeshRenderer>();
    if (!r) {
        Log::PrintErr("Can not find material for gameobject!!!");
        return;
    }
    meshMaterial = r;
    defaultOffsetY = 1 - yRatio;
    r->material.uvScale = {xRatio, yRatio};
    SetOffset(0, defaultOffsetY);
    x = 0;
    y = defaultOffsetY;
    ready_ = true;
}

void PlaySequenceTex::SetOffset(float ox, float oy) {
    // Turns a bottom-up offset into the engine's top-down one: with 4 rows, the top row's 0.75
    // becomes 1 - 0.25 - 0.75 = 0.
    if (engine::MeshRenderer* r = meshMaterial.Get()) r->material.uvOffset = {ox, 1 - yRatio - oy};
}

void PlaySequenceTex::Update() {
    engine::MeshRenderer* r = meshMaterial.Get();
    if (!ready_ || !r) return;
    time += engine().time().deltaTime();
    if (time < speed) return;
    SetOffset(x, y);
    // Time beyond speed is dropped, so one long frame moves the sheet on by a single picture at
    // most.
    time = 0;
    index++;
    if (index >= X * Y) index = 0;
    const float next = r->material.uvOffset.x + xRatio;
    // The fractional part, kept on whole frames so rounding never drifts off the sheet.
    x = std::fmod(std::round(next / xRatio), static_cast<float>(X)) * xRatio;
    // With 4 columns and 4 rows, index 4 gives 0.75 - 0.25 * 1 = 0.5, the second row from the top.
    y = defaultOffsetY - yRatio * static_cast<float>(index / X);
}

int PlaySequenceTex::ShownColumn() const {
    const engine::MeshRenderer* r = meshMaterial.Get();
    if (!r || xRatio <= 0) return 0;
    return static_cast<int>(std::lround(r->material.uvOffset.x / xRatio)) % X;
}

int PlaySequenceTex::ShownRow() const {
    const engine::MeshRenderer* r = meshMaterial.Get();
    if (!r || yRatio <= 0) return 0;
    return static_cast<int>(std::lround(r->material.uvOffset.y / yRatio));
}
