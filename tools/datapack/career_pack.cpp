#include "tools/datapack/career_pack.h"

#include <iterator>
#include <string>

#include "tests/support/mission_scripts.h"
#include "tests/support/trg_writer.h"
#include "tools/datapack/demo_layout.h"
#include "tools/datapack/pack_texts.h"
#include "tools/datapack/town_layout.h"

namespace bm::datapack {

namespace {

using test::DsCell;

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A box standing on the road at a track point: across the road by
// `across`, `high` up and `along` the road (half extents).
test::TrgRecord& RoadBox(test::TrgWriter& trg, const char* name, int32_t point, float offset, float across,
                         float high, float along) {
    const DemoLayout& layout = DemoLayout::Get();
    const TrackPoint& p = layout.Track()[static_cast<size_t>(point) % layout.Track().size()];
    float left[2];
    layout.Left(point, left);
    float centre[3];
    layout.RoadPoint(point, offset, 0.0f, centre);
    test::TrgRecord& r = trg.records.emplace_back();
    r.name = name;
    r.centre = {centre[0], centre[1] + high * 0.5f, centre[2]};
    r.axes = {{{left[0] * across, 0.0f, left[1] * across},
               {0.0f, high, 0.0f},
               {p.direction[0] * along, 0.0f, p.direction[1] * along}}};
    r.flags = 0x70000000u;  // active, for every race car
    return r;
}

// A box standing on the ground, its third axis (the way through it) along
// +z: `across` in x, `high` up and `along` in z (half extents).
test::TrgRecord& NorthBox(test::TrgWriter& trg, const char* name, float x, float z, float across, float high,
                          float along) {
    test::TrgRecord& r = trg.records.emplace_back();
    r.name = name;
    r.centre = {x, DemoLayout::Get().GroundHeight(x, z) + high * 0.5f, z};
    r.axes = {{{across, 0.0f, 0.0f}, {0.0f, high, 0.0f}, {0.0f, 0.0f, along}}};
    r.flags = 0x70000000u;  // active, for every race car
    return r;
}

// The career's UI texts: the objectives' labels of the results table and
// the mission's verdict.
struct CareerText {
    int32_t number;
    const char* german;
    const char* english;
    const char* french;
};
constexpr CareerText kCareerTexts[] = {
    {129, "Auftrag erf\xFCllt", "Mission accomplished", "Mission accomplie"},
    {130, "Auftrag gescheitert", "Mission failed",
     "Mission \xE9"
     "chou\xE9"
     "e"},
    {1082, "Bomben", "Bombs", "Bombes"},
    {1073, "Kontakt", "Contact", "Contact"},
    {185, "Zerst\xF6ren", "Destroy", "D\xE9truire"},
    {187,
     "Gegner besch\xE4"
     "digen",
     "Damage the opponent", "Endommager l'adversaire"},
    {594, "Entkommen", "Escape",
     "S'\xE9"
     "chapper"},
    {186, "Treffer", "Hits", "Touches"},
    {198, "Beobachten", "Observe", "Observer"},
    {1066, "Sprungschanzen", "Ramps", "Tremplins"},
    {595, "Abstand", "Distance", "Distance"},
    {190, "Stoppen", "Stop", "Arr\xEAter"},
    {593, "Wegpunkte", "Waypoints", "Points de passage"},
    {596, "Sch\xFCsse", "Shots", "Tirs"},
    {2357, "Flipper", "Pinball", "Flipper"},
    // The hub, the case overview, the results, the unlocks and the bonus.
    {3,
     "Zur\xFC"
     "ck",
     "Back", "Retour"},
    {7, "Ergebnisse", "Results", "R\xE9sultats"},
    {70, "Auftrag", "mission", "mission"},
    {74, "Auftr\xE4ge", "missions", "missions"},
    {260, "F\xE4lle", "Cases", "Affaires"},
    {261, "Freie Fahrt", "Free ride", "Balade libre"},
    {412, "Garage", "Garage", "Garage"},
    {432, "Frei durch die Gegend fahren", "Drive freely around", "Conduire librement"},
    {435, "Die F\xE4lle des Tages", "The day's cases", "Les affaires du jour"},
    {438, "Startzeit und Schwierigkeit", "Start time and difficulty", "Heure de d\xE9part et difficult\xE9"},
    {439, "Deine Wagen", "Your cars", "Vos voitures"},
    {440, "Bewertung", "Rating", "\xC9valuation"},
    {441, "Wohin?", "Where to?", "O\xF9 aller ?"},
    {414, "Fahrweise", "Driving", "Conduite"},
    {415, "Auftr\xE4ge", "Missions", "Missions"},
    {416, "Freie Fahrten", "Free rides", "Balades"},
    {417, "Gesamt", "Overall", "Global"},
    {418, "F\xE4lle", "Cases", "Affaires"},
    {467, "Nochmal", "Try again",
     "R\xE9"
     "essayer"},
    {1034, "Zur Zentrale", "To the hub", "Vers le centre"},
    {753, "Fall gel\xF6st", "Case solved", "Affaire r\xE9solue"},
    {633, "Neue Strecken", "New tracks", "Nouveaux circuits"},
    {635, "Neue Wagen", "New cars", "Nouvelles voitures"},
    {637, "Neue F\xE4lle", "New cases", "Nouvelles affaires"},
    {745, "Neue Orte", "New places", "Nouveaux lieux"},
    {739, "Fortschritt", "Progress", "Progression"},
    {741, "Dieser Fall l\xE4uft schon. Neu beginnen oder weitermachen?",
     "This case is under way. Start it again or go on?",
     "Cette affaire est en cours. Recommencer ou continuer ?"},
    {754, "Bewertung", "Rating", "\xC9valuation"},
    {2388, "Schadensbonus", "Damage bonus", "Bonus de d\xE9g\xE2ts"},
    {2389, "Bonus dieses Rennens", "This race's bonus", "Bonus de cette course"},
    {2390, "Bisher", "So far", "Jusqu'ici"},
    {2391, "Gewinn", "Gain", "Gain"},
    {682, "Bonuswagen freigeschaltet", "Bonus car released",
     "Voiture bonus d\xE9"
     "bloqu\xE9"
     "e"},
    // The language page.
    {2319, "Deutsch", "Deutsch", "Deutsch"},
    {2320, "Alle Texte auf Deutsch", "Every text in German", "Tous les textes en allemand"},
    {2321, "English", "English", "English"},
    {2322, "Alle Texte auf Englisch", "Every text in English", "Tous les textes en anglais"},
    {2323,
     "Fran\xE7"
     "ais",
     "Fran\xE7"
     "ais",
     "Fran\xE7"
     "ais"},
    {2324,
     "Alle Texte auf Franz\xF6"
     "sisch",
     "Every text in French",
     "Tous les textes en fran\xE7"
     "ais"},
    // The names of the cases and missions.
    {2801, "Freie Fahrt", "Free drive", "Balade libre"},
    {2802, "Der erste Auftrag", "The first case", "La premi\xE8re affaire"},
    {2803, "Das Rennen am Hafen", "The race by the harbour", "La course du port"},
    {2804, "Die Runde", "The round", "Le tour"},
    {2805, "Der Hafenlauf", "The harbour run", "La course du port"},
    {2806, "Das Rennen um die Schleife", "The race round the loop", "La course sur la boucle"},
    {2807, "Gegen die Uhr", "Against the clock", "Contre la montre"},
    {2808, "Die Jagd durch die Stadt", "The chase through town", "La poursuite en ville"},
    {2809, "Ein neuer Auftrag wartet am zweiten Tag.", "A new case waits on the second day.",
     "Une nouvelle affaire attend le deuxi\xE8me jour."},
    {2812,
     "Den Wagen besch\xE4"
     "digen",
     "Damage the car", "Endommager la voiture"},
    {2813, "Den eigenen Wagen heil lassen", "Keep your car whole", "Gardez votre voiture intacte"},
    {2815, "Den Wagen anhalten", "Stop the car", "Arr\xEAter la voiture"},
    {2814, "Die Anfahrt", "The approach", "L'approche"},
};

}  // namespace

void AddCareerRows(test::DsWriter& ds) {
    for (const CareerText& t : kCareerTexts) {
        ds.Set(0, kPackLanguages[0], t.number, DsCell::Text(t.german));
        ds.Set(0, kPackLanguages[1], t.number, DsCell::Text(t.english));
        ds.Set(0, kPackLanguages[2], t.number, DsCell::Text(t.french));
    }
    // Scenario 1 is "Demo", track 1 its loop; scenario 2 "Town", track 2
    // its round through the streets. Both are released from the start; the
    // track page lists each under its scenery's name with its length.
    const struct {
        const char* scenario;
        const char* name;
        float length;  // of the track's spline, in its units
    } tracks[] = {{"Demo", "Demo loop", DemoLayout::Get().Track().back().distance},
                  {"Town", "Town round", TownLayout::Get().Track().back().distance}};
    for (size_t t = 1; t <= std::size(tracks); ++t) {
        const auto& k = tracks[t - 1];
        ds.Set(15, 2, t, DsCell::Text(k.scenario));
        ds.Set(15, 5, t, DsCell::Text(k.scenario));
        ds.Set(13, 1, t, DsCell::Int(1));
        ds.Set(13, 2, t, DsCell::Int(static_cast<int32_t>(t)));
        ds.Set(13, 3, t, DsCell::Int(0));
        ds.Set(13, 4, t, DsCell::Text(k.name));
        ds.Set(13, 6, t, DsCell::Int(1));
        ds.Set(13, 9, t, DsCell::Int(static_cast<int32_t>(k.length / 10.0f)));
        ds.Set(13, 14, t, DsCell::Text("0"));
    }
    // Cases: 1 (missions 1 and 3, day 1), 2 (mission 2, day 2, open once
    // case 3 is done) and 3, the career's first case (missions 7 and 4 to 6,
    // day 1: the drive through the gate, a race against computer drivers on
    // the Demo, a checkpoint run and a chase through the Town); main cases
    // starting on Demo, every car. Solving case 3 releases case 2, whose
    // teaser it shows.
    const struct {
        int32_t order, day, location;
        const char* condition;
    } cases[] = {{1, 1, 1, "0"}, {2, 2, 2, "3"}, {3, 1, 1, "0"}};
    for (int32_t c = 1; c <= 3; ++c) {
        const auto& k = cases[c - 1];
        const auto column = static_cast<size_t>(c);
        ds.Set(18, 1, column, DsCell::Int(1));
        ds.Set(18, 3, column, DsCell::Int(k.order));
        ds.Set(18, 4, column, DsCell::Int(0));
        ds.Set(18, 5, column, DsCell::Int(0));
        ds.Set(18, 6, column, DsCell::Int(k.day));
        ds.Set(18, 14, column, DsCell::Text(k.condition));
        ds.Set(18, 15, column, DsCell::Int(1));
        ds.Set(18, 20, column, DsCell::Int(k.location));
        ds.Set(18, 24, column, DsCell::Text(""));
        ds.Set(18, 7, column, DsCell::Text(c == 1 ? "[2801]" : c == 2 ? "[2802]" : "[2805]"));
        if (c == 2) ds.Set(18, 10, column, DsCell::Text("[2809]"));
    }
    // Missions: case, order and script ("" is "m%02i").
    const struct {
        int32_t caseId, order;
        const char* file;
        const char* name;
    } missions[] = {{1, 1, "FreeDrive", "[2801]"}, {2, 1, "", "[2803]"},    {1, 2, "m01", "[2804]"},
                    {3, 1, "m04", "[2806]"},       {3, 2, "m05", "[2807]"}, {3, 3, "m06", "[2808]"},
                    {3, 0, "m07", "[2814]"}};
    for (int32_t m = 1; m <= 7; ++m) {
        const auto column = static_cast<size_t>(m);
        ds.Set(50, 31, column, DsCell::Int(missions[m - 1].caseId));
        ds.Set(50, 32, column, DsCell::Int(missions[m - 1].order));
        ds.Set(50, 82, column, DsCell::Text(missions[m - 1].file));
        ds.Set(50, 2, column, DsCell::Text(missions[m - 1].name));
    }
    // Locations 1 and 2 on Demo, marked by waypoint route 1; the second a
    // marker spot.
    for (int32_t l = 1; l <= 2; ++l) {
        const auto column = static_cast<size_t>(l);
        ds.Set(113, 1, column, DsCell::Int(1));
        ds.Set(113, 2, column, DsCell::Int(1));
        ds.Set(113, 3, column, DsCell::Int(1));
        ds.Set(113, 6, column, DsCell::Int(0));
        ds.Set(113, 14, column, DsCell::Text("0"));
        ds.Set(113, 27, column, DsCell::Int(l == 2 ? 1 : 0));
        ds.Set(113, 28, column, DsCell::Int(0));
    }
}

void AddMissionFiles(std::vector<PackFile>& files) {
    files.push_back({"Missions/FreeDrive.lc", Bytes(test::FreeDriveMissionScript())});
    files.push_back({"Missions/m02.lc", Bytes(test::SingleRaceMissionScript())});
    files.push_back({"Missions/m04.lc", Bytes(test::LoopRaceMissionScript())});
    files.push_back({"Missions/m05.lc", Bytes(test::CheckpointRunMissionScript())});
    files.push_back({"Missions/m06.lc", Bytes(test::TownChaseMissionScript())});
    files.push_back({"Missions/m07.lc", Bytes(test::ApproachMissionScript())});
}

std::vector<uint8_t> DemoTriggers() {
    test::TrgWriter trg;
    trg.columns = static_cast<uint16_t>(kDemoCells);
    trg.rows = static_cast<uint16_t>(kDemoCells);
    // The gate: 1 m deep and 20 m wide across the free drive's way north
    // from its start (which lies kFreeDriveStartBack behind the loop's first
    // point), twice.
    const TrackPoint& first = DemoLayout::Get().Track()[0];
    const float x = first.position[0] - kFreeDriveStartBack;
    for (const float north : {kDemoGateNorth, 2.0f * kDemoGateNorth})
        NorthBox(trg, "Gate", x, first.position[2] + north, 100.0f, 40.0f, 5.0f);
    // The garage beside the road, the road works on the right-hand verge,
    // the signal across the road.
    RoadBox(trg, "Garage", 200, kShoulder + 60.0f, 50.0f, 40.0f, 50.0f);
    RoadBox(trg, "Roadworks", 300, -kCarriageway, 20.0f, 15.0f, 60.0f);
    RoadBox(trg, "Signal", 400, 0.0f, kCarriageway, 30.0f, 3.0f);
    trg.script = test::DemoTriggerChunk();
    return trg.Build();
}

}  // namespace bm::datapack
