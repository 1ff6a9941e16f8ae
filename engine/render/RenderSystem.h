// Draws the frame in the render phase: every camera in depth order (its meshes culled
// against the view, sorted back to front, flat shaded per face), then the overlay passes -
// the UI draws there, after the scene - then presents. Vertex buffers are kept between
// frames, so a steady frame does not allocate.
//
// Culling costs about what a camera sees, not what the scene holds: renderers sit in a grid
// of square buckets over the ground (x, z), each bucket with the bounds and layers of what
// is in it, and a camera tests a bucket's members only when the bucket itself is in view
// and holds a layer it draws. Renderers too large for a bucket are tested one by one. Moves,
// layer changes and mesh assignments queue a renderer to be binned again before the next
// camera draws.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Node.h"
#include "engine/core/Subsystem.h"
#include "engine/render/Renderer.h"

namespace engine {

class Camera;
class Engine;
class MeshRenderer;
struct Mesh;

struct DirectionalLight {
    Vec3 direction{0.5f, -1.f, 0.3f};  // the way the light travels; normalised on use
    float intensity = 0.5f;
    float ambient = 0.5f;
};

struct RenderFrameStats {
    uint64_t visibleRenderers = 0;
    uint64_t culledRenderers = 0;
    uint64_t triangles = 0;
};

class RenderSystem : public Subsystem {
public:
    RenderSystem(Engine& engine, Renderer& renderer);
    ~RenderSystem() override;

    Engine& engine() const { return engine_; }
    Renderer& renderer() const { return renderer_; }

    Color clearColor = Color::Hex(0xf4f6fa);
    DirectionalLight light;
    bool enabled = true;  // off: OnRender does nothing (headless runs that never look)
    // Cameras draw at this many times the output's resolution, scaled down with a box
    // filter: smooth edges and thin lines that do not break up. 1 draws directly; 0 picks 2
    // on an accelerated renderer and 1 in software, where four times the pixels would cost
    // 8-15 ms a frame (its shrunk texture copies still keep lane markings whole).
    int supersample = 0;

    // Overlays draw after every camera, in increasing order; equal orders keep insertion
    // order. The id removes it again.
    using Overlay = std::function<void(Renderer&)>;
    int AddOverlay(int order, Overlay draw);
    void RemoveOverlay(int id);

    // Saves the next rendered frame as PNG before it is presented.
    using ScreenshotDone = std::function<void(bool ok, const std::string& error)>;
    void RequestScreenshot(std::string path, ScreenshotDone done = {});

    // Named meshes for templates; "Box", "Quad" and "Plane" are built in.
    void RegisterMesh(const std::string& name, std::shared_ptr<const Mesh> mesh);
    std::shared_ptr<const Mesh> FindMesh(const std::string& name) const;

    // The whole frame (what OnRender does); callable outside the loop.
    void RenderFrame();
    // One camera's view only, into the current target (no clear of the whole output).
    void RenderCamera(Camera& camera);

    const RenderFrameStats& frameStats() const { return stats_; }
    size_t cameraCount() const { return cameras_.size(); }
    size_t rendererCount() const { return renderers_.size(); }

    void OnRender() override;

private:
    friend class Camera;
    friend class MeshRenderer;
    friend class MeshRef;
    void Add(Camera* c);
    void Remove(Camera* c);
    void Add(MeshRenderer* r);
    void Remove(MeshRenderer* r);
    void Changed(MeshRenderer* r);
    void Flush();
    static void RendererMoved(MoveWatch& watch);

    static constexpr int32_t kUnlisted = -2;
    static constexpr int32_t kLoose = -1;  // in loose_: too large for a bucket, or no mesh yet

    // Per renderer, in renderers_ order: what culling needs. Bounds and layer are as of the
    // renderer's last binning.
    struct CullEntry {
        Node* node;
        const Mesh* mesh;  // the mesh the bounds were taken from; null: not taken yet
        Vec3 center;
        Vec3 extent;
        int32_t bucket;      // index in buckets_, kLoose or kUnlisted
        uint32_t listIndex;  // where in that list
        int8_t layer;        // counted in layerCounts_ under it; -1: not counted
        bool queued;
    };
    struct Bucket {
        Vec3 min, max;  // grows while the bucket has members
        uint32_t layers = 0;
        std::vector<uint32_t> slots;
    };

    void Queue(size_t slot);
    void UpdateCulling();
    void Bin(uint32_t slot);
    void Unlist(uint32_t slot);
    std::vector<uint32_t>& ListOf(const CullEntry& e) {
        return e.bucket >= 0 ? buckets_[static_cast<size_t>(e.bucket)].slots : loose_;
    }

    struct OverlayEntry {
        int id;
        int order;
        Overlay draw;
    };
    struct Visible {
        int sortingOrder;
        float depth;
        uint64_t order;
        MeshRenderer* renderer;
    };

    Engine& engine_;
    Renderer& renderer_;
    std::vector<Camera*> cameras_;
    std::vector<Camera*> sortedCameras_;
    std::vector<MeshRenderer*> renderers_;
    std::vector<CullEntry> cull_;
    std::vector<Bucket> buckets_;
    std::unordered_map<uint64_t, uint32_t> bucketOf_;  // by packed (x, z) bucket coordinates
    std::vector<uint32_t> loose_;
    std::vector<uint32_t> queue_;  // slots to bin again; a slot's queued flag is the truth
    uint32_t layerCounts_[32] = {};
    uint64_t nextOrder_ = 1;
    std::vector<OverlayEntry> overlays_;
    int nextOverlayId_ = 1;
    std::string screenshotPath_;
    ScreenshotDone screenshotDone_;
    std::unordered_map<std::string, std::shared_ptr<const Mesh>> meshes_;

    // Per-frame scratch, kept for its capacity.
    std::vector<Visible> visible_;
    std::vector<Vertex2D> batch_;
    std::vector<int> batchIndices_;
    std::vector<Vec3> projected_;
    TextureId batchTexture_;
    RenderFrameStats stats_;
};

}  // namespace engine
