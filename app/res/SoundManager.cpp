#include "app/res/SoundManager.h"

#include "app/res/ResourcesManager.h"

void SoundManager::SetBgmMute(bool mute) {
    mBgmAudio.SetMute(mute);
    mBgmMute = mute;
}

void SoundManager::SetEffectMute(bool mute) {
    mEffectAudio.SetMute(mute);
    mEffectMute = mute;
}

void SoundManager::SetMute(bool mute) {
    if (mute) {
        mEffectAudio.SetMute(true);
        mBgmAudio.SetMute(true);
    } else {
        mEffectAudio.SetMute(mEffectMute);
        mBgmAudio.SetMute(mBgmMute);
    }
}

void SoundManager::PlayOnce(const std::string& soundName) {
    ResourcesManager* res = ResourcesManager::Instance();
    if (!res) return;
    auto clip = std::dynamic_pointer_cast<engine::AudioAsset>(res->GetResByName(soundName));
    if (clip) mEffectAudio.PlayOneShot(*clip);
}
