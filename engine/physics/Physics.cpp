/*
 * Answers ray queries against oriented boxes by sorting their world bounds into grid cells and
 * running the exact box test on the candidates a ray comes across. Enabling a collider gives it a
 * numbered entry and a watch on its node; a reported move merely queues that number. The real work
 * waits for a query, which syncs first: queued entries get new bounds and change cells, or the
 * whole grid is rebuilt when it no longer fits. The cast then walks the cells and reads the node
 * matrices, so it relies on that sync having run.
 */
#include "engine/physics/Physics.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/render/Camera.h"

namespace engine {

namespace {
constexpr int kMaxCellsPerCollider = 64;  // bigger ones are tested by every ray
// Limits the cells along the longest side of the bounds, before two spare ones are added, so that
// cell indices fit the int16_t range of an entry.
constexpr int kMaxDim = 512;
}  // namespace

// Between syncs an active entry that is no longer fresh sits either in the cells of its range or
// in the oversized list, not in both. A fresh one sits in neither and waits in moved for its first
// sync.
struct PhysicsWorld::Impl {
    // The inverse transform a hit test needs comes from the node's cached world matrix, so
    // an entry stays small.
    struct Entry {
        // Null after removal; with the owner check in Moved and Remove, this tells a stale id from
        // one that is still held.
        BoxCollider* collider = nullptr;
        Node* node = nullptr;
        Vec3 center, size;  // the shape as of the last sync
        Vec3 mn, mx;        // world bounds (the collider's copy is what it shows)
        // The node's worldVersion at the last refresh; a different value there means the bounds
        // are out of date.
        uint32_t version = 0;
        // Number of the last cast that looked at this entry, so a box lying in several cells is
        // tested once per cast.
        uint32_t stamp = 0;
        int16_t range[6] = {0, 0, 0, -1, -1, -1};  // cell box, or empty (dims <= kMaxDim + 2)
        bool oversized = false;
        bool active = false;
        bool fresh = true;    // bounds never computed
        bool queued = false;  // in moved
    };

    // Entries in fixed blocks: growing never copies the ones there are, so a large scene
    // has no moment holding two lists.
    static constexpr uint32_t kBlockBits = 10;
    static constexpr uint32_t kBlockSize = 1u << kBlockBits;
    std::vector<std::unique_ptr<Entry[]>> blocks;
    uint32_t idCount = 0;  // ids handed out
    // The high bits pick the block and the low ten the slot: id 1500 is slot 476 of block 1.
    // References stay valid while new ids are handed out, because blocks do not move.
    Entry& At(uint32_t id) { return blocks[id >> kBlockBits][id & (kBlockSize - 1)]; }
    const Entry& At(uint32_t id) const { return blocks[id >> kBlockBits][id & (kBlockSize - 1)]; }
    uint32_t NewId() {
        // True when the existing blocks are full: with one block and idCount 1024, 1024 >> 10 is
        // 1, so a second block is added first.
        if ((idCount >> kBlockBits) == blocks.size())
            blocks.push_back(std::make_unique<Entry[]>(kBlockSize));
        return idCount++;
    }

    // Ids given back by Remove. Add takes from here first, so idCount grows only when no id is
    // free.
    std::vector<uint32_t> freeIds;
    size_t live = 0;

    // Grid over [origin, origin + dims * cell).
    Vec3 origin;
    float cell = 1;
    // All zero means there is no grid; InGrid and Cast check nx for this.
    int nx = 0, ny = 0, nz = 0;
    std::vector<std::vector<uint32_t>> cells;
    std::vector<uint32_t> oversized;
    size_t builtFor = 0;  // live count at the last rebuild
    bool needsRebuild = true;

    // Set by Add and Remove. A removal queues nothing, so without this flag the next query would
    // not check whether the grid has become too large for what is left.
    bool dirty = true;
    uint32_t stamp = 0;
    std::vector<uint32_t> moved;  // ids whose node moved (or that are new) since a sync

