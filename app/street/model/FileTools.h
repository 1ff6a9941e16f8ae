// Binary object graphs of the save file (cereal's binary archive behind a small header
// naming the stored type).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/street/model/LocalData.h"

class FileTools {
public:
    // Writes obj to path through a temporary file renamed over it; false, with the reason in
    // *error, when that fails (the old file is then untouched).
    static bool Desrlize(const std::string& path, const LocalData& obj,
                         std::string* error = nullptr);
    static bool Desrlize(const std::string& path, const MapData& obj, std::string* error = nullptr);

    // The stored object when the data holds a T (LocalData or MapData), null when it holds
    // another type or cannot be decoded (the reason in *error).
    template <typename T>
    static std::shared_ptr<T> Serlize(const std::vector<char>& data, std::string* error = nullptr);
};
