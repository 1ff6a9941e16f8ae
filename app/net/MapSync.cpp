#include "app/net/MapSync.h"

#include <algorithm>
#include <unordered_set>

#include "app/account/LoginMgr.h"
#include "app/account/UserMgr.h"
#include "app/core/GameRoot.h"
#include "app/core/Log.h"
#include "app/street/model/MapMgr.h"
#include "app/street/model/StreetJson.h"
#include "app/street/model/StreetRules.h"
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
    delay_ = 0;
    sharesWaiting_.clear();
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
    if (!ok) {
        ScheduleRetry(accountId);
        return;
    }
    // A later upload still out keeps the mark until it is confirmed too.
    if (sequence == sequence_) Data().mapNotUploaded = false;
    delay_ = 0;
    // Only a map whose upload began after the share was queued is known to hold its street.
    std::vector<long long> stored;
    std::erase_if(sharesWaiting_, [&](const WaitingShare& w) {
        if (sequence <= w.uploadsBegun || w.accountId != accountId) return false;
        stored.push_back(w.id);
        return true;
    });
    for (long long id : stored) DeleteShareRecord(id);
}

void MapSync::ScheduleRetry(const std::string& accountId) {
    if (retry_ && engine().routines().IsRunning(retry_)) return;
    retry_ = StartRoutine(RetryUpload(accountId, NextDelay()));
}

