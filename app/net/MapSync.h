// MapSync: keeps the local map and the server's copy from overwriting each other.
//
// - Every upload of the own map marks the local data "not yet uploaded" until the server
//   confirms it; a failed upload is retried with backoff while the same account stays
//   signed in, and the mark is saved with the local data, so the next sign-in of that
//   account uploads the pending map instead of taking the server's older copy.
// - At sign-in the server's copy replaces the local map. When that fetch fails, a local map
//   is kept only if it is the signing-in account's; otherwise the app starts from an empty
//   map, uploads nothing and keeps fetching until a fetch succeeds.
#pragma once

#include <functional>
#include <memory>
#include <string>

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

    // Whether uploads of the own map are held back until a fetch succeeds.
    bool uploadsBlocked() const { return blocked_; }
    bool retryScheduled() const { return static_cast<bool>(retry_); }

    // Called by MapMgr::UpdateMap around an upload of the own map.
    int BeginUpload(const std::string& accountId);
    void EndUpload(int sequence, bool ok, const std::string& accountId);

    // Uploads the local map as it is now for the signed-in account.
    void UploadLocalMap();

    // Forgets the runtime state (tests, sign-out).
    void Reset();

protected:
    void Awake() override;

private:
    void ScheduleRetry(const std::string& accountId);
    engine::Routine RetryUpload(std::string accountId, double delay);
    engine::Routine RetryFetch(std::string accountId, double delay);
    void StartFetch(const std::string& accountId, bool atSignIn, std::function<void()> done);
    bool Replace(const std::string& accountId, const nlohmann::json& envelope, std::string* error);
    double NextDelay();

    std::shared_ptr<LocalData> detached_;
    int sequence_ = 0;
    bool blocked_ = false;
    double delay_ = 0;
    engine::RoutineHandle retry_;
};
