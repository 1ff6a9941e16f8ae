/*
 * Connects a node's mesh to the render system: resolves a mesh by name when none is set, caches
 * its world bounds and reports mesh changes.
 */
#include "engine/render/MeshRenderer.h"

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/render/RenderSystem.h"

namespace engine {

MeshRef& MeshRef::operator=(std::shared_ptr<const Mesh> m) {
    // Reassigning the same mesh is not a change and sends no notice.
    if (m == ptr_) return *this;
    ptr_ = std::move(m);
    if (owner_.system_) owner_.system_->Changed(&owner_);
    return *this;
}

MeshRenderer::~MeshRenderer() {
    Node::Unwatch(watch_);
}

const Mesh* MeshRenderer::ResolvedMesh() {
    if (mesh) return mesh.get();
    if (meshName.empty() || !system_) return nullptr;
    // Assigning through MeshRef also notifies the render system. Once found, the mesh stays, so a
    // later change of meshName has no effect until mesh is cleared; a failed lookup is retried
    // next call.
    mesh = system_->FindMesh(meshName);
    return mesh.get();
}

bool MeshRenderer::WorldBounds(Vec3& min, Vec3& max) {
    const Mesh* m = ResolvedMesh();
    if (!m) return false;
    const uint32_t version = node().worldVersion();
    if (m != boundsMesh_ || version != boundsVersion_) {
        const Mat4& w = node().localToWorld();
        const Vec3 c = (m->boundsMin + m->boundsMax) * 0.5f;
        const Vec3 e = (m->boundsMax - m->boundsMin) * 0.5f;
        const Vec3 wc = w.TransformPoint(c);
        // Absolute matrix entries give the half-size of the box around the rotated box: a unit
        // cube turned 45 degrees about z has x half-size 0.707 * 0.5 * 2 = 0.707.
        const Vec3 we{
            std::fabs(w(0, 0)) * e.x + std::fabs(w(0, 1)) * e.y + std::fabs(w(0, 2)) * e.z,
            std::fabs(w(1, 0)) * e.x + std::fabs(w(1, 1)) * e.y + std::fabs(w(1, 2)) * e.z,
            std::fabs(w(2, 0)) * e.x + std::fabs(w(2, 1)) * e.y + std::fabs(w(2, 2)) * e.z};
        worldMin_ = wc - we;
        worldMax_ = wc + we;
        boundsMesh_ = m;
        boundsVersion_ = version;
    }
    min = worldMin_;
    max = worldMax_;
    return true;
}

void MeshRenderer::OnEnable() {
    if (!system_) system_ = engine().GetSubsystem<RenderSystem>();
    if (system_) system_->Add(this);
}

void MeshRenderer::OnDisable() {
    if (system_) system_->Remove(this);
}

}  // namespace engine
