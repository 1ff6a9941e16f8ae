#include "engine/assets/Audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/Engine.h"

namespace engine {

namespace {
Mix_Chunk* ChunkOf(const AudioAsset& clip) {
    if (!clip.decoded) {
        SDL_RWops* rw = SDL_RWFromConstMem(clip.bytes.data(), static_cast<int>(clip.bytes.size()));
        Mix_Chunk* c = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
        if (!c) return nullptr;
        // Freed even after the device has closed (clips can outlive it): Mix_FreeChunk only
        // needs the device to stop channels still playing the chunk.
        clip.decoded =
            std::shared_ptr<void>(c, [](void* p) { Mix_FreeChunk(static_cast<Mix_Chunk*>(p)); });
    }
    return static_cast<Mix_Chunk*>(clip.decoded.get());
}
}  // namespace

AudioSystem::~AudioSystem() {
    Close();
}

bool AudioSystem::Open(std::string* error) {
    if (!tried_) {
        tried_ = true;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error_ = SDL_GetError();
        } else if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
            error_ = Mix_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        } else {
            open_ = true;
            // Same count from every context, so a second open never shrinks the first's.
            Mix_AllocateChannels(16);
        }
    }
    if (!open_ && error) *error = error_;
    return open_;
}

void AudioSystem::Close() {
    // Players stop while the device is still theirs, then stay silent until attached again.
    for (AudioPlayer* p : std::vector<AudioPlayer*>(players_)) {
        p->Stop();
        p->Detach();
    }
    players_.clear();
    if (open_) {
        Mix_CloseAudio();  // the device itself closes with the last open
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    tried_ = open_ = false;
    error_.clear();
}

int AudioSystem::DeviceOpens() {
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    return Mix_QuerySpec(&frequency, &format, &channels);
}

AudioSystem& Audio(Engine& engine) {
    if (auto* a = engine.GetSubsystem<AudioSystem>()) return *a;
    return engine.AddSubsystem<AudioSystem>();
}

AudioPlayer::~AudioPlayer() {
    // Freeing music halts it only when it is the stream playing; safe after the device closed.
    if (music_) Mix_FreeMusic(static_cast<Mix_Music*>(music_));
    Detach();
}

void AudioPlayer::Attach(AudioSystem& system) {
    if (system_ == &system) return;
    Stop();
    Detach();
    system_ = &system;
    system.players_.push_back(this);
}

void AudioPlayer::Detach() {
    if (!system_) return;
    auto& ps = system_->players_;
    ps.erase(std::remove(ps.begin(), ps.end(), this), ps.end());
    system_ = nullptr;
    channel_ = -1;
    chunk_ = nullptr;
}

bool AudioPlayer::Ready() {
    return system_ && system_->Open();
}

void AudioPlayer::SetMute(bool mute) {
    mute_ = mute;
    ApplyVolume();
}

void AudioPlayer::ApplyVolume() {
    if (!system_ || !system_->available()) return;
    int v =
        mute_ ? 0 : static_cast<int>(std::lround(std::clamp(volume, 0.f, 1.f) * MIX_MAX_VOLUME));
    if (kind_ == Kind::Music) {
        // One music stream per process: only a player with music of its own sets its volume.
        if (music_) Mix_VolumeMusic(v);
    } else if (channel_ >= 0) {
        Mix_Volume(channel_, v);
    }
}

int AudioPlayer::PlayChunk(const AudioAsset& clip, int loops) {
    Mix_Chunk* c = ChunkOf(clip);
    if (!c) return -1;
    channel_ = Mix_PlayChannel(-1, c, loops);
    chunk_ = channel_ >= 0 ? c : nullptr;
    ApplyVolume();
    return channel_;
}

bool AudioPlayer::PlayOneShot(const AudioAsset& clip) {
    ++plays_;
    if (!Ready()) return false;
    if (kind_ == Kind::Music) return PlayLoop(clip);
    return PlayChunk(clip, 0) >= 0;
}

bool AudioPlayer::PlayLoop(const AudioAsset& clip) {
    if (!Ready()) return false;
    if (kind_ == Kind::Effects) return PlayChunk(clip, -1) >= 0;
    Stop();
    SDL_RWops* rw = SDL_RWFromConstMem(clip.bytes.data(), static_cast<int>(clip.bytes.size()));
    Mix_Music* m = rw ? Mix_LoadMUS_RW(rw, 1) : nullptr;
    if (!m) return false;
    music_ = m;
    ApplyVolume();
    return Mix_PlayMusic(m, -1) == 0;
}

void AudioPlayer::Stop() {
    if (kind_ == Kind::Music) {
        if (music_) Mix_FreeMusic(static_cast<Mix_Music*>(music_));
        music_ = nullptr;
    } else if (channel_ >= 0 && system_ && system_->available()) {
        // The channel may have finished and been taken by another player or context since.
        if (Mix_GetChunk(channel_) == chunk_ && Mix_Playing(channel_)) Mix_HaltChannel(channel_);
        channel_ = -1;
        chunk_ = nullptr;
    }
}

std::vector<uint8_t> MakeToneWav(float hz, float seconds, float volume) {
    const uint32_t rate = 22050;
    const int n = std::max(1, static_cast<int>(seconds * static_cast<float>(rate)));
    const uint32_t dataBytes = static_cast<uint32_t>(n) * 2;
    // Sized once and written by index: growing pushes trip GCC 12's -Wstringop-overflow at -O3.
    std::vector<uint8_t> out(44 + static_cast<size_t>(dataBytes));
    size_t at = 0;
    auto put = [&](uint32_t v, int bytes) {
        for (int k = 0; k < bytes; ++k) out[at++] = static_cast<uint8_t>(v >> (8 * k));
    };
    auto tag = [&](const char(&t)[5]) {
        for (int k = 0; k < 4; ++k) out[at++] = static_cast<uint8_t>(t[k]);
    };
    tag("RIFF");
    put(36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(rate, 4);
    put(rate * 2, 4);
    put(2, 2);
    put(16, 2);
    tag("data");
    put(dataBytes, 4);
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(rate);
        const float env = std::exp(-t * 12.f);  // a soft pluck that fades out
        // Clamped: a volume above 1 must not overflow the sample.
        const float v = std::clamp(std::sin(2 * 3.14159265f * hz * t) * env * volume, -1.f, 1.f);
        put(static_cast<uint16_t>(static_cast<int16_t>(v * 32767.f)), 2);
    }
    return out;
}

}  // namespace engine
