#pragma once
// Script sounds: clips that mission scripts load and play outside the race
// mixer ("Engine.Sound": Load, PlaySpeaker, StopSpeaker; class "Sound":
// Play, Stop, SetVolume), and one-shot speakers that play once as soon as
// they are loaded.
//
// Each clip is a whole WAV file (a game path through the resolver, at most
// kScriptClipMaxBytes, starting "RIFF....WAVE"; anything else leaves the
// clip without data) read by a loader thread of its own, at most
// kScriptClipLoaderThreads at a time (beyond that the calling thread reads
// it). The loading flag is the clip's only shared field: the loader clears
// it last, and the main thread reads the data only once it is clear. The
// lists of clips and speakers are guarded by a mutex: script calls on the
// race loading thread change them while the main thread walks them.
//
// The clips live outside the script state's memory, so they have a budget
// of their own: at most kScriptClipBudgetCount clips at a time (sounds and
// speakers), holding at most kScriptClipBudgetBytes of file data in all.
// A clip beyond the count is not made (Engine.Sound.Load gives nil,
// PlaySpeaker does nothing); a file beyond the bytes leaves its clip
// without data. A log line tells of the first refusal after a clip was
// accepted.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "audio/audio_output.h"
#include "script/lua_binding.h"

namespace bm {

inline constexpr size_t kScriptClipNameSize = 261;  // 260 characters and the terminator
inline constexpr uint64_t kScriptClipMaxBytes = uint64_t{16} << 20;
inline constexpr int32_t kScriptClipLoaderThreads = 4;
inline constexpr int32_t kScriptClipBudgetCount = 256;
inline constexpr uint64_t kScriptClipBudgetBytes = uint64_t{64} << 20;

class ScriptSound {
public:
    ScriptSound() = default;
    ~ScriptSound() { Destroy(); }
    ScriptSound(const ScriptSound&) = delete;
    ScriptSound& operator=(const ScriptSound&) = delete;

    // Starts loading the file (a name of 261 characters or more gives a
    // clip without data).
    void StartLoading(const char* name, bool playWhenLoaded);
    bool Loading() const { return loading_.load(std::memory_order_acquire) != 0; }
    // Waits until the loader has finished.
    void WaitLoaded();
    // Plays from the start (the buffer is made from the data at the first
    // play); nothing without data.
    void Play();
    void Stop();
    void SetVolume(int32_t millibels);
    bool Playing() const { return buffer_ != nullptr && buffer_->IsPlaying(); }
    bool HasData() const { return !Loading() && (!data_.empty() || buffer_ != nullptr); }
    bool playWhenLoaded() const { return playWhenLoaded_ != 0; }
    void ClearPlayWhenLoaded() { playWhenLoaded_ = 0; }
    // Waits for the loader and frees everything; a second call does nothing.
    void Destroy();
    bool destroyed() const { return destroyed_ != 0; }

private:
    void Load();  // the loader's work, on whichever thread runs it
    static void LoaderMain(ScriptSound* clip);

    std::unique_ptr<SoundBuffer> buffer_;
    std::vector<uint8_t> data_;
    std::thread loader_;
    std::atomic<uint8_t> loading_{0};
    uint64_t budgetBytes_ = 0;  // of the clip budget, given back by Destroy
    uint8_t playWhenLoaded_ = 0;
    uint8_t destroyed_ = 0;
    char fileName_[kScriptClipNameSize] = {};
};

// The class "Sound" of the script values Engine.Sound.Load makes.
LuaBinding* SoundClass();

// Plays the speakers that finished loading, removes those that finished
// playing (or have no data); once per main-loop iteration.
void UpdateSpeakers();
// The speaker volume on every speaker and every loaded clip.
void ApplySpeakerVolume();
// Destroys every speaker.
void StopAllSpeakers();
// Waits until every speaker's loader has finished.
void WaitForSpeakerLoaders();
// Live clips (sounds and speakers) and speakers, for tests.
int32_t LiveScriptClips();
// The file bytes the live clips hold against their budget.
uint64_t ScriptClipBytes();
size_t SpeakerCount();

}  // namespace bm
