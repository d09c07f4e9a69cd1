/*
 * Draws a mission's objective table and the star ratings used in it and on the bonus page. The
 * rows come from the recorded results plus the objectives still running, or from a single row when
 * the player's car is wrecked. A row's kind picks its label and its style picks how value and
 * limit are written; scored successes add stars and feed an average rating, counted in half stars.
 * With a summary the verdict follows below the rows. Stars appear one after another through an
 * animator that hides, grows and settles them.
 */
#include "frontend/pages/results_table.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "control/objectives.h"
#include "frontend/front_end.h"
#include "frontend/missions_cases_data.h"
#include "frontend/ui/animators.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/image_widgets.h"
#include "platform/text/text_database.h"
#include "race/objective_records.h"
#include "race/race_setup.h"
#include "race/race_state.h"

namespace bm {

namespace {

constexpr const char* kTableFont = "Fonts\\VecFontNu.vtf";
constexpr uint32_t kTableColour = 0xFFC8C8C8u;
constexpr uint32_t kHeadingColour = 0xFFF2DAA8u;
// The kind of the row that stands for a wrecked player car.
constexpr int32_t kWreckedRow = 19;

// The label of an objective kind; null: the kind gets no row.
const char* KindLabel(int32_t kind) {
    // The kind is the index, so the order is fixed, and the last entry, 19, is the wrecked row's
    // label. A new kind needs its entry here or its row is left out.
    static constexpr const char* kLabels[] = {
        "???",   "[1082]", "[1073]", "[185]", "[187]", "[184]", "[550]", "[594]", "[186]",  "Marker",
        "[198]", "[1066]", "[595]",  "[190]", "[181]", "[593]", "[596]", "---",   "[2357]", "[538]",
    };
    if (kind < 0 || kind >= static_cast<int32_t>(std::size(kLabels))) return nullptr;
    return kLabels[kind];
}

// Tenths of a second as "m:ss.t", or "s.t" and the seconds word below a
// minute.
std::string FormatTenths(double seconds) {
    // Further digits are cut off, not rounded: 75.38 gives 753 tenths and "1:15.3", while 59.96
    // gives 599 and stays in the short form as 59.9.
    const auto t = static_cast<int64_t>(static_cast<float>(seconds) * 10.0f);
    char text[80];
    if (t >= 600) {
        std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64 ".%01" PRId64, t / 600, (t / 10) % 60,
                      t % 10);
    } else {
        std::snprintf(text, sizeof text, "%" PRId64 ".%01" PRId64 " [1074]", t / 10, t % 10);
    }
    return text;
}

// Cuts the fraction towards zero, so 2.9 becomes 2. The value has to fit into 32 bits; the wider
// result gives callers room to add to it.
int64_t Whole(double value) {
    return static_cast<int64_t>(static_cast<int32_t>(value));
}

// Thousands rounded up (in 64 bits, so that no count overflows).
int64_t Thousands(double value) {
    // 0 stays 0, 1 and 1000 both give 1, and 1001 gives 2, so a small amount does not show as
    // nothing.
    return (Whole(value) + 999) / 1000;
}

TextLabel* TableLabel(Widget* parent, float x, float y, float width, const char* text, uint32_t flags) {
    TextLabel* label = CreateTextLabel(parent, x, y, width, 30.0f, kTableFont, text, kTableColour);
    if (label != nullptr) label->textFlags = flags;
    return label;
}

void CheckMark(Widget* parent, bool success, float y) {
    CreateImageWidget(parent, 778.0f, y, 40.0f, 40.0f,
                      success ? "Icons\\CheckMark.tga" : "Icons\\CheckMarkRed.tga");
}

}  // namespace

// The animation ends when the settle time has passed after the start, the moment at which ScaleAt
// is back at 1.
PopInAnimator::PopInAnimator(float start, float peak, float settle, float scale)
    : peakTime(peak), startTime(start), settleTime(settle), peakScale(scale) {
    duration = start + settle;
}

// Sets the normal size again, so that a star is not left at an in-between scale when its animator
// goes early or its last step misses the settle time.
PopInAnimator::~PopInAnimator() {
    if (target != nullptr) target->Scale(1.0f, false, 0.0f);
}

void PopInAnimator::Start() {
    if (hiddenUntilStart && target != nullptr) target->flags &= ~widget_flag::kVisible;
}

// A parabola through three points: 0 at time 0, the peak scale at the peak time and 1 at the
// settle time. With 0.49, 0.7 and 1.35 a star grows from nothing to 1.35 and shrinks back to 1.
// Both times must be above 0 and differ, or the divisor is 0.
float PopInAnimator::ScaleAt(float e) const {
    const float p = peakTime;
    const float q = settleTime;
    const float c = peakScale;
    return ((e - p) * p * e - (e - q) * c * q * e) / ((q - p) * q * p);
}

