/*
 * Keeps two players, one for effects and one for music, each with its own remembered mute flag,
 * and plays effect clips looked up by name.
 */
#include "app/res/SoundManager.h"

#include "app/res/ResourcesManager.h"

void SoundManager::Awake() {
    ComponentSingleton<SoundManager>::Awake();
    engine::AudioSystem& audio = engine::Audio(engine());
    mEffectAudio.Attach(audio);
    mBgmAudio.Attach(audio);
}

void SoundManager::SetBgmMute(bool mute) {
    // This reaches the player at once, so SetBgmMute(false) after SetMute(true) lifts the mute for
    // music alone.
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
    auto clip = std::dynamic_pointer_cast<engine::AudioAsset>(
        ResourcesManager::GetResByName(engine(), soundName));
    if (clip) mEffectAudio.PlayOneShot(*clip);
}
