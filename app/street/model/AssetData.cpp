/*
 * Keeps the two platform folders in function-local statics, which are built on first use, so call
 * order among setters and getters does not matter. Each path is put together anew per call and
 * follows later changes.
 */
#include "app/street/model/AssetData.h"

#include <utility>

namespace {
std::string& PersistentFolder() {
    static std::string folder = ".";
    return folder;
}
std::string& AssetFolder() {
    static std::string folder = ".";
    return folder;
}
}  // namespace

void AssetData::SetPersistentDataPath(std::string folder) {
    PersistentFolder() = std::move(folder);
}
void AssetData::SetStreamingAssetsPath(std::string folder) {
    AssetFolder() = std::move(folder);
}
std::string AssetData::SaveDataPath() {
    return PersistentFolder() + "/" + "Save.txt";
}
std::string AssetData::AssetExcelToJsonOutPutPath() {
    return AssetFolder() + "/Excel";
}
