#include "tools/datapack/data_pack.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string_view>

#include "platform/ini_file.h"
#include "platform/strings.h"
#include "platform/window/working_folder.h"
#include "tests/support/damage_writer.h"
#include "tests/support/hud_layout_writers.h"
#include "tests/support/map_layout_writers.h"
#include "tests/support/mission_scripts.h"
#include "tests/support/race_hud_writers.h"
#include "tests/support/race_model_writers.h"
#include "tests/support/race_sound_writers.h"
#include "tests/support/replay_overlay_writers.h"
#include "tools/datapack/car_pack.h"
#include "tools/datapack/career_pack.h"
#include "tools/datapack/effects_pack.h"
#include "tools/datapack/frontend_pack.h"
#include "tools/datapack/pack_fonts.h"
#include "tools/datapack/pack_objects.h"
#include "tools/datapack/pack_scripts.h"
#include "tools/datapack/pack_sky.h"
#include "tools/datapack/pack_sounds.h"
#include "tools/datapack/pack_terrain.h"
#include "tools/datapack/pack_textures.h"
#include "tools/datapack/town_level.h"
#include "tools/datapack/traffic_pack.h"

namespace bm::datapack {
namespace {

namespace fs = std::filesystem;

constexpr char kStampHead[] = "BrindleMarch data pack ";

std::vector<uint8_t> Bytes(std::string_view text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The files that every variant holds alike, below the variant's folder:
// the level's textures, the planting, the roads, the objects and trees, the
// balloon's path and the construction site.
std::vector<PackFile> CommonVariantFiles() {
    std::vector<PackFile> files;
    AddDemoGroundTextures(files, "");
    files.push_back({"Extra/Planting.plg", DemoPlanting()});
    files.push_back({"Extra/Plants.PTX", PlantTexture()});
    // The road network, the waypoint route and track 0 (a loop without
    // track objects).
    files.push_back({"Demo.wyp", DemoWaypoints()});
    files.push_back({"Tracks/Roads.net", DemoRoadNet()});
    files.push_back({"Tracks/Demo_00.tob", DemoTrackObjects()});
    files.push_back({"Tracks/Demo_00.trk", DemoTrack()});
    AddDemoObjectFiles(files, "");
    files.push_back({"Demo.sni", DemoPathObjects()});
    files.push_back({"Dyn/Baustelle.dyn", DemoConstructionSite()});
    files.push_back({"Demo.trg", DemoTriggers()});
    return files;
}

// A variant's own files: its look, its level (by night with the lamps'
// light on the road) and the shadows of its sun or moon; then the common
// ones.
void AddVariant(std::vector<PackFile>& files, int variant, bool night, const std::vector<PackFile>& common) {
    char folder[64];
    std::snprintf(folder, sizeof folder, "Scenarios/Demo/V%d/", variant);
    const std::string base = folder;
    AddVariantLook(files, base, night);
    const DemoLevel level = BuildDemoLevel(night);
    files.push_back({base + "Demo.geo", test::WriteGeo(level.geo)});
    files.push_back({base + "Demo.qad", test::WriteQad(level.qad)});
    float sun[3];
    DemoSunDirection(night, sun);
    files.push_back({base + "Extra/ShdwMap.smp", DemoShadowMap(sun)});
    files.push_back({base + "Extra/ShdwMap.shg", DemoShadowGeometry(sun)});
    for (const PackFile& file : common)
        files.push_back({base + file.path, file.bytes});
}

// The existing entry of a folder whose name matches without regard to case,
// or the name itself below the folder.
fs::path MatchEntry(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (EqualsNoCase(it->path().filename().string(), name)) return it->path();
    }
    return folder / name;
}

// The native path of a relative pack path below the folder, every component
// matched without regard to case (as the game finds them).
fs::path NativePath(const std::string& folder, const std::string& relative) {
    fs::path path = folder;
    std::stringstream parts(relative);
    for (std::string part; std::getline(parts, part, '/');)
        path = MatchEntry(path, part);
    return path;
}

bool WriteOne(const fs::path& path, const std::vector<uint8_t>& bytes, FileFlush flush) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return false;
    return WriteFileAtomically(
        path.string(), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), flush);
}

