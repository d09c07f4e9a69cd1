/*
 * Keeps the music going by handing the stream a new track whenever one ends. StartMusic attaches
 * the listener object and calls Stop; the stream then tells the listener, whose
 * PlayNextPlaylistTrack takes a path from NextPlaylistTrack and gives it to Start, and later track
 * ends come back the same way. The list, the position and the rebuild flag sit in one Playlist
 * object without a lock, so the calls have to stay on one thread.
 */
#include "audio/playlist.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <utility>

#include "audio/sound_system.h"
#include "platform/config.h"
#include "platform/data_folder.h"
#include "platform/ini_file.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/random.h"

namespace bm {

const char* const kDefaultTracks[kDefaultTrackCount] = {
    "brindle_march.wma",   "blood_strap.wma",   "break_the_beat.wma", "corned_beef.wma",
    "corpus_delicti.wma",  "final_scores.wma",  "groin_grinder.wma",  "leather_and_sins.wma",
    "meat_crusher.wma",    "muscle_detail.wma", "on_your_mark.wma",   "painbreaker.wma",
    "primal_force.wma",    "propellerfeet.wma", "roaring.wma",        "snowspeed.wma",
    "stick_and_stone.wma", "thunder_bike.wma",
};

namespace {

constexpr int kShuffleSwaps = 90;

// True when the name is an existing file inside the game's folders.
bool IsPlayableFile(const std::string& path) {
    // Blank lines of the playlist file arrive here as empty names and are dropped.
    if (path.empty()) return false;
    const std::optional<std::string> native = ResolveExistingPath(path);
    if (!native) return false;
    std::error_code error;
    return std::filesystem::is_regular_file(*native, error);
}

std::string PlaylistFilePath() {
    return GetDataFolder() + "/SavedGame/Playlist.txt";
}

class PlaylistStreamListener final : public MusicStreamListener {
public:
    void OnTrackEnded(MusicStream& stream) override { PlayNextPlaylistTrack(stream); }
};

}  // namespace

Playlist& MusicPlaylist() {
    static Playlist playlist;
    return playlist;
}

MusicStreamListener& PlaylistListener() {
    static PlaylistStreamListener listener;
    return listener;
}

void BuildDefaultPlaylist() {
    Playlist& p = MusicPlaylist();
    std::error_code error;
    const std::string folder = std::filesystem::current_path(error).string() + "/Music/";
    // 1. The default tracks that exist, in their order.
    for (const char* name : kDefaultTracks) {
        const std::string path = folder + name;
        // A default track that the list already holds is added a second time; duplicates are not
        // looked for.
        if (IsPlayableFile(path)) p.Tracks.push_back(path);
    }
    // 2. Shuffled together with what the list held.
    const auto count = static_cast<uint32_t>(p.Tracks.size());
    // Also keeps the remainders below from dividing by zero when the list is empty.
    if (count > 1) {
        for (int k = 0; k < kShuffleSwaps; ++k) {
            const uint32_t i = SimpleRandom() % count;
            const uint32_t j = SimpleRandom() % count;
            std::swap(p.Tracks[i], p.Tracks[j]);
        }
    }
    // 3.
    LogLine("Playlist: %u tracks\n", count);
    for (const std::string& track : p.Tracks)
        LogLine("Playlist: %s\n", track.c_str());
    // NextPlaylistTrack steps before it reads, so -1 makes the first track the next one.
    p.Position = -1;
    p.Rebuild = false;
}

bool LoadPlaylistFile() {
    const std::optional<std::string> native = ResolveExistingPath(PlaylistFilePath());
    if (!native) return false;
    std::ifstream in(*native, std::ios::binary);
    if (!in) return false;
    Playlist& p = MusicPlaylist();
    p.Tracks.clear();
    // Each line: its first 511 characters, cut at the first tab, carriage
    // return or line feed; the rest of a longer line is skipped.
    std::string line;
    bool cut = false;
    auto finishLine = [&] {
        if (IsPlayableFile(line)) p.Tracks.push_back(line);
        line.clear();
        cut = false;
    };
    for (char c; in.get(c);) {
        if (c == '\n') {
            finishLine();
            continue;
        }
        if (cut) continue;
        // The 512th character is dropped and sets the flag, so a line of 600 keeps its first 511.
        if (c == '\t' || c == '\r' || static_cast<int>(line.size()) >= kPlaylistLineLimit) {
            cut = true;
            continue;
        }
        line.push_back(c);
    }
    // The last line may lack its line feed.
    if (!line.empty()) finishLine();
    p.Position = -1;
    // The loaded list stands as it is, even when empty: the next advance adds no default tracks.
    p.Rebuild = false;
    return true;
}

void SavePlaylistFile() {
    std::error_code error;
    std::filesystem::create_directories(GetDataFolder() + "/SavedGame", error);
    std::string text;
    for (const std::string& track : MusicPlaylist().Tracks) {
        text += track;
        text += '\n';
    }
    if (!WriteFileAtomically(PlaylistFilePath(), text)) LogUnwritableSettingsFile(PlaylistFilePath());
}

std::string NextPlaylistTrack() {
    Playlist& p = MusicPlaylist();
    // 1. A pending rebuild starts at the first track of the new list.
    if (p.Rebuild) {
        BuildDefaultPlaylist();
        p.Position = 0;
    } else {
        ++p.Position;
    }
    // 2-3.
    if (p.Tracks.empty()) return {};
    // Past the end the list starts over: with 3 tracks the positions run 0, 1, 2, 0.
    if (p.Position < 0 || p.Position >= static_cast<int32_t>(p.Tracks.size())) p.Position = 0;
    return p.Tracks[static_cast<size_t>(p.Position)];
}

void PlayNextPlaylistTrack(MusicStream& stream) {
    // Start does not tell the listener about a track it replaces, so this loop is not entered
    // again from within. Each try moves on by one track, so a short list is gone through several
    // times; an empty list gives Start an empty path, which it refuses.
    for (int tries = 0; tries < kPlaylistStartTries; ++tries) {
        if (stream.Start(NextPlaylistTrack())) return;
    }
    LogLine("Playlist: no playable track, music off\n");
    stream.SetListener(nullptr);
}

void StartMusic() {
    MusicStream& stream = TheMusicStream();
    if (!SoundSystem::State().enabled || !Config.MusicEnable || stream.Running()) return;
    stream.SetListener(&PlaylistListener());
    // Stop tells the listener, which starts the next track.
    stream.Stop();
}

void StopMusic() {
    MusicStream& stream = TheMusicStream();
    // Detached before Stop, or the listener would be told of the end and start the next track.
    stream.SetListener(nullptr);
    stream.Stop();
}

}  // namespace bm