    // The flag keeps a node that moves many times between two queries from filling the list with
    // the same id.
    void Queue(uint32_t id) {
        Entry& e = At(id);
        if (e.queued) return;
        e.queued = true;
        moved.push_back(id);
    }

    std::vector<RaycastHit> scratch;

    // x runs fastest, then y, then z: with nx = 4 and ny = 3, cell (1, 2, 1) is (1 * 3 + 2) * 4 +
    // 1 = 21.
    size_t CellIndex(int x, int y, int z) const {
        return (static_cast<size_t>(z) * ny + y) * nx + x;
    }

    // Fits a world-aligned box around the turned and scaled one. Taking absolute matrix entries
    // adds up the furthest reach of the half size on each world axis: a unit cube turned 45
    // degrees about z reaches 0.707 in x and y. Absolute sizes let a negative size work like a
    // positive one.
    static void Bounds(Entry& e) {
        const Mat4& w = e.node->localToWorld();
        const Vec3 h = Vec3{std::fabs(e.size.x), std::fabs(e.size.y), std::fabs(e.size.z)} * 0.5f;
        const Vec3 c = w.TransformPoint(e.center);
        const Vec3 ext{
            std::fabs(w(0, 0)) * h.x + std::fabs(w(0, 1)) * h.y + std::fabs(w(0, 2)) * h.z,
            std::fabs(w(1, 0)) * h.x + std::fabs(w(1, 1)) * h.y + std::fabs(w(1, 2)) * h.z,
            std::fabs(w(2, 0)) * h.x + std::fabs(w(2, 1)) * h.y + std::fabs(w(2, 2)) * h.z};
        e.mn = c - ext;
        e.mx = c + ext;
        e.collider->min_ = e.mn;
        e.collider->max_ = e.mx;
    }

    // The bounds must lie wholly inside. Cast skips space outside the grid, so a box that stuck
    // out could be missed there.
    bool InGrid(const Entry& e) const {
        if (nx == 0) return false;
        const Vec3 top = origin + Vec3{nx * cell, ny * cell, nz * cell};
        return e.mn.x >= origin.x && e.mn.y >= origin.y && e.mn.z >= origin.z && e.mx.x <= top.x &&
               e.mx.y <= top.y && e.mx.z <= top.z;
    }

    // Bounds that end exactly on the top face give index n, which is pulled back to the last cell.
    int Clamp(float v, int n) const {
        const int i = static_cast<int>(std::floor(v));
        return i < 0 ? 0 : (i >= n ? n - 1 : i);
    }

    // Works from the stored range, not from the bounds, so it finds the old cells even if the node
    // has moved since. It must run before Bin overwrites that range.
    void Unbin(uint32_t id) {
        Entry& e = At(id);
        if (e.oversized) {
            std::erase(oversized, id);
            e.oversized = false;
            return;
        }
        for (int z = e.range[2]; z <= e.range[5]; ++z)
            for (int y = e.range[1]; y <= e.range[4]; ++y)
                for (int x = e.range[0]; x <= e.range[3]; ++x) {
                    auto& v = cells[CellIndex(x, y, z)];
                    auto it = std::find(v.begin(), v.end(), id);
                    // Order within a cell does not matter, so the last id fills the gap instead of
                    // shifting the rest.
                    if (it != v.end()) {
                        *it = v.back();
                        v.pop_back();
                    }
                }
        // An empty range makes the loops above do nothing if this is called again before Bin.
        e.range[3] = e.range[4] = e.range[5] = -1;
    }

