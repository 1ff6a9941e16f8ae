#pragma once
// Sound through SDL2_mixer. The device belongs to the engine context (its AudioSystem):
// opened on the first play, closed at the context's shutdown. With no audio device
// (headless machines, CI) players stay silent and report it; nothing fails harder.
#include <string>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/core/Subsystem.h"

namespace engine {

class AudioPlayer;
class Engine;

// One context's share of the sound device. SDL_mixer has a single device per process and
// counts its opens itself (Mix_QuerySpec answers the count), as SDL counts its audio
// subsystem: each context takes at most one open and gives it back at shutdown, so two
// contexts in one process (tests running two apps) share the device and it closes with
// the last one. Closing halts only this context's players. Main thread only.
class AudioSystem : public Subsystem {
public:
    AudioSystem() = default;
    ~AudioSystem() override;
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    // Tried once per context; false (with the reason) when there is no device.
    bool Open(std::string* error = nullptr);
    bool available() const { return open_; }
    // Stops this context's players and gives its open back; Open may try again after.
    void Close();
    void OnShutdown() override { Close(); }
    // Opens of the process's device held now, by every context.
    static int DeviceOpens();

private:
    friend class AudioPlayer;
    bool tried_ = false, open_ = false;
    std::string error_;
    std::vector<AudioPlayer*> players_;
};

// The context's audio, added on first use.
AudioSystem& Audio(Engine& engine);

class AudioPlayer {
public:
    enum class Kind { Effects, Music };
    explicit AudioPlayer(Kind kind = Kind::Effects) : kind_(kind) {}
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // The context it plays through; until then (and after that context closes) it is silent.
    void Attach(AudioSystem& system);
    AudioSystem* system() const { return system_; }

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
    friend class AudioSystem;
    bool Ready();
    void Detach();
    void ApplyVolume();
    int PlayChunk(const AudioAsset& clip, int loops);
    AudioSystem* system_ = nullptr;
    Kind kind_;
    bool mute_ = false;
    int channel_ = -1;
    void* chunk_ = nullptr;  // Mix_Chunk* last started on channel_
    int plays_ = 0;
    void* music_ = nullptr;  // Mix_Music* currently loaded
};

// A short generated sound (a soft click or chime) as WAV bytes, for the built-in effects.
std::vector<uint8_t> MakeToneWav(float frequencyHz, float seconds, float volume = 0.4f);

}  // namespace engine
