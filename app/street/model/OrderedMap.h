// A map that remembers the order in which its keys were first added. The street walks its
// groups in that order everywhere (push plans, road tags, the JSON text), so it is part of
// the data, not a detail of the container.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

template <typename K, typename V>
class OrderedMap {
public:
    using value_type = std::pair<K, V>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    OrderedMap() = default;
    OrderedMap(const OrderedMap& o) : items_(o.items_), index_(o.index_) {}
    OrderedMap(OrderedMap&& o) noexcept : items_(std::move(o.items_)), index_(std::move(o.index_)) {
        o.Reshaped();
    }
    OrderedMap& operator=(const OrderedMap& o) {
        if (this != &o) {
            items_ = o.items_;
            index_ = o.index_;
            Reshaped();
        }
        return *this;
    }
    OrderedMap& operator=(OrderedMap&& o) noexcept {
        if (this != &o) {
            items_ = std::move(o.items_);
            index_ = std::move(o.index_);
            Reshaped();
            o.Reshaped();
        }
        return *this;
    }
    ~OrderedMap() = default;

    // Changes whenever keys are added or removed or the whole map is replaced, and no two
    // maps share one: while it stays, the keys are the same in the same order. Values
    // changed in place do not change it.
    uint64_t shape() const { return shape_; }

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    value_type& front() { return items_.front(); }
    const value_type& front() const { return items_.front(); }

    bool contains(const K& key) const { return index_.count(key) != 0; }

    // The key's place in insertion order; size() when it is not there.
    std::size_t IndexOf(const K& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? items_.size() : it->second;
    }

    V* find(const K& key) {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &items_[it->second].second;
    }
    const V* find(const K& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &items_[it->second].second;
    }

    // Appends a new key; an existing key keeps its place and its value. Returns whether it
    // was added.
    bool insert(K key, V value) {
        if (contains(key)) return false;
        Reshaped();
        index_.emplace(key, items_.size());
        items_.emplace_back(std::move(key), std::move(value));
        return true;
    }

    // The value under key, appended default-made when the key is new.
    V& operator[](const K& key) {
        if (V* v = find(key)) return *v;
        insert(key, V{});
        return items_.back().second;
    }

    bool erase(const K& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return false;
        const std::size_t at = it->second;
        Reshaped();
        index_.erase(it);
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
        for (std::size_t i = at; i < items_.size(); ++i) index_[items_[i].first] = i;
        return true;
    }

    void clear() {
        items_.clear();
        index_.clear();
        Reshaped();
    }

    std::vector<K> keys() const {
        std::vector<K> out;
        out.reserve(items_.size());
        for (const auto& [k, v] : items_) out.push_back(k);
        return out;
    }

    friend bool operator==(const OrderedMap& a, const OrderedMap& b) {
        return a.items_ == b.items_;
    }

private:
    static uint64_t NextShape() {
        static std::atomic<uint64_t> next{0};
        return ++next;
    }
    void Reshaped() { shape_ = NextShape(); }

    std::vector<value_type> items_;
    std::unordered_map<K, std::size_t> index_;
    uint64_t shape_ = NextShape();
};