    // Needs a grid (nx > 0) and an entry that is in no cell or list yet; otherwise its id would be
    // stored twice.
    void Bin(uint32_t id) {
        Entry& e = At(id);
        const int x0 = Clamp((e.mn.x - origin.x) / cell, nx),
                  x1 = Clamp((e.mx.x - origin.x) / cell, nx);
        const int y0 = Clamp((e.mn.y - origin.y) / cell, ny),
                  y1 = Clamp((e.mx.y - origin.y) / cell, ny);
        const int z0 = Clamp((e.mn.z - origin.z) / cell, nz),
                  z1 = Clamp((e.mx.z - origin.z) / cell, nz);
        // A box over 4 x 4 x 4 cells is still binned at 64; 5 x 4 x 4 makes 80 and goes to the
        // oversized list, leaving its range empty.
        const long count = static_cast<long>(x1 - x0 + 1) * (y1 - y0 + 1) * (z1 - z0 + 1);
        if (count > kMaxCellsPerCollider) {
            e.oversized = true;
            oversized.push_back(id);
            return;
        }
        const int r[6] = {x0, y0, z0, x1, y1, z1};
        for (int k = 0; k < 6; ++k) e.range[k] = static_cast<int16_t>(r[k]);
        for (int z = z0; z <= z1; ++z)
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) cells[CellIndex(x, y, z)].push_back(id);
    }

    // Throws the whole layout away and picks a new cell size from the current bounds. It does not
    // compute bounds, so Sync refreshes the queued entries first.
    void Rebuild() {
        needsRebuild = false;
        builtFor = live;
        for (auto& c : cells) c.clear();
        oversized.clear();
        // Starts inside out, from plus to minus infinity, so the first active entry sets both
        // corners.
        Vec3 mn{kInfinity, kInfinity, kInfinity}, mx = -mn;
        double sizeSum = 0;
        for (uint32_t id = 0; id < idCount; ++id) {
            Entry& e = At(id);
            if (!e.active) continue;
            mn = Min(mn, e.mn);
            mx = Max(mx, e.mx);
            const Vec3 s = e.mx - e.mn;
            sizeSum += std::max({s.x, s.y, s.z});
            // The cells were emptied above, so the old places must be forgotten before Bin records
            // new ones.
            e.range[3] = e.range[4] = e.range[5] = -1;
            e.oversized = false;
        }
        // Stops before the division by live below. With nx at 0, the next collider to arrive fails
        // InGrid and brings on another rebuild.
        if (live == 0) {
            nx = ny = nz = 0;
            return;
        }
        // Cells about the size of a typical collider, but not many more cells than colliders.
        const Vec3 span = mx - mn;
        const float typical = static_cast<float>(sizeSum / static_cast<double>(live));
        const float spanMax = std::max({span.x, span.y, span.z, 1e-3f});
        // The second term keeps the longest side to 512 cells or so; the last keeps the size above
        // zero when all boxes are points in one place.
        cell = std::max({typical * 1.5f, spanMax / kMaxDim, 1e-3f});
        // One cell is added for the part cut off by rounding down and one for the spare margin.
        // With origin half a cell below the bounds, at least half a cell is left free on either
        // side.
        auto dims = [&](float c) {
            nx = static_cast<int>(span.x / c) + 2;
            ny = static_cast<int>(span.y / c) + 2;
            nz = static_cast<int>(span.z / c) + 2;
        };
        dims(cell);
        // Example: 100 unit boxes over a span of 100 x 100 x 1 start at cell 1.5, giving 68 * 68 *
        // 2 = 9248 cells against a limit of 464. Seven growth steps reach a cell of about 7.15 and
        // 15 * 15 * 2 = 450. The loop ends because the dims shrink towards 2 x 2 x 2, under the
        // limit.
        while (static_cast<double>(nx) * ny * nz > 4.0 * static_cast<double>(live) + 64) {
            cell *= 1.25f;
            dims(cell);
        }
        // One spare cell around the bounds so small moves stay inside the grid.
        origin = mn - Vec3{cell, cell, cell} * 0.5f;
        // Must follow the clearing above: cells kept by the resize would otherwise still hold ids
        // at their old positions.
        cells.resize(static_cast<size_t>(nx) * ny * nz);
        for (uint32_t id = 0; id < idCount; ++id)
            if (At(id).active) Bin(id);
    }

