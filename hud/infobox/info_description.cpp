/*
 * Fills the panel descriptions from a keyed layout file. The loader opens it, reads the global
 * values, then enters the panel tables by name; for each it finds, the shared header is read first
 * and then the keys of that kind. Defaults are stored in a field before its key is read, often
 * taken from a field read just before, so the order of the reads decides what a missing key falls
 * back to. A table that is entered has to be left again before reading goes on at the outer level.
 */
#include "hud/infobox/info_description.h"

#include <string>

#include "hud/core/hud_desc_reader.h"

namespace bm {

// In the order of InfoTable: the loader uses one index for the name, the enum value and the slot
// in panels, so a new table needs its place in both lists.
const char* const kInfoTableNames[kInfoTableCount] = {
    "Position",      "LapCount",  "LapTime", "RaceDist",    "Damage",      "Waypoints",    "Ramps",
    "OpponentCombo", "OppDamage", "Contact", "FrightMeter", "CarDistance", "DamageCaused", "Time",
};

namespace {

// Builds the four keys from the prefix: "Time" reads "TimePosition", "TimeAlign", "TimeSize" and
// "TimeColor".
void ReadInfoText(HudDescReader& r, const std::string& prefix, InfoText& t) {
    r.ReadFloats((prefix + "Position").c_str(), 2, t.position);
    r.ReadChoice((prefix + "Align").c_str(), t.align, kHudAlignChoices);
    r.ReadFloat((prefix + "Size").c_str(), t.size);
    r.ReadColor((prefix + "Color").c_str(), t.color);
}

// The small count text has a full set of keys, the number only an offset, size and colour, because
// DrawValueAndCount places the number relative to the count.
void ReadValueCount(HudDescReader& r, const std::string& count, const std::string& value, InfoValueCount& p) {
    ReadInfoText(r, count, p.count);
    r.ReadFloats((value + "Offset").c_str(), 2, p.valueOffset);
    r.ReadFloat((value + "Size").c_str(), p.valueSize);
    r.ReadColor((value + "Color").c_str(), p.valueColor);
}

// "Threshold1" ... "BlinkFreq"; the colours default to the one before.
void ReadWarning(HudDescReader& r, const char* blendKey, uint32_t base, InfoWarning& w) {
    uint32_t previous = base;
    for (int32_t i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i + 1);
        r.ReadFloat(("Threshold" + n).c_str(), w.threshold[i]);
        // The fallback goes in before the read. If only "BgColor2" is given, colour 1 is the base
        // and colours 2 and 3 are both the given one.
        w.color[i] = previous;
        r.ReadColor(("BgColor" + n).c_str(), w.color[i]);
        previous = w.color[i];
        // Three thresholds have two gaps between them, so there is no third blend key.
        if (i < 2) r.ReadFloat((blendKey + n).c_str(), w.blend[i]);
    }
    r.ReadFloat("BlinkFreq", w.blinkFreq);
}

void ReadHeader(HudDescReader& r, InfoPanelDescription& d) {
    r.ReadInt("Order", d.order);
    r.ReadInt("OrderBySlot", d.orderBySlot);
    r.ReadFloats("ReferenceRect", 4, d.referenceRect);
    const bool widthGiven = r.ReadFloat("ElementWidth", d.elementWidth);
    const bool heightGiven = r.ReadFloat("ElementHeight", d.elementHeight);
    // Gets both flags, to tell a size that was given from one that still has to be completed from
    // the reference rectangle.
    CompleteElementSize(d.referenceRect, widthGiven, heightGiven, d.elementWidth, d.elementHeight);
    r.ReadFloats("BgCoords", 4, d.bgCoords);
    r.ReadFloats("BgPosition", 4, d.bgPosition);
    r.ReadColor("BgColor", d.bgColor);
    const bool iconCoords = r.ReadFloats("IconCoords", 4, d.iconCoords);
    const bool iconPosition = r.ReadFloats("IconPosition", 4, d.iconPosition);
    // An icon needs its texture part and its place. With only one of them DrawPanelIcon draws
    // nothing.
    d.hasIcon = iconCoords && iconPosition;
    // Every slot starts with the plain background, so "BgColorMarked" may list only some of the
    // slots.
    for (uint32_t& c : d.bgColorMarked)
        c = d.bgColor;
    if (r.EnterTable("BgColorMarked")) {
        // Table entries count from 1, the array slots from 0.
        for (int32_t i = 0; i < kInfoColourSlots; ++i)
            r.ReadColorAt(i + 1, d.bgColorMarked[i]);
        r.LeaveTable();
    }
    const bool full = r.ReadFloats("StarCoordsFull", 4, d.starCoordsFull);
    const bool empty = r.ReadFloats("StarCoordsEmpty", 4, d.starCoordsEmpty);
    bool positions = false;
    if (r.EnterTable("StarPosition")) {
        positions = true;
        // The read stands before the &&, so the later positions are still read after one has
        // failed.
        for (int32_t i = 0; i < kInfoStars; ++i)
            positions = r.ReadFloatsAt(i + 1, 4, d.starPosition[i]) && positions;
        r.LeaveTable();
    }
    // Stars are drawn only with both images and all five positions, so DrawPanelStars can index
    // starPosition without further checks.
    d.hasStars = full && empty && positions;
}

void ReadOverlay(HudDescReader& r, const char* coords, const char* position, InfoPanelDescription& d) {
    // Both reads run before the flags are combined; a single && expression would skip the second
    // when the first fails.
    const bool a = r.ReadFloats(coords, 4, d.overlayCoords);
    const bool b = r.ReadFloats(position, 4, d.overlayPosition);
    d.hasOverlay = a && b;
}

void ReadComboIcons(HudDescReader& r, InfoPanelDescription& d) {
    if (!r.EnterTable("IconData")) return;
    for (int32_t i = 0; i < kInfoComboModes; ++i) {
        // A missing entry leaves its icon zero and doesn't end the loop. LeaveTable belongs only
        // to an entry that was entered.
        if (!r.EnterIndex(i + 1)) continue;
        InfoModeIcon& icon = d.modeIcons[i];
        r.ReadFloatsAt(1, 4, icon.coords);
        r.ReadFloatsAt(2, 4, icon.position);
        r.ReadColorAt(3, icon.active);
        r.ReadColorAt(4, icon.inactive);
        r.LeaveTable();
    }
    r.LeaveTable();
}

// Entry i in slot i - 1; the count counts only the entries that are tables.
void ReadFrightBars(HudDescReader& r, InfoPanelDescription& d) {
    if (!r.EnterTable("FrightBars")) return;
    for (int32_t i = 0; i < kInfoFrightBars; ++i) {
        if (!r.EnterIndex(i + 1)) continue;
        InfoBar& bar = d.bars[i];
        r.ReadFloatsAt(1, 4, bar.rect);
        r.ReadColorAt(2, bar.lit);
        r.ReadColorAt(3, bar.unlit);
        r.LeaveTable();
        // Counts up from the value in d, so it relies on LoadInfoDescriptions having reset the
        // description first.
        ++d.barCount;
    }
    r.LeaveTable();
}

void ReadTable(HudDescReader& r, InfoTable table, InfoPanelDescription& d) {
    // Has to come first, because the background colour it reads is the fallback for the colours
    // below.
    ReadHeader(r, d);
    const uint32_t base = d.bgColor;
    // A state colour the table doesn't name equals the background, so that state then causes no
    // visible change.
    d.flashColor = d.flashColorDown = d.colorPosOk = d.colorNotOk = d.colorLast = d.colorFail = base;
    switch (table) {
        case kTablePosition:
            ReadValueCount(r, "NumCars", "Pos", d.pair);
            r.ReadColor("BgColorUp", d.flashColor);
            r.ReadColor("BgColorDown", d.flashColorDown);
            r.ReadFloat("BgBlendTime", d.blendTime);
            r.ReadColor("BgColorPosOK", d.colorPosOk);
            r.ReadColor("BgColorNotOK", d.colorNotOk);
            break;
        case kTableLapCount:
        case kTableWaypoints:
        case kTableRamps: {
            // These three tables differ only in their key prefixes; the flash colour and blend
            // time use the same keys.
            const char* count = table == kTableLapCount    ? "LapCount"
                                : table == kTableWaypoints ? "WaypointCount"
                                                           : "RampCount";
            const char* value = table == kTableLapCount    ? "Lap"
                                : table == kTableWaypoints ? "Waypoint"
                                                           : "Ramp";
            ReadValueCount(r, count, value, d.pair);
            r.ReadColor("BgColorNext", d.flashColor);
            r.ReadFloat("BgBlendTime", d.blendTime);
            break;
        }
        case kTableLapTime: {
            ReadInfoText(r, "Time", d.text);
            r.ReadColor("BgColorLast", d.colorLast);
            // Taken over after "BgColorLast" was read, so a table with only that key gives a best
            // lap the same colour. The hold and blend-in times below fall back in the same way,
            // and moving a copy above its read would break that.
            d.colorBest = d.colorLast;
            r.ReadColor("BgColorBest", d.colorBest);
            r.ReadFloat("BgBlendTime", d.blendTime);
            r.ReadFloat("HoldLastTime", d.holdLastTime);
            d.holdBestTime = d.holdLastTime;
            r.ReadFloat("HoldBestTime", d.holdBestTime);
            d.blendInTime = d.blendTime;
            r.ReadFloat("BlendInTime", d.blendInTime);
            break;
        }
        case kTableRaceDist:
            ReadInfoText(r, "Percent", d.text);
            break;
        case kTableDamage:
        case kTableDamageCaused:
        case kTableOppDamage:
            // The opponent's panel has no single text, since its limit is never 0 and it draws the
            // pair each time.
            if (table != kTableOppDamage) ReadInfoText(r, "StdDamage", d.text);
            ReadValueCount(r, "MaxDamage", "Damage", d.pair);
            r.ReadColor("BgColorFail", d.colorFail);
            break;
        case kTableOpponentCombo:
            // The array index is the mode. Mode 2 has no number pair, so slot 2 stays zero.
            ReadValueCount(r, "CollisionCount", "Collision", d.modePairs[0]);
            ReadValueCount(r, "MaxDamage", "Damage", d.modePairs[1]);
            ReadValueCount(r, "ExplosionCount", "Explosion", d.modePairs[3]);
            ReadValueCount(r, "ShotCount", "Shot", d.modePairs[4]);
            ReadComboIcons(r, d);
            ReadOverlay(r, "StopOverlayCoords", "StopOverlayPosition", d);
            r.ReadColor("BgColorNext", d.flashColor);
            r.ReadFloat("BgBlendTime", d.blendTime);
            break;
        case kTableContact:
            ReadOverlay(r, "OverlayCoords", "OverlayPosition", d);
            break;
        case kTableFrightMeter:
            ReadFrightBars(r, d);
            // The base colour is passed on as the fallback for the first warning colour; the time
            // panel below differs only in its blend key.
            ReadWarning(r, "BgBlendDist", base, d.warning);
            break;
        case kTableCarDistance:
            r.ReadFloats("SliderRect", 4, d.sliderRect);
            r.ReadFloat("TextSize", d.textSize);
            r.ReadColor("TextColor", d.textColor);
            r.ReadColor("BarColor", d.barColor);
            r.ReadFloats("BarMargin", 4, d.barMargin);
            r.ReadFloats("SliderCoords", 4, d.sliderCoords);
            r.ReadFloats("SliderMargin", 4, d.sliderMargin);
            ReadWarning(r, "BgBlendDist", base, d.warning);
            break;
        case kTableTime:
            ReadInfoText(r, "Time", d.text);
            ReadWarning(r, "BgBlendTime", base, d.warning);
            break;
    }
}

}  // namespace

