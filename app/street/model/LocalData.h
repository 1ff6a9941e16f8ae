// What the app keeps on the device between runs: the last street it had, whether the user
// agreed to the privacy terms, and how far the first-run guide has come.
#pragma once

#include <memory>

#include "app/street/model/MapData.h"

class LocalData {
public:
    std::shared_ptr<MapData> mapData = std::make_shared<MapData>();
    bool isAgreenPrivacy = false;
    int guideStep = 0;  // 100: the guide is skipped
};