std::optional<std::vector<uint8_t>> ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // In blocks rather than byte by byte: the check reads every file of the
    // pack.
    std::vector<uint8_t> bytes;
    char block[1 << 16];
    while (in.read(block, sizeof block) || in.gcount() > 0)
        bytes.insert(bytes.end(), block, block + in.gcount());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// Only the two stamps are flushed to the disk: the unfinished one so that
// a run cut short by a crash is taken for an older pack, the last one so
// that it is whole. A pack file lost in a crash after the last stamp
// differs from the size and hash the stamp lists, and the next run writes
// the pack again; flushing every file would double the time of a run.
bool WritePack(const std::string& folder, const std::vector<PackFile>& files) {
    if (!WriteOne(NativePath(folder, kStampPath), Bytes(StampText(0, {})), FileFlush::ToDisk)) return false;
    for (const PackFile& file : files) {
        if (!WriteOne(NativePath(folder, file.path), file.bytes, FileFlush::None)) return false;
    }
    return WriteOne(NativePath(folder, kStampPath), Bytes(StampText(kDataPackVersion, files)),
                    FileFlush::ToDisk);
}

}  // namespace

// The race's own sounds that the race sound plays: skid and rolling per
// surface, wind, a flat tyre's wobble and flapping, a damaged engine, the
// gearbox between gears, nitro, siren, the checkpoint beep, the timer's tick
// and beep, the gun and every collision; and the bird of the Demo's one-shot
// emitter.
void AddRaceSounds(std::vector<PackFile>& files) {
    const char* surfaces[3][2] = {{"asph", "asph"}, {"gras", "gras"}, {"schot", "scho"}};
    for (int32_t c = 0; c < 3; ++c) {
        files.push_back({std::string("Sounds/rb_") + surfaces[c][0] + ".wav", test::SkidSound(c)});
        files.push_back({std::string("Sounds/ru_") + surfaces[c][1] + ".wav", test::RollSound(c)});
    }
    files.push_back({"Sounds/fa_wind.wav", test::DrivingWindSound()});
    files.push_back({"Sounds/rd_eier.wav", test::WobbleSound()});
    files.push_back({"Sounds/ge_ausf.wav", test::GearWhineSound()});
    files.push_back({"Sounds/nb_einse.wav", test::NitroSound()});
    files.push_back({"Sounds/Sirene.wav", test::SirenSound()});
    files.push_back({"Sounds/waypoint.wav", test::WaypointSound()});
    files.push_back({"Sounds/Vogel.wav", test::BirdSound()});
    files.push_back({"Sounds/gun_load.wav", test::GunLoadSound()});
    files.push_back({"Sounds/gun_shoot.wav", test::GunShootSound()});
    files.push_back({"Sounds/gun_hit.wav", test::GunHitSound()});
    files.push_back({"Sounds/rd_platz.wav", test::FlatTyreSound()});
    files.push_back({"Sounds/fg_motor.wav", test::EngineDamageSound()});
    files.push_back({"Sounds/ticktick.wav", test::TimerTickSound()});
    files.push_back({"Sounds/pieppiep.wav", test::TimerBeepSound()});
    files.push_back({"Sounds/msg_in.wav", test::MessageBlendInSound()});
    files.push_back({"Sounds/msg_out.wav", test::MessageBlendOutSound()});
    files.push_back({"Sounds/msg_count.wav", test::MessageCountUpSound()});
    files.push_back({"Sounds/msg_success.wav", test::MessageSuccessSound()});
    files.push_back({"Sounds/msg_failure.wav", test::MessageFailureSound()});
    for (const char* name :
         {"ko_stein_l",     "ko_stein_h",    "ko_glas",       "ko_glas_krak",  "ko_metal_l",
          "ko_metal_h",     "ko_dirt_l",     "ko_dirt_h",     "ko_carcar_1_h", "ko_carcar_2_h",
          "ko_carcar_3_h",  "ko_carcar_1_l", "ko_carcar_2_l", "ko_carcar_3_l", "ko_carterr_1_l",
          "ko_carterr_1_h", "ko_holz",       "ko_pylon",      "ko_barke1",     "ko_barke2"})
        files.push_back({std::string("Sounds/") + name + ".wav", test::CollisionSound(name)});
}

