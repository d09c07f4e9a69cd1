/*
 * Builds a race's traffic from the scenario's street list: vehicle kinds are drawn at random from
 * the list, and each successful draw loads one vehicle type and sets up one car of it. LoadTraffic
 * controls the order: the list fills record.Entries, the car and type arrays are made to the
 * list's capacity, the draws fill them, and then the active count and sounds follow. Entries serve
 * only the loading and are emptied at its end. A failed kind costs its draw but no type slot.
 * FreeTraffic takes everything down with the cars before the types they use, and the record's
 * destructor calls it.
 */
#include "traffic/traffic_loading.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/sound_system.h"
#include "physics/collision_file.h"
#include "physics/collision_shape.h"
#include "platform/log.h"
#include "platform/strings.h"
#include "platform/text_table_reader.h"
#include "race/race_info.h"
#include "traffic/graph/traffic_manager.h"
#include "traffic/traffic_record.h"
#include "vehicles/trailers.h"
#include "world/model_records.h"
#include "world/model_table.h"

namespace bm {

namespace {

// More cars than the model table could ever give models to: a street list
// asking for more is capped here rather than allocating without bound.
constexpr int32_t kTrafficCapacityLimit = 1024;
constexpr uint32_t kDummyWheel = 20;
constexpr uint32_t kDummyHitch = 24;
// An entry of this name stands for one of the four kinds below; LoadTraffic picks one anew
// whenever the entry is drawn.
constexpr char kRandomLorry[] = "lkw_FARBE";
constexpr const char* kLorryColours[4] = {"lkw_gruen", "lkw_rot", "lkw_blau", "lkw_gelb"};

// The fields of one line, one at a time; a missing required field marks the
// line short.
class LineFields {
public:
    // Keeps a reference to the table, which must already stand on the line to be read. Each call
    // moves on one field, so the calls have to follow the column order.
    explicit LineFields(TextTableReader& table) : table_(table) {}
    int32_t Int() { return Next() ? table_.FieldInt() : 0; }
    float Float() { return Next() ? table_.FieldFloat() : 0.0f; }
    const char* Text() { return Next() ? table_.Field() : ""; }
    // Moves to the next field without marking the line short when there is none; after true, Field
    // or FieldInt reads it.
    bool Optional() { return table_.NextField(); }
    const char* Field() const { return table_.Field(); }
    int32_t FieldInt() const { return table_.FieldInt(); }
    bool shortLine = false;

private:
    bool Next() {
        if (table_.NextField()) return true;
        // The flag stays set, so a caller can read a whole row of fields, with zeros and empty
        // text for missing ones, and test once at the end.
        shortLine = true;
        return false;
    }
    TextTableReader& table_;
};

// Puts the record and the race in the state of a race without traffic and returns 0, the count of
// kinds, so that the parsers can return its result directly.
int32_t NoStreetList(TrafficRecord& record, RaceInfoBlock& race, std::string_view file, const char* why) {
    LogLine("Street list %.*s: %s; no traffic\n", static_cast<int>(file.size()), file.data(), why);
    race.TrafficDensity = 0;
    record.TrafficCapacity = 0;
    record.Entries.clear();
    return 0;
}

bool ReadEntry(TextTableReader& table, StreetListEntry& e) {
    LineFields f(table);
    CopyTextCut(e.kindName, sizeof e.kindName, f.Text());
    e.speedFactor = f.Float();
    // Stored one higher than the file gives it: 0.5 in the list becomes 1.5.
    e.value2 = f.Float() + 1.0f;
    e.value3 = static_cast<uint8_t>(f.Int());
    e.maxCount = static_cast<int16_t>(f.Int());
    e.classA = static_cast<int16_t>(f.Int());
    e.classB = static_cast<int16_t>(f.Int());
    if (f.shortLine) return false;
    if (f.Optional()) CopyTextCut(e.hornSound, sizeof e.hornSound, f.Field());
    // Minus one marks a kind without a siren; LoadTrafficTypeSounds goes by this value and not by
    // the sound's name.
    e.sirenSetting = -1;
    if (f.Optional()) {
        CopyTextCut(e.sirenSound, sizeof e.sirenSound, f.Field());
        // A siren sound with no setting after it gets 0, which still counts as having a siren.
        e.sirenSetting = f.Optional() ? static_cast<int16_t>(f.FieldInt()) : static_cast<int16_t>(0);
    }
    e.usedCount = 0;
    return true;
}

// The candidate pool: every kind that may still be made, in entry order.
void RefillPool(const TrafficRecord& record, std::vector<int32_t>& pool) {
    for (size_t k = 0; k < record.Entries.size(); ++k) {
        const StreetListEntry& e = record.Entries[k];
        // A maximum of 0 or below means no limit. Testing only at a refill is enough, since a kind
        // stands in the pool once per round and so can gain at most one car before the next test.
        if (e.maxCount <= 0 || e.usedCount < e.maxCount) pool.push_back(static_cast<int32_t>(k));
    }
}

// Draws a pool position and takes its entry out; the rest stay in front.
int32_t DrawFromPool(TrafficRecord& record, std::vector<int32_t>& pool) {
    // Unsigned multiplication wraps round, and the same starting state gives the same order of
    // kinds. A state of 0 would stay 0 for good.
    record.TypeDrawState *= 52137u;
    const uint32_t r = (record.TypeDrawState >> 8) & 0x7FFFu;
    // The pool must not be empty, or this divides by zero; LoadTraffic tests for that before each
    // draw.
    const size_t j = r % pool.size();
    const int32_t entry = pool[j];
    // The last entry fills the gap, so taking one out moves no others: from 0, 1, 2, 3 with j = 1
    // the pool becomes 0, 3, 2.
    pool[j] = pool.back();
    pool.pop_back();
    return entry;
}

int32_t LoadTrafficModel(const std::string& path, const std::string& textures, bool vehicle) {
    const int32_t slot = LoadModel(path.c_str(), textures.c_str(), vehicle, nullptr, nullptr);
    if (vehicle) {
        if (Model* model = ModelAt(slot)) model->vehicle = true;
    }
    return slot;
}

// The wheels from the main model's wheel dummies (kind 20 on the right),
// in left/right pairs; false when the model has none.
bool WheelsFromDummies(const Model& model, const Model* frontWheel, TrafficVehicleType& t) {
    // This is settled before anything is written, so on false the type keeps its values from the
    // type file for WheelsFromTypeFile.
    const bool any = std::any_of(model.dummies.begin(), model.dummies.end(), [](const DummyNode& d) {
        return d.kind == kDummyWheel && d.parameters[0] > 0.0f;
    });
    if (!any) return false;
    float frontTrack = 0.0f;
    float rearTrack = 0.0f;
    float smallestZ = 0.0f;
    float largestZ = 0.0f;
    int32_t wheels = 0;
    for (const DummyNode& d : model.dummies) {
        // Replaces the default hitch place, which LoadTrafficVehicleType therefore has to set
        // before this call.
        if (d.kind == kDummyHitch) {
            for (int k = 0; k < 3; ++k)
                t.HitchPosition[k] = d.parameters[k] * 0.1f;
            continue;
        }
        if (d.kind != kDummyWheel || !(d.parameters[0] > 0.0f)) continue;
        const float* p = d.parameters;
        // One dummy gives a pair, mirrored in x and scaled from game units to metres: 8, -3, 14
        // becomes -0.8, -0.3, 1.4 on the left and 0.8, -0.3, 1.4 on the right. Left wheels take
        // the even indices and right ones the odd, which the drawing relies on to turn the right
        // wheels round.
        const float left[3] = {-p[0] * 0.1f, p[1] * 0.1f, p[2] * 0.1f};
        const float right[3] = {p[0] * 0.1f, p[1] * 0.1f, p[2] * 0.1f};
        std::copy_n(left, 3, t.WheelPositions[wheels++]);
        std::copy_n(right, 3, t.WheelPositions[wheels++]);
        (p[2] > 0.0f ? frontTrack : rearTrack) = p[0];
        // Both extremes start at 0, so the rear axle is never ahead of the model's origin nor the
        // front axle behind it. Axles and tracks stay in game units, as in the type file.
        smallestZ = std::min(smallestZ, p[2]);
        largestZ = std::max(largestZ, p[2]);
        // Four pairs make eight wheels; stopping here keeps a further dummy from writing a ninth
        // position.
        if (wheels > 7) break;
    }
    t.FrontTrack = frontTrack;
    t.RearTrack = rearTrack;
    t.RearAxleZ = smallestZ;
    t.FrontAxleZ = largestZ;
    t.WheelCount = wheels;
    // The radius is the front wheel model's bound less 2 percent; without that model the radius
    // already in the type stays.
    if (frontWheel != nullptr) t.WheelRadius = frontWheel->bounds[4] * 0.98f;
    return true;
}

void WheelsFromTypeFile(TrafficVehicleType& t) {
    // Front pair first, left before right, the order in which the drawing picks the front wheel
    // model and the steering for indices 0 and 1.
    const float w[4][3] = {{-t.FrontTrack, t.FrontY, t.FrontAxleZ},
                           {t.FrontTrack, t.FrontY, t.FrontAxleZ},
                           {-t.RearTrack, t.RearY, t.RearAxleZ},
                           {t.RearTrack, t.RearY, t.RearAxleZ}};
    t.WheelCount = 4;
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            t.WheelPositions[i][k] = w[i][k] * 0.1f;
}

void FreeTypeModels(TrafficVehicleType& t) {
    // The main model's slot keeps the collision shapes and frees them.
    FreeModel(t.MainModel, true);
    for (int32_t* slot : {&t.ModelMedium, &t.ModelLow, &t.FrontWheelModel, &t.RearWheelModel}) {
        // A slot that equals the main model's has just been freed and must not be freed twice.
        if (*slot != t.MainModel) FreeModel(*slot, false);
        *slot = -1;
    }
    // Reset only after the loop, which still compares the other slots with it.
    t.MainModel = -1;
    t.CollisionShapes = nullptr;
}

}  // namespace

// Returns the number of kinds, 0 for no traffic. Without a header line the capacity and density
// are left as they were; ReadStreetList has set the capacity to 0 by then.
int32_t ParseStreetList(TrafficRecord& record, RaceInfoBlock& race, TextTableReader& table,
                        std::string_view file) {
    record.Entries.clear();
    // 2. The header.
    if (!table.NextLine()) {
        LogLine("Street list %.*s: no header line; no traffic\n", static_cast<int>(file.size()), file.data());
        return 0;
    }
    LineFields h(table);
    int32_t capacity = h.Int();
    // The list gives its ranges in metres; the record keeps them in game units.
    const float viewRange = h.Float() * 10.0f;
    const int32_t announced = h.Int();
    float secondRange = h.Float() * 10.0f;
    float nearRange = h.Float() * 10.0f;
    const int32_t value6 = h.Int();
    if (h.shortLine) return NoStreetList(record, race, file, "the header lacks a field");
    // An optional seventh field. Without it the percentage keeps the value from before, which
    // RestartDraws sets.
    if (h.Optional()) record.TrafficSpawnPercent = std::min(h.FieldInt(), 100);
    if (race.RaceMode == 1 || race.RaceMode == 2) capacity = std::min(capacity, kTrafficModeCap);
    capacity = std::min(capacity, kTrafficCapacityLimit);
    // Zero asks for a range derived from the view range: a view range of 200 m, 2000 game units,
    // gives 4000 here and 2500 for the near range.
    if (secondRange == 0.0f) secondRange = viewRange * 2.0f;
    if (nearRange == 0.0f) nearRange = viewRange * 1.25f;
    // A negative capacity is stored as 0, since the record's capacity later sizes the arrays.
    record.TrafficCapacity = std::max(capacity, 0);
    record.TrafficViewRange = viewRange;
    record.TrafficSecondRange = secondRange;
    record.TrafficNearRange = nearRange;
    record.HeaderValue6 = value6;
    // 3.
    if (announced < 1 || capacity < 1) return NoStreetList(record, race, file, "no cars or no kinds");
    // 4. A list with fewer entry lines than announced ends at the last line
    // read.
    for (int32_t k = 0; k < announced; ++k) {
        if (!table.NextLine()) {
            LogLine("Street list %.*s: %d of %d kinds\n", static_cast<int>(file.size()), file.data(), k,
                    announced);
            break;
        }
        StreetListEntry e;
        // A line that lacks a field discards the entire list, including the kinds already read,
        // whereas a list that merely ends early keeps them.
        if (!ReadEntry(table, e)) return NoStreetList(record, race, file, "a kind's line lacks a field");
        record.Entries.push_back(e);
    }
    if (record.Entries.empty()) return NoStreetList(record, race, file, "no kind");
    return static_cast<int32_t>(record.Entries.size());
}

int32_t ReadStreetList(TrafficRecord& record, RaceInfoBlock& race) {
    // 1.
    record.TrafficCapacity = 0;
    record.Entries.clear();
    char name[kScenarioNameSize] = {};
    // The length is bounded because the scenario name may fill its field without a terminating
    // zero.
    CopyTextCut(name, sizeof name,
                std::string_view(race.ScenarioName, strnlen(race.ScenarioName, sizeof name)));
    const std::string path = StrFormat("Traffic\\Streets\\%s.slt", name);
    TextTableReader table;
    if (!table.Load(path)) return NoStreetList(record, race, path, "cannot be read");
    return ParseStreetList(record, race, table, path);
}

bool LoadTrafficVehicleType(TrafficRecord& record, const char* name) {
    // 1.
    if (record.Types == nullptr || record.TrafficTypeCount >= record.TrafficCapacity) return false;
    // The type is built in the first free slot, and TrafficTypeCount is raised only at the very
    // end. After a failure at any step the next kind therefore reuses the slot.
    TrafficVehicleType& t = record.Types[record.TrafficTypeCount];
    // 2.
    if (!ReadTrafficTypeFile(name, t, record.LoadRandom)) return false;
    const std::string folder = StrFormat("Traffic\\%s", name);
    const std::string textures = folder + "\\Textures";
    // Frees whatever models have been loaded so far and gives the false to return. The earlier
    // returns do without it, as no model has been loaded by then.
    const auto fail = [&](const char* why) {
        LogLine("Traffic kind %s: %s\n", folder.c_str(), why);
        FreeTypeModels(t);
        return false;
    };
    // 3.
    t.MainModel = LoadTrafficModel(StrFormat("%s\\%s.mox", folder.c_str(), name), textures, true);
    if (t.MainModel < 0) return fail("no model");
    // 4. The shapes are kept by the main model's slot.
    std::unique_ptr<CollisionShape> shapes =
        ReadCollisionFile(StrFormat("%s\\%s_colli.cpo", folder.c_str(), name));
    if (shapes == nullptr) return fail("no collision shapes");
    BindCollisionShapesToModelSlot(shapes.get(), t.MainModel);
    // The type only borrows the shapes. The release below hands ownership to the main model's
    // slot, and FreeTypeModels frees them with that slot and clears this pointer.
    t.CollisionShapes = shapes.get();
    Models.ModelCollisionShapes[t.MainModel] = shapes.release();
    // 5.
    Vec3 lo;
    Vec3 hi;
    ComputeShapeListBounds(t.CollisionShapes, lo, hi);
    StoreVec3(lo, t.BoundsMin);
    StoreVec3(hi, t.BoundsMax);
    // 6.
    t.ModelLow = LoadTrafficModel(StrFormat("%s\\%s_low.mox", folder.c_str(), name), textures, false);
    // The low and medium models may be missing; TrafficCarDetail falls back to a finer level. The
    // main model, the shapes and both wheels are required.
    t.ModelMedium = LoadTrafficModel(StrFormat("%s\\%s_med.mox", folder.c_str(), name), textures, false);
    // 7. and 8.
    t.RearWheelModel = LoadTrafficModel(StrFormat("%s\\%s_r_h.mox", folder.c_str(), name), textures, false);
    // A kind may have separate rear and front wheel models or a single one for both, which is
    // tried when the specific file can't be loaded.
    if (t.RearWheelModel < 0)
        t.RearWheelModel = LoadTrafficModel(StrFormat("%s\\%s_r.mox", folder.c_str(), name), textures, false);
    if (t.RearWheelModel < 0) return fail("no rear wheel");
    t.FrontWheelModel = LoadTrafficModel(StrFormat("%s\\%s_r_v.mox", folder.c_str(), name), textures, false);
    if (t.FrontWheelModel < 0)
        t.FrontWheelModel =
            LoadTrafficModel(StrFormat("%s\\%s_r.mox", folder.c_str(), name), textures, false);
    if (t.FrontWheelModel < 0) return fail("no front wheel");
    // 9.
    const float dx = (t.BoundsMax[0] - t.BoundsMin[0]) * 0.1f;
    const float dy = (t.BoundsMax[1] - t.BoundsMin[1]) * 0.1f;
    const float dz = (t.BoundsMax[2] - t.BoundsMin[2]) * 0.1f;
    // One ninth of the mass times length squared plus width squared, somewhat more than the
    // twelfth of a solid box. A car 4.5 m long and 2 m wide with Mass 1000 gets (20.25 + 4) / 9 *
    // 1000, about 2694.
    t.YawInertia = (dz * dz + dx * dx) * 0.11111111f * t.Mass;
    // Height times width, as a frontal area, times 0.3: 1.5 m by 2 m gives 0.9.
    t.Drag = dy * dx * 0.3f;
    // 10. The dirt and scratches every traffic body shares.
    AttachDirtTextures(t.MainModel, nullptr, nullptr);
    // 11.
    const Model& main = *ModelAt(t.MainModel);
    // The default hitch is on the centre line, 5 cm behind the model's rear bound; a hitch dummy
    // may replace it in the next step.
    t.HitchPosition[0] = 0.0f;
    t.HitchPosition[1] = 0.0f;
    t.HitchPosition[2] = main.bounds[2] * 0.1f - 0.05f;
    // 12.
    if (!WheelsFromDummies(main, ModelAt(t.FrontWheelModel), t)) WheelsFromTypeFile(t);
    // 13.
    t.RampTrailer = 0;
    // Minus one marks a kind that tows nothing.
    if (t.TrailerName[0] == '\0') {
        t.TrailerType = -1;
    } else {
        t.TrailerType = AcquireTrailerType(t.TrailerName);
        t.RampTrailer = std::strcmp(t.TrailerName, "aufl_schanze") == 0 ? 1 : 0;
    }
    // 14.
    ++record.TrafficTypeCount;
    return true;
}

// Needs the horn and siren fields that LoadTraffic copies from the street list entry, so it runs
// after the draws. Minus one stands for no sample.
void LoadTrafficTypeSounds(TrafficVehicleType& type) {
    const auto sample = [](const char* name, bool loop) {
        return SoundSystem::LoadSample(StrFormat("Traffic\\TRmotoren\\%s.wav", name), loop);
    };
    type.EngineSample = -1;
    // The engine counts as silent with an empty name as well as with the special name for no
    // sound. Engine and siren samples are loaded as loops, the horn to play once.
    if (type.EngineSoundName[0] != '\0' && std::strcmp(type.EngineSoundName, kTrafficNoEngineSound) != 0)
        type.EngineSample = sample(type.EngineSoundName, true);
    type.HornSample = type.hornSound[0] != '\0' ? sample(type.hornSound, false) : -1;
    type.SirenSample = type.sirenSetting >= 0 ? sample(type.sirenSound, true) : -1;
}

void LoadTraffic(TrafficRecord& record, RaceInfoBlock& race) {
    // 2.
    record.FailedKindCount = 0;
    // The returned count is not needed: the capacity says whether there is traffic, as the failing
    // paths leave it at 0.
    ReadStreetList(record, race);
    if (record.TrafficCapacity <= 0) {
        record.Entries.clear();
        return;
    }
    // 3.
    const int32_t capacity = record.TrafficCapacity;
    record.Cars = std::make_unique<TrafficCar[]>(static_cast<size_t>(capacity));
    for (int32_t i = 0; i < capacity; ++i) {
        record.Cars[i].Owner = &record;
        record.Cars[i].Index = i;
    }
    // One type per car is the most that can be needed, since each pass loads at most one type and
    // one car. Two draws of the same kind still load two types.
    record.Types = std::make_unique<TrafficVehicleType[]>(static_cast<size_t>(capacity));
    record.LoadedTrafficCount = 0;
    record.TrafficTypeCount = 0;
    std::vector<int32_t> pool;
    pool.reserve(record.Entries.size());
    // 4.
    for (int32_t pass = 0; pass < capacity; ++pass) {
        // The pool is refilled only when used up, so each kind comes once per round before any
        // comes again. If it is still empty after that, every kind has reached its maximum and the
        // race gets fewer cars than its capacity.
        if (pool.empty()) RefillPool(record, pool);
        if (pool.empty()) break;
        StreetListEntry& e = record.Entries[static_cast<size_t>(DrawFromPool(record, pool))];
        char name[sizeof e.kindName] = {};
        // Works on a copy, so that choosing a lorry colour leaves the entry's name as it is for
        // later draws.
        std::memcpy(name, e.kindName, sizeof name);
        if (std::strcmp(name, kRandomLorry) == 0)
            std::snprintf(name, sizeof name, "%s", kLorryColours[record.LoadRandom.Next() & 3u]);
        if (!LoadTrafficVehicleType(record, name)) {
            // A failed kind uses up the pass, so there is one car fewer. Its usedCount does not
            // rise, and a later round may try it again.
            ++record.FailedKindCount;
            continue;
        }
        // The slot just filled, as a successful load has raised the count by one.
        TrafficVehicleType& t = record.Types[record.TrafficTypeCount - 1];
        t.speedFactor = e.speedFactor;
        t.value2 = e.value2;
        t.value3 = e.value3;
        std::memcpy(t.hornSound, e.hornSound, sizeof t.hornSound);
        std::memcpy(t.sirenSound, e.sirenSound, sizeof t.sirenSound);
        t.sirenSetting = e.sirenSetting;
        t.classA = e.classA;
        t.classB = e.classB;
        SetupTrafficCar(record, record.TrafficTypeCount - 1, record.LoadedTrafficCount, true);
        ++e.usedCount;
        ++record.LoadedTrafficCount;
    }
    if (record.FailedKindCount > 0)
        LogLine("Traffic: %d cars of %d loaded, %d kinds failed\n", record.LoadedTrafficCount, capacity,
                record.FailedKindCount);
    // 5. A share above 100 % makes every loaded car active, no more.
    const int64_t active = static_cast<int64_t>(race.TrafficDensity) * record.LoadedTrafficCount / 100;
    // The division drops the fraction: a density of 50 with 15 loaded cars makes 7 active. The
    // 64-bit product can't overflow, and a negative density gives 0. Cars beyond the active count
    // stay loaded, but the per-frame loops don't reach them.
    record.ActiveTrafficCount =
        static_cast<int32_t>(std::clamp<int64_t>(active, 0, record.LoadedTrafficCount));
    // 6.
    for (int32_t k = 0; k < record.TrafficTypeCount; ++k)
        LoadTrafficTypeSounds(record.Types[k]);
    // 7.
    record.Entries.clear();
    record.Entries.shrink_to_fit();
    // One place per possible car, by capacity and not by the number loaded.
    record.SoundOrder.assign(static_cast<size_t>(capacity), {0.0f, 0});
}

void FreeTrafficTables(TrafficRecord& record) {
    (void)record;
}

// May be called again or on a record that never loaded: the arrays are then null and the counts 0,
// so the loops do nothing.
void FreeTraffic(TrafficRecord& record) {
    // The manager first: its drivers point at the cars.
    record.Manager.reset();
    // 3. first: the cars leave the world and let go of their trailers
    // before their types' models and shapes go.
    for (int32_t i = 0; i < record.LoadedTrafficCount && record.Cars != nullptr; ++i) {
        // Only the first LoadedTrafficCount cars have been set up, so the rest of the array needs
        // no release.
        ReleaseTrafficCar(record.Cars[i]);
    }
    record.ScriptCars.clear();
    record.Cars.reset();
    // 1. and 2.
    for (int32_t k = 0; k < record.TrafficTypeCount && record.Types != nullptr; ++k)
        FreeTypeModels(record.Types[k]);
    record.Types.reset();
    record.TrafficTypeCount = 0;
    record.SoundOrder.clear();
    record.SoundOrder.shrink_to_fit();
    record.Entries.clear();
    // 4.
    record.ActiveTrafficCount = 0;
    record.LoadedTrafficCount = 0;
    record.TrafficCapacity = 0;
    record.FailedKindCount = 0;
}

TrafficRecord::TrafficRecord() = default;

// Puts both random sequences back to their start, so the next load draws the same kinds for the
// same list. The spawn percentage is reset too, because a list without that field would otherwise
// inherit the last one's. FreeTraffic does none of this.
void TrafficRecord::RestartDraws() {
    TypeDrawState = kTrafficTypeDrawStart;
    LoadRandom = TrafficLoadRandom{};
    TrafficSpawnPercent = kTrafficSpawnPercentAtStart;
}

TrafficRecord::~TrafficRecord() {
    // Covers a record that goes away while its traffic is still loaded; after an earlier
    // FreeTraffic it finds nothing left to free.
    FreeTraffic(*this);
}

}  // namespace bm