// The widget stays as Start left it until the start time has passed; the curve then counts from
// that moment, not from the animator's creation.
void PopInAnimator::Update(float dt) {
    elapsed += dt;
    if (elapsed > startTime) {
        target->flags |= widget_flag::kVisible;
        target->Scale(ScaleAt(elapsed - startTime), false, 0.0f);
    }
}

const char* RatingStarImage(int32_t halfStarsLeft) {
    if (halfStarsLeft == 1) return "Icons\\Sternchen_han.tga";
    return halfStarsLeft >= 2 ? "Icons\\Sternchen_an.tga" : "Icons\\Sternchen_aus.tga";
}

void ShowRatingStars(Widget* parent, int32_t rating, bool animate, float x, float y) {
    if (parent == nullptr) return;
    // Beyond five stars nothing more shows (and nothing overflows).
    int32_t r = std::clamp(rating, -1, 10);
    // Each star uses up two half stars: a rating of 7 runs through 7, 5, 3, 1 and -1, which gives
    // three full stars, a half one and an empty one.
    for (int32_t i = 0; i < 5; ++i, r -= 2) {
        ImageWidget* star =
            CreateImageWidget(parent, x + 40.0f * static_cast<float>(i), y, 46.0f, 46.0f, RatingStarImage(r));
        if (star == nullptr || !animate) continue;
        // The stars start 0.2 seconds apart, the first at 0.3 and the fifth at 1.1.
        const auto start = static_cast<float>(0.3 + 0.2 * static_cast<double>(i));
        star->AddAnimator(new PopInAnimator(start, 0.49f, 0.7f, 1.35f));
        // Full stars also spin; half and empty ones just pop in.
        if (r >= 2) {
            auto* spin = new SpinAnimator;
            spin->rate = 1.0f;
            star->AddAnimator(spin);
        }
    }
}

// The style decides the form, and an unknown style gives an empty text, for which the table makes
// no label. Damage is shown in thousands without a unit because the limit carries the "k": 12400
// of 50000 reads 13 / 50k.
std::string FormatObjectiveValue(const ObjectiveDisplayInfo& row) {
    switch (row.Style) {
        case kDisplayNoValues:
            return std::to_string(Whole(row.Current));
        case kDisplayCounter:
            // A counter of -1 has no value to show yet and appears as a question mark.
            return Whole(row.Current) == -1 ? "?" : std::to_string(Whole(row.Current));
        case kDisplayTimes:
            return FormatTenths(row.Current);
        case kDisplayDamageCaused:
            return std::to_string(Thousands(row.Current));
        case kDisplayShots: {
            char text[80];
            std::snprintf(text, sizeof text, "%" PRId64 " (%" PRId32 " ${BulletCHEN})", Whole(row.Current),
                          row.Extra);
            return text;
        }
        default:
            return "";
    }
}

std::string FormatObjectiveLimit(const ObjectiveDisplayInfo& row) {
    switch (row.Style) {
        case kDisplayNoValues:
            return std::to_string(Whole(row.Target)) + "%";
        case kDisplayCounter:
        case kDisplayShots:
            // A target of 0 means no limit for counters and shots, so a word is shown in place of
            // the number.
            return Whole(row.Target) == 0 ? "${unendlich}" : std::to_string(Whole(row.Target));
        case kDisplayTimes:
            return FormatTenths(row.Target);
        case kDisplayDamageCaused:
            return std::to_string(Thousands(row.Target)) + "k";
        default:
            return "";
    }
}