    // Recomputes the entry if its node moved or its shape changed since its last sync.
    void Refresh(uint32_t id, bool& rebuild) {
        Entry& e = At(id);
        if (!e.active) return;
        const uint32_t v = e.node->worldVersion();
        // The shape is compared with the copy taken at the last sync, since editing center or size
        // does not change the node's version.
        if (!e.fresh && v == e.version && e.center == e.collider->center &&
            e.size == e.collider->size)
            return;
        const bool wasBinned = !e.fresh;
        e.version = v;
        e.center = e.collider->center;
        e.size = e.collider->size;
        e.fresh = false;
        // Once a rebuild is due, taking single ids out is wasted work, as Rebuild empties the
        // cells anyway.
        if (!rebuild && wasBinned) Unbin(id);
        Bounds(e);
        // The bounds above are still needed, because Rebuild reads them to lay out the grid.
        if (rebuild) return;
        if (InGrid(e))
            Bin(id);
        else
            rebuild = true;
    }

    // everyShape: also look for center/size edits on colliders that did not move.
    void Sync(bool everyShape) {
        dirty = false;
        // The slack avoids rebuilding for small changes in number. A grid built for 100 colliders
        // is redone at 217 or more, or at 20 or fewer.
        bool rebuild = needsRebuild || live > builtFor * 2 + 16 || builtFor > live * 4 + 16;
        if (everyShape) {
            for (uint32_t id = 0; id < idCount; ++id) Refresh(id, rebuild);
        } else {
            for (uint32_t id : moved) Refresh(id, rebuild);
        }
        // A flag left set would make Queue ignore later moves of that node. Removed ids may still
        // be listed; Refresh skips them as inactive.
        for (uint32_t id : moved) At(id).queued = false;
        moved.clear();
        if (rebuild) Rebuild();
    }

    // Exact test against the oriented box; t along the unit world direction.
    // Whether the ray meets the world box (a little widened, so rounding never drops a hit
    // the exact test would find) within maxDistance: most candidates of a cell miss it.
    static bool MayHit(const Entry& e, const Ray& ray, float maxDistance) {
        const Vec3 lo = e.mn, hi = e.mx;
        const float o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
        const float d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
        const float l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
        // The ray is inside the box where its spans between the three pairs of faces overlap;
        // tNear and tFar hold that overlap so far.
        float tNear = -kInfinity, tFar = kInfinity;
        for (int i = 0; i < 3; ++i) {
            const float pad = (h[i] - l[i]) * 1e-3f + 1e-4f;
            const float a = l[i] - pad, b = h[i] + pad;
            // A ray parallel to these faces would divide by almost zero. It can only hit if its
            // origin already lies between them.
            if (std::fabs(d[i]) < 1e-12f) {
                if (o[i] < a || o[i] > b) return false;
                continue;
            }
            float t0 = (a - o[i]) / d[i], t1 = (b - o[i]) / d[i];
            if (t0 > t1) std::swap(t0, t1);
            tNear = std::max(tNear, t0);
            tFar = std::min(tFar, t1);
            if (tNear > tFar) return false;
        }
        // A negative tFar puts the whole box behind the origin. A negative tNear passes here; Hit
        // decides about rays that start inside.
        return tFar >= 0 && tNear <= maxDistance * 1.001f + 1e-4f;
    }

