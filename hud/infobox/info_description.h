#pragma once
// The look of the info box and its panels: the layout table
// "stdstuff\HUDInfos.lua" (read from its "lc" file) in one record, read once
// at program start and only read afterwards. Fourteen tables, one per panel
// kind, share a header (order, reference rectangle, size, background, icon,
// rating stars); the keys only one kind reads are gathered in the same
// record and stay zero in the others.
//
// Every position, rectangle and text size of a table is in the units of its
// reference rectangle; a panel maps that frame onto its own rectangle.
//
// Main thread, at program start.

#include <cstdint>
#include <string_view>

namespace bm {

inline constexpr const char* kInfoDescriptionFile = "stdstuff\\HUDInfos.lua";

// The panel kinds the box and the objectives make.
enum InfoPanelKind : uint32_t {
    kInfoPosition = 1,
    kInfoLapCount = 2,
    kInfoLapTime = 3,
    kInfoRaceDist = 4,
    kInfoDamage = 5,
    kInfoWaypoints = 6,
    kInfoRamps = 7,
    kInfoOpponentCombo = 8,  // plus the opponent's slot: 8 ... 23
    kInfoOppDamage = 24,
    kInfoContact = 25,
    kInfoFrightMeter = 26,
    kInfoCarDistance = 27,
    kInfoDamageCaused = 28,
    kInfoTime = 29,
};
inline constexpr uint32_t kFirstObjectiveKind = 1000;

// The tables in reading order; a description's index in InfoDescriptions.
enum InfoTable : int32_t {
    kTablePosition = 0,
    kTableLapCount,
    kTableLapTime,
    kTableRaceDist,
    kTableDamage,
    kTableWaypoints,
    kTableRamps,
    kTableOpponentCombo,
    kTableOppDamage,
    kTableContact,
    kTableFrightMeter,
    kTableCarDistance,
    kTableDamageCaused,
    kTableTime,
};
inline constexpr int32_t kInfoTableCount = 14;
extern const char* const kInfoTableNames[kInfoTableCount];

inline constexpr int32_t kInfoStars = 5;
inline constexpr int32_t kInfoColourSlots = 8;
inline constexpr int32_t kInfoComboModes = 5;
inline constexpr int32_t kInfoFrightBars = 32;

// One text: "<prefix>Position", "<prefix>Align", "<prefix>Size", "<prefix>Color".
struct InfoText {
    float position[2] = {};
    int32_t align = 0;  // 0 left, 1 centre, 2 right
    float size = 0.0f;
    uint32_t color = 0;
};

// A large number with a smaller count text beside it: the count's keys
// "<count>Position", "<count>Align", "<count>Size", "<count>Color", the
// number's "<value>Offset", "<value>Size", "<value>Color".
struct InfoValueCount {
    InfoText count;
    float valueOffset[2] = {};
    float valueSize = 0.0f;
    uint32_t valueColor = 0;
};

// The warning colours of the time, fright and distance panels: three
// thresholds, the colours they blend to and the blink above (or below) the
// third.
struct InfoWarning {
    float threshold[3] = {};
    uint32_t color[3] = {};
    float blend[2] = {};  // "BgBlendTime1/2" (time) or "BgBlendDist1/2" (fright, distance)
    float blinkFreq = 0.0f;
};

struct InfoModeIcon {
    float coords[4] = {};
    float position[4] = {};
    uint32_t active = 0;
    uint32_t inactive = 0;
};

struct InfoBar {
    float rect[4] = {};
    uint32_t lit = 0;
    uint32_t unlit = 0;
};

struct InfoPanelDescription {
    // ---- The header every table shares.
    int32_t order = 0;
    int32_t orderBySlot = 0;
    float referenceRect[4] = {};
    float elementWidth = 0.0f;
    float elementHeight = 0.0f;
    float bgCoords[4] = {};
    float bgPosition[4] = {};
    uint32_t bgColor = 0;
    uint32_t bgColorMarked[kInfoColourSlots] = {};
    float iconCoords[4] = {};
    float iconPosition[4] = {};
    bool hasIcon = false;
    float starCoordsFull[4] = {};
    float starCoordsEmpty[4] = {};
    float starPosition[kInfoStars][4] = {};
    bool hasStars = false;

    // ---- Keys of single kinds.
    // The number and its count: Position ("NumCars", "Pos"), LapCount
    // ("LapCount", "Lap"), Waypoints ("WaypointCount", "Waypoint"), Ramps
    // ("RampCount", "Ramp"), the damage panels ("MaxDamage", "Damage").
    InfoValueCount pair;
    // The single text: LapTime and Time ("Time"), RaceDist ("Percent"),
    // Damage and DamageCaused ("StdDamage").
    InfoText text;
    // "BgColorNext" (LapCount, Waypoints, Ramps, OpponentCombo) or
    // "BgColorUp" (Position); "BgColorDown" (Position).
    uint32_t flashColor = 0;
    uint32_t flashColorDown = 0;
    float blendTime = 0.0f;  // "BgBlendTime"
    // Position.
    uint32_t colorPosOk = 0;
    uint32_t colorNotOk = 0;
    // LapTime.
    uint32_t colorLast = 0;
    uint32_t colorBest = 0;
    float holdLastTime = 0.0f;
    float holdBestTime = 0.0f;
    float blendInTime = 0.0f;
    // Damage, OppDamage, DamageCaused.
    uint32_t colorFail = 0;
    // Time, FrightMeter, CarDistance.
    InfoWarning warning;
    // OpponentCombo: the number pairs of modes 0, 1, 3 and 4 (mode 1 is
    // the damage pair), the mode icons, the stop overlay; Contact: the
    // overlay.
    InfoValueCount modePairs[kInfoComboModes];
    InfoModeIcon modeIcons[kInfoComboModes];
    float overlayCoords[4] = {};
    float overlayPosition[4] = {};
    bool hasOverlay = false;
    // FrightMeter.
    InfoBar bars[kInfoFrightBars];
    int32_t barCount = 0;
    // CarDistance.
    float sliderRect[4] = {};
    float textSize = 0.0f;
    uint32_t textColor = 0;
    uint32_t barColor = 0;
    float barMargin[4] = {};
    float sliderCoords[4] = {};
    float sliderMargin[4] = {};
};

struct InfoDescriptions {
    float margin[4] = {4.0f, 4.0f, 4.0f, 4.0f};  // left, top, right, bottom
    float spacing = 4.0f;
    uint32_t textOutlineColor = 0;  // 0: no outline
    float textOutlineSizeRel = 0.0f;
    char timerSoundFile[256] = {};
    float timerSoundNumSeconds = 5.0f;
    InfoPanelDescription panels[kInfoTableCount];

    const InfoPanelDescription& operator[](InfoTable table) const { return panels[table]; }
};

// Reads the file into d (which should hold the defaults). A missing or
// failing file leaves every table zero and the global values at their
// defaults.
void LoadInfoDescriptions(std::string_view fileName, InfoDescriptions& d);

}  // namespace bm
