// GameRoot: the one component that lives from the first frame to the end of the process. It
// boots the app (local save, timed tasks, resources, an empty map if none, then "Login"),
// owns the local data, carries the build configuration, saves the local data once per
// pause/quit/tear-down cycle, and fans the frame and fixed-rate ticks out to registered
// ComponentBase objects (highest order first). The boot steps that reach the subsystems above
// the core go through GameRoot::hooks, which the composition root fills.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/ComponentBase.h"
#include "app/core/ComponentSingleton.h"
#include "app/core/ConfigMgr.h"
#include "app/res/LoadExcel.h"
#include "app/street/model/LocalData.h"
#include "app/util/DateTime.h"
#include "engine/core/Object.h"

// An empty hook skips its step.
struct GameRootHooks {
    std::function<void()> initNativeBridge;  // the native bridge and push client
    std::function<void()> loadResources;     // the resource tables, before the first panel
};

class GameRoot : public ComponentSingleton<GameRoot> {
public:
    static inline GameRootHooks hooks;
    std::vector<engine::Handle<ComponentBase>> monoBases;  // sorted by order ascending
    std::shared_ptr<LocalData> data;
    ConfigMgr configMgr = AppSettings::Instance().config;
    DateTime loginTime;
    bool isSave = false;  // set after a save until the app resumes

    LocalData& localData() { return *data; }
    const LocalData& localData() const { return *data; }

    void OnRegiest(ComponentBase* mono);
    void OnRemove(ComponentBase* mono);
    void Sort();
    void CheckMonos();
    void OnSendMessage(const std::string& name, const std::vector<std::any>& message);

    void ReadLocalData();
    void InitLocalData();
    void Init();
    void SaveData();
    void EnterGame();
    bool IsGameScene() const;
    // The shipped tables (Excel/*.xlsx in the asset folder), read at boot.
    Data excelData;
    const Data& ExcelData() const { return excelData; }
    void ReadExcelData();
    // Reads one workbook into excelData; on an error it logs and excelData stays as it was.
    bool LoadExcelData(const std::string& path);
    // Starts the native bridge and push client (boot calls it when configMgr.isPush is set).
    void InitNativeBridge();

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void FixedUpdate() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;
    void OnDestroy() override;

private:
    template <typename Fn>
    void Tick(Fn&& fn);
};
