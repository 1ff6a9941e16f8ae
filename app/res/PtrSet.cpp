/*
 * Keeps the addresses in a table whose size is a power of two, so a mask replaces the modulo.
 * Every lookup, insert and erase goes through Find, which relies on at least one empty slot to
 * stop.
 */
#include "app/res/PtrSet.h"

// Needs a table that has been allocated: with no slots the mask would wrap around, hence the empty
// checks in the callers.
std::size_t PtrSet::Find(const void* p) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = Hash(p) & mask;
    while (slots_[i] && slots_[i] != p) i = (i + 1) & mask;
    return i;
}

bool PtrSet::contains(const void* p) const {
    return p && !slots_.empty() && slots_[Find(p)] == p;
}

bool PtrSet::insert(const void* p) {
    if (!p) return false;
    // With 16 slots the ninth member gives 18 > 16 and doubles the table to 32.
    if ((count_ + 1) * 2 > slots_.size()) Rehash(slots_.empty() ? 16 : slots_.size() * 2);
    const std::size_t i = Find(p);
    if (slots_[i]) return false;
    slots_[i] = p;
    ++count_;
    return true;
}

bool PtrSet::erase(const void* p) {
    if (!p || slots_.empty()) return false;
    std::size_t i = Find(p);
    if (!slots_[i]) return false;
    // Shift later members of the probe run back so no lookup stops at the hole.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t j = (i + 1) & mask; slots_[j]; j = (j + 1) & mask) {
        const std::size_t home = Hash(slots_[j]) & mask;
        // A member may not move to a slot before its home. With 16 slots, hole 14 and j = 1, home
        // 15 stays and home 14 moves.
        const bool staysPut = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (staysPut) continue;
        slots_[i] = slots_[j];
        i = j;
    }
    slots_[i] = nullptr;
    --count_;
    return true;
}

void PtrSet::clear() {
    slots_.assign(slots_.size(), nullptr);
    count_ = 0;
}

void PtrSet::reserve(std::size_t n) {
    std::size_t cap = slots_.empty() ? 16 : slots_.size();
    while (cap < n * 2) cap *= 2;
    if (cap > slots_.size()) Rehash(cap);
}

void PtrSet::Rehash(std::size_t capacity) {
    std::vector<const void*> old(capacity, nullptr);
    old.swap(slots_);
    for (const void* p : old)
        if (p) slots_[Find(p)] = p;
}
