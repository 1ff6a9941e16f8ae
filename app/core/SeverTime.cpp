/*
 * Keeps the app's clock and formats second counts for display. Awake picks the clock type: the
 * local clock is ready at once, while the network clock starts Probe, which hands Settle either
 * the server's time or the device's. Settle stores the start value and runs one of the two hooks,
 * after which Update moves curTimeTicks on and CurrTime reads it. currTime itself stays at the
 * last settled value.
 */
#include "app/core/SeverTime.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>

#include "app/core/GameRoot.h"
#include "app/core/Log.h"
#include "engine/core/Time.h"
#include "engine/net/Http.h"

DateTime SeverTime::CurrTime() const {
    // Until the first Settle the network clock stands at tick 0; isSuccess tells whether it has a
    // real start.
    return timeType_ == TimeType::Local ? DateTime::Now() : DateTime::FromTicks(curTimeTicks);
}

void SeverTime::Awake() {
    StoreInstance();
    const GameRoot* root = GameRoot::Existing();
    timeType_ = root ? root->configMgr.timeType : AppSettings::Instance().config.timeType;
    probeUrl_ = AppSettings::Instance().timeProbeUrl;
    if (timeType_ == TimeType::NetWork) {
        getServerTime();
    } else {
        isSuccess = true;
        if (Complete) Complete();
    }
}

void SeverTime::getServerTime() {
    mGetSever = StartRoutine(Probe(probeUrl_));
}

void SeverTime::Settle(DateTime value) {
    currTime = value;
    curTimeTicks = value.Ticks();
    isSuccess = true;
    // The time is stored before the hook runs, so the hook can read CurrTime. isPause is set by
    // the first pause callback and not reset here: a settle before it runs Complete, later ones
    // OfflineComplete.
    const MyAction& hook = isPause ? OfflineComplete : Complete;
    if (hook) hook();
}

// The URL is taken by value so that the routine owns its copy while it waits for the answer.
engine::Routine SeverTime::Probe(std::string url) {
    // The URL is not inserted into this line.
    Log::Print("开始获取“+url+”的服务器时间（GMT DATE）");
    engine::HttpResponse r = co_await engine().http().Fetch(engine::HttpRequest::Get(url));
    // An unfinished request gets a fixed text, so it takes the same device-time path as a failed
    // one.
    const std::string error = r.completed ? r.ErrorDescription() : std::string("not completed");
    if (error.empty()) {
        const std::string* date = r.headers.Find("DATE");
        if (date && !date->empty()) {
            Log::Print(url + " 的 GMT DATE : " + *date);
            const DateTime value = GMT2Local(*date);
            Log::Print(url + " 的 北京时间：" + value.ToString());
            Settle(value);
            Log::Print("使用服务器时间：" + currTime.ToString());
            Log::Print("本地时间：" + DateTime::Now().ToString());
            co_return;
        }
        // Without a Date header the device time is the best start (a clock stuck at year 1
        // would make every due date look valid).
        Log::Print("DATE is null");
        Settle(DateTime::Now());
        Log::Print(url + "使用本地时间：" + currTime.ToString());
        co_return;
    }
    Settle(DateTime::Now());
    Log::Print(error);
    Log::Print(url + "使用本地时间：" + currTime.ToString());
}

void SeverTime::Update() {
    // Counting waits for a start value. With the local clock the count runs too, but CurrTime does
    // not read it.
    if (!isSuccess) return;
    timer += engine().time().deltaTime();
    if (timer >= 1.0f) {
        timer = 0.0f;  // the excess is dropped, not carried
        curTimeTicks += kTicksPerSecond;
    }
}

void SeverTime::OnApplicationPause(bool paused) {
    isPause = true;
    // Going into pause only sets the flag. On resume the network clock is probed again and its
    // hook waits for Settle, while the local clock has nothing to wait for and runs its hook now.
    if (paused) return;
    if (timeType_ == TimeType::NetWork)
        getServerTime();
    else if (OfflineComplete)
        OfflineComplete();
}