engine::Routine MapSync::RetryUpload(std::string accountId, double delay) {
    co_await engine::WaitRealSeconds{delay};
    retry_ = {};
    const LocalData& d = Data();
    if (d.mapIsStandIn || !d.mapNotUploaded || d.mapAccountId != accountId ||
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

// The stand-in began as an empty map with only the system group, so everything on it but
// that group's own cells and blocks is the user's doing; nothing of the server's copy was
// there to change or remove. The merge therefore only adds: the server's copy as it is,
// then the user's part, placed so that it cannot overlap the street.
bool MapSync::MergeStandIn(GirdDic& server, GirdDic&& standIn,
                           const std::vector<std::string>& standInIds) {
    const std::unordered_set<std::string> own(standInIds.begin(), standInIds.end());
    auto isOwn = [&own](const NullableText& id) { return id && own.contains(*id); };
    auto standInsOwn = [&](const GirdData& c) {
        return isOwn(c.id) && (!c.buildData || isOwn(c.buildData->id));
    };
    if (server.empty()) {
        // Nothing to merge into: the stand-in, system group and all, is the street.
        bool added = false;
        for (const auto& [group, cells] : standIn)
            for (const GirdPtr& c : cells) added = added || (c && !standInsOwn(*c));
        server = std::move(standIn);
        return added;
    }
    GirdDic carried;
    for (auto& [group, cells] : standIn) {
        GirdList kept;
        for (const GirdPtr& c : cells) {
            if (!c || standInsOwn(*c)) continue;
            // The server's copy has its own system blocks; a moved stand-in one is not the user's.
            if (c->buildData && isOwn(c->buildData->id)) c->buildData = nullptr;
            kept.push_back(c);
        }
        if (!kept.empty()) carried.insert(group, std::move(kept));
    }
    if (carried.empty()) return false;
    MapData merged;
    merged.girdDic = std::move(server);
    StreetRules::FillShareData(merged, carried);
    StreetRules::SyncGroupId(merged.girdDic);
    server = std::move(merged.girdDic);
    return true;
}

bool MapSync::Replace(const std::string& accountId, const nlohmann::json& envelope, bool* upload,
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
    *upload = false;
    if (d.mapIsStandIn && !accountId.empty() && d.mapAccountId == accountId) {
        Log::Print("合并地图同步前的改动");
        *upload = MergeStandIn(street, std::move(d.mapData->girdDic), d.standInIds);
    }
    d.mapData->girdDic = std::move(street);
    d.mapAccountId = accountId;
    d.mapNotUploaded = false;
    d.mapIsStandIn = false;
    d.standInIds.clear();
    delay_ = 0;
    // As at sign-in: a street always has its system group.
    if (d.mapData->girdDic.empty()) LoginMgr::Instance().CreateSystemBlockData();
    return true;
}

void MapSync::MakeStandIn(const std::string& accountId) {
    LocalData& d = Data();
    if (!d.mapData) d.mapData = std::make_shared<MapData>();
    d.mapData->girdDic.clear();
    LoginMgr::Instance().CreateSystemBlockData();
    d.standInIds.clear();
    for (const auto& [group, cells] : d.mapData->girdDic)
        for (const GirdPtr& c : cells) {
            if (c->id) d.standInIds.push_back(*c->id);
            if (c->buildData && c->buildData->id) d.standInIds.push_back(*c->buildData->id);
        }
    d.mapIsStandIn = true;
    d.mapAccountId = accountId;
    d.mapNotUploaded = false;
}

void MapSync::SignIn(const std::string& accountId, std::function<void()> done) {
    if (retry_) StopRoutine(retry_);
    retry_ = {};
    delay_ = 0;
    // Shares placed by this account stay queued: their street is still on its map.
    std::erase_if(sharesWaiting_, [&](const WaitingShare& w) { return w.accountId != accountId; });
    LocalData& d = Data();
    if (!accountId.empty() && !d.mapIsStandIn && d.mapNotUploaded && d.mapAccountId == accountId) {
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
        LocalData& d = Data();
        const bool ownStandIn = d.mapIsStandIn && !accountId.empty() && d.mapAccountId == accountId;
        // Another account's map (or nobody's) must never reach this account's server copy;
        // a stand-in of this account keeps what the user did on it.
        if (atSignIn && !ownStandIn && (accountId.empty() || d.mapAccountId != accountId))
            MakeStandIn(accountId);
        if (Data().mapIsStandIn && !accountId.empty() &&
            UserMgr::Instance().userData.accountId == accountId)
            retry_ = StartRoutine(RetryFetch(accountId, NextDelay()));
        if (*finish) (*finish)();
    };
    MapMgr::Instance().GetMap(
        accountId,
        [this, accountId, atSignIn, finish, failed](const nlohmann::json& envelope) {
            // A background answer for an account that is no longer signed in changes nothing.
            if (!atSignIn && UserMgr::Instance().userData.accountId != accountId) return;
            std::string why;
            bool upload = false;
            if (!Replace(accountId, envelope, &upload, &why)) {
                failed("地图数据无法读取:" + why);
                return;
            }
            if (upload) UploadLocalMap();
            if (!atSignIn && onMapReplaced) onMapReplaced();
            if (*finish) (*finish)();
        },
        failed);
}

engine::Routine MapSync::RetryFetch(std::string accountId, double delay) {
    co_await engine::WaitRealSeconds{delay};
    retry_ = {};
    if (!Data().mapIsStandIn || UserMgr::Instance().userData.accountId != accountId) co_return;
    StartFetch(accountId, false, nullptr);
}

void MapSync::DeleteShareRecord(long long shareId) {
    MapMgr::Instance().DeleteShareRecord(
        shareId, [shareId] { Log::Print("share record deleted " + std::to_string(shareId)); },
        [shareId](const std::string& msg) {
            // Still on the server: the next fill finds its street placed and tries again.
            Log::Print("share record " + std::to_string(shareId) + " not deleted: " + msg);
        });
}

void MapSync::DeleteShareOnceStored(long long shareId) {
    const LocalData& d = Data();
    if (!d.mapIsStandIn && !d.mapNotUploaded && !d.mapAccountId.empty() &&
        d.mapAccountId == UserMgr::Instance().userData.accountId) {
        DeleteShareRecord(shareId);
        return;
    }
    DeleteShareAfterNextUpload(shareId);
}

void MapSync::DeleteShareAfterNextUpload(long long shareId) {
    const std::string account = UserMgr::Instance().userData.accountId;
    for (const auto& w : sharesWaiting_)
        if (w.id == shareId && w.accountId == account) return;
    Log::Print("share record " + std::to_string(shareId) + " waits for the map to be stored");
    sharesWaiting_.push_back({sequence_, shareId, account});
}

std::vector<long long> MapSync::SharesWaiting() const {
    std::vector<long long> out;
    out.reserve(sharesWaiting_.size());
    for (const auto& w : sharesWaiting_) out.push_back(w.id);
    return out;
}

void MapSync::SettlePlacedShares() {
    const LocalData& d = Data();
    if (!d.mapData) return;
    MapMgr& maps = MapMgr::Instance();
    std::vector<std::string> placed;
    for (const auto& [id, street] : maps.shareStreetDatas) {
        if (!street || street->empty()) continue;
        bool all = true;
        for (const auto& [group, cells] : *street) all = all && d.mapData->girdDic.contains(group);
        if (all) placed.push_back(id);
    }
    for (const std::string& id : placed) {
        maps.RemoveStreetId(id);
        Log::Print("share " + id + " already stands on the street");
        if (const long long record = MapMgr::ShareRecordId(id); record > 0)
            DeleteShareOnceStored(record);
    }
}
