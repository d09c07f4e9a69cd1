// The traffic's text files: every input is read as a street list and as a
// vehicle type file of the kind "car".

#include "platform/text_table_reader.h"
#include "race/race_info.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/traffic_writers.h"
#include "traffic/traffic_loading.h"
#include "traffic/traffic_record.h"
#include "traffic/traffic_types.h"

namespace bm::fuzz {

void FuzzOne(std::span<const uint8_t> data) {
    // Written once and loaded twice, each time into a table of its own, so neither parser sees
    // what the other left behind.
    const std::string list = WriteFuzzFile("Test.slt", data);
    {
        // Record and race block are new for each input; the two race values are set before parsing
        // because the parser is given the block.
        TrafficRecord record;
        RaceInfoBlock race;
        race.TrafficDensity = 100;
        race.RaceMode = 1;
        TextTableReader table;
        if (table.Load(list)) (void)ParseStreetList(record, race, table, list);
    }
    TextTableReader table;
    if (table.Load(list)) {
        TrafficVehicleType type;
        TrafficLoadRandom random;
        (void)ParseTrafficTypeFile(table, "car", list, type, random);
    }
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    // Copies the characters only, without the terminating zero, as they would stand in a file.
    auto bytes = [](const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); };
    test::StreetListValues list;
    test::StreetListKind police;
    police.name = "police";
    police.maxCount = 2;
    police.horn = "horn";
    police.siren = "siren";
    // Only the name is set, so this kind keeps the writer's defaults, while police has its own
    // count and sounds.
    test::StreetListKind car;
    car.name = "car";
    list.kinds = {police, car};
    list.spawnPercent = 70;
    // Differs from the plain car type only in its trailers line.
    test::TrafficTypeValues lorry;
    lorry.trailers = "30 none 70 Box 5";
    return {
        bytes(test::StreetListText(list)),
        bytes(test::TrafficTypeText("car", test::TrafficTypeValues{})),
        bytes(test::TrafficTypeText("car", lorry)),
    };
}

}  // namespace bm::fuzz
