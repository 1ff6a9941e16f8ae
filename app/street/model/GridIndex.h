// Items bucketed by whole grid positions (x, z), so the street rules that the scene runs
// over every cell or road touch only nearby items. A query visits every item that could
// satisfy a tolerance test around a point (with a margin for float rounding); callers then
// apply their exact rule, so the index only prunes and never changes a result.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "app/util/Vec3.h"

class GridIndex {
public:
    // Bucket key per axis is floor(v + keyOffset): 0.5 centres buckets on whole numbers,
    // which suits small tolerances around grid points.
    explicit GridIndex(float keyOffset = 0.0f) : offset_(keyOffset) {}

    void Reserve(std::size_t items) {
        next_.reserve(items);
        std::size_t cap = 16;
        while (cap < items * 2) cap <<= 1;
        if (cap > slots_.size()) Rehash(cap);
    }

    void Add(int item, Vec3 p) {
        if (static_cast<std::size_t>(item) >= next_.size()) next_.resize(item + 1, -1);
        if (!std::isfinite(p.x) || !std::isfinite(p.z)) {
            odd_.push_back(item);
            return;
        }
        Slot& s = FindOrInsert(Key(KeyOf(p.x), KeyOf(p.z)));
        next_[item] = s.head;
        s.head = item;
    }

    // Calls f(item) for every item that may lie within tol of q on x and on z. Items and
    // points off the finite range only ever meet each other (an infinite coordinate can still
    // equal another exactly).
    template <typename F>
    void ForEachNear(Vec3 q, float tol, F&& f) const {
        if (!std::isfinite(q.x) || !std::isfinite(q.z)) {
            for (int i : odd_) f(i);
            return;
        }
        if (used_ == 0) return;
        const double mx = Margin(q.x, tol), mz = Margin(q.z, tol);
        const int64_t x0 = KeyOf(q.x - tol - mx), x1 = KeyOf(q.x + tol + mx);
        const int64_t z0 = KeyOf(q.z - tol - mz), z1 = KeyOf(q.z + tol + mz);
        for (int64_t kx = x0; kx <= x1; ++kx)
            for (int64_t kz = z0; kz <= z1; ++kz) {
                const Slot* s = Find(Key(kx, kz));
                for (int i = s ? s->head : -1; i >= 0; i = next_[i]) f(i);
            }
    }

    void Clear() {
        slots_.clear();
        next_.clear();
        odd_.clear();
        used_ = 0;
    }

private:
    struct Slot {
        uint64_t key = kEmpty;
        int head = -1;
    };
    static constexpr uint64_t kEmpty = ~0ull;
    // Beyond 2^24 floats are further than one unit apart; clamping keeps key ranges short.
    static constexpr double kLimit = 16777216.0;

    int64_t KeyOf(double v) const {
        double k = std::floor(v + offset_);
        if (k < -kLimit) k = -kLimit;
        if (k > kLimit) k = kLimit;
        return static_cast<int64_t>(k);
    }
    static double Margin(double v, double tol) { return 4e-7 * (1.0 + std::fabs(v) + tol) + 1e-7; }
    static uint64_t Key(int64_t kx, int64_t kz) {
        return (static_cast<uint64_t>(kx + (1ll << 31)) << 32) |
               static_cast<uint64_t>(kz + (1ll << 31));
    }
    static std::size_t Hash(uint64_t k) {
        k ^= k >> 31;
        k *= 0x9E3779B97F4A7C15ull;
        k ^= k >> 29;
        return static_cast<std::size_t>(k);
    }
    const Slot* Find(uint64_t key) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
            if (slots_[i].key == key) return &slots_[i];
            if (slots_[i].key == kEmpty) return nullptr;
        }
    }
    Slot& FindOrInsert(uint64_t key) {
        if ((used_ + 1) * 2 > slots_.size()) Rehash(slots_.empty() ? 16 : slots_.size() * 2);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
            if (slots_[i].key == key) return slots_[i];
            if (slots_[i].key == kEmpty) {
                slots_[i].key = key;
                ++used_;
                return slots_[i];
            }
        }
    }
    void Rehash(std::size_t cap) {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(cap, Slot{});
        const std::size_t mask = cap - 1;
        for (const Slot& s : old) {
            if (s.key == kEmpty) continue;
            std::size_t i = Hash(s.key) & mask;
            while (slots_[i].key != kEmpty) i = (i + 1) & mask;
            slots_[i] = s;
        }
    }

    double offset_;
    std::vector<Slot> slots_;
    std::vector<int> next_;
    std::vector<int> odd_;
    std::size_t used_ = 0;
};
