// The local save file "Save.txt": one LocalData as a binary object graph. Writes go to a
// temporary file renamed over the old one, so a crash mid-save never leaves a torn file; a
// file that cannot be read is moved aside to "Save.txt.bad" instead of being overwritten
// later, and boot starts with fresh local data.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/street/model/LocalData.h"

class Save {
public:
    // False (and a log line) when the file cannot be written; the app goes on.
    static bool SaveData(const LocalData& localData);
    // Null when there is no save file or it cannot be read. action, when given, hears
    // "存在文本Save.txt" or "不存在文本Save.txt".
    static std::shared_ptr<LocalData> ReadData(
        const std::function<void(const std::string&)>& action = {});
    static void ClearData();
};
