/*
 * Loads the look and timing of event messages from a table into an EventDescription. Small readers
 * handle the parts that recur: an icon, a text layout and, built on that layout, the title with
 * value and unit. The loader enters each section, lets its reader fill the fields and leaves it
 * again, since the reader keeps its place in the table. Once all sections are in, it derives how
 * long blending in and out takes for both kinds of message.
 */
#include "hud/elements/event_description.h"

#include <algorithm>

#include "hud/core/hud_desc_reader.h"

namespace bm {
namespace {

// The shortest frame an icon animation keeps: a frame of no length would
// let the animation step through its frames for ever in one update.
constexpr float kEventMinFrameDuration = 0.001f;

void ReadEventIcon(HudDescReader& r, const char* table, EventIconDescription& icon) {
    if (!r.EnterTable(table)) return;
    // The length and count are built up below from 0; a table without IconData thus yields an icon
    // without frames.
    icon.cycleLength = 0.0f;
    icon.frameCount = 0;
    if (r.EnterTable("IconData")) {
        for (int32_t i = 1; i <= kEventIconFrames; ++i) {
            // The first missing entry ends the list, so frames behind a gap are not read.
            if (!r.EnterIndex(i)) break;
            const int32_t f = i - 1;
            r.ReadFloatsAt(1, 4, icon.frames[f]);
            r.ReadFloatAt(2, icon.frameScale[f]);
            // A frame without a duration takes that of the frame before it, the first one 0.125.
            // Entries of 0.1, none and 0.3 become 0.1, 0.1 and 0.3, a cycle of 0.5.
            float duration = f == 0 ? 0.125f : icon.frameDuration[f - 1];
            r.ReadFloatAt(3, duration);
            icon.frameDuration[f] = duration;
            icon.cycleLength += duration;
            ++icon.frameCount;
            r.LeaveTable();
        }
        r.LeaveTable();
    }
    r.ReadFloats("IconPosition", 4, icon.iconPosition);
    r.ReadBool("IconLoopAnimation", icon.loopAnimation);
    float cycle = 0.0f;
    // A given cycle length rescales the frames and keeps their proportions: 1.0 over the 0.5 above
    // doubles them to 0.2, 0.2 and 0.6. The test for a positive sum avoids dividing by 0 when
    // there are no frames or they have no length.
    if (r.ReadFloat("IconAniCycleLength", cycle) && icon.cycleLength > 0.0f) {
        const float k = cycle / icon.cycleLength;
        for (int32_t f = 0; f < icon.frameCount; ++f)
            icon.frameDuration[f] *= k;
        icon.cycleLength = cycle;
    }
    // Comes after the rescaling, because a small or zero cycle length can shrink frames below the
    // minimum again.
    for (int32_t f = 0; f < icon.frameCount; ++f)
        icon.frameDuration[f] = std::max(icon.frameDuration[f], kEventMinFrameDuration);
    r.ReadFloats("IconBlendInPos", 4, icon.iconBlendInPos);
    r.ReadFloat("IconBlendInStart", icon.iconBlendInStart);
    r.ReadFloat("IconBlendInTime", icon.iconBlendInTime);
    r.ReadFloats("IconBlendOutPos", 4, icon.iconBlendOutPos);
    r.ReadFloat("IconBlendOutStart", icon.iconBlendOutStart);
    r.ReadFloat("IconBlendOutTime", icon.iconBlendOutTime);
    r.LeaveTable();
}

// Shared by single texts and titles, so a key added here is read from both sections.
void ReadEventTextLayout(HudDescReader& r, EventTextLayout& t) {
    r.ReadFloats("TextPosition", 2, t.textPosition);
    r.ReadChoice("TextAlign", t.textAlign, kHudAlignChoices);
    r.ReadFloat("TextSize", t.textSize);
    r.ReadColor("TextColor", t.textColor);
    r.ReadFloats("TextBlendInPos", 2, t.textBlendInPos);
    r.ReadFloat("TextBlendInSize", t.textBlendInSize);
    r.ReadColor("TextBlendInColor", t.textBlendInColor);
    r.ReadFloat("TextBlendInStart", t.textBlendInStart);
    r.ReadFloat("TextBlendInTime", t.textBlendInTime);
    r.ReadFloats("TextBlendOutPos", 2, t.textBlendOutPos);
    r.ReadFloat("TextBlendOutSize", t.textBlendOutSize);
    r.ReadColor("TextBlendOutColor", t.textBlendOutColor);
    r.ReadFloat("TextBlendOutStart", t.textBlendOutStart);
    r.ReadFloat("TextBlendOutTime", t.textBlendOutTime);
}

void ReadEventTitleAndValue(HudDescReader& r, EventDescription& d) {
    // The title's own text uses the common layout keys and lies in the same table as the unit and
    // value keys, so no further table is entered.
    ReadEventTextLayout(r, d.titleAndValue);
    r.ReadFloats("UnitPosition", 2, d.unitPosition);
    r.ReadChoice("UnitAlign", d.unitAlign, kHudAlignChoices);
    r.ReadFloat("UnitSize", d.unitSize);
    r.ReadColor("UnitColor", d.unitColor);
    r.ReadFloat("ValueBlendTime", d.valueBlendTime);
    r.ReadFloats("ValueOffset", 2, d.valueOffset);
    // The keys count from 1, the arrays from 0; the three colour sets below follow the same order.
    r.ReadFloat("ValueSize1", d.valueSize[0]);
    r.ReadFloat("ValueSize2", d.valueSize[1]);
    r.ReadFloat("ValueSize3", d.valueSize[2]);
    r.ReadColor("ValueColor1", d.valueColor[0]);
    r.ReadColor("ValueColor2", d.valueColor[1]);
    r.ReadColor("ValueColor3", d.valueColor[2]);
    r.ReadFloats("UnitBlendInPos", 2, d.unitBlendInPos);
    r.ReadFloat("UnitBlendInSize", d.unitBlendInSize);
    r.ReadColor("UnitBlendInColor", d.unitBlendInColor);
    r.ReadFloat("UnitBlendInStart", d.unitBlendInStart);
    r.ReadFloat("UnitBlendInTime", d.unitBlendInTime);
    r.ReadFloats("UnitBlendOutPos", 2, d.unitBlendOutPos);
    r.ReadFloat("UnitBlendOutSize", d.unitBlendOutSize);
    r.ReadColor("UnitBlendOutColor", d.unitBlendOutColor);
    r.ReadFloat("UnitBlendOutStart", d.unitBlendOutStart);
    r.ReadFloat("UnitBlendOutTime", d.unitBlendOutTime);
    r.ReadFloats("TextBlendOutObjPos", 2, d.textBlendOutObjPos);
    r.ReadFloat("TextBlendOutObjSize", d.textBlendOutObjSize);
    r.ReadFloats("UnitBlendOutObjPos", 2, d.unitBlendOutObjPos);
    r.ReadFloat("UnitBlendOutObjSize", d.unitBlendOutObjSize);
    r.ReadColor("ValueColor1In", d.valueColorIn[0]);
    r.ReadColor("ValueColor2In", d.valueColorIn[1]);
    r.ReadColor("ValueColor3In", d.valueColorIn[2]);
    r.ReadColor("ValueColor1Out", d.valueColorOut[0]);
    r.ReadColor("ValueColor2Out", d.valueColorOut[1]);
    r.ReadColor("ValueColor3Out", d.valueColorOut[2]);
}

void ReadEventSounds(HudDescReader& r, EventDescription& d) {
    // These are strings from the table; nothing is loaded or played here.
    r.ReadString("SoundBlendIn", d.soundBlendIn);
    r.ReadString("SoundBlendOut", d.soundBlendOut);
    r.ReadString("SoundCountUp", d.soundCountUp);
    r.ReadString("SoundSuccess", d.soundSuccess);
    r.ReadString("SoundFailure", d.soundFailure);
    r.ReadFloat("SoundBlendInStart", d.soundBlendInStart);
    r.ReadFloat("SoundBlendOutStart", d.soundBlendOutStart);
    r.ReadFloat("CountUpMinDiff", d.countUpMinDiff);
    r.ReadFloat("CountUpMinDiffTime", d.countUpMinDiffTime);
    r.ReadFloat("CountUpMaxDiff", d.countUpMaxDiff);
    r.ReadFloat("CountUpMaxDiffTime", d.countUpMaxDiffTime);
}

}  // namespace

void LoadEventDescription(std::string_view fileName, EventDescription& d) {
    HudDescReader r;
    r.Open(fileName);
    // 1.
    r.ReadFloats("ReferenceRect", 4, d.referenceRect);
    const bool widthGiven = r.ReadFloat("ElementWidth", d.elementWidth);
    const bool heightGiven = r.ReadFloat("ElementHeight", d.elementHeight);
    // Runs after the reference rectangle and both sizes are read, with flags telling which sizes
    // the table gave.
    CompleteElementSize(d.referenceRect, widthGiven, heightGiven, d.elementWidth, d.elementHeight);
    // 2.
    if (r.EnterTable("ElementPosRel")) {
        // Four x and y pairs; entry 1 goes to elementPosRel[0].
        for (int32_t i = 1; i <= 4; ++i)
            r.ReadFloatsAt(i, 2, d.elementPosRel[i - 1]);
        r.LeaveTable();
    }
    // 3.
    r.ReadFloat("DefaultHoldTime", d.defaultHoldTime);
    r.ReadFloat("OnChangeHoldTime", d.onChangeHoldTime);
    r.ReadFloat("MinimumHoldTime", d.minimumHoldTime);
    r.ReadFloat("BlendOutStartNext", d.blendOutStartNext);
    if (r.EnterTable("Background")) {
        r.ReadFloats("BgCoords", 4, d.bgCoords);
        r.ReadFloats("BgPosition", 4, d.bgPosition);
        r.ReadFloats("BgBlendInPos", 4, d.bgBlendInPos);
        r.ReadFloat("BgBlendInStart", d.bgBlendInStart);
        r.ReadFloat("BgBlendInTime", d.bgBlendInTime);
        r.ReadFloats("BgBlendOutPos", 4, d.bgBlendOutPos);
        r.ReadFloat("BgBlendOutStart", d.bgBlendOutStart);
        r.ReadFloat("BgBlendOutTime", d.bgBlendOutTime);
        r.LeaveTable();
    }
    // 4.
    ReadEventIcon(r, "WheelIcon", d.icons[0]);
    // The order is fixed: index 0 is the wheel, index 1 the star. Code that picks an icon by index
    // depends on it.
    ReadEventIcon(r, "StarIcon", d.icons[1]);
    // 5.
    if (r.EnterTable("SingleText")) {
        ReadEventTextLayout(r, d.singleText);
        r.LeaveTable();
    }
    if (r.EnterTable("TitleAndValue")) {
        ReadEventTitleAndValue(r, d);
        r.LeaveTable();
    }
    if (r.EnterTable("Sounds")) {
        ReadEventSounds(r, d);
        r.LeaveTable();
    }
    // 6.
    const float bgIn = d.bgBlendInStart + d.bgBlendInTime;
    // These sums have to wait until all sections are read, since they draw on the background,
    // text, unit and sound fields together.
    const float bgOut = d.bgBlendOutStart + d.bgBlendOutTime;
    const EventTextLayout& s = d.singleText;
    const EventTextLayout& t = d.titleAndValue;
    // The blend lasts until its latest part has finished. With the sound starting at 0.1, the
    // background done at 0.3 and a text starting at 0.2 for 0.25, the length is 0.45. A sound
    // counts with its start alone, and icon times do not enter.
    d.singleTextBlendInLength = std::max({d.soundBlendInStart, bgIn, s.textBlendInStart + s.textBlendInTime});
    // A title also waits for its unit, which a single text does not have.
    d.titleBlendInLength = std::max({d.soundBlendInStart, bgIn, t.textBlendInStart + t.textBlendInTime,
                                     d.unitBlendInStart + d.unitBlendInTime});
    // Blending out follows the same rule with its own times, so the two directions may differ in
    // length.
    d.singleTextBlendOutLength =
        std::max({d.soundBlendOutStart, bgOut, s.textBlendOutStart + s.textBlendOutTime});
    d.titleBlendOutLength = std::max({d.soundBlendOutStart, bgOut, t.textBlendOutStart + t.textBlendOutTime,
                                      d.unitBlendOutStart + d.unitBlendOutTime});
    // 7.
    r.Close();
}

}  // namespace bm