// Every car folder of the pack ("Autos/<name>/<name>.mox") gets the horn and
// the siren that the car loading asks for, unless it brings its own: the
// pack's one horn and a two-tone siren.
void AddCarHornsAndSirens(std::vector<PackFile>& files) {
    std::vector<uint8_t> horn;
    std::vector<std::string> folders;
    std::map<std::string, bool> present;
    for (const PackFile& file : files) {
        present[file.path] = true;
        if (file.path.size() > 9 && file.path.ends_with("/Hupe.wav") && horn.empty()) horn = file.bytes;
        if (!file.path.starts_with("Autos/")) continue;
        const size_t slash = file.path.find('/', 6);
        if (slash == std::string::npos) continue;
        const std::string name = file.path.substr(6, slash - 6);
        if (file.path == "Autos/" + name + "/" + name + ".mox") folders.push_back(name);
    }
    const std::vector<uint8_t> siren = test::TwoToneSirenSound();
    for (const std::string& name : folders) {
        const std::string base = "Autos/" + name + "/";
        if (!horn.empty() && !present[base + "Hupe.wav"]) files.push_back({base + "Hupe.wav", horn});
        if (!present[base + "Sirene.wav"]) files.push_back({base + "Sirene.wav", siren});
    }
}

// The race's effect and marker models of "stdstuff", the split-screen picture,
// the water's bump map, the cancel hint's key, the headlights' pool, the
// cars' shared ground shadow and the headlights' beam patterns.
void AddRaceModels(std::vector<PackFile>& files) {
    files.push_back({"stdstuff/flame.mox", test::WriteMox(test::FlameModel())});
    files.push_back({"stdstuff/flame.MTL", Bytes(test::FlameMtl())});
    files.push_back({"stdstuff/fire.mox", test::WriteMox(test::FireModel())});
    files.push_back({"stdstuff/fire.MTL", Bytes(test::FlameMtl())});
    files.push_back({"stdstuff/Textures/flame.PTX", test::FlameTexture()});
    files.push_back({"stdstuff/MultiDummy.PTX", test::SplitPictureTexture()});
    files.push_back({"stdstuff/wasserbump.PTX", test::WaterBumpTexture()});
    files.push_back({"stdstuff/Escape.PTX", test::EscapeKeyTexture()});
    files.push_back({"stdstuff/LightCone.PTX", test::LightConeTexture()});
    files.push_back({"stdstuff/carshdw.PTX", test::CarShadowTexture()});
    files.push_back({"stdstuff/ScheinWerf.PTX", test::HeadlightPatternTexture(false)});
    files.push_back({"stdstuff/ScheinWerf2.PTX", test::HeadlightPatternTexture(true)});
    files.push_back({"stdstuff/Leuchtpfeil.mox", test::WriteMox(test::DirectionArrowModel())});
    files.push_back({"stdstuff/Leuchtpfeil.MTL", Bytes(test::DirectionArrowMtl())});
    files.push_back({"stdstuff/ident_pf.mox", test::WriteMox(test::MarkerIconModel())});
    files.push_back({"stdstuff/ident_pf.MTL", Bytes(test::MarkerIconMtl())});
    for (const test::RaceMarkerModel& marker : test::RaceMarkerModels()) {
        const std::string name = std::string("stdstuff/") + marker.name;
        files.push_back({name + ".mox", test::WriteMox(marker.mox)});
        files.push_back({name + ".MTL", Bytes(marker.mtl)});
    }
}

