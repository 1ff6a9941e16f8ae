// Draws a mesh with a material at its node's transform, through every camera whose culling
// mask includes the node's layer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Node.h"
#include "engine/render/Mesh.h"

namespace engine {

class MeshRenderer;
class RenderSystem;

// A renderer's mesh. Assigning it tells the render system, which keeps every renderer's
// bounds in its culling grid between frames.
class MeshRef {
public:
    explicit MeshRef(MeshRenderer& owner) : owner_(owner) {}
    MeshRef(const MeshRef&) = delete;
    MeshRef& operator=(const MeshRef&) = delete;
    MeshRef& operator=(std::shared_ptr<const Mesh> m);

    const Mesh* get() const { return ptr_.get(); }
    const Mesh* operator->() const { return ptr_.get(); }
    const Mesh& operator*() const { return *ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }
    operator const std::shared_ptr<const Mesh>&() const { return ptr_; }

private:
    MeshRenderer& owner_;
    std::shared_ptr<const Mesh> ptr_;
};

class MeshRenderer : public Component {
public:
    ~MeshRenderer() override;

    MeshRef mesh{*this};
    // Used when mesh is empty: a name known to the render system ("Box", "Quad", "Plane",
    // or one registered from assets), so templates can name meshes.
    std::string meshName;
    Material material;
    Color tint = Color::White();  // per-renderer multiplier (highlights, fades)
    // Lower orders draw first, whatever their depth: there is no depth buffer, so a large
    // ground under smaller objects needs a lower order than they have.
    int sortingOrder = 0;

    void SetMesh(std::shared_ptr<const Mesh> m) { mesh = std::move(m); }
    const Mesh* ResolvedMesh();
    // World-space bounds of the mesh, cached until the transform or mesh changes.
    bool WorldBounds(Vec3& min, Vec3& max);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class RenderSystem;
    friend class MeshRef;
    RenderSystem* system_ = nullptr;
    size_t slot_ = 0;
    uint64_t order_ = 0;
    MoveWatch watch_;  // tells the render system's culling when the node moved
    const Mesh* boundsMesh_ = nullptr;
    uint32_t boundsVersion_ = 0;
    Vec3 worldMin_, worldMax_;
};

}  // namespace engine
