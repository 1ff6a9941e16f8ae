#pragma once
// Sound through SDL2_mixer: one shared device, opened on first use. With no audio device
// (headless machines, CI) players stay silent and report it; nothing fails harder.
#include <string>

#include "engine/assets/Asset.h"

namespace engine {

// Opens the mixer once per process; false (with the reason) when there is no device.
bool OpenAudio(std::string* error = nullptr);
bool AudioAvailable();
void CloseAudio();

class AudioPlayer {
public:
    enum class Kind { Effects, Music };
    explicit AudioPlayer(Kind kind = Kind::Effects) : kind_(kind) {}
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    bool mute() const { return mute_; }
    void SetMute(bool mute);
    float volume = 1;  // 0..1

    // Plays the clip once (effects) or loops it (music). False when the clip cannot be
    // decoded or there is no device; a muted player still "plays" silently.
    bool PlayOneShot(const AudioAsset& clip);
    bool PlayLoop(const AudioAsset& clip);
    void Stop();
    int playCount() const { return plays_; }  // clips started, heard or not

private:
    void ApplyVolume();
    Kind kind_;
    bool mute_ = false;
    int channel_ = -1;
    int plays_ = 0;
    void* music_ = nullptr;  // Mix_Music* currently loaded
};

// A short generated sound (a soft click or chime) as WAV bytes, for the built-in effects.
std::vector<uint8_t> MakeToneWav(float frequencyHz, float seconds, float volume = 0.4f);

}  // namespace engine
