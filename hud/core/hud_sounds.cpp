/*
 * Owns the stand-alone sound buffers of the HUD in one list and hands out raw pointers into it.
 * Loading, playing and a change of level all take their volume from the one clamped level, so a
 * sound loaded late matches the others. A handed-out pointer is good until its sound is unloaded.
 */
#include "hud/core/hud_sounds.h"

#include <algorithm>

#include "audio/sound_system.h"
#include "platform/config.h"

namespace bm {
namespace {

int32_t HudVolume() {
    // Only the value read is clamped, not the stored one: a stored 500 plays as 0, a stored -12000
    // as -10000.
    return std::clamp(SoundLevels.HudSoundMillibels.load(), -10000, 0);
}

}  // namespace

HudSoundList& CurrentHudSounds() {
    static HudSoundList list;
    return list;
}

HudSound LoadHudSound(const char* fileName, HudSound& sound) {
    sound = nullptr;
    if (fileName == nullptr || fileName[0] == '\0') return sound;
    std::unique_ptr<SoundBuffer> buffer = CreateSoundBufferFromWavFile(fileName);
    if (buffer == nullptr) return sound;
    static_cast<void>(buffer->SetVolume(HudVolume()));  // a buffer without volume control plays as made
    // Taken before the move, which empties the local owner. Growth of the vector moves the owners,
    // not the buffers, so earlier pointers stay valid.
    sound = buffer.get();
    CurrentHudSounds().buffers.push_back(std::move(buffer));
    return sound;
}

void PlayHudSound(HudSound sound) {
    if (sound == nullptr) return;
    static_cast<void>(sound->SetVolume(HudVolume()));
    static_cast<void>(sound->SetCurrentPosition(0));
    static_cast<void>(sound->Play(false));
}

void SetHudSoundVolume(int32_t millibels) {
    SoundLevels.HudSoundMillibels.store(millibels);
    for (const std::unique_ptr<SoundBuffer>& buffer : CurrentHudSounds().buffers)
        static_cast<void>(buffer->SetVolume(HudVolume()));
}

void UnloadHudSound(HudSound& sound) {
    if (sound == nullptr) return;
    std::vector<std::unique_ptr<SoundBuffer>>& buffers = CurrentHudSounds().buffers;
    const auto it = std::find_if(buffers.begin(), buffers.end(),
                                 [&](const std::unique_ptr<SoundBuffer>& b) { return b.get() == sound; });
    // A sound that is not in the list is not touched; its variable is still cleared.
    if (it != buffers.end()) {
        static_cast<void>((*it)->Stop());
        buffers.erase(it);
    }
    sound = nullptr;
}

}  // namespace bm
