/*
 * Checks how ReadCarData turns the text database and a CarSetup into the fields of a car. One
 * common set of tables is built by CarTables and one common choice by TheSetUp; each case changes
 * a few cells or words, reads a new car and checks what came out. The ids in the car's column lead
 * on to the model, gearbox, engine and tyre tables, so a case has to write to the column of the
 * right table. The tests after the case table cover an empty database, a second read without a
 * set-up and the log entry for too many gears.
 */
#include "vehicles/car_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/text/text_database.h"
#include "race/race_info.h"
#include "tests/support/ds_writer.h"
#include "tests/support/log_capture.h"
#include "vehicles/car.h"

namespace bm {
namespace {

using test::DsCell;
using test::DsWriter;

// The tables of one car: car 4 with model 6, gearbox 2, engine 3 and tyres 8
// (front) and 9 (rear).
constexpr int32_t kCar = 4;
constexpr int32_t kModel = 6;
constexpr int32_t kGearbox = 2;
constexpr int32_t kEngine = 3;

// Set takes the table, the row, the column and the cell. In the car, model, gearbox, engine and
// tyre tables the id is the column, while the vinyl tables have a row for each model and a column
// for each vinyl. Rows 2, 11, 12, 13 and 14 of the car hold the ids of its model, engine, gearbox,
// front tyre and rear tyre.
DsWriter CarTables() {
    DsWriter ds;
    ds.Set(kCarTable, 3, kCar, DsCell::Text("Kestrel GT"));
    ds.Set(kCarTable, 2, kCar, DsCell::Int(kModel));
    ds.Set(kCarTable, 12, kCar, DsCell::Int(kGearbox));
    ds.Set(kCarTable, 11, kCar, DsCell::Int(kEngine));
    ds.Set(kCarTable, 13, kCar, DsCell::Int(8));
    ds.Set(kCarTable, 14, kCar, DsCell::Int(9));
    ds.Set(kCarTable, 32, kCar, DsCell::Int(1200));
    // Stored as a positive number and read with the sign turned, so FederMin becomes -2.5.
    ds.Set(kCarTable, 18, kCar, DsCell::Float(2.5f));
    ds.Set(kModelTable, 2, kModel, DsCell::Text("Kestrel"));
    ds.Set(kGearboxTable, 2, kGearbox, DsCell::Int(5));
    // Each cell holds half its row number, which lets a ratio show the row it came from: 1.5 is
    // row 3 and 5.0 is row 10.
    for (int32_t row = 3; row <= 10; ++row)
        ds.Set(kGearboxTable, row, kGearbox, DsCell::Float(static_cast<float>(row) * 0.5f));
    ds.Set(kEngineTable, 40, kEngine, DsCell::Int(7));  // MotoSound
    ds.Set(kEngineTable, 39, kEngine, DsCell::Int(9));  // AuspSound
    // Lies inside the allowed range of 50 to 140, so the volume is cut only in the cases that
    // change it.
    ds.Set(kEngineTable, 36, kEngine, DsCell::Int(100));
    ds.Set(kTyreTable, 2, 8, DsCell::Float(3.1f));
    ds.Set(kTyreTable, 2, 9, DsCell::Float(3.3f));
    ds.Set(kTyreTable, 4, 9, DsCell::Float(2.0f));
    // Vinyls of the model: "Red Stripe" at columns 2 and 4, "Flames" at 3.
    ds.Set(kVinylNameTable, kModel, 0, DsCell::Text("names"));
    ds.Set(kVinylNameTable, kModel, 1, DsCell::Text("Blue"));
    ds.Set(kVinylNameTable, kModel, 2, DsCell::Text("Red Stripe"));
    ds.Set(kVinylNameTable, kModel, 3, DsCell::Text("Flames"));
    ds.Set(kVinylNameTable, kModel, 4, DsCell::Text("Red Stripe"));
    // Ids are written as hexadecimal text. The two columns with the same vinyl name have different
    // ids, so the id shows which of them was taken.
    ds.Set(kVinylIdTable, kModel, 2, DsCell::Text("1A2B"));
    ds.Set(kVinylIdTable, kModel, 4, DsCell::Text("C0FFEE"));
    ds.Set(kRimSetTable, 1, 2, DsCell::Text("Star Five"));
    ds.Set(kRimSetTable, 2, 2, DsCell::Text("ff"));
    return ds;
}

// A set-up whose values lie within their ranges. Its Model word is not the car's model from the
// tables: it arrives in DriverIndex, while the model number 6 comes from row 2 of the car.
CarSetup TheSetUp() {
    CarSetup s;
    s.CarId = kCar;
    s.Colour = 3;
    s.Model = 4;
    s.SecondModel = 2;
    std::strcpy(s.PlateText, "LQ-ZR4820");
    return s;
}

// The tables function runs before the database is built and the setup function before the car is
// read; check sees the result. Either of the first two may be null, which leaves the common tables
// or the common set-up as they are. The check must be set, as it is called without a test.
struct CarDataCase {
    const char* what;
    std::function<void(DsWriter&)> tables;
    std::function<void(CarSetup&)> setup;
    std::function<void(const Car&, const CarData&)> check;
};

const CarDataCase kCarDataCases[] = {
    {"the set-up words and texts", nullptr, nullptr,
     [](const Car& car, const CarData& d) {
         EXPECT_EQ(d.CarId, kCar);
         EXPECT_EQ(car.Colour, 3);
         EXPECT_EQ(car.DriverIndex, 4);
         EXPECT_EQ(car.SetupWord4, 1);
         EXPECT_STREQ(car.PlateText, "LQ-ZR4820");
         EXPECT_STREQ(d.Name, "Kestrel GT");
         EXPECT_STREQ(d.ModelName, "Kestrel");
         EXPECT_EQ(d.Masse, 1200.0f);
         EXPECT_EQ(d.FederMin, -2.5f);
         EXPECT_EQ(d.ReifRadV, 3.1f);
         EXPECT_EQ(d.ReifRadH, 3.3f);
         EXPECT_EQ(d.FelgeH, 2.0f);
         // CarTables writes no cell for this value or for the two below it, so they show what the
         // reader uses for a missing row: 0.5, 60 and 1.
         EXPECT_EQ(d.StabiBalV, 0.5f);
         EXPECT_EQ(d.AwdRearShare, 60);
         EXPECT_EQ(d.Boost, 1.0f);
     }},
    {"a car id below 1 is car 1", nullptr, [](CarSetup& s) { s.CarId = -3; },
     [](const Car&, const CarData& d) { EXPECT_EQ(d.CarId, 1); }},
    {"model numbers are clamped to 0 ... 11", nullptr,
     [](CarSetup& s) {
         s.Model = 40;
         s.SecondModel = -7;
     },
     [](const Car& car, const CarData&) {
         // Values outside the range are moved to its nearer end: 40 becomes 11, and -7 gives 0.
         EXPECT_EQ(car.DriverIndex, 11);
         EXPECT_EQ(car.SetupWord4, 0);
     }},
    {"top speed 120 km/h", [](DsWriter& ds) { ds.Set(kCarTable, 10, kCar, DsCell::Text("120")); }, nullptr,
     [](const Car&, const CarData& d) { EXPECT_EQ(d.MaxSpeed, 33.333336f); }},
    {"row 36 holding 1 is rear drive", [](DsWriter& ds) { ds.Set(kCarTable, 36, kCar, DsCell::Int(1)); },
     nullptr, [](const Car&, const CarData& d) { EXPECT_EQ(d.Antrieb, 0); }},
    {"row 36 holding 3 is all four", [](DsWriter& ds) { ds.Set(kCarTable, 36, kCar, DsCell::Int(3)); },
     nullptr, [](const Car&, const CarData& d) { EXPECT_EQ(d.Antrieb, 2); }},
    {"row 36 holding 0 is rear drive", [](DsWriter& ds) { ds.Set(kCarTable, 36, kCar, DsCell::Int(0)); },
     nullptr, [](const Car&, const CarData& d) { EXPECT_EQ(d.Antrieb, 0); }},
    {"row 36 holding 4 is rear drive", [](DsWriter& ds) { ds.Set(kCarTable, 36, kCar, DsCell::Int(4)); },
     nullptr, [](const Car&, const CarData& d) { EXPECT_EQ(d.Antrieb, 0); }},
    {"sound volume 30 is 50", [](DsWriter& ds) { ds.Set(kEngineTable, 36, kEngine, DsCell::Int(30)); },
     nullptr, [](const Car&, const CarData& d) { EXPECT_EQ(d.SndVolume, 50); }},
    {"sound volume 200 is 140", [](DsWriter& ds) { ds.Set(kEngineTable, 36, kEngine, DsCell::Int(200)); },
     nullptr, [](const Car&, const CarData& d) { EXPECT_EQ(d.SndVolume, 140); }},
    {"a sample text with name and rpm",
     [](DsWriter& ds) { ds.Set(kEngineTable, 50, kEngine, DsCell::Text("v8_low:1500,0,5000")); }, nullptr,
     [](const Car&, const CarData& d) {
         EXPECT_STREQ(d.EngineSampleName[0], "v8_low");
         EXPECT_EQ(d.EngineSampleRpm[0][0], 1500);
         // The text gives 1500, 0 and 5000. A speed of 0 counts as not given and is replaced by
         // the default for its place, while its neighbours stay.
         EXPECT_EQ(d.EngineSampleRpm[0][1], 4000);
         EXPECT_EQ(d.EngineSampleRpm[0][2], 5000);
     }},
    {"a sample name without ':' is not taken",
     [](DsWriter& ds) { ds.Set(kEngineTable, 50, kEngine, DsCell::Text("v8_low")); }, nullptr,
     [](const Car&, const CarData& d) {
         // Without the colon the text is dropped as a whole. The name is then built from the
         // engine's sound number 7, and the speeds are the defaults 2000, 4000 and 6000.
         EXPECT_STREQ(d.EngineSampleName[0], "m_ms_7_");
         EXPECT_EQ(d.EngineSampleRpm[0][0], 2000);
         EXPECT_EQ(d.EngineSampleRpm[0][1], 4000);
         EXPECT_EQ(d.EngineSampleRpm[0][2], 6000);
     }},
    {"a sample text that starts with ':'",
     [](DsWriter& ds) { ds.Set(kEngineTable, 51, kEngine, DsCell::Text(":1000")); }, nullptr,
     [](const Car&, const CarData& d) {
         // Name and speeds fall back separately. The empty name is replaced by one built from
         // sound number 9, the 1000 after the colon is kept, and the two speeds not given take
         // their defaults.
         EXPECT_STREQ(d.EngineSampleName[1], "m_ap_9_");
         EXPECT_EQ(d.EngineSampleRpm[1][0], 1000);
         EXPECT_EQ(d.EngineSampleRpm[1][1], 4000);
         EXPECT_EQ(d.EngineSampleRpm[1][2], 6000);
     }},
    {"exactly \"AMG\" becomes \"[\"",
     [](DsWriter& ds) {
         ds.Set(kCarTable, 15, kCar, DsCell::Text("AMG"));
         ds.Set(kCarTable, 46, kCar, DsCell::Text("AMG Line"));
     },
     nullptr,
     [](const Car&, const CarData& d) {
         // The replacement compares the whole text. A longer text that merely begins with the same
         // letters is left alone.
         EXPECT_STREQ(d.NameText1, "[");
         EXPECT_STREQ(d.NameText2, "AMG Line");
     }},
    {"a trailer name starting with '<' is none",
     [](DsWriter& ds) { ds.Set(kCarTable, 51, kCar, DsCell::Text("<none>")); }, nullptr,
     [](const Car&, const CarData& d) { EXPECT_STREQ(d.TrailerName, ""); }},
    {"the vinyl \">>LEER<<\" is none", nullptr, [](CarSetup& s) { std::strcpy(s.VinylName, ">>LEER<<"); },
     [](const Car& car, const CarData&) { EXPECT_EQ(car.VinylIndex, 0); }},
    {"a vinyl text with ':' is none", nullptr, [](CarSetup& s) { std::strcpy(s.VinylName, "Red:Stripe"); },
     [](const Car& car, const CarData&) {
         EXPECT_EQ(car.VinylIndex, 0);
         EXPECT_EQ(car.VinylId, 0u);
     }},
    {"the last matching vinyl column wins, stored with '_'", nullptr,
     [](CarSetup& s) { std::strcpy(s.VinylName, "Red Stripe"); },
     [](const Car& car, const CarData&) {
         // Columns 2 and 4 both match and the search does not stop at the first. The id is read
         // from the same column as the name, so the two belong together.
         EXPECT_EQ(car.VinylIndex, 4);
         EXPECT_EQ(car.VinylId, 0xC0FFEEu);
         EXPECT_STREQ(car.VinylName, "Red_Stripe");
     }},
    {"a vinyl the model does not list is dropped", nullptr,
     [](CarSetup& s) { std::strcpy(s.VinylName, "Moon"); },
     [](const Car& car, const CarData&) {
         // The name is cleared together with the index, so a car never keeps the name of a vinyl
         // that its model lacks.
         EXPECT_EQ(car.VinylIndex, 0);
         EXPECT_STREQ(car.VinylName, "");
     }},
    {"a rim set by name", nullptr, [](CarSetup& s) { std::strcpy(s.RimName, "Star Five"); },
     [](const Car& car, const CarData&) {
         // The rim set table has the names in row 1 and the hexadecimal ids in row 2, and the
         // matching column becomes the index. As with vinyls, the name is stored with '_' for the
         // blank.
         EXPECT_EQ(car.RimIndex, 2);
         EXPECT_EQ(car.RimId, 0xFFu);
         EXPECT_STREQ(car.RimName, "Star_Five");
     }},
    {"the vinyl \"none\" of the race start is none", nullptr,
     [](CarSetup& s) { std::strcpy(s.VinylName, "none"); },
     [](const Car& car, const CarData&) {
         EXPECT_EQ(car.VinylIndex, 0);
         EXPECT_STREQ(car.VinylName, "");
     }},
    {"31 torque entries from their rows",
     [](DsWriter& ds) {
         // Every cell holds its own row number, so a value in the curve tells which row was read.
         for (int32_t row = 3; row <= 26; ++row)
             ds.Set(kEngineTable, row, kEngine, DsCell::Float(static_cast<float>(row)));
         for (int32_t row = 42; row <= 48; ++row)
             ds.Set(kEngineTable, row, kEngine, DsCell::Float(static_cast<float>(row)));
     },
     nullptr,
     [](const Car&, const CarData& d) {
         // The curve is spread over several groups of rows: entries 0 to 20 come from rows 3 to
         // 23, entries 21 and 22 from rows 25 and 26, and entries 23 to 30 from rows 42 to 49. Row
         // 24, between the first two groups, is the rpm step and not a torque.
         for (int32_t i = 0; i < 21; ++i)
             EXPECT_EQ(d.TorqueCurve[i], static_cast<float>(3 + i)) << i;
         EXPECT_EQ(d.NMStep, 24.0f);
         EXPECT_EQ(d.TorqueCurve[21], 25.0f);
         EXPECT_EQ(d.TorqueCurve[22], 26.0f);
         for (int32_t i = 23; i < 30; ++i)
             EXPECT_EQ(d.TorqueCurve[i], static_cast<float>(19 + i)) << i;
         EXPECT_EQ(d.TorqueCurve[30], 0.0f) << "row 49 is missing";
     }},
    {"the gear ratios: reverse, neutral and the forward gears", nullptr, nullptr,
     [](const Car&, const CarData& d) {
         EXPECT_EQ(d.GearCount, 5);
         // Reverse stands first in the array but comes from the last row, 10. Neutral is 0, and
         // the forward gears follow from index 2, with entry i read from row i + 1, so first gear
         // is row 3 with 1.5.
         EXPECT_EQ(d.GearRatio[0], 5.0f);
         EXPECT_EQ(d.GearRatio[1], 0.0f);
         for (int32_t i = 2; i < kGearRatioCount; ++i)
             EXPECT_EQ(d.GearRatio[i], static_cast<float>(i + 1) * 0.5f) << i;
     }},
    {"nine forward gears are seven", [](DsWriter& ds) { ds.Set(kGearboxTable, 2, kGearbox, DsCell::Int(9)); },
     nullptr, [](const Car&, const CarData& d) { EXPECT_EQ(d.GearCount, 7); }},
    {"a negative gear count is none",
     [](DsWriter& ds) { ds.Set(kGearboxTable, 2, kGearbox, DsCell::Int(-2)); }, nullptr,
     [](const Car&, const CarData& d) { EXPECT_EQ(d.GearCount, 0); }},
    {"counts read as truncated floats and clamped",
     [](DsWriter& ds) {
         ds.Set(kCarTable, 47, kCar, DsCell::Float(4.9f));
         ds.Set(kCarTable, 48, kCar, DsCell::Float(9.0f));
         ds.Set(kEngineTable, 41, kEngine, DsCell::Float(-3.0f));
     },
     nullptr,
     [](const Car&, const CarData& d) {
         // 4.9 loses its fraction and gives 4, where rounding would give 5 and the limit would
         // hide it. The 9 is cut to the upper limit of 4, and -3 is raised to the lower limit of
         // 1.
         EXPECT_EQ(d.Row47Count, 4);
         EXPECT_EQ(d.Row48Count, 4);
         EXPECT_EQ(d.EngineRow41Count, 1);
     }},
    {"the burnout grip as written, 0 too",
     [](DsWriter& ds) { ds.Set(kCarTable, 57, kCar, DsCell::Float(0.0f)); }, nullptr,
     [](const Car&, const CarData& d) { EXPECT_EQ(d.FabuGrp, 0.0f); }},
    {"an add-on id is hexadecimal", [](DsWriter& ds) { ds.Set(kModelTable, 79, kModel, DsCell::Text("1f")); },
     nullptr, [](const Car&, const CarData& d) { EXPECT_EQ(d.AddOnId, 0x1Fu); }},
};

// Each case starts from new tables and a new set-up, so a change made by one case does not reach
// the next. The order matters: the tables must be changed before Build and the set-up before
// ReadCarData.
TEST(CarData, TheConversionsOfTheCarTables) {
    for (const CarDataCase& c : kCarDataCases) {
        SCOPED_TRACE(c.what);
        DsWriter ds = CarTables();
        if (c.tables) c.tables(ds);
        TextDatabase db;
        ASSERT_TRUE(db.Read(ds.Build()));
        CarSetup setup = TheSetUp();
        if (c.setup) c.setup(setup);
        Car car;
        car.ReadCarData(&setup, db);
        // Data has to point at the car's own copy. An ASSERT is used because the check reads
        // through the pointer; if it fails, the test ends and the remaining cases are not run.
        ASSERT_EQ(car.Data, &car.CarData);
        c.check(car, *car.Data);
    }
}

// Reads from a database to which nothing was added. Most values come out as 0 or empty, but limits
// still apply: the volume is raised to 50 and the count to 1.
TEST(CarData, EveryMissingRowReadsAsZeroOrNoText) {
    TextDatabase db;
    Car car;
    CarSetup setup = TheSetUp();
    car.ReadCarData(&setup, db);
    const CarData& d = *car.Data;
    EXPECT_STREQ(d.Name, "");
    EXPECT_STREQ(d.ModelName, "");
    EXPECT_EQ(d.MaxSpeed, 0.0f);
    EXPECT_EQ(d.GearCount, 0);
    EXPECT_EQ(d.SndVolume, 50);
    EXPECT_EQ(d.Row47Count, 1);
    // A missing row means full grip, whereas a written 0 stays 0, as the case table shows. The
    // reader has to tell the two apart and must not treat 0 as missing.
    EXPECT_EQ(d.FabuGrp, 1.0f) << "without the burnout-grip row the rear wheels keep their grip";
    EXPECT_STREQ(d.EngineSampleName[0], "m_ms_0_");
    for (float torque : d.TorqueCurve)
        EXPECT_EQ(torque, 0.0f);
}

TEST(CarData, WithoutASetUpTheCarKeepsItsCarAndItsChoices) {
    DsWriter ds = CarTables();
    TextDatabase db;
    ASSERT_TRUE(db.Read(ds.Build()));
    Car car;
    CarSetup setup = TheSetUp();
    std::strcpy(setup.VinylName, "Flames");
    car.ReadCarData(&setup, db);
    ASSERT_EQ(car.VinylIndex, 3);
    // A null set-up means reading the same car again. The first read had chosen column 3, and the
    // second must neither clear that choice nor go back to car 1.
    car.ReadCarData(nullptr, db);
    EXPECT_EQ(car.Data->CarId, kCar);
    EXPECT_EQ(car.VinylIndex, 3);
    EXPECT_STREQ(car.VinylName, "Flames");
    EXPECT_EQ(car.Colour, 3);
}

TEST(CarData, TooManyGearsAreLogged) {
    DsWriter ds = CarTables();
    ds.Set(kGearboxTable, 2, kGearbox, DsCell::Int(9));
    TextDatabase db;
    ASSERT_TRUE(db.Read(ds.Build()));
    // Must exist before the car is read, since the message is written during that read.
    test::LogCapture log;
    Car car;
    CarSetup setup = TheSetUp();
    car.ReadCarData(&setup, db);
    // The log names the 9 from the table, not the 7 that is kept.
    EXPECT_NE(log.Text().find("9 forward gears"), std::string::npos) << log.Text();
}

}  // namespace
}  // namespace bm
