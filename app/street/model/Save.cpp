/*
 * Writes, reads and removes the one local save file, asking AssetData for its path on each call
 * and keeping no state between calls. Reading tells the callback whether the file exists, loads it
 * whole and decodes it, and renames it aside when that fails.
 */
#include "app/street/model/Save.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "app/core/Log.h"
#include "app/street/model/AssetData.h"
#include "app/street/model/FileTools.h"

namespace fs = std::filesystem;

bool Save::SaveData(const LocalData& localData) {
    std::string error;
    // Desrlize is the call that writes here; Serlize in ReadData is the one that reads.
    if (FileTools::Desrlize(AssetData::SaveDataPath(), localData, &error)) return true;
    Log::PrintErr("Save: the local data was not saved: " + error);
    return false;
}

std::shared_ptr<LocalData> Save::ReadData(const std::function<void(const std::string&)>& action) {
    const std::string path = AssetData::SaveDataPath();
    const std::string name = fs::path(path).filename().string();
    std::error_code ec;
    // With an error code a failed lookup does not throw and counts as no file.
    if (!fs::exists(path, ec)) {
        if (action) action("不存在文本" + name);
        return nullptr;
    }
    if (action) action("存在文本" + name);

    std::string error;
    std::shared_ptr<LocalData> data;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that would not open is caught here, before its empty buffer is decoded.
    if (!in.good() && !in.eof())
        error = "cannot read the file";
    else
        data = FileTools::Serlize<LocalData>(bytes, &error);
    // Closed before the rename below, since Windows can refuse to rename an open file.
    in.close();
    if (data) return data;

    // Keep the unreadable file for inspection; the next save must not overwrite it silently.
    const std::string aside = path + ".bad";
    fs::rename(path, aside, ec);
    Log::PrintErr("Save: " + name + " cannot be read (" + error + "); " +
                  (ec ? "it could not be moved aside: " + ec.message() : "moved to " + aside) +
                  "; starting with fresh local data");
    return nullptr;
}

void Save::ClearData() {
    std::error_code ec;
    fs::remove(AssetData::SaveDataPath(), ec);
}
