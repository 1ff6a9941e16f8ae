// GameRoot's boot: the steps that reach into the subsystems above the core (native bridge,
// resources, shipped tables), so they live with the composition root.
#include <filesystem>
#include <fstream>

#include "app/account/SDKMgr.h"
#include "app/core/GameRoot.h"
#include "app/core/Log.h"
#include "app/core/TaskMgr.h"
#include "app/res/ResourcesManager.h"
#include "app/street/model/AssetData.h"
#include "engine/core/Engine.h"

// The order matters: local data, resources and the platform table are all handled before Login is
// requested, so that scene starts after them.
void GameRoot::Awake() {
    ComponentSingleton<GameRoot>::Awake();
    if (configMgr.isPush) InitNativeBridge();
    ReadLocalData();
    TaskMgr::Instance()->Init();
    ResourcesManager::Instance()->LoadAll(LoaderType::Resources, "");
    ReadExcelData();
    Init();
    engine().LoadScene("Login");
}

void GameRoot::InitNativeBridge() {
    if (SDKMgr* sdk = SDKMgr::Instance()) sdk->OnInit();
}

void GameRoot::ReadExcelData() {
    // The result is not checked, so a missing or broken table is logged and boot goes on.
    LoadExcelData(AssetData::AssetExcelToJsonOutPutPath() + "/platforms.xlsx");
}

bool GameRoot::LoadExcelData(const std::string& path) {
    Log::Verbose("加载Excel:" + path);
    // An xlsx file is a zip archive, so it is opened in binary mode to keep text translation from
    // changing its bytes.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Log::PrintErr("加载Excel:" + path + "错误：cannot open it");
        return false;
    }
    const std::string file = std::filesystem::path(path).filename().string();
    ExcelTable<PlatformInfo> table = LoadExcel::Load<PlatformInfo>(in, file);
    if (!table.ok()) {
        Log::PrintErr("加载Excel:" + path + "错误：" + table.error);
        return false;
    }
    // Rows are moved in only after the table parsed cleanly, so a failed load keeps the earlier
    // platforms.
    excelData.platforms = std::move(table.rows);
    Log::Verbose("加载Excel:" + file + " " + std::to_string(excelData.platforms.size()) + " rows");
    return true;
}
