#pragma once
// A growable list whose elements can be moved to another index; the panel stack.
#include <algorithm>
#include <cstddef>
#include <vector>

template <typename T>
class MoveList {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    bool Empty() const { return items_.empty(); }
    T& operator[](int i) { return items_[static_cast<size_t>(i)]; }
    const T& operator[](int i) const { return items_[static_cast<size_t>(i)]; }
    T& Back() { return items_.back(); }
    const T& Back() const { return items_.back(); }

    void Add(const T& value) { items_.push_back(value); }
    void RemoveAt(int i) { items_.erase(items_.begin() + i); }
    void RemoveLast() { items_.pop_back(); }
    void Clear() { items_.clear(); }

    int IndexOf(const T& value) const {
        auto it = std::find(items_.begin(), items_.end(), value);
        return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
    }
    bool Contains(const T& value) const { return IndexOf(value) >= 0; }

    // Both indices are checked against the count before the element is taken out; an end
    // index equal to the count after removal appends.
    void Move(int startIndex, int endIndex) {
        if (startIndex < 0 || endIndex < 0 || startIndex >= Count() || endIndex >= Count()) return;
        T value = items_[static_cast<size_t>(startIndex)];
        items_.erase(items_.begin() + startIndex);
        if (endIndex == Count())
            items_.push_back(value);
        else
            items_.insert(items_.begin() + endIndex, value);
    }

    void Move(const T& value, int index) {
        int at = IndexOf(value);
        if (at < 0)
            items_.push_back(value);
        else
            Move(at, index);
    }

    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<T> items_;
};
