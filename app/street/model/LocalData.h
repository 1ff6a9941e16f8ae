// What the app keeps on the device between runs: the last street it had, whether the user
// agreed to the privacy terms, and how far the first-run guide has come.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/street/model/MapData.h"

class LocalData {
public:
    std::shared_ptr<MapData> mapData = std::make_shared<MapData>();
    bool isAgreenPrivacy = false;
    int guideStep = 0;  // 100: the guide is skipped
    // The account whose map mapData is; empty when it belongs to nobody yet. A sign-in of
    // another account never uploads this map.
    std::string mapAccountId;
    // mapData has changes the server has not confirmed; uploaded again before anything
    // replaces it.
    bool mapNotUploaded = false;
    // mapData stands in for mapAccountId's server copy, which could not be fetched at
    // sign-in: nothing of it is uploaded, and once a fetch succeeds what the user changed
    // on it is merged into the fetched copy. standInIds are the ids of the stand-in's own
    // cells and blocks (the system group it was given), which the fetched copy has already.
    bool mapIsStandIn = false;
    std::vector<std::string> standInIds;
};
