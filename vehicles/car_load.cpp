// Car loading: the record made fresh, its data, models, collision file and
// body, its dynamic state and its handling; the suspension rigs of the body
// model and their animation.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gfx/texture_loader.h"
#include "gfx/textures.h"
#include "physics/collision_file.h"
#include "physics/collision_shape.h"
#include "physics/physics_world.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/strings.h"
#include "platform/text/text_database.h"
#include "race/race_info.h"
#include "race/race_tunables.h"
#include "vehicles/car.h"
#include "world/model_records.h"
#include "world/model_table.h"

namespace bm {
namespace {

// Dummy kinds the car loader reads.
enum : uint32_t {
    kDummyExhaust = 1,
    kDummyHeadlight = 2,
    kDummySirenA = 8,
    kDummySirenB = 9,
    kDummyDroneMount = 17,
    kDummyThirdAxle = 20,
    kDummyHitch = 24,
    kDummyGunMount = 33,
};

// The model-table row with the number of vinyls of a model.
constexpr int32_t kVinylCountRow = 77;

// The asset folder of a car: "Autos", or "AddOns\Autos" for an add-on car.
const char* AssetFolder(const CarData& data) {
    return data.AddOnId != 0 ? "AddOns\\Autos" : "Autos";
}

template <size_t N>
void NameBlanksToUnderscores(char (&text)[N]) {
    for (char& c : text) {
        if (c == ' ') c = '_';
    }
}

// Loads a model with the options set for it; its slot or -1.
int32_t LoadCarModel(const std::string& path, const std::string& textures, const WheelSize* wheel = nullptr) {
    return LoadModel(path.c_str(), textures.c_str(), true, nullptr, wheel);
}

// A node name matches a rig part: its first character.
bool StartsWith(const char* name, char c) {
    return name[0] == c;
}

// The first child of a node whose name starts with c, -1 none.
int32_t ChildStartingWith(const Model& model, int32_t node, char c) {
    const int32_t count = static_cast<int32_t>(model.nodes.size());
    int32_t child = model.nodes[static_cast<size_t>(node)].firstChild;
    for (int32_t steps = 0; child >= 0 && child < count && steps < count; ++steps) {
        const ModelNode& n = model.nodes[static_cast<size_t>(child)];
        if (StartsWith(n.name, c)) return child;
        child = n.nextSibling;
    }
    return -1;
}

// The wheel an axle node names ("AVL_", "aHr_" ...), -1 none.
int32_t RigWheelOf(const char* name) {
    if (name[0] != 'A' || name[1] == '\0' || name[2] == '\0' || name[3] != '_') return -1;
    int32_t wheel;
    switch (name[1]) {
        case 'V':
        case 'v':
            wheel = 0;
            break;
        case 'H':
        case 'h':
            wheel = 2;
            break;
        default:
            return -1;
    }
    switch (name[2]) {
        case 'L':
        case 'l':
            return wheel;
        case 'R':
        case 'r':
            return wheel + 1;
        default:
            return -1;
    }
}

void LocalPosition(const ModelNode& node, float out[3]) {
    out[0] = node.local[12];
    out[1] = node.local[13];
    out[2] = node.local[14];
}

}  // namespace

WheelSize TyreShapeBlock(float width, float rimRadius, float tyreRadius) {
    width = std::max(width, 0.1f);
    rimRadius = std::max(rimRadius, 0.1f);
    tyreRadius = std::max(tyreRadius, 0.1f);
    if (tyreRadius - rimRadius < 0.05f) rimRadius = 0.8f * tyreRadius;
    const float outer = tyreRadius + (tyreRadius - rimRadius) * 0.05f;
    return {width, rimRadius, outer};
}

bool Car::Load(int32_t slot, const CarSetup& setup, const CarLoadContext& context) {
    // 1. A fresh record.
    Reset();
    CockpitModel = ArmsModel = DriverModel = DriverHeadModel = -1;
    CockpitHasMirror = 0;
    ClearSoundSlots();
    WheelCount = 4;
    HasThirdAxle = 0;

    // 2. The car's data.
    static const FrontEndTextDatabase kNoDatabase;
    const TextDatabase& database = context.Database != nullptr ? *context.Database : kNoDatabase;
    ReadCarData(&setup, database);

    // 3. Slot and assets.
    const bool preview = slot < 0;
    bool isPlayer = false;
    if (preview) {
        AssignSlot(0);
    } else {
        AssignSlot(slot);
        if (context.Race != nullptr) {
            const RaceInfoBlock& race = *context.Race;
            isPlayer = race.SplitScreen ? race.CarCount < 3 : slot == race.PlayerCar;
        }
    }
    if (!LoadAssets(slot == -1, isPlayer, context)) return false;

    // 4. The body's owner is the car (the race loader gives the car its
    // route plan on the road network).
    Body.ownerRecord = this;
    Body.ownerIndex = Slot;

    // 5. The deformation's inputs (the damage model keeps the rest).
    Deformation.DeformationFactor = Tunables().DefoCar;
    Deformation.StrengthFactor = 2.0f;
    Deformation.ModelIndex = ModelIndex;
    Deformation.BodyParts = &BodyParts;
    Deformation.Body = &Body;
    Deformation.RearAxleZ = CarData.ReifZposH;
    Deformation.FrontAxleZ = CarData.ReifZposV;
    Deformation.Budget = &RaceDentSnapshots();

    // 6. Vehicle kinds.
    const char* name = CarData.ModelName;
    IsMinilader = std::strcmp(name, "Minilader") == 0;
    IsDrone = std::strcmp(name, "Drone") == 0;
    DroneFree = IsDrone;
    CarrierIndex = DroneIndex = DroneMountNode = -1;
    IsPanzer = !IsDrone && std::strcmp(name, "Panzer") == 0;

    // 7. Body.
    Body.Init();
    Body.friction = 0.5f;
    Body.isCar = 1;
    Body.shapes = CollisionShape;
    Body.kind = 1;
    Body.collisionGroup = 1;
    Body.collisionMask = 255;
    if (context.World != nullptr && !preview) context.World->AddBody(&Body);
    Body.ComputeMassProperties(100.0f, CarData.DrehImpFa > 0.0f ? CarData.DrehImpFa : 1.0f);
    Body.enabled = 1;
    BodyEnabled = 1;
    Body.wheelCount = WheelCount;
    Body.wheels = Wheels;

    // 8. Dynamic state (the fresh record holds the rest: Pos, Vel and AngVel
    // zero, Rot the identity, EngineRpm 1000, no water, no sound).
    Position = 1;
    Lap = 0;
    Active = 1;
    Flags = 0;
    Gear = 1;
    SoundGear = 1;
    GearCount = static_cast<int16_t>(CarData.GearCount);
    MaxRpm = CarData.EngineMaxRpm;
    EngineRpm = 1000.0f;
    WaterLevel = -5000.0f;
    SplashTime = 0.0f;
    WaterDepth = 30.0f;
    for (Wheel& wheel : Wheels) {
        wheel.length = 0.0f;
        wheel.spinRate = 0.0f;
        wheel.spinAngle = 0.0f;
        wheel.contactNormal = {0.0f, 0.0f, 1.0f};
        wheel.detached = 0;
    }

    // 9. Handling.
    ApplyHandling(false, context.Race != nullptr ? context.Race->Arcade : 0);

    // 10. (The contact timers and counters start cleared in the fresh
    // record.)

    // 11. The drone's mount on a carrier.
    if (const Model* model = ModelAt(ModelIndex)) {
        for (size_t i = 0; i < model->dummies.size(); ++i) {
            if (model->dummies[i].kind == kDummyDroneMount) {
                DroneMountNode = static_cast<int32_t>(i);
                break;
            }
        }
    }
    return true;
}

bool Car::LoadAssets(bool preview, bool isPlayer, const CarLoadContext& context) {
    // 1. Time and log.
    const uint64_t start = MillisecondClock();
    LogLine("Loading car: \"%s\"\n", CarData.ModelName);
    const char* folder = AssetFolder(CarData);
    const char* name = CarData.ModelName;

    // 2. A computer car without a vinyl gets one of its model's by chance.
    if (!preview && !isPlayer && VinylIndex < 1 && context.Database != nullptr) {
        const TextDatabase& db = *context.Database;
        const int32_t n = db.GetCell(kModelTable, kVinylCountRow, CarData.ModelId).GetInt();
        if (n >= 1) {
            const auto r = static_cast<int32_t>(SimpleRandom() % static_cast<uint32_t>(n + 1));
            VinylIndex = r;
            if (r > 0) {
                CopyTextCut(VinylName, sizeof VinylName,
                            CellTextOrEmpty(db.GetCell(kVinylNameTable, CarData.ModelId, r)));
                NameBlanksToUnderscores(VinylName);
                VinylId = std::strtoull(CellTextOrEmpty(db.GetCell(kVinylIdTable, CarData.ModelId, r)),
                                        nullptr, 16);
            } else {
                CopyTextCut(VinylName, sizeof VinylName, "nix");
            }
        }
    }

    // 3. The car's textures folder.
    const std::string textures = StrFormat("%s\\%s\\Textures", folder, name);

    // 4. The load options of the body model.
    ModelLoadOptions& options = Models.LoadOptions;
    options.ColourSet = Colour;
    options.VinylNumber = VinylIndex;
    options.VinylName.clear();
    options.VehicleTextureFolder.clear();
    if (VinylIndex > 0) {
        options.VinylName = VinylName;
        if (VinylId != 0) options.VehicleTextureFolder = StrFormat("AddOns\\Vinyls\\%s", VinylName);
    }

    // 5. The body model.
    ModelIndex = LoadCarModel(StrFormat("%s\\%s\\%s.mox", folder, name, name), textures);
    Model* body = ModelAt(ModelIndex);
    if (body != nullptr) body->vehicle = true;
    options.VehicleTextureFolder.clear();

    // 6. Shadow texture, else the shared one.
    ShadowTexture = AcquireSharedTexture(textures.c_str(), "Shadow.tga", false);
    ShadowShared = 0;
    if (ShadowTexture == nullptr && context.SharedShadow != nullptr) {
        ShadowTexture = context.SharedShadow;
        ShadowTexture->AddRef();
        ShadowShared = 1;
    }

    // 7. Collision file, bound to the body model, whose slot keeps it.
    std::unique_ptr<bm::CollisionShape> shapes =
        ReadCollisionFile(StrFormat("%s\\%s\\%s_colli.cpo", folder, name, name));
    CollisionShape = shapes.get();
    if (shapes != nullptr && body != nullptr) {
        BindCollisionShapesToModelSlot(shapes.get(), ModelIndex);
        Models.ModelCollisionShapes[ModelIndex] = shapes.release();
    } else {
        OwnCollisionShape = std::move(shapes);
    }

    // 8. Dirt.
    if (body != nullptr) AttachDirtTextures(ModelIndex, textures.c_str(), nullptr);

    // 9. and 10. Body part set and suspension rigs.
    BodyParts.Init(ModelIndex, &Body);
    FindSuspensionNodes();

    // 11. Exhaust points and the gun mount.
    ExhaustCount = 0;
    GunFlash = ExhaustPoint{};
    if (body != nullptr) {
        for (size_t i = 0; i < body->dummies.size(); ++i) {
            const uint32_t kind = body->dummies[i].kind;
            if (kind == kDummyExhaust && ExhaustCount < 4) {
                Exhaust[ExhaustCount] = ExhaustPoint{};
                Exhaust[ExhaustCount++].Dummy = static_cast<int32_t>(i);
            } else if (kind == kDummyGunMount && GunFlash.Dummy < 0) {
                GunFlash.Dummy = static_cast<int32_t>(i);
            }
        }
    }

    // 12. Rims: the set chosen, or the car's own.
    LoadRims(folder, name, textures);

    // 13. Driver and head.
    const std::string driverTextures = StrFormat("%s\\%s\\Driver\\Textures", folder, name);
    if (DriverIndex == 0) {
        DriverModel =
            LoadCarModel(StrFormat("%s\\%s\\Driver\\%s_dr%02d_1.mox", folder, name, name, 0), driverTextures);
        DriverHeadModel = -1;
    } else {
        options.MorphShapes = true;
        DriverModel = LoadCarModel(StrFormat("%s\\%s\\Driver\\%s_dr%02d", folder, name, name, DriverIndex),
                                   driverTextures);
        options.MorphShapes = false;
        DriverHeadModel = LoadCarModel(
            StrFormat("%s\\%s\\Driver\\%s_hd%02d.mox", folder, name, name, DriverIndex), driverTextures);
    }

    // 14. Sound and siren state.
    ClearSoundSlots();
    SirenPhase = 1.0f - static_cast<float>(Slot) * 0.0237f;
    TrailerIndex = -1;
    HasSiren = HasThirdAxle = ThirdAxleDriven = HitchAhead = 0;
    HeadlightPos[0] = HeadlightPos[1] = HeadlightPos[2] = 0.0f;

    // 15. The body model's dummies; the trailer the car tows from the start.
    ReadBodyDummies(body, preview, context);

    // 16. No siren, no siren cycle.
    if (!HasSiren) SirenPhase = 0.0f;

    LogLine("CarTotalTime: %.2f\n", static_cast<double>(MillisecondClock() - start) * 0.001);
    return true;
}

void Car::LoadRims(const char* folder, const char* name, const std::string& textures) {
    std::string rimFolder = folder;
    std::string rimName = name;
    std::string rimTextures = textures;
    if (RimIndex >= 1) {
        rimFolder = RimId != 0 ? "AddOns\\3DFelgen" : "3DFelgen";
        rimName = RimName;
        rimTextures = StrFormat("%s\\%s\\Textures", rimFolder.c_str(), rimName.c_str());
    }
    const WheelSize rear = TyreShapeBlock(CarData.RfBreitH, CarData.FelgeH, CarData.ReifRadH);
    const WheelSize front = TyreShapeBlock(CarData.RfBreitV, CarData.FelgeV, CarData.ReifRadV);
    struct RimFile {
        const char* suffix;
        const WheelSize* size;
        int32_t slot;
    };
    // Load order: rear left, rear right, front left, front right; the right
    // ones are the mirror images of the left ones.
    const RimFile rims[4] = {{"hl", &rear, 2}, {"hr", &rear, 3}, {"vl", &front, 0}, {"vr", &front, 1}};
    for (const RimFile& rim : rims) {
        RimModel[rim.slot] = LoadCarModel(
            StrFormat("%s\\%s\\%s_r_%s.mox", rimFolder.c_str(), rimName.c_str(), rimName.c_str(), rim.suffix),
            rimTextures, rim.size);
    }
}

// The headlight, siren, third axle and hitch dummies of the body model, and
// the trailer the car tows from the start.
void Car::ReadBodyDummies(Model* body, bool preview, const CarLoadContext& context) {
    if (body != nullptr) {
        const float rearEnd = body->bounds[2];
        TrailerHitch[0] = 0.0f;
        TrailerHitch[1] = 0.0f;
        TrailerHitch[2] = rearEnd * 0.1f;
        for (const DummyNode& dummy : body->dummies) {
            const float* p = dummy.parameters;
            switch (dummy.kind) {
                case kDummyHeadlight:
                    // The beam starts at the front of the body: the cone
                    // lights what lies ahead of its origin, and an origin
                    // further back would light the car's own bonnet.
                    HeadlightPos[0] = 0.0f;
                    HeadlightPos[1] = p[1];
                    HeadlightPos[2] = body->bounds[5];
                    break;
                case kDummySirenA:
                case kDummySirenB:
                    HasSiren = 1;
                    break;
                case kDummyThirdAxle:
                    HasThirdAxle = 1;
                    ThirdAxleDriven = 1;
                    ThirdAxleZ = p[2];
                    WheelCount = 6;
                    break;
                case kDummyHitch:
                    TrailerHitch[0] = p[0] * 0.1f;
                    TrailerHitch[1] = p[1] * 0.1f;
                    TrailerHitch[2] = p[2] * 0.1f;
                    HitchAhead = p[2] > rearEnd + 5.0f;
                    break;
                default:
                    break;
            }
        }
    }
    if (!preview && CarData.TrailerName[0] != '\0') {
        // The trailer coupled at the hitch; without a type or a free slot the
        // car tows nothing.
        const int32_t type = AcquireTrailerType(CarData.TrailerName, context.SharedShadow);
        if (type >= 0) {
            TrailerIndex = Trailer::AttachTo(type, Body, TrailerHitch);
            if (TrailerIndex < 0) {
                Trailers().Types[static_cast<size_t>(type)].Release();
                Trailers().Types[static_cast<size_t>(type)].Free = 1;
            } else {
                // The handling again with the trailer: its wheels grip like
                // the car's, its mass loads a hitch ahead of the rear end.
                const TowedTrailer towed = TowedTrailerOf(*this);
                ApplyHandling(false, context.Race != nullptr ? context.Race->Arcade : 0, &towed);
            }
        }
    }
}

void Car::LoadCockpit() {
    if (CockpitModel >= 0) return;
    const char* folder = AssetFolder(CarData);
    const char* name = CarData.ModelName;
    const std::string textures = StrFormat("%s\\%s\\Cpit\\Textures", folder, name);
    Models.LoadOptions.ColourSet = Colour;
    CockpitModel = LoadCarModel(StrFormat("%s\\%s\\Cpit\\CPIT_%s.MOX", folder, name, name), textures);
    CockpitHasMirror = CockpitModel >= 0 && Models.MirrorMaterialIndex >= 0;
    // The cockpit draws the arms with twice the steering as their
    // animation value, which only a model with morph shapes shows: the
    // arms come with their two shapes like the driver's figure
    // ("Arms%02d_%s_1.MOX" to "_3.MOX"), else from the single model.
    const std::string arms = StrFormat("%s\\%s\\Cpit\\Arms%02d_%s", folder, name, DriverIndex, name);
    Models.LoadOptions.MorphShapes = true;
    ArmsModel = LoadCarModel(arms, textures);
    Models.LoadOptions.MorphShapes = false;
    if (ArmsModel < 0) ArmsModel = LoadCarModel(arms + ".MOX", textures);
}

void Car::FreeAssets() {
    ReleaseTrailer(*this);
    Body.shapes = nullptr;
    CollisionShape = nullptr;
    OwnCollisionShape.reset();
    for (int32_t* slot : {&ModelIndex, &RimModel[0], &RimModel[1], &RimModel[2], &RimModel[3], &DriverModel,
                          &DriverHeadModel, &CockpitModel, &ArmsModel}) {
        if (*slot >= 0) FreeModel(*slot, true);
        *slot = -1;
    }
    if (ShadowTexture != nullptr) {
        if (ShadowShared) {
            RefCounted::Release(ShadowTexture);
        } else {
            ReleaseSharedTexture(ShadowTexture);
        }
    }
    ShadowTexture = nullptr;
    ShadowShared = 0;
    BodyParts.Init(-1, nullptr);
}

void Car::FindSuspensionNodes() {
    for (int32_t w = 0; w < kCarWheelSlots; ++w)
        SuspensionRig[w] = WheelSuspensionRig{};
    Model* model = ModelAt(ModelIndex);
    if (model == nullptr || BodyParts.NodeCount <= 1) return;
    const int32_t count = static_cast<int32_t>(model->nodes.size());
    bool complete[4] = {};
    for (int32_t a = 0; a < count; ++a) {
        ModelNode& axleNode = model->nodes[static_cast<size_t>(a)];
        if (axleNode.words[0] != kNodeSuspension) continue;
        const int32_t wheel = RigWheelOf(axleNode.name);
        if (wheel < 0 || complete[wheel]) continue;
        const int32_t b = ChildStartingWith(*model, a, 'B');
        const int32_t c = b >= 0 ? ChildStartingWith(*model, b, 'C') : -1;
        const int32_t d = c >= 0 ? ChildStartingWith(*model, c, 'D') : -1;
        const int32_t l = b >= 0 ? ChildStartingWith(*model, b, 'L') : -1;
        if (b < 0 || c < 0 || d < 0 || l < 0) continue;
        WheelSuspensionRig& rig = SuspensionRig[wheel];
        const int32_t nodes[5] = {a, b, c, l, d};
        for (int k = 0; k < 5; ++k) {
            ModelNode& node = model->nodes[static_cast<size_t>(nodes[k])];
            // The rig's nodes turn with the pose angles of the body part set.
            node.words[0] = kNodeSuspension;
            node.words[3] = 1;
            rig.Nodes[k] = static_cast<uint16_t>(nodes[k]);
            LocalPosition(node, rig.NodePositions[k]);
        }
        rig.ArmLength = rig.NodePositions[kRigB][0];
        rig.SideSign = rig.NodePositions[kRigA][0] >= 0.0f ? 1.0f : -1.0f;
        rig.WheelSide = rig.NodePositions[kRigL][0] >= 0.0f ? 1.0f : -1.0f;
        // D's length at rest: from C down to the end of the arm and strut.
        rig.RestLength =
            std::fabs(rig.NodePositions[kRigC][1] - (rig.NodePositions[kRigD][0] + rig.ArmLength));
        // A rig whose arm or strut has no length cannot be turned.
        if (rig.ArmLength == 0.0f || rig.RestLength == 0.0f) {
            rig = WheelSuspensionRig{};
            continue;
        }
        complete[wheel] = true;
    }
    if (!(complete[0] && complete[1] && complete[2] && complete[3])) {
        for (int32_t w = 0; w < 4; ++w)
            SuspensionRig[w] = WheelSuspensionRig{};
    }
}

void Car::AnimateSuspension() {
    if (!SuspensionRig[0].Set() || BodyParts.NodeCount <= 1) return;
    for (int32_t w = 0; w < 4; ++w) {
        WheelSuspensionRig& rig = SuspensionRig[w];
        const float* A = rig.NodePositions[kRigA];
        const float* B = rig.NodePositions[kRigB];
        const float* C = rig.NodePositions[kRigC];
        const float* D = rig.NodePositions[kRigD];
        const float* L = rig.NodePositions[kRigL];
        const float travel = SuspensionTravel[w];
        const float mountHeight = (w < 2 ? MountFront : MountRear)[1];
        const float s = std::clamp((std::fabs(L[1]) + mountHeight + travel - A[1]) / B[0], -1.0f, 1.0f);
        const float a = -std::asin(s);
        const float reach = D[0] + B[0];
        const float p = std::sin(a) * reach;
        const float q = C[1] - std::cos(a) * reach;
        auto pose = [&](int part) -> NodePose& { return BodyParts.Pose[rig.Nodes[part]]; };
        pose(kRigA).Angle[2] = a;
        pose(kRigB).Angle[2] = -a;
        pose(kRigC).Angle[2] = a;
        pose(kRigD).Angle[2] = (q != 0.0f ? std::atan(p / q) : 0.0f) - a;
        rig.LengthScale = std::sqrt(p * p + q * q) / rig.RestLength;
        if (w < 2) pose(kRigL).Angle[1] = WheelSteer[w];
    }
}

void CarSoundState::ClearSoundSlots() {
    for (int16_t& s : EngineSample)
        s = kNoSound;
    for (int16_t& s : GearSample)
        s = kNoSound;
    for (int16_t& v : EngineVoice)
        v = kNoSound;
    for (int16_t& v : FurtherVoice)
        v = kNoSound;
    for (int16_t& v : SkidVoice)
        v = kNoSound;
    for (int16_t& v : RollVoice)
        v = kNoSound;
    for (float& level : SkidLevel)
        level = 0.0f;
    SimpleEngineSample = IntakeSample = LoadSample = HornSample = SirenSample = SimpleEngineVoice = kNoSound;
    SimpleEngineFlag = 0;
}

}  // namespace bm
