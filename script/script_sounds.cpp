#include "script/script_sounds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>

#include "audio/sound_system.h"
#include "platform/config.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "script/script_libraries.h"

namespace bm {
namespace {

std::atomic<int32_t> g_loaderThreads{0};
std::atomic<int32_t> g_liveClips{0};
std::atomic<uint64_t> g_clipBytes{0};
// Set once a refusal is logged; cleared when a clip is accepted again.
std::atomic<bool> g_refusalLogged{false};

void LogRefusal(const char* what, const char* name) {
    if (!g_refusalLogged.exchange(true, std::memory_order_relaxed))
        LogLine("Script sound: %s refused: %s (budget %d clips, %llu bytes)\n", name, what,
                kScriptClipBudgetCount, static_cast<unsigned long long>(kScriptClipBudgetBytes));
}

// Takes bytes of the budget; false (nothing taken) when they do not fit.
bool TakeClipBytes(uint64_t bytes) {
    uint64_t used = g_clipBytes.load(std::memory_order_relaxed);
    do {
        if (bytes > kScriptClipBudgetBytes - used) return false;
    } while (!g_clipBytes.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
    return true;
}

// A new clip fits the count budget; otherwise a log line (for the first
// refusal) names it.
bool ClipCountAllows(const char* name) {
    if (g_liveClips.load(std::memory_order_relaxed) < kScriptClipBudgetCount) return true;
    LogRefusal("too many clips", name);
    return false;
}

// The lists, in creation order.
struct ClipLists {
    std::mutex mutex;
    std::vector<ScriptSound*> sounds;    // storage of script values
    std::vector<ScriptSound*> speakers;  // heap objects
};

// Never destroyed: the mission script state destroys its clips when it
// closes at exit, after the statics.
ClipLists& Lists() {
    static ClipLists& lists = *new ClipLists;
    return lists;
}

bool IsWave(const std::vector<uint8_t>& data) {
    return data.size() >= 12 && std::memcmp(data.data(), "RIFF", 4) == 0 &&
           std::memcmp(data.data() + 8, "WAVE", 4) == 0;
}

// The whole file of a game path, at most kScriptClipMaxBytes; empty when it
// is missing, larger, unreadable or no WAV file, or when its bytes do not fit
// the clips' budget (then *budgetBytes stays 0; else it holds the bytes
// taken). Reads the whole file at once with its own file descriptor.
std::vector<uint8_t> ReadClipFile(const char* name, uint64_t* budgetBytes) {
    std::vector<uint8_t> data;
    const std::optional<std::string> path = ResolveExistingPath(name);
    if (!path) return data;
    const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return data;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
        static_cast<uint64_t>(info.st_size) <= kScriptClipMaxBytes) {
        if (!TakeClipBytes(static_cast<uint64_t>(info.st_size))) {
            ::close(fd);
            LogRefusal("no room for its bytes", name);
            return data;
        }
        *budgetBytes = static_cast<uint64_t>(info.st_size);
        data.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        if (done != data.size()) data.clear();
    }
    ::close(fd);
    if (!IsWave(data)) data.clear();
    if (data.empty() && *budgetBytes != 0) {
        g_clipBytes.fetch_sub(*budgetBytes, std::memory_order_relaxed);
        *budgetBytes = 0;
    }
    return data;
}

int32_t SpeakerMillibels() {
    return SoundLevels.SpeakerMillibels.load(std::memory_order_relaxed);
}

void RemoveFrom(std::vector<ScriptSound*>& list, ScriptSound* clip) {
    list.erase(std::remove(list.begin(), list.end(), clip), list.end());
}

// ---- The class "Sound" -------------------------------------------------------

ScriptSound* SoundOf(lua_State* L) {
    return static_cast<ScriptSound*>(CheckObjectOf(L, 1, SoundClass()));
}

int SoundPlay(lua_State* L) {
    SoundOf(L)->Play();
    return 0;
}

int SoundStop(lua_State* L) {
    SoundOf(L)->Stop();
    return 0;
}

int SoundSetVolume(lua_State* L) {
    ScriptSound* clip = SoundOf(L);
    if (lua_type(L, 2) != LUA_TNUMBER) return luaL_error(L, "Required Parameter for SetVolume is a number!");
    // The speaker factor times the number times a scale of 0: full volume.
    clip->SetVolume(0);
    return 0;
}

int SoundDelete(lua_State* L) {
    ScriptSound* clip = SoundOf(L);
    if (clip->destroyed()) return 0;
    {
        ClipLists& lists = Lists();
        std::lock_guard lock(lists.mutex);
        RemoveFrom(lists.sounds, clip);
    }
    clip->Destroy();
    return 0;
}

const ScriptMethod kSoundMethods[] = {
    {"Play", SoundPlay},
    {"Stop", SoundStop},
    {"SetVolume", SoundSetVolume},
    {"__delete", SoundDelete},
};

// ---- The library "Engine.Sound" ----------------------------------------------

int SoundLoad(lua_State* L) {
    if (lua_gettop(L) != 1 || lua_type(L, 1) != LUA_TSTRING) return 0;
    const char* name = lua_tostring(L, 1);
    if (!ClipCountAllows(name)) return 0;
    void* storage = nullptr;
    if (!LuaObject::NewValue(SoundClass(), L, &storage, sizeof(ScriptSound))) return 0;
    // Nothing below raises a script error.
    auto* clip = new (storage) ScriptSound();
    clip->StartLoading(name, false);
    clip->WaitLoaded();
    clip->ClearPlayWhenLoaded();
    ClipLists& lists = Lists();
    std::lock_guard lock(lists.mutex);
    lists.sounds.push_back(clip);
    return 1;
}

int SoundPlaySpeaker(lua_State* L) {
    if (lua_gettop(L) != 1 || lua_type(L, 1) != LUA_TSTRING) return 0;
    const char* name = lua_tostring(L, 1);
    if (!ClipCountAllows(name)) return 0;
    auto* clip = new ScriptSound();
    clip->StartLoading(name, true);
    ClipLists& lists = Lists();
    std::lock_guard lock(lists.mutex);
    lists.speakers.push_back(clip);
    return 0;
}

int SoundStopSpeaker(lua_State*) {
    StopAllSpeakers();
    return 0;
}

const luaL_Reg kSoundLibrary[] = {
    {"Load", SoundLoad},
    {"PlaySpeaker", SoundPlaySpeaker},
    {"StopSpeaker", SoundStopSpeaker},
    {nullptr, nullptr},
};

}  // namespace

void ScriptSound::StartLoading(const char* name, bool playWhenLoaded) {
    if (loader_.joinable()) loader_.join();
    buffer_.reset();
    loading_.store(0, std::memory_order_release);
    playWhenLoaded_ = 0;
    g_liveClips.fetch_add(1, std::memory_order_relaxed);
    if (name == nullptr || std::strlen(name) >= kScriptClipNameSize) {
        LogLine("Script sound: name too long\n");
        return;
    }
    std::snprintf(fileName_, sizeof fileName_, "%s", name);
    loading_.store(1, std::memory_order_release);
    playWhenLoaded_ = playWhenLoaded ? 1 : 0;
    if (g_loaderThreads.fetch_add(1, std::memory_order_acq_rel) < kScriptClipLoaderThreads) {
        try {
            loader_ = std::thread(LoaderMain, this);
            return;
        } catch (const std::system_error&) {
            LogLine("Script sound: no loader thread for %s; read at once\n", fileName_);
        }
    }
    g_loaderThreads.fetch_sub(1, std::memory_order_acq_rel);
    // Every loader thread is busy, or none could start: the calling thread
    // reads the file (the flag never stays set).
    Load();
}

void ScriptSound::LoaderMain(ScriptSound* clip) {
    clip->Load();
    g_loaderThreads.fetch_sub(1, std::memory_order_acq_rel);
}

void ScriptSound::Load() {
    g_clipBytes.fetch_sub(budgetBytes_, std::memory_order_relaxed);
    budgetBytes_ = 0;
    data_ = ReadClipFile(fileName_, &budgetBytes_);
    if (data_.empty()) {
        LogLine("Script sound: %s has no WAV data\n", fileName_);
    } else {
        g_refusalLogged.store(false, std::memory_order_relaxed);
    }
    loading_.store(0, std::memory_order_release);  // last: the data is complete
}

void ScriptSound::WaitLoaded() {
    if (loader_.joinable()) loader_.join();
}

void ScriptSound::Play() {
    if (buffer_ == nullptr && !data_.empty() && !Loading()) {
        WaitLoaded();
        buffer_ = CreateSoundBufferFromWavImage(data_);
        // The data is held only until the buffer exists (without a sound
        // output there is none, and the data stays).
        if (buffer_ != nullptr) std::vector<uint8_t>().swap(data_);
    }
    if (buffer_ == nullptr) return;
    // A refused stop, rewind or level leaves the clip playing from where it
    // is, or at its old level.
    static_cast<void>(buffer_->Stop());
    static_cast<void>(buffer_->SetCurrentPosition(0));
    static_cast<void>(buffer_->SetVolume(SpeakerMillibels()));
    if (!buffer_->Play(false)) LogLine("Script sound: %s does not play\n", fileName_);
}

// A refused stop or level leaves the clip as it was: the game has no
// better answer, and the clip ends with its data anyway.
void ScriptSound::Stop() {
    if (buffer_ != nullptr) static_cast<void>(buffer_->Stop());
}

void ScriptSound::SetVolume(int32_t millibels) {
    if (buffer_ != nullptr) static_cast<void>(buffer_->SetVolume(std::min(millibels, 0)));
}

void ScriptSound::Destroy() {
    if (destroyed_ != 0) return;
    destroyed_ = 1;
    WaitLoaded();
    // The buffer goes with the clip, playing or not.
    if (buffer_ != nullptr) static_cast<void>(buffer_->Stop());
    buffer_.reset();
    std::vector<uint8_t>().swap(data_);
    g_clipBytes.fetch_sub(budgetBytes_, std::memory_order_relaxed);
    budgetBytes_ = 0;
    g_liveClips.fetch_sub(1, std::memory_order_relaxed);
}

LuaBinding* SoundClass() {
    // Never destroyed: script values may outlive the static objects at exit.
    static ScriptClass& cls = *new ScriptClass("Sound", sizeof(ScriptSound), kSoundMethods);
    return cls.header();
}

void UpdateSpeakers() {
    ClipLists& lists = Lists();
    std::lock_guard lock(lists.mutex);
    std::vector<ScriptSound*>& speakers = lists.speakers;
    for (size_t i = 0; i < speakers.size();) {
        ScriptSound* clip = speakers[i];
        if (!clip->Loading() && clip->playWhenLoaded()) {
            clip->ClearPlayWhenLoaded();
            clip->Play();
        }
        if (clip->Loading() || clip->Playing()) {
            ++i;
            continue;
        }
        delete clip;
        speakers.erase(speakers.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void ApplySpeakerVolume() {
    ClipLists& lists = Lists();
    std::lock_guard lock(lists.mutex);
    for (ScriptSound* clip : lists.speakers)
        clip->SetVolume(SpeakerMillibels());
    for (ScriptSound* clip : lists.sounds)
        clip->SetVolume(SpeakerMillibels());
}

void WaitForSpeakerLoaders() {
    ClipLists& lists = Lists();
    std::lock_guard lock(lists.mutex);
    for (ScriptSound* clip : lists.speakers)
        clip->WaitLoaded();
}

void StopAllSpeakers() {
    ClipLists& lists = Lists();
    std::lock_guard lock(lists.mutex);
    for (ScriptSound* clip : lists.speakers)
        delete clip;
    lists.speakers.clear();
}

int32_t LiveScriptClips() {
    return g_liveClips.load(std::memory_order_relaxed);
}

uint64_t ScriptClipBytes() {
    return g_clipBytes.load(std::memory_order_relaxed);
}

size_t SpeakerCount() {
    ClipLists& lists = Lists();
    std::lock_guard lock(lists.mutex);
    return lists.speakers.size();
}

void RegisterSoundLibrary(lua_State* L) {
    luaL_register(L, "Engine.Sound", kSoundLibrary);
    lua_pop(L, 1);
}

}  // namespace bm