    // Moves the ray into the node's space, where the box is axis-aligned, and clips it there
    // against the three pairs of faces. MayHit comes first because it spares most candidates the
    // matrix inverse.
    static bool Hit(const Entry& e, const Ray& ray, float maxDistance, RaycastHit& out) {
        if (!MayHit(e, ray, maxDistance)) return false;
        // Every query syncs first, so the node's world matrix is the one the bounds saw.
        const Mat4 toLocal = e.node->localToWorld().Inverse();
        const Vec3 o = toLocal.TransformPoint(ray.origin);
        // Left at its transformed length on purpose: the same t then names the same point in both
        // spaces, so tNear is a world distance even under a scaled node.
        const Vec3 d = toLocal.TransformDirection(ray.direction);
        const Vec3 h = Vec3{std::fabs(e.size.x), std::fabs(e.size.y), std::fabs(e.size.z)} * 0.5f;
        const float lo[3] = {e.center.x - h.x, e.center.y - h.y, e.center.z - h.z};
        const float hi[3] = {e.center.x + h.x, e.center.y + h.y, e.center.z + h.z};
        const float oo[3] = {o.x, o.y, o.z}, dd[3] = {d.x, d.y, d.z};
        float tNear = -kInfinity, tFar = kInfinity;
        // The pair of faces entered last, which is the one the ray hits; it gives the normal.
        int axis = -1;
        float sign = 0;
        for (int i = 0; i < 3; ++i) {
            if (std::fabs(dd[i]) < 1e-12f) {
                if (oo[i] < lo[i] || oo[i] > hi[i]) return false;
                continue;
            }
            float t0 = (lo[i] - oo[i]) / dd[i], t1 = (hi[i] - oo[i]) / dd[i];
            // Entering through the low face means an outward normal of -1 on this axis; the swap
            // below marks entry through the high face, hence +1.
            float s = -1;
            if (t0 > t1) {
                std::swap(t0, t1);
                s = 1;
            }
            if (t0 > tNear) {
                tNear = t0;
                axis = i;
                sign = s;
            }
            tFar = std::min(tFar, t1);
            if (tNear > tFar) return false;
        }
        // A ray that starts inside a box does not hit it.
        if (axis < 0 || tNear < 0 || tNear > maxDistance) return false;
        out.collider = e.collider;
        out.node = e.node;
        out.distance = tNear;
        out.point = ray.GetPoint(tNear);
        // Normals transform by the inverse transpose: row `axis` of the world-to-local matrix.
        Vec3 n{toLocal(axis, 0) * sign, toLocal(axis, 1) * sign, toLocal(axis, 2) * sign};
        out.normal = n.SqrLength() > 0 ? n.Normalized() : n;
        return true;
    }

