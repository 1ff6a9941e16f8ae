/*
 * Boots the app, then serves as the hub that registered components get their ticks and messages
 * from. Awake runs the boot steps in a fixed order and ends by loading the Login scene.
 * ComponentBase::Awake adds each component through OnRegiest, which keeps monoBases sorted; Update
 * and FixedUpdate then walk a copy of that list from the back, so the highest order runs first.
 * Pause, quit and destroy all lead to SaveData, where isSave lets one save through until a resume
 * clears it.
 */
#include "app/core/GameRoot.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/core/Log.h"
#include "app/core/SeverTime.h"
#include "app/core/TaskMgr.h"
#include "app/street/model/AssetData.h"
#include "app/street/model/Save.h"
#include "engine/core/Engine.h"

void ComponentBase::Awake() {
    // Registration comes before OnAwake, so the component is already in the list when its own
    // start code runs. With no root it is skipped, and OnAwake still runs.
    if (GameRoot* root = GameRoot::Instance()) root->OnRegiest(this);
    OnAwake();
}

void GameRoot::Awake() {
    ComponentSingleton<GameRoot>::Awake();
    if (configMgr.isPush) InitNativeBridge();
    ReadLocalData();
    TaskMgr::Instance()->Init();
    if (hooks.loadResources) hooks.loadResources();
    ReadExcelData();
    Init();
    engine().LoadScene("Login");
}

void GameRoot::InitNativeBridge() {
    if (hooks.initNativeBridge) hooks.initNativeBridge();
}

void GameRoot::ReadExcelData() {
    LoadExcelData(AssetData::AssetExcelToJsonOutPutPath() + "/platforms.xlsx");
}

bool GameRoot::LoadExcelData(const std::string& path) {
    Log::Verbose("加载Excel:" + path);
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
    excelData.platforms = std::move(table.rows);
    Log::Verbose("加载Excel:" + file + " " + std::to_string(excelData.platforms.size()) + " rows");
    return true;
}

void GameRoot::OnEnable() {
    const DateTime now = SeverTime::Instance()->CurrTime();
    // Cuts the time down to the whole second: 25,000,000 ticks (2.5 s) lose the remainder
    // 5,000,000 and become 20,000,000.
    loginTime = DateTime::FromTicks(now.Ticks() - now.Ticks() % TimeSpan::TicksPerSecond);
}

void GameRoot::ReadLocalData() {
    if (configMgr.clearingData) Save::ClearData();
    data = Save::ReadData();
    if (!data) InitLocalData();
}

void GameRoot::InitLocalData() {
    data = std::make_shared<LocalData>();
    data->mapData = std::make_shared<MapData>();
}

void GameRoot::Init() {
    // ReadLocalData replaces only a save that is missing altogether; this step also covers one
    // that was read but holds no map.
    if (!data) InitLocalData();
    if (!data->mapData) data->mapData = std::make_shared<MapData>();
}

void GameRoot::SaveData() {
    if (isSave || !data) return;
    // Only a save that goes ahead sets the flag, so a pause followed by quit and destroy writes
    // once.
    isSave = true;
    Save::SaveData(*data);
}

void GameRoot::EnterGame() {
    engine().LoadScene("Main");
}

bool GameRoot::IsGameScene() const {
    return engine().scenes().activeSceneName() == "Main";
}

void GameRoot::OnRegiest(ComponentBase* mono) {
    if (!mono) return;
    const engine::Handle<ComponentBase> h(mono);
    // A second registration is ignored; a duplicate entry would be ticked twice per walk.
    if (std::find(monoBases.begin(), monoBases.end(), h) != monoBases.end()) return;
    monoBases.push_back(h);
    Sort();
}

void GameRoot::OnRemove(ComponentBase* mono) {
    const auto it =
        std::find(monoBases.begin(), monoBases.end(), engine::Handle<ComponentBase>(mono));
    if (it != monoBases.end()) monoBases.erase(it);
}

// The sort is stable, so equal orders keep their order of registration. Orders 5, 0, 5 become 0,
// 5, 5, and the backward walk calls the later 5, the earlier 5, then 0.
void GameRoot::Sort() {
    // Destroyed entries sort as if order 0; they are dropped at the next walk anyway.
    std::stable_sort(monoBases.begin(), monoBases.end(), [](const auto& a, const auto& b) {
        const int oa = a ? a->order : 0;
        const int ob = b ? b->order : 0;
        return oa < ob;
    });
}

void GameRoot::CheckMonos() {
    // Goes from the end so that an erase shifts only entries already checked; an empty list ends
    // the loop at once.
    for (std::size_t i = monoBases.size(); i-- > 0;)
        if (!monoBases[i].Alive()) monoBases.erase(monoBases.begin() + std::ptrdiff_t(i));
}

template <typename Fn>
void GameRoot::Tick(Fn&& fn) {
    // A snapshot, so registrations made by a tick wait for the next one.
    const std::vector<engine::Handle<ComponentBase>> walk = monoBases;
    for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
        // A component destroyed earlier in this walk is still in the copy, so it is checked here
        // and dropped from the live list. One that OnRemove took out but that is still alive gets
        // its call in this walk.
        if (!it->Alive()) {
            const auto pos = std::find(monoBases.begin(), monoBases.end(), *it);
            if (pos != monoBases.end()) monoBases.erase(pos);
            continue;
        }
        fn(*it->Get());
    }
}

void GameRoot::Update() {
    Tick([](ComponentBase& c) { c.OnUpdate(); });
}

void GameRoot::FixedUpdate() {
    Tick([](ComponentBase& c) { c.OnFixedUpdate(); });
}

void GameRoot::OnSendMessage(const std::string& name, const std::vector<std::any>& message) {
    // Walks a copy, so a handler may register or remove components. Each live component whose node
    // has the name gets the message, not just the first.
    const std::vector<engine::Handle<ComponentBase>> walk = monoBases;
    for (auto it = walk.rbegin(); it != walk.rend(); ++it)
        if (it->Alive() && (*it)->node().name() == name) (*it)->OnExecuteMessage(message);
}

void GameRoot::OnApplicationPause(bool paused) {
    if (paused)
        SaveData();
    else
        isSave = false;
}

void GameRoot::OnApplicationQuit() {
    SaveData();
}

void GameRoot::OnDestroy() {
    SaveData();
}
