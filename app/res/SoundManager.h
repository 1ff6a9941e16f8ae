#pragma once
// Music and effect sounds with their mute flags, played through the engine context's audio.
// With no audio device the players stay silent; muting and playing still behave the same.
#include <string>

#include "app/core/ComponentSingleton.h"
#include "engine/assets/Audio.h"

class SoundManager : public ComponentSingleton<SoundManager> {
public:
    static constexpr const char* btnClick = "btnClick";
    static constexpr const char* getmoney = "getmoney";
    static constexpr const char* getpeople = "getPeople";
    static constexpr const char* build = "build";
    static constexpr const char* upgrade = "upgrade";

    engine::AudioPlayer mEffectAudio{engine::AudioPlayer::Kind::Effects};
    engine::AudioPlayer mBgmAudio{engine::AudioPlayer::Kind::Music};
    bool mBgmMute = false;
    bool mEffectMute = false;

    bool bgmMute() const { return mBgmMute; }
    void SetBgmMute(bool mute);
    bool effectMute() const { return mEffectMute; }
    void SetEffectMute(bool mute);
    // true mutes both players leaving the flags; false restores each player's flag.
    void SetMute(bool mute);
    void PlayOnce(const std::string& soundName);

protected:
    void Awake() override;  // the players sound through this engine's device
};
