// The app's file locations. The app sets the two platform folders at boot; until then they
// are the working directory.
#pragma once

#include <string>

#include "app/core/Singleton.h"

class AssetData : public Singleton<AssetData> {
public:
    // The per-app persistent data folder and the read-only asset folder.
    static void SetPersistentDataPath(std::string folder);
    static void SetStreamingAssetsPath(std::string folder);

    // <persistent folder>/Save.txt
    static std::string SaveDataPath();
    // <asset folder>/Excel
    static std::string AssetExcelToJsonOutPutPath();
};
