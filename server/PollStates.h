// Accounts' poll states (token generation and change counter) remembered by one process, so
// a poll whose answer is unchanged needs no database round trip. Exact only while something
// tells it of every change: on PostgreSQL a listener for the accounts table's notifications.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace server {

struct PollState {
    std::int64_t tokenGeneration = 0;
    std::int64_t changes = 0;  // accounts.social_rev
};

// Safe from every thread. Nothing is found or kept until it is told it hears every change.
class PollStates {
public:
    // At most about `capacity` accounts (0 keeps none); past it the least recently used go.
    explicit PollStates(size_t capacity);

    std::optional<PollState> find(std::int64_t account);
    // Taken before the read whose result may be kept.
    std::uint64_t stamp(std::int64_t account);
    // Keeps what a read begun after `stamp` found, unless a change was heard since.
    void keep(std::int64_t account, PollState state, std::uint64_t stamp);
    // The account changed (or went): its state is read again.
    void forget(std::int64_t account);
    // Whether every change is heard from now on; either way all that is kept goes, since
    // changes may have been missed.
    void hearing(bool on);
    bool active() const { return active_.load(std::memory_order_acquire); }

private:
    struct Shard {
        std::mutex mutex;
        // Bumped by every change heard for an account of this shard and by every start or
        // end of hearing.
        std::uint64_t changes = 0;
        // Two generations: a hit in the older moves to the newer; when the newer is full the
        // older is dropped and the newer takes its place.
        std::unordered_map<std::int64_t, PollState> newer, older;
    };
    static constexpr size_t kMaxShards = 64;
    Shard& shardOf(std::int64_t account);
    void put(Shard& s, std::int64_t account, PollState state);

    size_t shards_;
    size_t perGeneration_;  // entries of a shard's newer generation at most
    std::atomic<bool> active_{false};
    std::array<Shard, kMaxShards> shard_;
};

}  // namespace server
