#include "vehicles/car_data.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/log.h"
#include "platform/strings.h"
#include "platform/text/text_database.h"
#include "platform/units.h"
#include "race/race_info.h"
#include "vehicles/car.h"

namespace bm {
namespace {

// One column of one table: the three conversions of every read.
class Column {
public:
    Column(const TextDatabase& db, int32_t table, int32_t column) : db_(db), table_(table), column_(column) {}

    const DbCell& Cell(int32_t row) const { return db_.GetCell(table_, row, column_); }
    int32_t Int(int32_t row) const { return Cell(row).GetInt(); }
    float Float(int32_t row) const { return Cell(row).GetFloat(); }
    // Copies the row's text into a field (cut to the field).
    template <size_t N>
    void Text(int32_t row, char (&field)[N]) const {
        CopyTextCut(field, N, CellTextOrEmpty(Cell(row)));
    }

private:
    const TextDatabase& db_;
    int32_t table_;
    int32_t column_;
};

// A float truncated towards zero and limited to [lo, hi]; a value that is
// not a number gives lo.
int32_t TruncatedClamp(float value, int32_t lo, int32_t hi) {
    if (!(value > static_cast<float>(lo))) return lo;
    if (value >= static_cast<float>(hi)) return hi;
    return static_cast<int32_t>(value);
}

// The text of a fixed field of the set-up, which need not be terminated.
template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
    return std::string_view(field, static_cast<size_t>(std::find(field, field + N, '\0') - field));
}

uint16_t U16(int32_t value) {
    return static_cast<uint16_t>(value);
}

// A text read as a hexadecimal number ("" and non-digits give 0).
uint64_t HexValue(const char* text) {
    return std::strtoull(text, nullptr, 16);
}

// "AMG" exactly becomes "[".
template <size_t N>
void ReplaceAmg(char (&field)[N]) {
    if (std::strcmp(field, "AMG") == 0) CopyTextCut(field, N, "[");
}

template <size_t N>
void BlanksToUnderscores(char (&field)[N]) {
    for (char& c : field) {
        if (c == ' ') c = '_';
    }
}

// A vinyl or rim text of the set-up names one: not empty, no ':' and not
// the database's empty marker.
bool NamesChoice(const char* text) {
    return text[0] != '\0' && std::strchr(text, ':') == nullptr && std::strcmp(text, ">>LEER<<") != 0;
}

// Finds the name among columns 1 ... count - 1 of a row; the last matching
// column wins; 0 when none matches.
int32_t FindLastColumn(const DbRow& row, const char* name) {
    int32_t found = 0;
    for (int32_t column = 1; column < row.CellCount(); ++column) {
        if (std::strcmp(CellTextOrEmpty(row.GetCell(column)), name) == 0) found = column;
    }
    return found;
}

// One engine sample set from its cell text "name:rpm,rpm,rpm".
// The default name is the prefix followed by the sound number and '_'.
void ReadSampleSet(const char* cellText, const char* prefix, int32_t number, char (&name)[64],
                   int32_t (&rpm)[3]) {
    char text[256];
    CopyTextCut(text, sizeof text, cellText);
    rpm[0] = 2000;
    rpm[1] = 4000;
    rpm[2] = 6000;
    const char* colon = std::strchr(text, ':');
    if (colon != nullptr && colon != text) {
        CopyTextCut(name, sizeof name, std::string_view(text, static_cast<size_t>(colon - text)));
    } else {
        std::snprintf(name, sizeof name, "%s%i_", prefix, number);
    }
    if (colon == nullptr) return;
    const char* p = colon + 1;
    for (int i = 0; i < 3; ++i) {
        const long value = std::strtol(p, nullptr, 10);
        if (value != 0) rpm[i] = static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
        p = std::strchr(p, ',');
        if (p == nullptr) break;
        ++p;
    }
}

// The gearbox and engine tables of the car data.
void ReadGearboxAndEngine(bm::CarData& d, const TextDatabase& database) {
    // 7. The gearbox: reverse, neutral and at most seven forward gears.
    const Column gearbox(database, kGearboxTable, d.GearboxId);
    const int32_t gears = gearbox.Int(2);
    d.GearCount = std::clamp(gears, 0, kMaxForwardGears);
    if (d.GearCount != gears) {
        LogLine("Car %i: gearbox %i has %i forward gears; %i are used\n", d.CarId, d.GearboxId, gears,
                d.GearCount);
    }
    d.GearRatio[0] = gearbox.Float(10);
    d.GearRatio[1] = 0.0f;
    for (int32_t i = 2; i < kGearRatioCount; ++i)
        d.GearRatio[i] = gearbox.Float(i + 1);

    // 8. The engine.
    const Column engine(database, kEngineTable, d.EngineId);
    d.EngineMaxRpm = engine.Float(2);
    d.NMStep = engine.Float(24);
    d.Sound0 = engine.Float(27);
    engine.Text(28, d.EngineText);
    int32_t t = 0;
    for (int32_t row = 3; row <= 23; ++row)
        d.TorqueCurve[t++] = engine.Float(row);
    d.TorqueCurve[t++] = engine.Float(25);
    d.TorqueCurve[t++] = engine.Float(26);
    for (int32_t row = 42; row <= 49; ++row)
        d.TorqueCurve[t++] = engine.Float(row);
    d.EngineZero = 0.0f;
    d.SndVolume = std::clamp(engine.Int(36), 50, 140);
    d.SaugSound = engine.Int(37);
    d.LastSound = engine.Int(38);
    d.DzbOffset = engine.Int(41);
    d.AuspSound = engine.Int(39);
    d.MotoSound = engine.Int(40);

    // 9. The two engine sample sets.
    ReadSampleSet(CellTextOrEmpty(engine.Cell(50)), "m_ms_", d.MotoSound, d.EngineSampleName[0],
                  d.EngineSampleRpm[0]);
    ReadSampleSet(CellTextOrEmpty(engine.Cell(51)), "m_ap_", d.AuspSound, d.EngineSampleName[1],
                  d.EngineSampleRpm[1]);

    // 10.
    d.EngineRow41Count = U16(TruncatedClamp(engine.Float(41), 1, 6));
}

}  // namespace

