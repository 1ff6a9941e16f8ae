// Picking: box colliders on nodes and ray casts against them. Colliders live in a uniform
// grid over their world bounds; a ray walks the grid cell by cell (3D DDA), so a cast costs
// about the cells it crosses, not the number of colliders. Bounds follow transforms
// incrementally: nodes report their moves, and before a query the colliders that moved
// are re-binned, so every query sees the latest transforms at the cost of what changed.
// Edits of an enabled collider's center or size are picked up when its node next moves,
// by SyncTransforms(), or before every query with syncEveryQuery: looking for them at
// every frame's first query would walk every collider.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Node.h"
#include "engine/core/Subsystem.h"
#include "engine/physics/Ray.h"

namespace engine {

class Camera;
class Engine;
class PhysicsWorld;

inline constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
inline constexpr uint32_t kDefaultRaycastLayers = ~(1u << 2);  // all but "Ignore Raycast"
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

// An oriented box: centre and size in the node's local space, so it turns and scales with
// the node.
class BoxCollider : public Component {
public:
    Vec3 center;
    Vec3 size{1, 1, 1};

    // World-space bounding box as of the last sync.
    Vec3 worldMin() const { return min_; }
    Vec3 worldMax() const { return max_; }

    ~BoxCollider() override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    PhysicsWorld* world_ = nullptr;
    MoveWatch watch_;
    uint32_t id_ = 0;  // slot in the world
    Vec3 min_, max_;
};

struct RaycastHit {
    BoxCollider* collider = nullptr;
    Node* node = nullptr;
    Vec3 point;
    Vec3 normal;
    float distance = 0;
};

class PhysicsWorld : public Subsystem {
public:
    explicit PhysicsWorld(Engine& engine);
    ~PhysicsWorld() override;
    // Colliders keep a pointer back to their world; it never moves.
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    bool syncEveryQuery = false;

    // Nearest hit within maxDistance on the masked layers. The ray's direction need not be
    // unit length; distances are measured along the normalised direction.
    bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = kInfinity,
                 uint32_t layerMask = kDefaultRaycastLayers);
    // Every hit, nearest first; out is cleared first. Returns the count.
    int RaycastAll(const Ray& ray, std::vector<RaycastHit>& out, float maxDistance = kInfinity,
                   uint32_t layerMask = kDefaultRaycastLayers);
    // Through a screen point (pixels, bottom-left origin) of a camera.
    bool Raycast(const Camera& camera, Vec2 screenPoint, RaycastHit& hit,
                 float maxDistance = kInfinity, uint32_t layerMask = kDefaultRaycastLayers);

    // Brings every collider's bounds up to date now.
    void SyncTransforms();
    size_t colliderCount() const;

    void OnShutdown() override;

private:
    friend class BoxCollider;
    void Add(BoxCollider* c);
    void Remove(BoxCollider* c);
    void SyncIfNeeded();
    static void Moved(MoveWatch& watch);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    Engine& engine_;
};

}  // namespace engine