    // Walks the grid cells along the ray; all = collect every hit, else stop at the nearest.
    void Cast(const Ray& rayIn, float maxDistance, uint32_t mask, bool all,
              std::vector<RaycastHit>& out, RaycastHit* best) {
        Ray ray = rayIn;
        const float len = ray.direction.Length();
        // A zero direction has no line to follow. The negated comparison also turns away a NaN
        // distance, which a plain less-than would let through.
        if (len <= 0 || !(maxDistance >= 0)) return;
        ray.direction = ray.direction / len;
        // Makes the marks of earlier casts stale at once, without walking the entries to reset
        // them.
        ++stamp;
        bool found = false;
        auto test = [&](uint32_t id) {
            Entry& e = At(id);
            if (!e.active || e.stamp == stamp) return;
            e.stamp = stamp;
            // Bit n of the mask stands for layer n; masking with 31 keeps the shift within the 32
            // bits.
            if (!((mask >> (e.node->layer() & 31)) & 1u)) return;
            RaycastHit h;
            // After a first hit, its distance becomes the limit, so boxes further away drop out in
            // MayHit before any matrix work.
            const float limit = (!all && found) ? best->distance : maxDistance;
            if (!Hit(e, ray, limit, h)) return;
            if (all) {
                out.push_back(h);
            } else if (!found || h.distance < best->distance) {
                *best = h;
                found = true;
            }
        };
        // These are in no cell, so they are tested up front, even when the ray misses the grid.
        for (uint32_t id : oversized) test(id);
        if (nx == 0) return;

        const Vec3 gmax = origin + Vec3{nx * cell, ny * cell, nz * cell};
        const float o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
        const float d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
        const float g0[3] = {origin.x, origin.y, origin.z}, g1[3] = {gmax.x, gmax.y, gmax.z};
        // Starting at 0 makes a ray that begins inside the grid start in its own cell rather than
        // behind it.
        float tEnter = 0, tExit = maxDistance;
        for (int i = 0; i < 3; ++i) {
            if (std::fabs(d[i]) < 1e-12f) {
                if (o[i] < g0[i] || o[i] > g1[i]) return;
                continue;
            }
            float t0 = (g0[i] - o[i]) / d[i], t1 = (g1[i] - o[i]) / d[i];
            if (t0 > t1) std::swap(t0, t1);
            tEnter = std::max(tEnter, t0);
            tExit = std::min(tExit, t1);
        }
        if (tEnter > tExit) return;
        const int n[3] = {nx, ny, nz};
        int idx[3], step[3];
        float tMax[3], tDelta[3];
        for (int i = 0; i < 3; ++i) {
            const float p = o[i] + d[i] * tEnter;
            idx[i] = Clamp((p - g0[i]) / cell, n[i]);
            if (d[i] > 1e-12f) {
                step[i] = 1;
                // tMax is the distance at which the ray leaves the current cell on this axis,
                // tDelta the distance between crossings. With the grid at 0, cell 2 and origin 3
                // heading along +x: index 1, tMax (0 + 2 * 2 - 3) / 1 = 1, tDelta 2.
                tMax[i] = (g0[i] + (idx[i] + 1) * cell - o[i]) / d[i];
                tDelta[i] = cell / d[i];
            } else if (d[i] < -1e-12f) {
                step[i] = -1;
                tMax[i] = (g0[i] + idx[i] * cell - o[i]) / d[i];
                tDelta[i] = -cell / d[i];
            } else {
                // With an infinite tMax this axis is not chosen while another one still has a
                // crossing ahead.
                step[i] = 0;
                tMax[i] = tDelta[i] = kInfinity;
            }
        }
        while (true) {
            for (uint32_t id : cells[CellIndex(idx[0], idx[1], idx[2])]) test(id);
            // The axis whose cell wall comes first; the ray steps into the neighbour across it.
            const int a =
                tMax[0] < tMax[1] ? (tMax[0] < tMax[2] ? 0 : 2) : (tMax[1] < tMax[2] ? 1 : 2);
            const float tNext = tMax[a];
            // A box not tested yet touches none of the cells passed, so it cannot be hit before
            // tNext. Stopping at the first hit alone would be too early: that box may reach into
            // later cells, where a nearer one waits.
            if (!all && found && best->distance <= tNext) break;
            if (tNext > tExit) break;
            idx[a] += step[a];
            if (idx[a] < 0 || idx[a] >= n[a]) break;
            tMax[a] += tDelta[a];
        }
    }
};

BoxCollider::~BoxCollider() {
    Node::Unwatch(watch_);
}

// Without a PhysicsWorld subsystem the collider stays out of all queries. Add comes before
// WatchMoves so that id_ is set by the time a move is reported.
void BoxCollider::OnEnable() {
    if (!world_) world_ = engine().GetSubsystem<PhysicsWorld>();
    if (!world_) return;
    world_->Add(this);
    watch_.moved = &PhysicsWorld::Moved;
    watch_.owner = this;
    node().WatchMoves(watch_);
}

// The watch goes first, so no move is reported for an entry that has been given up.
void BoxCollider::OnDisable() {
    Node::Unwatch(watch_);
    if (world_) world_->Remove(this);
}

// Runs on each reported move, so it only queues the id; bounds are computed at the next sync. The
// collider check guards against an id that now belongs to another one.
void PhysicsWorld::Moved(MoveWatch& watch) {
    auto* c = static_cast<BoxCollider*>(watch.owner);
    PhysicsWorld* w = c->world_;
    if (!w) return;
    const uint32_t id = c->id_;
    if (id < w->impl_->idCount && w->impl_->At(id).collider == c) w->impl_->Queue(id);
}

