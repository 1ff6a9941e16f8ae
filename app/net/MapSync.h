// MapSync: keeps the local map and the server's copy from overwriting each other.
//
// - Every upload of the own map marks the local data "not yet uploaded" until the server
//   confirms it; a failed upload is retried with backoff while the same account stays
//   signed in, and the mark is saved with the local data, so the next sign-in of that
//   account uploads the pending map instead of taking the server's older copy.
// - At sign-in the server's copy replaces the local map. When that fetch fails, a local map
//   is kept only if it is the signing-in account's; otherwise the app goes on with a
//   stand-in (an empty map with the system group), uploads nothing and keeps fetching.
//   What the user does on the stand-in is kept (and saved) and merged into the server's
//   copy once a fetch succeeds; the merged map is then uploaded.
// - A placed share's record is deleted on the server only once a map holding its street is
//   stored; until then it waits here.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/ComponentSingleton.h"
#include "app/street/model/LocalData.h"
#include "engine/core/Routine.h"

class MapSync : public ComponentSingleton<MapSync> {
public:
    // First retry delay in seconds (real time); doubles up to maxRetrySeconds.
    double retryBaseSeconds = 2.0;
    double maxRetrySeconds = 60.0;
    // Called after a background fetch replaced the local map (the scene rebuilds then).
    std::function<void()> onMapReplaced;

    // The app's local data (the root's; a detached one when the app has no root).
    LocalData& Data();

    // Sign-in step: brings the local map in line with the server for accountId, then calls
    // done once (after the fetch or the pending upload has been started, never before the
    // fetch has ended).
    void SignIn(const std::string& accountId, std::function<void()> done);

    // Whether uploads of the own map are held back until a fetch succeeds (a stand-in).
    bool uploadsBlocked() { return Data().mapIsStandIn; }
    bool retryScheduled() const { return static_cast<bool>(retry_); }

    // Called by MapMgr::UpdateMap around an upload of the own map.
    int BeginUpload(const std::string& accountId);
    void EndUpload(int sequence, bool ok, const std::string& accountId);

    // Uploads the local map as it is now for the signed-in account.
    void UploadLocalMap();

    // The stand-in's changes merged into the fetched server copy `server` (which becomes the
    // result): every cell of `standIn` except the stand-in's own cells that still carry its
    // own blocks, with the stand-in's blocks taken off wherever they were moved, group by
    // group, placed the way a received street is (where it stands when it clears the street,
    // else beside it; a clashing group id renamed). A fetched copy with no group keeps the
    // whole stand-in instead, since the stand-in is then the whole street. Returns whether
    // the result holds anything the server's copy lacks.
    static bool MergeStandIn(GirdDic& server, GirdDic&& standIn,
                             const std::vector<std::string>& standInIds);

    // Deletes a placed share's record on the server now; the outcome is only logged.
    void DeleteShareRecord(long long shareId);
    // Deletes a placed share's record on the server: at once when the local map is stored
    // as it is, else once an upload that begins after this call is confirmed.
    void DeleteShareOnceStored(long long shareId);
    // The same, known not to be stored yet (its upload failed or was held back).
    void DeleteShareAfterNextUpload(long long shareId);
    // Shares waiting for a stored map.
    std::vector<long long> SharesWaiting() const;

    // Cached shares whose groups all stand on the local map already (placed before the app
    // last stopped, the record not yet deleted): out of the cache, their records deleted
    // once the map is stored.
    void SettlePlacedShares();

    // Forgets the runtime state (tests, sign-out).
    void Reset();

protected:
    void Awake() override;

private:
    void ScheduleRetry(const std::string& accountId);
    engine::Routine RetryUpload(std::string accountId, double delay);
    engine::Routine RetryFetch(std::string accountId, double delay);
    void StartFetch(const std::string& accountId, bool atSignIn, std::function<void()> done);
    bool Replace(const std::string& accountId, const nlohmann::json& envelope, bool* upload,
                 std::string* error);
    void MakeStandIn(const std::string& accountId);
    double NextDelay();

    std::shared_ptr<LocalData> detached_;
    int sequence_ = 0;
    double delay_ = 0;
    engine::RoutineHandle retry_;
    struct WaitingShare {
        int uploadsBegun;  // when it was queued
        long long id;
        std::string accountId;
    };
    std::vector<WaitingShare> sharesWaiting_;
};
