/*
 * Shows the folders found on disk above the playlist and edits the playlist the music plays from.
 * Entry n of playlistFolder.tracks stands for entry n of MusicPlaylist().Tracks;
 * BuildPlaylistFolder brings the two in line and Confirm changes both together. mode says where
 * the focus works: 0 the buttons, 1 the folder's tracks, 2 the playlist; Confirm enters a list and
 * Back leaves it. ShowFolderTracks and ShowPlaylist rebuild their list from scratch, reading mode
 * and the remembered selection id, so both must be set before the call. Update only moves the tick
 * when the playing position changes.
 */
#include "frontend/pages/music_manager_page.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "audio/playlist.h"
#include "frontend/front_end.h"
#include "frontend/page_operations.h"
#include "frontend/pages/main_menu_page.h"
#include "frontend/ui/animators.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/frame_box.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/resources.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"
#include "platform/log.h"
#include "platform/text/text_database.h"

namespace bm {

namespace {

// An item's id is its list's base plus its index, which lets Confirm tell buttons (1 to 5), folder
// tracks and playlist entries apart by range. The ranges stay separate as long as a folder has at
// most 10000 tracks.
constexpr uint32_t kFolderFirstId = 10000;
constexpr uint32_t kPlaylistFirstId = 20000;
constexpr uint32_t kAreaTitleColour = 0xFFF2DAA8u;
constexpr const char* kTick = " ${FChen}";

bool SameText(const std::string& a, const std::string& b) {
    // The sizes are compared first because this form of std::equal would read past the end of a
    // shorter b. The casts are needed because tolower is undefined for negative values other than
    // EOF, which bytes above 127 give where char is signed.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// A folder's identity on its file system, so that a link back up the tree
// is seen as a folder already scanned.
struct FolderId {
    dev_t device;
    ino_t inode;
    bool operator<(const FolderId& o) const {
        // An inode number is unique only within its device, so the device is compared first.
        return device != o.device ? device < o.device : inode < o.inode;
    }
};

// Each folder becomes a record of its own with just its direct tracks. The record is appended
// after the subfolders have been scanned, so a folder "Rock" inside "Music" stands before "Music"
// in the list.
void ScanFolder(std::vector<MusicFolder>& folders, const std::string& displayName, const std::string& folder,
                std::set<FolderId>& seen) {
    MusicFolder record;
    record.name = ShortenTrackName(displayName);
    std::error_code error;
    // Track paths are built on the directory that is current during the scan, so a later change of
    // directory does not break them.
    const std::filesystem::path base = std::filesystem::current_path(error) / folder;
    struct stat info {};
    // stat follows links, so a link yields the device and inode of the folder it points to. That
    // is what the test below needs to stop an endless descent.
    const bool exists = ::stat(base.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    if (exists && !seen.insert({info.st_dev, info.st_ino}).second) {
        // A link back to a folder already scanned: not listed again.
        LogLine("Music: \"%s\" leads back to a folder already scanned; it is left out\n", folder.c_str());
        return;
    }
    if (exists) {
        std::vector<std::string> names;
        // A read error ends the loop, and the names gathered so far are still used.
        for (std::filesystem::directory_iterator it(base, error), end; !error && it != end;
             it.increment(error))
            names.push_back(it->path().filename().string());
        // The iterator's order is unspecified; sorting makes the list the same on each visit. The
        // order is by bytes, so "Zebra" comes before "apple".
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const std::filesystem::path path = base / name;
            if (std::filesystem::is_directory(path, error)) {
                ScanFolder(folders, name, folder + "/" + name, seen);
            } else if (auto track = MakeMusicTrack(path.string())) {
                record.tracks.push_back(std::move(*track));
            }
        }
    }
    // A folder that does not exist is listed too, as an empty record.
    folders.push_back(std::move(record));
}

uint32_t LabelColourFor(bool active) {
    return active ? 0xFFC7A76Cu : 0xFF726856u;
}

// The two lists' items.
class MusicTrackItemSource final : public FrameBoxItemSource {
public:
    // Keeps only a reference to the folder, which must stay alive and unchanged while items are
    // created. A ticked index of -1 matches no row.
    MusicTrackItemSource(const MusicFolder& folder, uint32_t first, int32_t selection, bool active,
                         int32_t ticked)
        : folder_(folder), active_(active), ticked_(ticked) {
        itemCount = static_cast<int32_t>(folder.tracks.size());
        visibleRows = 7;
        firstId = first;
        initialSelection = selection;
        itemWidth = 400.0f;
        rowHeight = 33.0f;
    }
    Widget* CreateItem(FrameBox* box, float x, float y, float width, float height, int32_t index) override {
        TextLabel* item =
            CreateTextLabel(box, x, y, width, height, kMenuBoldFont, "", LabelColourFor(active_));
        if (item == nullptr) return nullptr;
        item->text = folder_.tracks[static_cast<size_t>(index)].name;
        if (index == ticked_) item->text += kTick;
        item->highlightColour = active_ ? 0xFFFFFFFFu : 0xFFA69575u;
        item->textFlags = 0x21;
        const float nominal = item->font != nullptr ? item->font->NominalSize() : 0.0f;
        // Scales the font to a height of 33: a nominal size of 22 gives 1.5. Without a font, or
        // with a size of zero, 10 is assumed and the result is 3.3.
        item->textSize = 33.0f / (nominal > 0.0f ? nominal : 10.0f);
        item->flags |= widget_flag::kSelectable | widget_flag::kNavigable | widget_flag::kHighlightOnFocus;
        return item;
    }

private:
    const MusicFolder& folder_;
    bool active_;
    int32_t ticked_;
};

TextLabel* AreaLabel(Widget* area, float x, uint32_t flags, float size) {
    // The text is a placeholder; each of the page's four labels gets its real text through
    // SetText, which fits the label again.
    TextLabel* label = CreateTextLabel(area, x, 6.0f, 0.0f, 50.0f, kMenuBoldFont, "xxxxx", kAreaTitleColour);
    if (label == nullptr) return nullptr;
    label->textFlags = flags;
    // Sizes in units of the pack's fonts.
    const float nominal = label->font != nullptr ? label->font->NominalSize() : 0.0f;
    label->textSize = size / (nominal > 0.0f ? nominal : 10.0f);
    FitLabelToText(label);
    return label;
}

void SetText(TextLabel* label, const std::string& text) {
    // A label that could not be created is passed over, so callers need not check.
    if (label == nullptr) return;
    label->text = text;
    FitLabelToText(label);
}

// The music again from the playlist's first track.
void RestartMusic() {
    StopMusic();
    MusicPlaylist().Position = -1;
    StartMusic();
}

}  // namespace

// ---- Tracks and folders --------------------------------------------------------------

std::string ShortenTrackName(const std::string& name) {
    // Up to 30 bytes pass unchanged. A longer name keeps 29 and gets one closing byte, so the
    // result never exceeds 30.
    if (name.size() <= 30) return name;
    return name.substr(0, 29) + '\x85';
}

// Empty means the file is not one of the default tracks, and MakeMusicTrack then keeps the file
// name.
std::string DefaultTrackTitle(const std::string& fileName) {
    for (int i = 0; i < kDefaultTrackCount; ++i) {
        const std::string file = kDefaultTracks[i];
        if (!SameText(file, fileName)) continue;
        if (i == 0) return "Main theme";
        // The title comes from the list's spelling and not from the file's: a list entry
        // "night_drive.ogg" gives "Night drive".
        std::string title = file.substr(0, file.rfind('.'));
        std::replace(title.begin(), title.end(), '_', ' ');
        if (!title.empty()) title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
        return title;
    }
    return {};
}

// Judges a file by its extension and type without opening it. BuildPlaylistFolder relies on the
// empty result to sort out tracks whose files are gone.
std::optional<MusicTrack> MakeMusicTrack(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.find_last_of("/\\");
    // A dot before the last slash belongs to a folder: "my.music/song" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
    const std::string extension = path.substr(dot);
    static const char* const kExtensions[] = {".WAV", ".WMA", ".MP3",  ".MP2", ".OGG",
                                              ".AC3", ".AIF", ".AIFF", ".FLAC"};
    if (std::none_of(std::begin(kExtensions), std::end(kExtensions),
                     [&](const char* e) { return SameText(extension, e); }))
        return std::nullopt;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (const std::string title = DefaultTrackTitle(name); !title.empty()) name = title;
    // Only the shown name is shortened; the path stays whole, because the playlist takes its
    // entries from it.
    return MusicTrack{ShortenTrackName(name), path};
}

void ScanMusicFolder(std::vector<MusicFolder>& folders, const std::string& displayName,
                     const std::string& folder) {
    // A new set for each call: links are caught within one tree, while a folder reachable from two
    // separately scanned trees is listed under both.
    std::set<FolderId> seen;
    ScanFolder(folders, displayName, folder, seen);
}

void BuildPlaylistFolder(MusicFolder& record) {
    record.name = "Playlist";
    record.tracks.clear();
    Playlist& playlist = MusicPlaylist();
    std::vector<std::string> accepted;
    for (const std::string& path : playlist.Tracks) {
        if (auto track = MakeMusicTrack(path)) {
            record.tracks.push_back(std::move(*track));
            accepted.push_back(path);
        }
    }
    // Equal sizes mean nothing was dropped, and the music plays on undisturbed.
    if (accepted.size() == playlist.Tracks.size()) return;
    // Dropping entries shifts the ones behind them, so the old Position could mean another track.
    // The music is stopped before the list is exchanged and starts over from the new one.
    StopMusic();
    playlist.Tracks = std::move(accepted);
    playlist.Position = -1;
    StartMusic();
}

// ---- The page ---------------------------------------------------------------------------

MusicManagerPage::MusicManagerPage(Widget* parentIn, FrontEnd& frontEnd)
    : PlainPage(parentIn), frontEnd_(frontEnd) {
    layout = drawn = {0.0f, 0.0f, 1280.0f, 720.0f};
    ScanMusicFolder(folders, std::string(frontEnd_.Database.GetUiText(1)) + " Soundtracks", "Music");
    ScanMusicFolder(folders, frontEnd_.Database.GetUiText(781), "MyMusic");
    // Has to run before ShowPlaylist below, which lists playlistFolder and takes the tick from
    // Position.
    BuildPlaylistFolder(playlistFolder);
    BackgroundDesc desc;
    desc.title = "[780]";
    background = CreateBackground(this, desc, true);
    Widget* under = background != nullptr ? static_cast<Widget*>(background) : this;
    upperArea = CreateImageWidget(under, 100.0f, 110.0f, 640.0f, 256.0f, "BGrounds\\MusicManagerArea.tga");
    Widget* upper = upperArea != nullptr ? static_cast<Widget*>(upperArea) : under;
    folderNameLabel = AreaLabel(upper, 21.0f, 0, 30.0f);
    countLabelTop = AreaLabel(upper, 506.0f, 0x12, 24.0f);
    // Corner coordinates within the shared arrow image, in the same corner order for both sides:
    // the left arrow uses x from 0 to 0.5, the right one x from 0.5 to 1, both with y from 0 to
    // 0.5.
    const float left[4][2] = {{0.0f, 0.5f}, {0.0f, 0.0f}, {0.5f, 0.0f}, {0.5f, 0.5f}};
    const float right[4][2] = {{0.5f, 0.5f}, {0.5f, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.5f}};
    for (int side = 0; side < 2; ++side) {
        ImageWidget* arrow =
            CreateImageWidget(upper, side == 0 ? 17.0f : 500.0f, 119.0f, 40.0f, 40.0f, "Icons\\Arrows.tga");
        if (arrow == nullptr) continue;
        for (int i = 0; i < 4; ++i) {
            arrow->corners[i][0] = (side == 0 ? left : right)[i][0];
            arrow->corners[i][1] = (side == 0 ? left : right)[i][1];
        }
        auto* pulse = new PulseAnimator;
        pulse->on = true;
        arrow->AddAnimator(pulse);
    }
    // Needs the area and the two labels made above, since it places the list in the one and fills
    // the others. ShowPlaylist depends on the lower area in the same way.
    ShowFolderTracks();
    lowerArea = CreateImageWidget(under, 100.0f, 390.0f, 640.0f, 256.0f, "BGrounds\\MusicManagerArea.tga");
    Widget* lower = lowerArea != nullptr ? static_cast<Widget*>(lowerArea) : under;
    playlistTitleLabel = AreaLabel(lower, 21.0f, 0, 30.0f);
    SetText(playlistTitleLabel, frontEnd_.Database.GetUiText(380));
    countLabelBottom = AreaLabel(lower, 506.0f, 0x12, 24.0f);
    ShowPlaylist();
    // The ids 1 to 5 are the cases of Confirm and the range SetButtonColours walks through.
    const ButtonEntry buttons[] = {
        {"[775]", 1, 32.0f}, {"[776]", 2, 172.0f}, {"[777]", 3, 32.0f},
        {"[778]", 4, 32.0f}, {"[783]", 5, 32.0f},
    };
    CreateButtonColumn(this, buttons, 5, 30.0f);
}

std::string MusicManagerPage::CountText(size_t count) const {
    // The database's text is never a format of its own: the count goes in
    // where it asks for a number.
    return InsertTextValue(frontEnd_.Database.GetUiText(763), static_cast<int64_t>(count));
}

const char* MusicManagerPage::FolderTrackName(int32_t n) const {
    // The sign is tested before the cast, which would turn a negative index into a huge one. The
    // returned pointer belongs to the track's own string and lasts only until the folders change.
    if (currentFolder < 0 || static_cast<size_t>(currentFolder) >= folders.size()) return nullptr;
    const MusicFolder& folder = folders[static_cast<size_t>(currentFolder)];
    if (n < 0 || static_cast<size_t>(n) >= folder.tracks.size()) return nullptr;
    return folder.tracks[static_cast<size_t>(n)].name.c_str();
}

const char* MusicManagerPage::PlaylistEntryName(int32_t n) const {
    // The pointer is good only until the playlist is next edited; Update copies the text at once.
    if (n < 0 || static_cast<size_t>(n) >= playlistFolder.tracks.size()) return nullptr;
    return playlistFolder.tracks[static_cast<size_t>(n)].name.c_str();
}

void MusicManagerPage::ShowFolderTracks() {
    FrameBox* old = folderList;
    // The member lets go of the old list before the new one is built; the old one is destroyed
    // last, through the local.
    folderList = nullptr;
    // The item source holds a reference and needs a folder to refer to even when there is none to
    // show.
    static const MusicFolder kNone;
    // The cast turns a negative index into a huge one, so a single comparison rejects both ends.
    const MusicFolder& folder = static_cast<size_t>(currentFolder) < folders.size()
                                    ? folders[static_cast<size_t>(currentFolder)]
                                    : kNone;
    // The remembered id becomes an index for the list: 10004 gives 4. Nothing is ticked here, as
    // the tick belongs to the playlist.
    MusicTrackItemSource source(folder, kFolderFirstId,
                                folderSelectionId - static_cast<int32_t>(kFolderFirstId), mode == 1, -1);
    folderList = CreateFrameBox(upperArea != nullptr ? static_cast<Widget*>(upperArea) : this, source);
    if (folderList != nullptr)
        PlaceWidget(folderList, 62.0f, 20.0f, folderList->layout.width, folderList->layout.height);
    SetText(countLabelTop, CountText(folder.tracks.size()));
    SetText(folderNameLabel, folder.name);
    Widget::Destroy(old);
}

void MusicManagerPage::ShowPlaylist() {
    FrameBox* old = playlistList;
    playlistList = nullptr;
    // Recorded together with the list, so Update has nothing to do until the position moves again.
    shownTrackIndex = MusicPlaylist().Position;
    MusicTrackItemSource source(playlistFolder, kPlaylistFirstId,
                                playlistSelectionId - static_cast<int32_t>(kPlaylistFirstId), mode == 2,
                                shownTrackIndex);
    playlistList = CreateFrameBox(lowerArea != nullptr ? static_cast<Widget*>(lowerArea) : this, source);
    if (playlistList != nullptr)
        PlaceWidget(playlistList, 62.0f, 20.0f, playlistList->layout.width, playlistList->layout.height);
    SetText(countLabelBottom, CountText(playlistFolder.tracks.size()));
    Widget::Destroy(old);
}

// With dim set, the marked button gets a shade of its own and the other four a common one, which
// shows what opened the active list. Without dim, marked has no effect.
void MusicManagerPage::SetButtonColours(bool dim, int32_t marked) {
    for (uint32_t button = 1; button <= 5; ++button) {
        Widget* label = FindById(button, firstChild);
        if (label == nullptr) continue;
        uint32_t shade = 0xFFC7A76Cu;
        if (dim) shade = static_cast<int32_t>(button) == marked ? 0xFFA69575u : 0xFF726856u;
        label->SetColour(shade);
    }
}

// Compares the playing position with the one last shown and retexts just the two rows concerned,
// so the list and its focus stay as they are.
bool MusicManagerPage::Update(float) {
    const int32_t current = MusicPlaylist().Position;
    if (current == shownTrackIndex) return true;
    auto retext = [&](int32_t index, bool ticked) {
        // An index below zero stands for no track, so a change from or to it touches one row only.
        if (index < 0 || playlistList == nullptr) return;
        auto* item = dynamic_cast<TextLabel*>(playlistList->FindById(
            kPlaylistFirstId + static_cast<uint32_t>(index), playlistList->firstChild));
        const char* name = PlaylistEntryName(index);
        if (item == nullptr || name == nullptr) return;
        // Starting from the plain name removes an old tick; appending to the present text would
        // leave it there.
        item->text = name;
        if (ticked) item->text += kTick;
    };
    retext(shownTrackIndex, false);
    retext(current, true);
    shownTrackIndex = current;
    return true;
}

// Call it after a list is rebuilt, because it looks among the widgets present now. If the id is
// not found, the focus stays where it is.
void MusicManagerPage::FocusId(uint32_t wanted) {
    Widget* w = FindById(wanted, firstChild);
    if (w != nullptr && root != nullptr && root->input != nullptr) root->input->SetFocus(w->focusSlot, w);
}

void MusicManagerPage::OnKey(int32_t key, int32_t slot) {
    Widget* focused = nullptr;
    if (root != nullptr && root->input != nullptr && slot >= 0 && slot < UiInput::kSources)
        focused = root->input->focus[slot];
    if (key == ui_key::kLeft || key == ui_key::kRight) {
        if (folders.empty()) return;
        PlaySound(3);
        const auto count = static_cast<int32_t>(folders.size());
        // Adding count - 1 steps back without a negative operand for the remainder: from folder 0
        // of 3, left gives (0 + 2) % 3 = 2.
        currentFolder = (currentFolder + (key == ui_key::kLeft ? count - 1 : 1)) % count;
        // The remembered row belonged to the folder just left, so the new one starts at its first
        // track.
        folderSelectionId = static_cast<int32_t>(kFolderFirstId);
        ShowFolderTracks();
        // In mode 1 the focus was on an item of the list that has just been replaced.
        if (mode == 1) FocusId(kFolderFirstId);
        return;
    }
    if (key == ui_key::kConfirm && focused != nullptr) {
        Confirm(focused->id);
        return;
    }
    if (key == ui_key::kCancel) Back(focused);
}

void MusicManagerPage::Confirm(uint32_t item) {
    Playlist& playlist = MusicPlaylist();
    // Points into folders; nothing in this method changes that vector, so the pointer holds
    // throughout.
    MusicFolder* folder = static_cast<size_t>(currentFolder) < folders.size()
                              ? &folders[static_cast<size_t>(currentFolder)]
                              : nullptr;
    if (item >= 1 && item <= 5) {
        // Remembered so that the focus can return to this button when its list is left.
        lastButtonId = static_cast<int32_t>(item);
        switch (item) {
            case 1:
                if (folder == nullptr || folder->tracks.empty()) return;
                PlaySound(0);
                // Set before the rebuild, which picks the active colours by it. The focus follows
                // afterwards, since its target is an item of the new list.
                mode = 1;
                ShowFolderTracks();
                FocusId(static_cast<uint32_t>(folderSelectionId));
                SetButtonColours(true, 1);
                return;
            case 2: {
                const size_t adding = folder != nullptr ? folder->tracks.size() : 0;
                // A folder is added whole or not at all: if the sum reaches the limit, nothing
                // changes.
                if (playlist.Tracks.size() + adding >= kPlaylistLimit) return;
                PlaySound(0);
                // Taken before the tracks are added, as it decides below whether the music has to
                // be started.
                const bool wasEmpty = playlistFolder.tracks.empty();
                if (folder != nullptr) {
                    for (const MusicTrack& track : folder->tracks) {
                        playlistFolder.tracks.push_back(track);
                        playlist.Tracks.push_back(track.path);
                    }
                }
                playlistSelectionId = static_cast<int32_t>(kPlaylistFirstId) +
                                      static_cast<int32_t>(playlistFolder.tracks.size()) - 1;
                ShowPlaylist();
                if (wasEmpty) {
                    RestartMusic();
                    // The restart may have changed Position after the list was drawn, so it is
                    // built again for the tick.
                    ShowPlaylist();
                }
                return;
            }
            case 3:
                if (playlistFolder.tracks.empty()) return;
                PlaySound(0);
                mode = 2;
                ShowPlaylist();
                FocusId(static_cast<uint32_t>(playlistSelectionId));
                SetButtonColours(true, 3);
                return;
            case 4:
                if (playlistFolder.tracks.empty()) return;
                PlaySound(0);
                // Both copies are emptied before the restart, so the music finds no old tracks.
                playlistFolder.tracks.clear();
                playlist.Tracks.clear();
                RestartMusic();
                playlistSelectionId = static_cast<int32_t>(kPlaylistFirstId);
                ShowPlaylist();
                return;
            default:
                PlaySound(0);
                // The music is stopped while the list is exchanged. BuildPlaylistFolder comes
                // after the default list is made, and if it has to drop missing files it restarts
                // the music itself.
                StopMusic();
                playlistFolder.tracks.clear();
                playlist.Tracks.clear();
                BuildDefaultPlaylist();
                StartMusic();
                BuildPlaylistFolder(playlistFolder);
                playlistSelectionId = static_cast<int32_t>(kPlaylistFirstId);
                ShowPlaylist();
                return;
        }
    }
    if (item >= kFolderFirstId && item < kPlaylistFirstId) {
        const size_t n = item - kFolderFirstId;
        if (folder == nullptr || n >= folder->tracks.size() || playlist.Tracks.size() >= kPlaylistLimit)
            return;
        PlaySound(0);
        const bool wasEmpty = playlist.Tracks.empty();
        playlistFolder.tracks.push_back(folder->tracks[n]);
        playlist.Tracks.push_back(folder->tracks[n].path);
        playlistSelectionId =
            static_cast<int32_t>(kPlaylistFirstId) + static_cast<int32_t>(playlistFolder.tracks.size()) - 1;
        // The restart comes before the rebuild, so one ShowPlaylist is enough to show both the new
        // row and the tick.
        if (wasEmpty) RestartMusic();
        ShowPlaylist();
        return;
    }
    if (item >= kPlaylistFirstId && item < kPlaylistFirstId + 10000 && !playlistFolder.tracks.empty()) {
        const auto n = static_cast<int32_t>(item - kPlaylistFirstId);
        if (static_cast<size_t>(n) >= playlistFolder.tracks.size()) return;
        PlaySound(0);
        playlistFolder.tracks.erase(playlistFolder.tracks.begin() + n);
        if (static_cast<size_t>(n) < playlist.Tracks.size())
            playlist.Tracks.erase(playlist.Tracks.begin() + n);
        // Removing the playing track starts the music over from the first one. Removing one behind
        // it needs no correction, since the playing index does not move.
        if (n == playlist.Position) {
            RestartMusic();
        } else if (n < playlist.Position) {
            --playlist.Position;  // the same track plays on
        }
        const auto count = static_cast<int32_t>(playlistFolder.tracks.size());
        // The cursor stays at the same index or moves to the new last row. Removing index 4 of
        // five leaves four rows, and min(4, 3) gives id 20003. For an emptied list, max keeps the
        // index at 0.
        playlistSelectionId = static_cast<int32_t>(kPlaylistFirstId) + std::min(n, std::max(count - 1, 0));
        ShowPlaylist();
        FocusId(static_cast<uint32_t>(playlistSelectionId));
        // With nothing left to select, the page leaves mode 2 as Back would: the list is redrawn
        // inactive and the focus returns to the button that opened it.
        if (playlistFolder.tracks.empty()) {
            mode = 0;
            ShowPlaylist();
            FocusId(static_cast<uint32_t>(lastButtonId));
            SetButtonColours(false, 0);
        }
    }
}

void MusicManagerPage::Back(Widget* focused) {
    PlaySound(2);
    if (mode == 0) {
        // Edits reach the running playlist at once, but within this page the file is written only
        // here, on leaving.
        SavePlaylistFile();
        CreateMainMenuPage(frontEnd_.Root, frontEnd_);
        Widget::Destroy(this);
        return;
    }
    if (mode == 1) {
        // Only an id from this list is remembered, so a focus resting elsewhere does not spoil the
        // row the list opens on next time.
        if (focused != nullptr && focused->id >= kFolderFirstId && focused->id < kPlaylistFirstId)
            folderSelectionId = static_cast<int32_t>(focused->id);
        mode = 0;
        ShowFolderTracks();
    } else {
        if (focused != nullptr && focused->id >= kPlaylistFirstId)
            playlistSelectionId = static_cast<int32_t>(focused->id);
        // Set before the rebuild, so the list is drawn in its inactive colours.
        mode = 0;
        ShowPlaylist();
    }
    FocusId(static_cast<uint32_t>(lastButtonId));
    SetButtonColours(false, 0);
}

MusicManagerPage* CreateMusicManagerPage(Widget* parent, FrontEnd& frontEnd) {
    if (parent == nullptr) return nullptr;
    return new MusicManagerPage(parent, frontEnd);
}

}  // namespace bm
