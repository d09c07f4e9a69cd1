/*
 * Fills a CombiDescription from the cluster's layout table, section by section. Values go straight
 * into the caller's structure, and the flame count continues from what it finds there, so the
 * structure should come in freshly initialised. Each section that was entered has to be left again
 * before the next one is looked up, as the reader keeps its place in the table. The two needle
 * gauges share one reader, and pieces that may be absent get a flag which the drawing code tests.
 */
#include "hud/elements/combi_description.h"

#include <cstring>

#include "hud/core/hud_desc_reader.h"

namespace bm {
namespace {

// Degrees to radians: the table's angles are in degrees, the fields in radians, so -135 is stored
// as about -2.356.
constexpr float kCombiDegree = 0.017453292f;

// A table of count rectangles, entry i + 1 into out[i]; each entry on its own.
void ReadCombiRects(HudDescReader& r, const char* name, float (*out)[4], int32_t count) {
    if (!r.EnterTable(name)) return;
    // Table entries count from 1, so the rectangle of digit 7 is entry 8.
    for (int32_t i = 0; i < count; ++i)
        r.ReadFloatsAt(i + 1, 4, out[i]);
    r.LeaveTable();
}

// A piece and its place; true when both were read.
bool ReadCombiPiece(HudDescReader& r, const char* coords, const char* position, float* c, float* p) {
    // Both reads are made before they are combined; a && between the calls would skip the position
    // whenever the coordinates are missing.
    const bool a = r.ReadFloats(coords, 4, c);
    const bool b = r.ReadFloats(position, 4, p);
    return a && b;
}

void ReadCombiGauge(HudDescReader& r, float* center, float& errorMul, float& minAngle, float& maxAngle,
                    float& outer, float& inner, float* maskCoords, float* maskPosition, bool& hasMask,
                    float* needle) {
    r.ReadFloats("CenterPosition", 2, center);
    r.ReadFloat("ErrorMul", errorMul);
    r.ReadFloatScaled("MinAngle", minAngle, kCombiDegree);
    r.ReadFloatScaled("MaxAngle", maxAngle, kCombiDegree);
    r.ReadFloat("NeedleOuterRadius", outer);
    r.ReadFloat("NeedleInnerRadius", inner);
    // A mask needs both its texture piece and its place; with one of them missing the needle is
    // drawn unmasked.
    hasMask = ReadCombiPiece(r, "MaskCoords", "MaskPosition", maskCoords, maskPosition);
    r.ReadFloats("NeedleCoords", 4, needle);
}

}  // namespace

void LoadCombiDescription(std::string_view fileName, CombiDescription& d) {
    HudDescReader r;
    r.Open(fileName);
    r.ReadFloats("ReferenceRect", 4, d.referenceRect);
    const bool widthGiven = r.ReadFloat("ElementWidth", d.elementWidth);
    const bool heightGiven = r.ReadFloat("ElementHeight", d.elementHeight);
    // Needs the reference rectangle and both flags, so it follows those three reads.
    CompleteElementSize(d.referenceRect, widthGiven, heightGiven, d.elementWidth, d.elementHeight);
    r.ReadFloats("BgCoords", 4, d.bgCoords);
    // By default the background fills the reference rectangle; BgPosition overrides that if the
    // table has it. This copy has to stay between the two reads.
    std::memcpy(d.bgPosition, d.referenceRect, sizeof d.bgPosition);
    r.ReadFloats("BgPosition", 4, d.bgPosition);

    if (r.EnterTable("Speed")) {
        r.ReadFloats("TextPosition", 2, d.speedTextPosition);
        r.ReadChoice("TextAlign", d.speedTextAlign, kHudAlignChoices);
        r.ReadFloat("TextSize", d.speedTextSize);
        r.ReadFloat("TextSpacing", d.speedTextSpacing);
        r.ReadColor("TextColor", d.speedTextColor);
        r.ReadFloats("KmhCoords", 4, d.kmhCoords);
        r.ReadFloats("KmhPosition", 4, d.kmhPosition);
        r.ReadFloats("MphCoords", 4, d.mphCoords);
        r.ReadFloats("MphPosition", 4, d.mphPosition);
        ReadCombiRects(r, "DigitsCoords", d.speedDigits, 10);
        r.LeaveTable();
    }
    if (r.EnterTable("Nitro")) {
        ReadCombiGauge(r, d.nitroCenter, d.nitroErrorMul, d.nitroMinAngle, d.nitroMaxAngle,
                       d.nitroOuterRadius, d.nitroInnerRadius, d.nitroMaskCoords, d.nitroMaskPosition,
                       d.nitroHasMask, d.nitroNeedleCoords);
        r.LeaveTable();
    }
    if (r.EnterTable("NitroFlame")) {
        if (r.EnterTable("FlameCoords")) {
            // Stops at the first entry that cannot be read, so a gap ends the animation there. The
            // count is tested first, which keeps the read inside the array once all
            // kCombiFlameFrames are filled.
            while (d.flameFrameCount < kCombiFlameFrames &&
                   r.ReadFloatsAt(d.flameFrameCount + 1, 4, d.flameFrames[d.flameFrameCount]))
                ++d.flameFrameCount;
            r.LeaveTable();
        }
        r.ReadFloats("FlamePosition", 4, d.flamePosition);
        r.ReadFloat("FlameAniCycleLength", d.flameCycle);
        r.ReadFloat("FlameBlendInTime", d.flameBlendIn);
        r.ReadFloat("FlameBlendOutTime", d.flameBlendOut);
        r.LeaveTable();
    }
    if (r.EnterTable("Touring")) {
        ReadCombiGauge(r, d.revCenter, d.revErrorMul, d.revMinAngle, d.revMaxAngle, d.revOuterRadius,
                       d.revInnerRadius, d.revMaskCoords, d.revMaskPosition, d.revHasMask, d.revNeedleCoords);
        // The one value the rev gauge has beyond the shared ones; RevNeedleAngle puts the rev
        // limit there.
        r.ReadFloatScaled("RedLineAngle", d.revRedLineAngle, kCombiDegree);
        r.LeaveTable();
    }
    if (r.EnterTable("Gear")) {
        r.ReadFloats("TextPosition", 2, d.gearTextPosition);
        r.ReadChoice("TextAlign", d.gearTextAlign, kHudAlignChoices);
        r.ReadFloat("TextSize", d.gearTextSize);
        r.ReadFloat("TextSpacing", d.gearTextSpacing);
        r.ReadColor("TextColor", d.gearTextColor);
        d.hasHintOn = ReadCombiPiece(r, "HintOnCoords", "HintOnPosition", d.hintOnCoords, d.hintOnPosition);
        d.hasHintOff =
            ReadCombiPiece(r, "HintOffCoords", "HintOffPosition", d.hintOffCoords, d.hintOffPosition);
        // Entry 1 is digit 0, which keeps the index equal to the gear. The drawing takes gears 1
        // to 9 from here and neutral and reverse from the two letters below.
        ReadCombiRects(r, "DigitsCoords", d.gearDigits, 10);
        r.ReadFloats("Char_N_Coords", 4, d.gearNeutral);
        r.ReadFloats("Char_R_Coords", 4, d.gearReverse);
        r.LeaveTable();
    }
    r.Close();
}

}  // namespace bm
