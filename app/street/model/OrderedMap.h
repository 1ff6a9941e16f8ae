// A map that remembers the order in which its keys were first added. The street walks its
// groups in that order everywhere (push plans, road tags, the JSON text), so it is part of
// the data, not a detail of the container.
#pragma once

#include <cstddef>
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

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    value_type& front() { return items_.front(); }
    const value_type& front() const { return items_.front(); }

    bool contains(const K& key) const { return index_.count(key) != 0; }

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
        index_.erase(it);
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
        for (std::size_t i = at; i < items_.size(); ++i) index_[items_[i].first] = i;
        return true;
    }

    void clear() {
        items_.clear();
        index_.clear();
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
    std::vector<value_type> items_;
    std::unordered_map<K, std::size_t> index_;
};