DateTime SeverTime::GMT2Local(const std::string& gmt) {
    std::string text = gmt;
    std::optional<std::string> format;
    // A numeric offset wins over the GMT mark: "10:00:00 GMT+08:00" becomes "10:00:00 +08:00", and
    // the zone of 480 minutes is subtracted to give 02:00 UTC before the change to local time.
    // Removing the mark also keeps the check below from choosing the other format.
    if (text.find("+0") != std::string::npos) {
        for (std::size_t p; (p = text.find("GMT")) != std::string::npos;) text.erase(p, 3);
        format = "ddd, dd MMM yyyy HH':'mm':'ss zzz";
    }
    std::string upper = text;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (upper.find("GMT") != std::string::npos) format = "ddd, dd MMM yyyy HH':'mm':'ss 'GMT'";

    DateTime value;
    bool ok = false;
    if (format) {
        std::optional<int> zone;
        ok = DateTime::TryParseExact(text, *format, value, &zone);
        // The 'GMT' literal means UTC; an offset is east of UTC.
        if (ok) value = DateTime::UtcToLocal(value.AddMinutes(-double(zone.value_or(0))));
    } else {
        // Text in neither form goes to the general parser, and its result is returned without a
        // zone shift.
        ok = DateTime::TryParse(text, value);
    }
    if (ok) return value;
    const DateTime now = DateTime::Now();
    Log::Print("GMT时间转成本地时间失败 使用本地时间：" + now.ToString());
    return now;
}

namespace {

std::string Num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v == 0 ? 0.0 : v);  // no "-0"
    return buf;
}

}  // namespace

std::string TimeHelp::TimeFromat(double t) {
    // Written as a negated test so that NaN lands here too, along with zero and negative values.
    if (!(t > 0)) return "刚才";
    if (t >= 86400) return Num(std::trunc(t / 86400)) + "天前";
    const double h = std::trunc(t / 3600);
    if (h >= 1) return Num(h) + "小时前";
    const double m = std::trunc(t / 60);
    if (m >= 1) return Num(m) + "分钟前";
    return Num(std::trunc(t)) + "秒前";
}

// Each level prints its own unit and passes the rest down, leaving out units that are zero: 86405
// gives 1天5秒. The chain stops at minutes when there are any, so 90061 gives 1天1小时1分钟 without its
// last second.
std::string TimeHelp::GetDay(double s) {
    const double d = std::trunc(s / 86400);
    if (d <= 0) return GetHour(s);
    return Num(d) + "天" + GetHour(s - d * 86400);
}

std::string TimeHelp::GetHour(double s) {
    const double h = std::trunc(s / 3600);
    if (h <= 0) return GetMin(s);
    return Num(h) + "小时" + GetMin(s - h * 3600);
}

std::string TimeHelp::GetMin(double s) {
    const double m = std::trunc(s / 60);
    if (m <= 0) return GetScend(s);
    return Num(m) + "分钟";
}

// Halves go to the even neighbour, as the platform's rounding does.
std::string TimeHelp::GetScend(double s) {
    return Num(std::nearbyint(s)) + "秒";
}

std::string TimeHelp::GetTimeFromat(double s, bool retainHour) {
    // 3725 splits into 1 hour with 125 left, then 2 minutes and 5 seconds. Without retainHour the
    // hour is left out, not added to the minutes.
    const long long h = static_cast<long long>(std::trunc(s / 3600));
    const double rest = s - double(h) * 3600;
    const long long m = static_cast<long long>(std::trunc(rest / 60));
    const long long c = static_cast<long long>(std::trunc(rest - double(m) * 60));
    char buf[64];
    if (retainHour)
        std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", h, m, c);
    else
        std::snprintf(buf, sizeof buf, "%02lld:%02lld", m, c);
    return buf;
}
