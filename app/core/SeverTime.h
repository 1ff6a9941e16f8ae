// SeverTime: the app's "now" (CurrTime). With TimeType::Local it is the device clock; with
// NetWork it is the Date header of one HTTP answer from the time-probe URL, advanced by the
// app in whole seconds. When the probe fails, or its answer has no Date header, the clock
// starts from the device time. Lives and dies with its scene (no survive-loads mark).
//
// TimeHelp: second counts as the short Chinese texts the screens show.
#pragma once

#include <cstdint>
#include <string>

#include "app/core/ComponentSingleton.h"
#include "app/core/ConfigMgr.h"
#include "app/core/TaskMgr.h"
#include "app/util/DateTime.h"
#include "engine/core/Routine.h"

class SeverTime : public ComponentSingleton<SeverTime> {
public:
    static constexpr std::int64_t kTicksPerSecond = 10'000'000;

    bool isSuccess = false;
    DateTime currTime;
    MyAction Complete;
    MyAction OfflineComplete;
    bool isPause = false;
    std::int64_t curTimeTicks = 0;
    float timer = 0.0f;
    engine::RoutineHandle mGetSever;

    DateTime CurrTime() const;
    void getServerTime();
    static DateTime GMT2Local(const std::string& gmt);

    // The clock type and probe address; read from the root's configuration and the settings
    // when the component is created.
    TimeType timeType() const { return timeType_; }

protected:
    void Awake() override;  // its own start, without the survive-loads mark
    void Update() override;
    void OnApplicationPause(bool paused) override;

private:
    engine::Routine Probe(std::string url);
    void Settle(DateTime value);
    TimeType timeType_ = TimeType::Local;
    std::string probeUrl_;
};

struct TimeHelp {
    static std::string TimeFromat(double seconds);  // 刚才, 5秒前, 3分钟前, 2小时前, 1天前
    static std::string GetTimeUnit(double seconds) { return GetDay(seconds); }
    static std::string GetDay(double seconds);  // 1天1小时1分钟
    static std::string GetHour(double seconds);
    static std::string GetMin(double seconds);
    static std::string GetScend(double seconds);
    static std::string GetTimeFromat(double seconds, bool retainHour);  // 01:02:05 or 02:05
};
