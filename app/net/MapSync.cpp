#include "app/net/MapSync.h"

#include <algorithm>

#include "app/account/UserMgr.h"
#include "app/core/GameRoot.h"
#include "app/core/Log.h"
#include "app/street/model/MapMgr.h"
#include "app/street/model/StreetJson.h"
#include "engine/core/Engine.h"

void MapSync::Awake() {
    ComponentSingleton<MapSync>::Awake();
}

LocalData& MapSync::Data() {
    if (GameRoot* root = GameRoot::Existing(); root && root->data) return *root->data;
    if (!detached_) detached_ = std::make_shared<LocalData>();
    return *detached_;
}

void MapSync::Reset() {
    if (retry_) StopRoutine(retry_);
    retry_ = {};
    blocked_ = false;
    delay_ = 0;
}

double MapSync::NextDelay() {
    delay_ = delay_ <= 0 ? retryBaseSeconds : std::min(delay_ * 2, maxRetrySeconds);
    return delay_;
}

int MapSync::BeginUpload(const std::string& accountId) {
    LocalData& d = Data();
    d.mapNotUploaded = true;
    d.mapAccountId = accountId;
    return ++sequence_;
}

void MapSync::EndUpload(int sequence, bool ok, const std::string& accountId) {
    if (ok) {
        // A later upload still out keeps the mark until it is confirmed too.
        if (sequence == sequence_) Data().mapNotUploaded = false;
        delay_ = 0;
        return;
    }
    ScheduleRetry(accountId);
}

void MapSync::ScheduleRetry(const std::string& accountId) {
    if (retry_ && engine().routines().IsRunning(retry_)) return;
    retry_ = StartRoutine(RetryUpload(accountId, NextDelay()));
}

engine::Routine MapSync::RetryUpload(std::string accountId, double delay) {
    co_await engine::WaitRealSeconds{delay};
    retry_ = {};
    const LocalData& d = Data();
    if (blocked_ || !d.mapNotUploaded || d.mapAccountId != accountId ||
        UserMgr::Instance().userData.accountId != accountId)
        co_return;
    Log::Print("重新上传地图");
    UploadLocalMap();
}

void MapSync::UploadLocalMap() {
    const LocalData& d = Data();
    const std::string account = UserMgr::Instance().userData.accountId;
    if (account.empty() || !d.mapData) return;
    MapMgr::Instance().UpdateMap(StreetJson::ToJson(d.mapData->girdDic), account, nullptr, nullptr);
}

bool MapSync::Replace(const std::string& accountId, const nlohmann::json& envelope,
                      std::string* error) {
    GirdDic street;
    const auto data = envelope.find("data");
    if (data != envelope.end() && data->is_object()) {
        const auto map = data->find("mapData");
        if (map != data->end() && map->is_string() && !map->get<std::string>().empty()) {
            StreetPtr parsed = StreetJson::Parse(map->get<std::string>(), error);
            if (!parsed) return false;
            street = std::move(*parsed);
        }
    }
    LocalData& d = Data();
    if (!d.mapData) d.mapData = std::make_shared<MapData>();
    d.mapData->girdDic = std::move(street);
    d.mapAccountId = accountId;
    d.mapNotUploaded = false;
    blocked_ = false;
    delay_ = 0;
    return true;
}

void MapSync::SignIn(const std::string& accountId, std::function<void()> done) {
    Reset();
    LocalData& d = Data();
    if (!accountId.empty() && d.mapNotUploaded && d.mapAccountId == accountId) {
        // Changes the server never confirmed are newer than its copy.
        Log::Print("上传未同步的本地地图");
        UploadLocalMap();
        if (done) done();
        return;
    }
    StartFetch(accountId, true, std::move(done));
}

void MapSync::StartFetch(const std::string& accountId, bool atSignIn, std::function<void()> done) {
    auto finish = std::make_shared<std::function<void()>>(std::move(done));
    auto failed = [this, accountId, atSignIn, finish](const std::string& msg) {
        Log::PrintErr("获取地图失败:" + msg);
        if (atSignIn) {
            LocalData& d = Data();
            if (d.mapAccountId != accountId || accountId.empty()) {
                // Not this account's map: it must never reach this account's server copy.
                if (!d.mapData) d.mapData = std::make_shared<MapData>();
                d.mapData->girdDic.clear();
                d.mapAccountId.clear();
                d.mapNotUploaded = false;
                blocked_ = true;
            }
        }
        if (blocked_ && UserMgr::Instance().userData.accountId == accountId && !accountId.empty())
            retry_ = StartRoutine(RetryFetch(accountId, NextDelay()));
        if (*finish) (*finish)();
    };
    MapMgr::Instance().GetMap(
        accountId,
        [this, accountId, atSignIn, finish, failed](const nlohmann::json& envelope) {
            std::string why;
            if (!Replace(accountId, envelope, &why)) {
                failed("地图数据无法读取:" + why);
                return;
            }
            if (!atSignIn && onMapReplaced) onMapReplaced();
            if (*finish) (*finish)();
        },
        failed);
}

engine::Routine MapSync::RetryFetch(std::string accountId, double delay) {
    co_await engine::WaitRealSeconds{delay};
    retry_ = {};
    if (!blocked_ || UserMgr::Instance().userData.accountId != accountId) co_return;
    StartFetch(accountId, false, nullptr);
}
