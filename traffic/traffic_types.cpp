/*
 * Reads a traffic kind's text file into a TrafficVehicleType. ReadTrafficTypeFile loads the table;
 * ParseTrafficTypeFile checks the first line, then takes the rest in pairs, a keyword line and one
 * data line, which a DataLine hands field by field to that section's reader. Values that need
 * several sections, such as the spring rate, are worked out after the last pair. Top speed and
 * trailer draw from the caller's TrafficLoadRandom, so the order in which files are read affects
 * the outcome.
 */
#include "traffic/traffic_types.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/random.h"
#include "platform/strings.h"
#include "platform/text_table_reader.h"

namespace bm {

namespace {

// The order must match kKeywords, because SectionOf casts the index found there: GRIP is at index
// 3, and so is Grip. A new section goes into both at the same place, before None.
enum class Section : uint8_t { Reif, Nmku, Getr, Grip, Lits, Soun, Vcam, Klas, Tops, Blink, Trailer, None };

Section SectionOf(const char* keyword) {
    static const char* const kKeywords[] = {"REIF", "NMKU", "GETR", "GRIP",  "LITS",   "SOUN",
                                            "VCAM", "KLAS", "TOPS", "BLINK", "TRAILER"};
    for (size_t k = 0; k < std::size(kKeywords); ++k)
        if (std::strcmp(keyword, kKeywords[k]) == 0) return static_cast<Section>(k);
    return Section::None;
}

// The numbers of a data line, one field at a time; a missing required
// field marks the line failed.
class DataLine {
public:
    explicit DataLine(TextTableReader& table) : table_(table) {}
    bool Float(float& out) {
        // Each call moves on one field, so callers chain the reads with a logical or and stop at
        // the first one missing.
        if (!table_.NextField()) return Fail();
        out = table_.FieldFloat();
        return true;
    }
    bool Int(int32_t& out) {
        if (!table_.NextField()) return Fail();
        out = table_.FieldInt();
        return true;
    }
    // An optional field: false at the end of the line, without failing.
    bool Next() { return table_.NextField(); }
    const char* Field() const { return table_.Field(); }
    float FieldFloat() const { return table_.FieldFloat(); }
    int32_t FieldInt() const { return table_.FieldInt(); }
    bool failed = false;

private:
    bool Fail() {
        failed = true;
        return false;
    }
    TextTableReader& table_;
};

void ReadTyres(DataLine& line, TrafficVehicleType& t) {
    float ignored = 0.0f;
    float low = 0.0f;
    float high = 0.0f;
    if (!line.Float(t.FrontTrack) || !line.Float(t.RearTrack) || !line.Float(t.FrontAxleZ) ||
        !line.Float(t.RearAxleZ) || !line.Float(t.WheelRadius) || !line.Float(ignored) || !line.Float(low) ||
        !line.Float(high) || !line.Float(t.Damping) || !line.Float(t.Spring))
        return;
    // The limits are widened to at least -1.0 and 0.7, so a type with tyre values has a travel of
    // 1.7 or more.
    t.SuspensionLow = std::min(low, -1.0f);
    t.SuspensionHigh = std::max(high, 0.7f);
    t.Damping = std::min(t.Damping, 3.0f);
    t.Spring = std::min(t.Spring, 22.0f);
}

void ReadTorqueCurve(DataLine& line, TrafficVehicleType& t) {
    std::fill(std::begin(t.TorqueCurve), std::end(t.TorqueCurve), 0.0f);
    for (float& point : t.TorqueCurve) {
        // A short line is no failure: the points it leaves out stay zero.
        if (!line.Next()) break;
        point = line.FieldFloat();
    }
    t.MaxTorque = 0.0f;
    for (const float point : t.TorqueCurve)
        t.MaxTorque = std::max(t.MaxTorque, point);
    t.EngineInertia = t.MaxTorque * 0.5f * 0.001f;
    // Inertia and friction both come from the highest net torque: 400 gives 0.2 and 0.24. They
    // must be set before the loop below, which adds the friction back at each point's own speed
    // and leaves points of zero alone.
    t.EngineFriction = t.MaxTorque * 0.0006f;
    // The file gives the net torque; the curve keeps the gross torque, from
    // which the drivetrain takes the friction at its engine speed again.
    for (int32_t k = 0; k < kTrafficTorquePoints; ++k)
        if (t.TorqueCurve[k] > 0.0f)
            t.TorqueCurve[k] += static_cast<float>(k) * 1000.0f * t.EngineFriction * kTrafficRpmToRadians;
}

void ReadGears(DataLine& line, TrafficVehicleType& t) {
    int32_t n = 0;
    if (!line.Float(t.FinalDrive) || !line.Int(n)) return;
    // A negative count reads as no forward gear.
    t.GearCount = std::clamp(n, 0, kTrafficMaxGears);
    for (int32_t g = 0; g < t.GearCount + 2; ++g)
        if (!line.Float(t.GearRatios[g])) return;
}

void ReadGrip(DataLine& line, TrafficVehicleType& t) {
    float ignored = 0.0f;
    float drag = 0.0f;
    if (!line.Float(ignored) || !line.Float(drag) || !line.Float(t.Mass)) return;
    t.GripFactor = 1.0f;
    t.Drag = drag * 32.0f;
}

void ReadLamps(DataLine& line, TrafficVehicleType& t) {
    for (float& v : t.RearLampPosition)
        if (!line.Float(v)) return;
    for (float& v : t.FrontLampPosition)
        if (!line.Float(v)) return;
}

void ReadSound(DataLine& line, TrafficVehicleType& t) {
    if (!line.Float(t.SoundRpm)) return;
    CopyTextCut(t.EngineSoundName, sizeof t.EngineSoundName,
                line.Next() ? std::string_view(line.Field()) : std::string_view(kTrafficNoEngineSound));
}

void ReadTopSpeed(DataLine& line, TrafficVehicleType& t, TrafficLoadRandom& random) {
    float kmh = 0.0f;
    if (!line.Float(kmh)) return;
    const float v = kmh * 0.2777778f;
    // Judged by the speed in the file, before the random spread: 22.5 m/s is 81 km/h.
    t.Slow = v < 22.5f ? 1 : 0;
    // The factor runs from 0.8 to 1.199, so 100 km/h becomes 22.2 to 33.3 m/s.
    t.TopSpeed = v * (0.8f + static_cast<float>(random.Next() % 400u) * 0.001f);
}

// Pairs of a weight and a trailer name; the first pair's weight is the
// chance of no trailer.
struct TrailerPair {
    int32_t weight;
    std::string name;
};

// Picks one pair with a chance in proportion to its weight. Weights 70, 20 and 10 give picks 0 to
// 99: up to 69 no trailer, 70 to 89 the second name, from 90 the third. The first pair's name is
// never used.
void ChooseTrailer(DataLine& line, TrafficVehicleType& t, TrafficLoadRandom& random) {
    std::vector<TrailerPair> pairs;
    int64_t sum = 0;
    while (line.Next()) {
        const int32_t weight = line.FieldInt();
        if (!line.Next()) break;  // a weight without a name ends the list
        pairs.push_back({weight, line.Field()});
        sum += weight;
    }
    // Also keeps the remainder below from dividing by zero; no random number is drawn then.
    if (sum <= 0) return;
    const uint32_t pick = (random.Next() / 3u) % static_cast<uint32_t>(std::min<int64_t>(sum, INT32_MAX));
    int64_t running = 0;
    for (size_t k = 0; k < pairs.size(); ++k) {
        running += pairs[k].weight;
        // Copied before the test, so the name standing when the loop breaks is the picked one.
        if (k > 0) CopyTextCut(t.TrailerName, sizeof t.TrailerName, pairs[k].name);
        if (static_cast<int64_t>(pick) < running) break;
    }
}

}  // namespace

// The state is only multiplied, so a state of 0 would stay 0 for good. The low eight bits are
// dropped because they vary least in such a generator.
uint32_t TrafficLoadRandom::Next() {
    State *= kSimpleRandomMultiplier;
    return State >> 8;
}

// Gear -1 is the first entry, 0 the second and 1 the third. A gear outside the table gives 0, so a
// caller has to test the ratio before dividing by it.
float TrafficVehicleType::Ratio(int32_t gear) const {
    const int32_t i = gear + 1;
    return i >= 0 && i < kTrafficMaxGears + 2 ? GearRatios[i] : 0.0f;
}

bool ParseTrafficTypeFile(TextTableReader& table, const char* name, std::string_view file,
                          TrafficVehicleType& type, TrafficLoadRandom& random) {
    const auto fail = [&](const char* why) {
        LogLine("Traffic type %.*s: %s\n", static_cast<int>(file.size()), file.data(), why);
        return false;
    };
    table.RemoveCharacter('"');
    // The record starts cleared: a section the file leaves out reads as
    // zeros, never as what the record held before.
    type = TrafficVehicleType{};
    if (!table.NextLine() || !table.NextField()) return fail("no first line");
    const char* first = table.Field();
    if (first[0] != '!' || !EqualsNoCase(first + 1, name))
        return fail("the first line does not name the kind");
    CopyTextCut(type.TypeName, sizeof type.TypeName, first + 1);
    std::snprintf(type.EngineSoundName, sizeof type.EngineSoundName, "%s", kTrafficNoEngineSound);
    type.FrontY = type.RearY = 0.0f;
    type.BlinkRate = 1.0f;
    type.Slow = 0;
    while (table.NextLine()) {
        const char* line = table.Line();
        if (line[0] != '#') return fail("a line where a keyword belongs");
        const Section section = SectionOf(line + 1);
        if (section == Section::None) return fail("an unknown keyword");
        // A keyword on the last line, without data, ends the file and does not fail it.
        if (!table.NextLine()) break;
        DataLine data(table);
        switch (section) {
            case Section::Reif:
                ReadTyres(data, type);
                break;
            case Section::Nmku:
                ReadTorqueCurve(data, type);
                break;
            case Section::Getr:
                ReadGears(data, type);
                break;
            case Section::Grip:
                ReadGrip(data, type);
                break;
            case Section::Lits:
                ReadLamps(data, type);
                break;
            case Section::Soun:
                ReadSound(data, type);
                break;
            case Section::Vcam:
                (void)(data.Float(type.CameraValues[0]) && data.Float(type.CameraValues[1]));
                break;
            case Section::Klas:
                // The data line has been consumed by now, so a section that ignores it still
                // leaves the table at the next keyword.
                break;
            case Section::Tops:
                ReadTopSpeed(data, type, random);
                break;
            case Section::Blink:
                if (data.Next()) type.BlinkRate = data.FieldFloat();
                break;
            case Section::Trailer:
                ChooseTrailer(data, type, random);
                break;
            case Section::None:
                break;
        }
        // The type keeps what was read up to here, so only the return value tells whether it is
        // complete.
        if (data.failed) return fail("a data line lacks a number");
    }
    // The spring carries a quarter of the weight at the suspension's share
    // of its travel; the damping follows it.
    type.MassBalance = 0.55f;
    // A file without tyre values has no travel: no spring rather than a
    // division by zero.
    const float travel = type.SuspensionHigh - type.SuspensionLow;
    const float share = travel != 0.0f ? (-1.0f / travel) * type.SuspensionLow : 0.0f;
    // With limits -1.0 and 0.7 the share is 1 / 1.7, about 0.588, so a mass of 1000 gives 425
    // times the gravity. A share of zero gives no spring and therefore no damping.
    type.Spring = share != 0.0f ? type.Mass / share * kTrafficVehicleGravity * 0.25f : 0.0f;
    type.Damping = type.Spring * 0.3f;
    return true;
}

bool ReadTrafficTypeFile(const char* name, TrafficVehicleType& type, TrafficLoadRandom& random) {
    const std::string path = StrFormat("Traffic\\%s\\_%s.trf", name, name);
    TextTableReader table;
    if (!table.Load(path)) {
        // Cleared here too, so a file that cannot be loaded leaves no values of an earlier type
        // behind.
        type = TrafficVehicleType{};
        LogLine("Traffic type %s: cannot be read\n", path.c_str());
        return false;
    }
    return ParseTrafficTypeFile(table, name, path, type, random);
}

}  // namespace bm