void LoadInfoDescriptions(std::string_view fileName, InfoDescriptions& d) {
    HudDescReader r;
    r.Open(fileName);
    // Clears what an earlier load left in the panels. The global values aren't cleared, so they
    // fall back to what the caller put in d.
    for (InfoPanelDescription& p : d.panels)
        p = InfoPanelDescription{};
    r.ReadFloats("Margin", 4, d.margin);
    r.ReadFloat("Spacing", d.spacing);
    r.ReadColor("TextOutlineColor", d.textOutlineColor);
    r.ReadFloat("TextOutlineSizeRel", d.textOutlineSizeRel);
    // An outline that is fully transparent or has no size is switched off by setting the colour to
    // 0, which is what DrawPanelText tests. A colour like 0x00FFFFFF would otherwise pass that
    // test and cost a second, invisible text. The negated comparison also catches a NaN size.
    if ((d.textOutlineColor >> 24) == 0 || !(d.textOutlineSizeRel > 0.0f)) {
        d.textOutlineColor = 0;
        d.textOutlineSizeRel = 0.0f;
    }
    if (r.EnterTable("Sounds")) {
        r.ReadString("SoundTimer", d.timerSoundFile);
        r.ReadFloat("TimerSoundNumSeconds", d.timerSoundNumSeconds);
        r.LeaveTable();
    }
    for (int32_t t = 0; t < kInfoTableCount; ++t) {
        // A table that isn't there leaves its description zero. Its reference rectangle is then
        // empty, MapReference reports it invalid, and the damage panels draw nothing.
        if (!r.EnterTable(kInfoTableNames[t])) continue;
        ReadTable(r, static_cast<InfoTable>(t), d.panels[t]);
        r.LeaveTable();
    }
    r.Close();
}

}  // namespace bm
