// GuideMgr: the first-run guide. Its progress is LocalData::guideStep (kept by the local
// save): 0 or 1 the welcome screen, 2 the highlight over the main screen's "GuideInfoRect"
// (the "我的" building), 3 once the profile was opened from it, 100 when the build switches
// the guide off. Every step past the guide opens the main screen.
#pragma once

#include "app/core/Singleton.h"

class GuideMgr : public Singleton<GuideMgr> {
public:
    // The main scene starts: the build's switch, then the current step.
    void Init();
    // Shows what the current step needs.
    void TrigerGuide();
    void Guide1();
    void Guide2();
    // The "我的" building was tapped.
    void Guide3();
    void Guide4() {}

    // The step in the local data (0 without local data).
    static int Step();
    static void SetStep(int step);
};
