// MultiKeyDictionary: a map from T1 to a map from T2 to T3. Indexing by a T1 key returns its
// inner map, creating an empty one for a new key.
#pragma once

#include <map>

template <typename T1, typename T2, typename T3>
class MultiKeyDictionary : public std::map<T1, std::map<T2, T3>> {
public:
    bool ContainsKey(const T1& key1, const T2& key2) const {
        const auto it = this->find(key1);
        return it != this->end() && it->second.contains(key2);
    }
};