void Car::ReadCarData(const CarSetup* setup, const TextDatabase& database) {
    Data = &CarData;
    bm::CarData& d = CarData;

    // 1. The participant's set-up.
    if (setup != nullptr) {
        d.CarId = std::max(setup->CarId, 1);
        Colour = setup->Colour;
        CopyTextCut(VinylName, sizeof VinylName, FieldText(setup->VinylName));
        VinylIndex = NamesChoice(VinylName) ? 1 : 0;
        CopyTextCut(RimName, sizeof RimName, FieldText(setup->RimName));
        RimIndex = NamesChoice(RimName) ? 1 : 0;
        DriverIndex = std::clamp(setup->Model, 0, 11);
        SetupWord4 = setup->SecondModel > INT32_MIN ? std::clamp(setup->SecondModel - 1, 0, 11) : 0;
        CopyTextCut(PlateText, sizeof PlateText, FieldText(setup->PlateText));
    }

    // 2. The car table.
    const Column car(database, kCarTable, d.CarId);
    car.Text(3, d.Name);
    car.Text(15, d.NameText1);
    ReplaceAmg(d.NameText1);
    car.Text(46, d.NameText2);
    ReplaceAmg(d.NameText2);
    car.Text(51, d.TrailerName);
    if (d.TrailerName[0] == '<') d.TrailerName[0] = '\0';
    d.ModelId = U16(car.Int(2));
    d.GearboxId = U16(car.Int(12));
    d.EngineId = U16(car.Int(11));
    d.TyreIdFront = U16(car.Int(13));
    d.TyreIdRear = U16(car.Int(14));
    d.MaxSpeed = car.Float(10) * kKmhToMs;
    d.FederMin = -car.Float(18);
    d.FederMax = car.Float(19);
    d.DamageScaled = car.Int(42) > 2 ? 1 : 0;
    d.Daempfer = static_cast<float>(car.Int(16));
    d.FederCof = static_cast<float>(car.Int(17));
    d.Stabi = car.Float(26);
    d.StabiBalV = 0.5f;
    d.Masse = static_cast<float>(car.Int(32));
    d.DrehImp = static_cast<float>(car.Int(22));
    d.GewichtV = U16(car.Int(27));
    d.Grip = car.Float(20);
    d.GripHX = car.Float(21);
    const int32_t driven = car.Int(36);
    d.SperrDiff = U16(car.Int(41));
    d.HintAchs = car.Float(37);
    d.SchlupfV = car.Float(23);
    d.SchlupfH = car.Float(24);
    d.SchRedV = U16(car.Int(39));
    d.SchRedH = U16(car.Int(40));
    d.SchwpHoch = car.Float(28);
    d.RuekStell = car.Float(25);
    d.NMFaktor = U16(car.Int(29));
    d.LuftWider = car.Float(38);
    d.ReifYpos = car.Float(43);
    d.DrehImpFa = car.Float(44);
    d.Row47Count = U16(TruncatedClamp(car.Float(47), 1, 5));
    d.Row48Count = U16(TruncatedClamp(car.Float(48), 1, 4));
    d.Power = car.Float(56);
    // The rear grip kept in a burnout; a car without the row keeps all of it
    // (a missing cell reads 0, which would take all rear grip).
    d.FabuGrp = car.Cell(57).IsEmptyCell() ? 1.0f : car.Float(57);
    d.Class13 = car.Int(7) == 13 ? 1 : 0;
    d.EngineDragScaleA = 2.5f;
    d.EngineDragScaleB = 2.5f;
    d.AwdRearShare = 60;
    d.PowerFactor = 1.0f;
    d.Boost = 1.0f;
    d.BrakeFactor = 1.0f;

    // 3. Add-on cars.
    const Column model(database, kModelTable, d.ModelId);
    d.AddOnId = HexValue(CellTextOrEmpty(model.Cell(79)));

    // 4. Vinyl: the last column of the model's vinyl names that matches.
    VinylId = 0;
    RimId = 0;
    if (VinylIndex > 0) {
        VinylIndex = FindLastColumn(database.GetTable(kVinylNameTable).GetRow(d.ModelId), VinylName);
        if (VinylIndex > 0) {
            VinylId = HexValue(CellTextOrEmpty(database.GetCell(kVinylIdTable, d.ModelId, VinylIndex)));
        } else {
            VinylName[0] = '\0';
        }
    }
    BlanksToUnderscores(VinylName);

    // 5. Rim set: names in row 1, ids in row 2.
    if (RimIndex > 0) {
        RimIndex = FindLastColumn(database.GetTable(kRimSetTable).GetRow(1), RimName);
        if (RimIndex > 0) {
            RimId = HexValue(CellTextOrEmpty(database.GetCell(kRimSetTable, 2, RimIndex)));
        } else {
            RimName[0] = '\0';
        }
    }
    BlanksToUnderscores(RimName);

    // 6. The model table.
    model.Text(2, d.ModelName);
    d.ReifXposV = model.Float(5);
    d.ReifXposH = model.Float(6);
    d.ReifZposV = model.Float(7);
    d.ReifZposH = model.Float(8);
    d.ModelFlag81 = model.Int(81) == 1 ? 1 : 0;
    for (int32_t i = 0; i < 3; ++i)
        d.BrakeLightMaterials[i] = U16(model.Int(9 + i));
    static constexpr int32_t kCameraRows[9] = {16, 15, 26, 19, 20, 17, 18, 75, 74};
    for (int32_t i = 0; i < 9; ++i)
        d.CameraValues[i] = model.Float(kCameraRows[i]);
    for (int32_t i = 0; i < 3; ++i)
        d.RenderValues[i] = model.Float(43 + i);
    for (int32_t i = 0; i < 4; ++i)
        d.CockpitValues[i] = model.Float(46 + i);
    d.CockpitCountA = model.Int(53);
    d.CockpitCountB = model.Int(63);
    for (int32_t k = 0; k < 9; ++k) {
        d.CockpitPairs[k][0] = model.Float(54 + k);
        d.CockpitPairs[k][1] = model.Float(64 + k);
    }

    // 7. to 10. The gearbox and the engine.
    ReadGearboxAndEngine(d, database);

    // 11. The tyres.
    const Column front(database, kTyreTable, d.TyreIdFront);
    const Column rear(database, kTyreTable, d.TyreIdRear);
    d.ReifRadV = front.Float(2);
    d.RfBreitV = front.Float(3);
    d.FelgeV = front.Float(4);
    d.ReifRadH = rear.Float(2);
    d.RfBreitH = rear.Float(3);
    d.FelgeH = rear.Float(4);

    // 12. Driven wheels: 1 ... 3 in the table; anything else is rear drive.
    const int64_t antrieb = static_cast<int64_t>(driven) - 1;
    d.Antrieb = U16(antrieb >= 0 && antrieb <= 2 ? static_cast<int32_t>(antrieb) : 0);
}

}  // namespace bm
