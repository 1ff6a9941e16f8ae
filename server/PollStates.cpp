#include "server/PollStates.h"

#include <algorithm>

namespace server {

PollStates::PollStates(size_t capacity)
    : shards_(std::clamp<size_t>(capacity / 1024, 1, kMaxShards)),
      perGeneration_(capacity == 0 ? 0 : std::max<size_t>(1, capacity / shards_ / 2)) {}

PollStates::Shard& PollStates::shardOf(std::int64_t account) {
    return shard_[static_cast<std::uint64_t>(account) % shards_];
}

std::optional<PollState> PollStates::find(std::int64_t account) {
    if (!active()) return std::nullopt;
    Shard& s = shardOf(account);
    std::lock_guard lock(s.mutex);
    if (auto it = s.newer.find(account); it != s.newer.end()) return it->second;
    auto it = s.older.find(account);
    if (it == s.older.end()) return std::nullopt;
    PollState state = it->second;
    s.older.erase(it);
    put(s, account, state);
    return state;
}

std::uint64_t PollStates::stamp(std::int64_t account) {
    Shard& s = shardOf(account);
    std::lock_guard lock(s.mutex);
    return s.changes;
}

void PollStates::keep(std::int64_t account, PollState state, std::uint64_t stamp) {
    Shard& s = shardOf(account);
    std::lock_guard lock(s.mutex);
    // A change the read missed committed after it began, so it is heard after the stamp: heard
    // by now, it moved the counter and nothing is kept; heard later, it erases the entry.
    if (s.changes != stamp || !active() || perGeneration_ == 0) return;
    s.older.erase(account);
    put(s, account, state);
}

void PollStates::put(Shard& s, std::int64_t account, PollState state) {
    if (s.newer.size() >= perGeneration_ && !s.newer.contains(account)) {
        s.older = std::move(s.newer);
        s.newer.clear();
    }
    s.newer[account] = state;
}

void PollStates::forget(std::int64_t account) {
    Shard& s = shardOf(account);
    std::lock_guard lock(s.mutex);
    ++s.changes;
    s.newer.erase(account);
    s.older.erase(account);
}

void PollStates::hearing(bool on) {
    // Off first, so nothing is found while the shards are emptied; a read stamped before this
    // finds its shard's counter moved.
    if (!on) active_.store(false, std::memory_order_release);
    for (size_t i = 0; i < shards_; ++i) {
        Shard& s = shard_[i];
        std::lock_guard lock(s.mutex);
        ++s.changes;
        s.newer.clear();
        s.older.clear();
    }
    if (on) active_.store(true, std::memory_order_release);
}

}  // namespace server