PhysicsWorld::PhysicsWorld(Engine& engine) : impl_(std::make_unique<Impl>()), engine_(engine) {}

// Colliders may outlive the world: clearing world_ keeps their later OnDisable from calling into
// it.
PhysicsWorld::~PhysicsWorld() {
    for (uint32_t id = 0; id < impl_->idCount; ++id)
        if (Impl::Entry& e = impl_->At(id); e.active) {
            Node::Unwatch(e.collider->watch_);
            e.collider->world_ = nullptr;
        }
}

void PhysicsWorld::OnShutdown() {}

// Bounds are not computed here; the entry is queued as fresh and first enters the grid at the next
// sync.
void PhysicsWorld::Add(BoxCollider* c) {
    uint32_t id;
    if (!impl_->freeIds.empty()) {
        id = impl_->freeIds.back();
        impl_->freeIds.pop_back();
    } else {
        id = impl_->NewId();
    }
    Impl::Entry& e = impl_->At(id);
    // A reused slot must lose its old range, stamp and queued flag; a leftover queued flag would
    // make the Queue call below do nothing.
    e = Impl::Entry{};
    e.collider = c;
    e.node = &c->node();
    e.active = true;
    c->id_ = id;
    impl_->live++;
    impl_->dirty = true;
    impl_->Queue(id);
}

// Calling it twice is harmless: the first call clears the entry's collider, so the second fails
// the owner check.
void PhysicsWorld::Remove(BoxCollider* c) {
    const uint32_t id = c->id_;
    if (id >= impl_->idCount || impl_->At(id).collider != c || !impl_->At(id).active) return;
    Impl::Entry& e = impl_->At(id);
    // A fresh entry is in no cell yet, and before the first rebuild there are no cells to search.
    if (!e.fresh && !impl_->needsRebuild) impl_->Unbin(id);
    e.active = false;
    e.collider = nullptr;
    impl_->freeIds.push_back(id);
    impl_->live--;
    impl_->dirty = true;
}

size_t PhysicsWorld::colliderCount() const {
    return impl_->live;
}

void PhysicsWorld::SyncTransforms() {
    impl_->Sync(true);
}

void PhysicsWorld::SyncIfNeeded() {
    // Shape edits are not reported by the node, so finding them takes the full walk over all
    // entries.
    if (syncEveryQuery)
        SyncTransforms();
    else if (impl_->dirty || !impl_->moved.empty())
        impl_->Sync(false);
}

// On a miss, hit keeps what it held before. The scratch list is there to fill the parameter; Cast
// writes to it only when collecting all hits.
bool PhysicsWorld::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, uint32_t layerMask) {
    SyncIfNeeded();
    RaycastHit best;
    best.distance = kInfinity;
    impl_->Cast(ray, maxDistance, layerMask, false, impl_->scratch, &best);
    if (!best.collider) return false;
    hit = best;
    return true;
}

int PhysicsWorld::RaycastAll(const Ray& ray, std::vector<RaycastHit>& out, float maxDistance,
                             uint32_t layerMask) {
    SyncIfNeeded();
    out.clear();
    impl_->Cast(ray, maxDistance, layerMask, true, out, nullptr);
    // Needed because hits arrive with the oversized boxes first and then in cell order, which is
    // not order of distance.
    std::sort(out.begin(), out.end(),
              [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return static_cast<int>(out.size());
}

bool PhysicsWorld::Raycast(const Camera& camera, Vec2 screenPoint, RaycastHit& hit,
                           float maxDistance, uint32_t layerMask) {
    return Raycast(camera.ScreenPointToRay(screenPoint), hit, maxDistance, layerMask);
}

}  // namespace engine
