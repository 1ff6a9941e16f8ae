#pragma once
// A set of object addresses in one flat table (open addressing, linear probing): no
// allocation per insert, so hot rebuild paths can test "seen already?" cheaply.
#include <cstddef>
#include <cstdint>
#include <vector>

class PtrSet {
public:
    // False if `p` was there already. Null is never stored.
    bool insert(const void* p);
    bool erase(const void* p);
    bool contains(const void* p) const;
    std::size_t size() const { return count_; }
    void clear();
    void reserve(std::size_t n);

private:
    static std::size_t Hash(const void* p) {
        auto x = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        return static_cast<std::size_t>(x);
    }
    std::size_t Find(const void* p) const;  // its slot, or the empty slot where it would go
    void Rehash(std::size_t capacity);

    std::vector<const void*> slots_;  // size a power of two, kept at most half full
    std::size_t count_ = 0;
};
