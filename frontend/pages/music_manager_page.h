#pragma once
// The music manager page: the music folders below the game folder ("Music"
// with the soundtrack and "MyMusic" for the player's own files) with their
// playable files, and the playlist the music player streams. Tracks are
// added by confirming them in a folder and removed by confirming them in
// the playlist; five buttons browse the folder, add the whole folder,
// browse the playlist, clear it, or bring back the soundtrack. The page
// edits the player's playlist at once; leaving it saves the playlist file.
//
// Thread rule: main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frontend/ui/menu_page.h"

namespace bm {

class BackgroundWidget;
class FrameBox;
class FrontEnd;
class ImageWidget;
class TextLabel;

struct MusicTrack {
    std::string name;  // shown
    std::string path;
};

struct MusicFolder {
    std::string name;
    std::vector<MusicTrack> tracks;
};

// The most paths the playlist holds.
inline constexpr size_t kPlaylistLimit = 9998;

// A playable file's track (its extension one of the music formats, the file
// present); the soundtrack's files get their titles.
std::optional<MusicTrack> MakeMusicTrack(const std::string& path);
// Names of more than 30 characters: the first 29 and an ellipsis (0x85).
std::string ShortenTrackName(const std::string& name);
// The title of a soundtrack file ("Main theme" for the first; else the name
// without extension, blanks for underscores, the first letter in capitals);
// empty for any other name.
std::string DefaultTrackTitle(const std::string& fileName);
// Appends the records of a folder below the working folder: every
// subfolder's records first (in name order), then the folder's own, also
// when it holds no track or does not exist. A folder reached a second time
// (a link back up the tree) is not scanned again.
void ScanMusicFolder(std::vector<MusicFolder>& folders, const std::string& displayName,
                     const std::string& folder);
// The playlist's tracks as a record named "Playlist"; paths that are no
// playable file any more leave the playlist, and the music starts again.
void BuildPlaylistFolder(MusicFolder& record);

class MusicManagerPage final : public PlainPage {
public:
    MusicManagerPage(Widget* parent, FrontEnd& frontEnd);
    bool Update(float dt) override;
    void OnKey(int32_t key, int32_t slot) override;

    const char* FolderTrackName(int32_t n) const;
    const char* PlaylistEntryName(int32_t n) const;
    void ShowFolderTracks();
    void ShowPlaylist();
    void SetButtonColours(bool dim, int32_t marked);

    std::vector<MusicFolder> folders;
    MusicFolder playlistFolder;
    int32_t currentFolder = 0;
    int32_t shownTrackIndex = -1;
    BackgroundWidget* background = nullptr;
    TextLabel* countLabelTop = nullptr;
    TextLabel* countLabelBottom = nullptr;
    TextLabel* folderNameLabel = nullptr;
    TextLabel* playlistTitleLabel = nullptr;
    ImageWidget* upperArea = nullptr;
    ImageWidget* lowerArea = nullptr;
    FrameBox* folderList = nullptr;
    FrameBox* playlistList = nullptr;
    int32_t mode = 0;  // 0 the buttons, 1 the folder list, 2 the playlist
    int32_t lastButtonId = 1;
    int32_t folderSelectionId = 10000;
    int32_t playlistSelectionId = 20000;

private:
    void Confirm(uint32_t id);
    void Back(Widget* focused);
    void FocusId(uint32_t id);
    std::string CountText(size_t count) const;
    FrontEnd& frontEnd_;
};

// Null without a parent.
MusicManagerPage* CreateMusicManagerPage(Widget* parent, FrontEnd& frontEnd);

}  // namespace bm