int32_t BuildMissionResultsTable(Widget* parent, const MissionTableInputs& in, bool withSummary) {
    if (parent == nullptr || in.setup.Mission == 0) return 0;
    // A copy, because rows are added or cleared below and the setup's own results must stay as
    // they are.
    std::vector<ObjectiveDisplayInfo> rows = in.setup.ObjectiveResults;
    // A wreck replaces all rows, recorded ones included. Its style keeps value and limit away, and
    // it gets a mark only with the summary.
    if (in.playerWrecked) {
        rows.clear();
        ObjectiveDisplayInfo wrecked;
        wrecked.TypeId = kWreckedRow;
        wrecked.Style = kDisplayTextOnly;
        wrecked.Decided = withSummary ? 1 : 0;
        rows.push_back(wrecked);
    } else {
        for (const auto& [name, objective] : in.objectives.Active) {
            // Objectives already recorded are passed over so that they do not appear a second time
            // beside their results.
            if (objective == nullptr || objective->Recorded != 0 || objective->Listed == 0) continue;
            ObjectiveDisplayInfo row = objective->FillHudInfo();
            row.HasText = objective->HasText;
            row.Scored = objective->Scored;
            row.Text = objective->HasText != 0 ? objective->Text : std::string();
            // A running objective has no verdict yet, so it gets no mark.
            row.Decided = 0;
            rows.push_back(std::move(row));
        }
    }

    // The heading: the case's name, and the mission's when it differs.
    const CaseRecord* record = in.career != nullptr ? in.career->CurrentCase() : nullptr;
    if (record != nullptr) {
        const std::string caseName = in.texts.ResolveText(kCareerCaseTable, 7, record->Id);
        std::string missionName;
        // The mission index is checked before it is used; outside the case's list the second
        // heading stays empty.
        if (record->CurrentMission >= 0 && record->CurrentMission < record->MissionCount())
            missionName = in.texts.ResolveText(
                kCareerMissionTable, 2, record->Missions[static_cast<size_t>(record->CurrentMission)].Number);
        if (missionName == caseName) missionName.clear();
        const struct {
            const std::string& text;
            float y, height;
        } headings[] = {{caseName, 120.0f, 42.0f}, {missionName, 156.0f, 30.0f}};
        for (const auto& h : headings) {
            TextLabel* label = CreateTextLabel(parent, 1110.0f, h.y, 0.0f, h.height, kMenuBoldFont,
                                               h.text.c_str(), kHeadingColour);
            if (label == nullptr) continue;
            label->textFlags = 0x12;
            FitLabelToText(label);
        }
    }

    float y = 207.0f;
    int64_t ratingSum = 0;
    int32_t ratingCount = 0;
    for (const ObjectiveDisplayInfo& row : rows) {
        const char* kindLabel = KindLabel(row.TypeId);
        // A kind without a label takes no line and does not count towards the rating.
        if (kindLabel == nullptr) continue;
        TableLabel(parent, 288.0f, y, 300.0f, row.HasText != 0 ? row.Text.c_str() : kindLabel, 0x22);
        if (row.TypeId != 0 && row.Style != kDisplayTextOnly) {
            const std::string value = FormatObjectiveValue(row);
            const std::string limit = FormatObjectiveLimit(row);
            if (!value.empty()) TableLabel(parent, 588.0f, y, 100.0f, value.c_str(), 0x22);
            TableLabel(parent, 690.5f, y, 10.0f, "/", 0x21);
            if (!limit.empty()) TableLabel(parent, 703.0f, y, 100.0f, limit.c_str(), 0x20);
        }
        if (row.Decided != 0) CheckMark(parent, row.Succeeded != 0, y);
        // Points are whole stars and are doubled into half stars: 3 points show as 6 halves.
        // Doubling in 64 bits before the clamp keeps large points from overflowing.
        if (row.Scored != 0 && row.Succeeded != 0 && withSummary) {
            ShowRatingStars(parent,
                            static_cast<int32_t>(std::clamp<int64_t>(2 * int64_t{row.Points}, -1, 10)), true,
                            826.0f, y);
            ratingSum += row.Points;
            ++ratingCount;
        }
        y += 42.0f;
    }
    // The average in half stars, rounded to the nearest by adding half the count: 4, 5 and 4
    // points give (1 + 26) / 3 = 9, four and a half stars.
    const int32_t rating =
        ratingCount > 0 ? static_cast<int32_t>((ratingCount / 2 + 2 * ratingSum) / ratingCount) : 0;
    // Without the summary no points were added up, so this returns 0.
    if (!withSummary) return rating;
    if (!rows.empty()) CreateImageWidget(parent, 489.0f, y + 5.0f, 330.0f, 5.0f, "BGrounds\\WhiteLine.tga");
    y += 18.0f;
    const bool passed = in.setup.MissionPassed != 0;
    TextLabel* summary =
        CreateTextLabel(parent, 768.0f, y, 0.0f, 36.0f, kTableFont, passed ? "[129]" : "[130]", kTableColour);
    if (summary != nullptr) {
        summary->textFlags = 0x12;
        FitLabelToText(summary);
    }
    CheckMark(parent, passed, y);
    // A lost mission shows no overall stars, though its rating is still returned.
    if (ratingCount > 0 && passed) ShowRatingStars(parent, rating, true, 826.0f, y);
    return rating;
}

// Collects the live objectives and the wreck state for the other overload, which does the drawing
// from its inputs.
int32_t BuildMissionResultsTable(Widget* parent, const FrontEnd& frontEnd, bool withSummary) {
    const MissionTableInputs inputs{frontEnd.Setup, frontEnd.Career.get(), frontEnd.Database, Objectives(),
                                    CurrentRaceState().PlayerWrecked != 0};
    return BuildMissionResultsTable(parent, inputs, withSummary);
}

}  // namespace bm
