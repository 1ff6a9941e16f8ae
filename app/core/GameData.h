// GameData: game-wide counters kept for later features; no flow reads or writes them yet.
#pragma once

#include "app/core/Singleton.h"
#include "app/util/BigData.h"

class GameData : public Singleton<GameData> {
public:
    int broadCastCount = 0;
    BigData incomeBySecond;
};
