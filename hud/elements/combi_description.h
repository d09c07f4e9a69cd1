#pragma once
// The instrument cluster's layout: the table "stdstuff\combi2.lua" (read
// from its "lc" file) placing pieces of the cluster texture
// "stdstuff\combi2.tga". Coordinates of pieces ("...Coords") are texture
// rectangles (left, top, right, bottom in texture coordinates); positions
// and points are in the units of the reference rectangle.
//
// Main thread, at program start.

#include <cstdint>
#include <string_view>

namespace bm {

inline constexpr int32_t kCombiFlameFrames = 32;

struct CombiDescription {
    float referenceRect[4] = {};
    float elementWidth = 0.0f;  // layout units
    float elementHeight = 0.0f;
    float bgCoords[4] = {};
    float bgPosition[4] = {};

    // "Speed"
    float speedTextPosition[2] = {};  // anchor x and baseline y
    int32_t speedTextAlign = 0;       // 0 left, 1 centre, 2 right
    float speedTextSize = 0.0f;
    float speedTextSpacing = 0.0f;
    uint32_t speedTextColor = 0;
    float kmhCoords[4] = {};
    float kmhPosition[4] = {};
    float mphCoords[4] = {};
    float mphPosition[4] = {};
    float speedDigits[10][4] = {};

    // "Nitro"
    float nitroCenter[2] = {};
    float nitroErrorMul = 0.0f;
    float nitroMinAngle = 0.0f;  // radians, clockwise from straight up
    float nitroMaxAngle = 0.0f;
    float nitroOuterRadius = 0.0f;
    float nitroInnerRadius = 0.0f;
    float nitroMaskCoords[4] = {};
    float nitroMaskPosition[4] = {};
    bool nitroHasMask = false;
    float nitroNeedleCoords[4] = {};

    // "NitroFlame"
    float flameFrames[kCombiFlameFrames][4] = {};
    int32_t flameFrameCount = 0;
    float flamePosition[4] = {};
    float flameCycle = 0.0f;  // seconds
    float flameBlendIn = 0.0f;
    float flameBlendOut = 0.0f;

    // "Touring": the rev counter
    float revCenter[2] = {};
    float revErrorMul = 0.0f;
    float revMinAngle = 0.0f;
    float revMaxAngle = 0.0f;
    float revRedLineAngle = 0.0f;
    float revOuterRadius = 0.0f;
    float revInnerRadius = 0.0f;
    float revMaskCoords[4] = {};
    float revMaskPosition[4] = {};
    bool revHasMask = false;
    float revNeedleCoords[4] = {};

    // "Gear"
    float gearTextPosition[2] = {};
    int32_t gearTextAlign = 0;
    float gearTextSize = 0.0f;
    float gearTextSpacing = 0.0f;
    uint32_t gearTextColor = 0;
    float hintOnCoords[4] = {};
    float hintOnPosition[4] = {};
    bool hasHintOn = false;
    float hintOffCoords[4] = {};
    float hintOffPosition[4] = {};
    bool hasHintOff = false;
    float gearDigits[10][4] = {};
    float gearNeutral[4] = {};
    float gearReverse[4] = {};
};

// Reads the table (a game path such as "stdstuff\combi2.lua"); a missing or
// failing file leaves every field 0.
void LoadCombiDescription(std::string_view fileName, CombiDescription& out);

inline constexpr const char* kCombiDescriptionFile = "stdstuff\\combi2.lua";

}  // namespace bm