// The HUD's layout tables of the cluster, the event messages and the info
// box, with their pictures, the action indicator's icons and the race HUD
// pass's crosshair, clock and turn signs, and the replay overlay's film
// strip, logo and buttons.
void AddHudLayouts(std::vector<PackFile>& files) {
    files.push_back({"stdstuff/event.lc", Bytes(test::EventLayoutScript())});
    files.push_back({"stdstuff/combi2.lc", Bytes(test::CombiLayoutScript())});
    files.push_back({"stdstuff/event.PTX", test::EventTexture()});
    files.push_back({"stdstuff/combi2.PTX", test::ClusterTexture()});
    files.push_back({"stdstuff/Action.PTX", test::ActionTexture()});
    files.push_back({"stdstuff/HUDInfos.lc", Bytes(test::HudInfosLayoutScript())});
    files.push_back({"stdstuff/HUDInfos.PTX", test::HudInfosTexture()});
    files.push_back({"stdstuff/Elemente.PTX", test::ElementsTexture()});
    files.push_back({"stdstuff/Pfeile.PTX", test::ArrowsTexture()});
    files.push_back({"stdstuff/Filmstreifen.PTX", test::FilmStripTexture()});
    files.push_back({"stdstuff/NVX_logo.PTX", test::ReplayLogoTexture()});
    files.push_back({"stdstuff/ReplayUI.PTX", test::ReplayButtonsTexture()});
}

// The minimap's layout table and its two pictures, the map view's icons and
// its keys in each language.
void AddMapLayouts(std::vector<PackFile>& files) {
    files.push_back({"stdstuff/map.lc", Bytes(test::MapLayoutScript())});
    files.push_back({"stdstuff/map.PTX", test::MapSymbolsTexture()});
    files.push_back({"stdstuff/map2.PTX", test::MapFrameTexture()});
    files.push_back({"stdstuff/mapinfos.PTX", test::MapInfosTexture()});
    for (const char* language : {"en", "de", "fr"})
        files.push_back({std::string("stdstuff/mapbuttons_") + language + ".PTX", test::MapButtonsTexture()});
}

void AddDamageFile(std::vector<PackFile>& files) {
    const std::vector<test::DamageEntry> damage = test::GameDamageEntries();
    files.push_back({"damage", Bytes(test::WriteDamageFile(damage))});
}

std::vector<PackFile> MakeDataPack() {
    std::vector<PackFile> files;
    files.push_back({"stdstuff/ObjViewDists.lc", Bytes(ObjViewDistsScript())});
    files.push_back({"stdstuff/ObjValues.lc", Bytes(ObjValuesScript())});
    AddHudLayouts(files);
    AddMapLayouts(files);
    files.push_back({"Missions/GlobalFunctions.lc", Bytes(test::GlobalFunctionsScript())});
    files.push_back({"Missions/m01.lc", Bytes(test::Mission01Script())});
    AddMissionFiles(files);
    files.push_back({"stdstuff/truemmer.mox", DebrisModel()});
    files.push_back({"stdstuff/truemmer.MTL", Bytes(DebrisMaterial())});
    files.push_back({"stdstuff/Textures/Splitter.PTX", SplinterTexture()});
    files.push_back({"Sounds/Brenner.wav", BurnerSound()});
    files.push_back({"Sounds/Wind.wav", WindSound()});
    AddRaceSounds(files);
    AddRaceModels(files);
    AddEffectFiles(files);
    AddDamageFile(files);
    AddHudFonts(files);

    const std::vector<PackFile> common = CommonVariantFiles();
    AddVariant(files, 1, false, common);
    AddVariant(files, 2, true, common);
    AddTownScenario(files);

    // The two opening videos and the main theme of the music.
    files.push_back({"Videos/NVX.wmv", OpeningVideo()});
    files.push_back({"Videos/Korvane.wmv", SecondOpeningVideo()});
    files.push_back({"Music/brindle_march.wma", MainTheme()});
    AddCar(files);
    AddCarHornsAndSirens(files);
    (void)AddFrontEndFiles(files);
    AddTraffic(files);
    return files;
}

const std::vector<PackFile>& BuildDataPack() {
    // Every build makes the same bytes: the first is kept for the others.
    static const std::vector<PackFile> pack = MakeDataPack();
    return pack;
}

uint64_t PackHash(const std::vector<uint8_t>& bytes) {
    uint64_t h = 0xCBF29CE484222325ull;
    // Over the bytes' pointer: the iterators' comparisons are left as calls
    // in the sanitizer build, a third of the time of a pack's check.
    const uint8_t* p = bytes.data();
    for (size_t i = 0, n = bytes.size(); i < n; ++i) {
        h ^= p[i];
        h *= 0x100000001B3ull;
    }
    return h;
}

