#pragma once
// The look and timing of the event messages: the layout table
// "stdstuff\event.lua" (read from its "lc" file) in one record, read once at
// program start and only read afterwards.
//
// Every position, rectangle and text size is in the units of the table's
// reference rectangle; a message maps that frame onto its own box. Times
// are seconds from the start of a blend-in or a blend-out.
//
// Main thread, at program start.

#include <cstdint>
#include <string_view>

namespace bm {

inline constexpr int32_t kEventIconFrames = 32;

struct EventIconDescription {
    float frames[kEventIconFrames][4] = {};  // texture rectangles in the event texture
    float frameScale[kEventIconFrames] = {};
    float frameDuration[kEventIconFrames] = {};
    float iconPosition[4] = {};
    bool loopAnimation = false;
    float cycleLength = 0.0f;  // the sum of the frame durations
    int32_t frameCount = 0;
    float iconBlendInPos[4] = {};
    float iconBlendInStart = 0.0f;
    float iconBlendInTime = 0.0f;
    float iconBlendOutPos[4] = {};
    float iconBlendOutStart = 0.0f;
    float iconBlendOutTime = 0.0f;
};

inline constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
inline constexpr uint32_t kClearWhite = 0x00FFFFFFu;

struct EventTextLayout {
    float textPosition[2] = {};
    int32_t textAlign = 0;  // 0 left, 1 centre, 2 right
    float textSize = 0.0f;
    uint32_t textColor = kOpaqueWhite;
    float textBlendInPos[2] = {};
    float textBlendInSize = 0.0f;
    uint32_t textBlendInColor = kClearWhite;
    float textBlendInStart = 0.0f;
    float textBlendInTime = 0.0f;
    float textBlendOutPos[2] = {};
    float textBlendOutSize = 0.0f;
    uint32_t textBlendOutColor = kClearWhite;
    float textBlendOutStart = 0.0f;
    float textBlendOutTime = 0.0f;
};

struct EventDescription {
    float referenceRect[4] = {};
    float elementPosRel[4][2] = {};  // box centre per camera layout slot, fractions of the inner rectangle
    float elementWidth = 0.0f;
    float elementHeight = 0.0f;
    float defaultHoldTime = 3.0f;
    float onChangeHoldTime = 2.0f;
    float minimumHoldTime = 0.5f;
    float blendOutStartNext = 0.0f;

    float bgCoords[4] = {};
    float bgPosition[4] = {};
    float bgBlendInPos[4] = {};
    float bgBlendInStart = 0.0f;
    float bgBlendInTime = 0.0f;
    float bgBlendOutPos[4] = {};
    float bgBlendOutStart = 0.0f;
    float bgBlendOutTime = 0.0f;

    EventIconDescription icons[2];  // 0 the wheel icon, 1 the star icon

    EventTextLayout singleText;
    EventTextLayout titleAndValue;
    float unitPosition[2] = {};
    int32_t unitAlign = 0;
    float unitSize = 0.0f;
    uint32_t unitColor = kOpaqueWhite;
    float valueBlendTime = 0.0f;
    float valueOffset[2] = {};
    float valueSize[3] = {};
    uint32_t valueColor[3] = {kOpaqueWhite, kOpaqueWhite, kOpaqueWhite};
    float unitBlendInPos[2] = {};
    float unitBlendInSize = 0.0f;
    uint32_t unitBlendInColor = kClearWhite;
    float unitBlendInStart = 0.0f;
    float unitBlendInTime = 0.0f;
    float unitBlendOutPos[2] = {};
    float unitBlendOutSize = 0.0f;
    uint32_t unitBlendOutColor = kClearWhite;
    float unitBlendOutStart = 0.0f;
    float unitBlendOutTime = 0.0f;
    float textBlendOutObjPos[2] = {};
    float textBlendOutObjSize = 0.0f;
    float unitBlendOutObjPos[2] = {};
    float unitBlendOutObjSize = 0.0f;
    uint32_t valueColorIn[3] = {kClearWhite, kClearWhite, kClearWhite};
    uint32_t valueColorOut[3] = {kClearWhite, kClearWhite, kClearWhite};

    char soundBlendIn[256] = {};
    char soundBlendOut[256] = {};
    char soundCountUp[256] = {};
    char soundSuccess[256] = {};
    char soundFailure[256] = {};
    float soundBlendInStart = 0.0f;
    float soundBlendOutStart = 0.0f;
    float countUpMinDiff = 10.0f;
    float countUpMinDiffTime = 0.25f;
    float countUpMaxDiff = 1000.0f;
    float countUpMaxDiffTime = 0.05f;

    // Derived after reading.
    float singleTextBlendInLength = 0.0f;
    float titleBlendInLength = 0.0f;
    float singleTextBlendOutLength = 0.0f;
    float titleBlendOutLength = 0.0f;
};

// Reads the table (a game path such as "stdstuff\event.lua"); a missing or
// failing file leaves the defaults. Frame durations are kept above 0, so an
// animation always moves on; an "IconAniCycleLength" is applied only when
// the frames have a positive sum.
void LoadEventDescription(std::string_view fileName, EventDescription& out);

inline constexpr const char* kEventDescriptionFile = "stdstuff\\event.lua";

}  // namespace bm
