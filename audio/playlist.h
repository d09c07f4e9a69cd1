#pragma once
// The music playlist: the WMA tracks of the menus and races, played one after
// the other by the music stream (audio/music_stream.h). It is built from the
// game's default tracks in the "Music" folder (shuffled), or read from the
// player's own list "SavedGame/Playlist.txt" in the data folder, which the
// front end's music page edits and saves. The playlist is the stream's
// listener while music runs: when a track ends, it starts the next one.
//
// Main thread only: the stream tells its listener on the main thread, and
// the front end changes the list only while the playlist is detached
// (StopMusic first).

#include <cstdint>
#include <string>
#include <vector>

#include "audio/music_stream.h"

namespace bm {

inline constexpr int kDefaultTrackCount = 18;
// The default tracks, in their order, in the folder "Music" below the
// working folder; the first is the game's main theme.
extern const char* const kDefaultTracks[kDefaultTrackCount];
// The tries of PlayNextPlaylistTrack before the playlist detaches itself.
inline constexpr int kPlaylistStartTries = 20;
// A line of the playlist file is cut after this many characters.
inline constexpr int kPlaylistLineLimit = 511;

struct Playlist {
    std::vector<std::string> Tracks;  // full paths as stored
    int32_t Position = -1;            // the current track; -1 before the first
    bool Rebuild = true;              // the next advance appends the default tracks first
};

// The one playlist.
Playlist& MusicPlaylist();

// Appends the default tracks that exist, shuffles the whole list with 90
// swaps of SimpleRandom, position -1, rebuild flag cleared.
void BuildDefaultPlaylist();
// Replaces the list with the existing files named in "SavedGame/Playlist.txt"
// of the data folder; false (list unchanged) when it cannot be opened. A
// line ends at its first tab, carriage return or line feed and is cut after
// 511 characters; a name that is missing or lies outside the game's folders
// is dropped.
[[nodiscard]] bool LoadPlaylistFile();
// Writes the list to "SavedGame/Playlist.txt" of the data folder (creating
// "SavedGame"), one "%s\n" line per track, through a temporary file and a
// rename. Failures are not reported.
void SavePlaylistFile();
// Advances and returns the new current track; empty for an empty list.
std::string NextPlaylistTrack();
// Starts the next playable track on the stream; after 20 failed starts the
// playlist detaches itself (music stays off until StartMusic).
void PlayNextPlaylistTrack(MusicStream& stream);
// With sound and music on and no track playing: the playlist becomes the
// stream's listener and the next track starts.
void StartMusic();
// Detaches the playlist and stops the stream.
void StopMusic();

// The playlist's listener object (PlayNextPlaylistTrack on every track end).
MusicStreamListener& PlaylistListener();

}  // namespace bm