std::string StampText(int32_t version, const std::vector<PackFile>& files) {
    std::string text = kStampHead + std::to_string(version) + "\r\n";
    for (const PackFile& file : files) {
        char line[64];
        std::snprintf(line, sizeof line, "%zu %016" PRIx64 " ", file.bytes.size(), PackHash(file.bytes));
        text += line + file.path + "\r\n";
    }
    return text;
}

std::optional<int32_t> ReadStamp(const std::string& folder) {
    std::ifstream in(NativePath(folder, kStampPath), std::ios::binary);
    if (!in) return std::nullopt;
    std::string line;
    std::getline(in, line);
    if (line.rfind(kStampHead, 0) != 0) return std::nullopt;
    int32_t version = 0;
    if (std::sscanf(line.c_str() + std::strlen(kStampHead), "%d", &version) != 1) return std::nullopt;
    return version;
}

std::vector<std::string> DamagedPackFiles(const std::string& folder) {
    std::vector<std::string> damaged;
    std::ifstream in(NativePath(folder, kStampPath), std::ios::binary);
    std::string line;
    std::getline(in, line);  // the version
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        size_t size = 0;
        uint64_t hash = 0;
        int consumed = 0;
        if (std::sscanf(line.c_str(), "%zu %" SCNx64 " %n", &size, &hash, &consumed) != 2 || consumed <= 0) {
            damaged.push_back(line);
            continue;
        }
        const std::string path = line.substr(static_cast<size_t>(consumed));
        const std::optional<std::vector<uint8_t>> bytes = ReadWhole(NativePath(folder, path));
        if (!bytes || bytes->size() != size || PackHash(*bytes) != hash) damaged.push_back(path);
    }
    return damaged;
}

bool WriteDataPack(const std::string& folder) {
    return WritePack(folder, BuildDataPack());
}

bool PlaceDataPackFolder(const std::string& folder, bool replace) {
    fs::path target = fs::path(folder).lexically_normal();
    if (!target.has_filename()) target = target.parent_path();  // a trailing "/"
    // Names of this process's own beside the folder.
    static std::atomic<uint32_t> serial{0};
    const std::string own = "." + std::to_string(std::random_device{}()) + "-" + std::to_string(serial++);
    const fs::path fresh = target.string() + ".new" + own;
    const fs::path old = target.string() + ".old" + own;
    std::error_code ec;
    fs::remove_all(fresh, ec);
    if (!WriteDataPack(fresh.string())) {
        fs::remove_all(fresh, ec);
        return false;
    }
    if (replace || (fs::exists(target, ec) && ReadStamp(target.string()) != kDataPackVersion))
        fs::rename(target, old, ec);  // fails when there is none (or another process moved it)
    fs::rename(fresh, target, ec);    // fails when another process put one there meanwhile
    std::error_code ignored;
    fs::remove_all(fresh, ignored);
    fs::remove_all(old, ignored);
    return ReadStamp(target.string()) == kDataPackVersion;
}

UpdateResult UpdateDataPack(const std::string& folder) {
    const std::optional<int32_t> stamp = ReadStamp(folder);
    if (stamp.has_value() && *stamp > kDataPackVersion) return UpdateResult::UpToDate;
    if (stamp.has_value() && *stamp == kDataPackVersion && DamagedPackFiles(folder).empty())
        return UpdateResult::UpToDate;
    const std::vector<PackFile>& files = BuildDataPack();
    if (!stamp.has_value()) {
        // Without a stamp everything in the folder is someone else's: write
        // only into a folder that holds none of the pack's files.
        if (HoldsGameData(folder)) return UpdateResult::NotOurs;
        for (const PackFile& file : files) {
            std::error_code ec;
            if (fs::exists(NativePath(folder, file.path), ec)) return UpdateResult::NotOurs;
        }
    }
    return WritePack(folder, files) ? UpdateResult::Written : UpdateResult::Failed;
}

}  // namespace bm::datapack
