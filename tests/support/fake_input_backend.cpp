/*
 * Simulates keyboards, mice, joysticks and force-feedback effects for code that reads input
 * through the backend interface. The backend, its devices and their effects share one World, which
 * holds the hardware records, the key and mouse state and a log of effect calls. A test adds
 * hardware, gets back an id and uses it to set state or inject failures; the code under test finds
 * the same hardware by enumeration or as newly attached, creates a device by GUID, then sets a
 * format and acquires it before reading. Devices and effects hold the World by shared pointer, so
 * they can outlive the backend.
 */
#include "tests/support/fake_input_backend.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/input/input_names.h"

namespace bm {

// An id is an index into hardware. Entries are only appended and unplugging just clears a flag, so
// ids stay valid, but a reference from At lasts only until the next Add.
struct FakeInputBackend::World {
    enum class Kind { Keyboard, Mouse, Joystick };
    struct Hardware {
        Kind kind = Kind::Joystick;
        DeviceInstance instance;
        JoystickModel model;
        JoystickState state = NeutralJoystickState();
        bool plugged = true;
        bool enumerated = true;  // present at enumeration (false: attached later)
        bool reported = false;   // handed out through TakeAttachedDevice
        // While this is above zero, TakeAttachedDevice does not report the hardware and Replug
        // treats it as the same device coming back.
        int deviceObjects = 0;   // live device objects of this hardware
        bool failCreate = false;
        InputResult failResult = InputResult::Ok;
        int failCount = 0;
        bool autoCenter = true;
        // Slot 0 is for ConstantForce, slot 1 for the other effect kinds.
        bool playing[2] = {false, false};
    };
    std::vector<Hardware> hardware;
    uint8_t keys[kKeyboardStateSize] = {};
    MouseState mouse;
    bool failEffects = false;
    std::vector<EffectEvent> events;
    int updates = 0;

    int Find(const InputGuid& guid) const {
        for (size_t i = 0; i < hardware.size(); ++i)
            if (hardware[i].instance.instanceGuid == guid) return static_cast<int>(i);
        return -1;
    }
    // Throws std::out_of_range for an unknown id; a negative one becomes a huge index and throws
    // as well.
    Hardware& At(int id) { return hardware.at(static_cast<size_t>(id)); }

    int Add(Kind kind, const DeviceInstance& instance) {
        Hardware hw;
        hw.kind = kind;
        hw.instance = instance;
        hardware.push_back(hw);
        return static_cast<int>(hardware.size()) - 1;
    }
};

namespace {

using World = FakeInputBackend::World;
using EffectOp = FakeInputBackend::EffectOp;

class FakeEffect : public InputEffect {
public:
    FakeEffect(std::shared_ptr<World> world, int id, EffectKind kind)
        : world_(std::move(world)), id_(id), kind_(kind) {}
    // Logs a Release even when the effect was stopped or unloaded before.
    ~FakeEffect() override {
        Playing() = false;
        Record(EffectOp::Release, {}, 0);
    }
    // The argument is ignored and no time runs, so an effect plays until Stop, Unload or its
    // release.
    InputResult Start(uint32_t) override {
        Playing() = true;
        Record(EffectOp::Start, {}, 0);
        return InputResult::Ok;
    }
    InputResult Stop() override {
        Playing() = false;
        Record(EffectOp::Stop, {}, 0);
        return InputResult::Ok;
    }
    InputResult GetStatus(bool* playing) override {
        // Logged before the check, so queries that fail are recorded as well; *playing is left
        // untouched in that case.
        Record(EffectOp::GetStatus, {}, 0);
        if (!world_->At(id_).model.effectStatus) return InputResult::Failed;
        *playing = Playing();
        return InputResult::Ok;
    }
    InputResult SetParameters(const EffectParameters& parameters, uint32_t flags) override {
        Record(EffectOp::SetParameters, parameters, flags);
        return InputResult::Ok;
    }
    InputResult Unload() override {
        Playing() = false;
        Record(EffectOp::Unload, {}, 0);
        return InputResult::Ok;
    }
    void Record(EffectOp op, const EffectParameters& p, uint32_t flags) {
        world_->events.push_back({id_, kind_, op, p, flags});
    }

private:
    // The flag belongs to the joystick and the kind, not to the effect object: two effects of one
    // kind on a joystick share it, and releasing either clears it.
    bool& Playing() { return world_->At(id_).playing[kind_ == EffectKind::ConstantForce ? 0 : 1]; }

    std::shared_ptr<World> world_;
    int id_;
    EffectKind kind_;
};

class FakeDevice : public InputDevice {
public:
    FakeDevice(std::shared_ptr<World> world, int id) : world_(std::move(world)), id_(id) {
        // Relies on world_ and id_ being set already, since Hw looks the record up through them.
        ++Hw().deviceObjects;
    }
    ~FakeDevice() override { --Hw().deviceObjects; }

    InputResult SetDataFormat(DeviceDataFormat format) override {
        format_ = format;
        return InputResult::Ok;
    }
    InputResult SetCooperativeLevel(uint32_t) override { return InputResult::Ok; }
    InputResult Acquire() override {
        if (!Hw().plugged) return InputResult::Failed;
        // Unplug does not clear this, so an object acquired earlier can read again after Replug
        // without another Acquire.
        acquired_ = true;
        return InputResult::Ok;
    }
    InputResult Unacquire() override {
        acquired_ = false;
        return InputResult::Ok;
    }
    InputResult Poll() override { return Hw().plugged ? InputResult::Ok : InputResult::InputLost; }
    InputResult GetCapabilities(DeviceCaps* caps) override {
        World::Hardware& hw = Hw();
        if (hw.kind == World::Kind::Keyboard) {
            *caps = SystemKeyboardCaps();
        } else if (hw.kind == World::Kind::Mouse) {
            *caps = SystemMouseCaps();
        } else {
            *caps = DeviceCaps{};
            caps->flags = kCapsAttached;
            caps->deviceType = hw.instance.deviceType;
            // One axis for each of the low eight mask bits: a mask of 0x23 gives 3.
            caps->axes = static_cast<uint32_t>(std::popcount(hw.model.axisMask & 0xFFu));
            caps->buttons = static_cast<uint32_t>(hw.model.buttons);
            caps->povs = static_cast<uint32_t>(hw.model.povs);
            if (hw.model.forceFeedback) caps->flags |= kCapsForceFeedback;
        }
        return InputResult::Ok;
    }
    InputResult ReadKeyboard(uint8_t (&keys)[kKeyboardStateSize]) override {
        if (InputResult r = CheckRead(DeviceDataFormat::Keyboard); r != InputResult::Ok) return r;
        std::memcpy(keys, world_->keys, sizeof keys);
        return InputResult::Ok;
    }
    InputResult ReadMouse(MouseState* state) override {
        if (InputResult r = CheckRead(DeviceDataFormat::Mouse); r != InputResult::Ok) return r;
        *state = world_->mouse;
        // Movement is relative and used up by the read: moves of 3 and 4 are read once as 7, then
        // as 0. Buttons keep their state.
        world_->mouse.x = world_->mouse.y = world_->mouse.z = 0;
        return InputResult::Ok;
    }
    InputResult ReadJoystick(JoystickState* state) override {
        if (InputResult r = CheckRead(DeviceDataFormat::Joystick); r != InputResult::Ok) return r;
        *state = Hw().state;
        return InputResult::Ok;
    }
    bool GetObjectName(uint32_t offset, char* name, size_t size) override {
        World::Hardware& hw = Hw();
        if (hw.kind == World::Kind::Keyboard) return FormatKeyObjectName(offset, name, size);
        if (hw.kind != World::Kind::Joystick) return false;
        if (offset < kOffsetPov0) {
            // Axes lie 4 bytes apart, so offset 8 is axis 2 and needs mask bit 4. An offset inside
            // a value, or an axis the model lacks, has no name.
            if (offset % 4 != 0 || (hw.model.axisMask & (1u << (offset / 4))) == 0) return false;
        } else if (offset < kOffsetButton0) {
            // POVs also lie 4 bytes apart, but are checked against a count instead of a mask.
            if (offset % 4 != 0 || static_cast<int>((offset - kOffsetPov0) / 4) >= hw.model.povs)
                return false;
        } else if (static_cast<int>(offset - kOffsetButton0) >= hw.model.buttons) {
            // Buttons take one byte each, so their offset needs no alignment check.
            return false;
        }
        return hw.model.listedPadNames ? FormatListedPadObjectName(offset, name, size)
                                       : FormatJoystickObjectName(offset, name, size);
    }
    InputResult SetDeadZone(uint32_t) override { return InputResult::Ok; }
    InputResult SetAutoCenter(bool on) override {
        Hw().autoCenter = on;
        return InputResult::Ok;
    }
    std::unique_ptr<InputEffect> CreateEffect(EffectKind kind, const EffectParameters& parameters) override {
        World::Hardware& hw = Hw();
        // A refused effect leaves no Create event in the log.
        if (hw.kind != World::Kind::Joystick || !hw.model.forceFeedback || world_->failEffects)
            return nullptr;
        // Written to the log directly, as there is no effect object yet whose Record could be
        // used.
        world_->events.push_back({id_, kind, EffectOp::Create, parameters, 0});
        return std::make_unique<FakeEffect>(world_, id_, kind);
    }

private:
    // Looked up on each call, because a stored reference would dangle once added hardware makes
    // the vector grow.
    World::Hardware& Hw() { return world_->At(id_); }

    // The order decides which error wins: a wrong format gives Failed even when the device is also
    // unplugged. Injected failures come last, so only a read that would otherwise succeed uses one
    // up; after FailReads with a count of 2, two such reads fail and the third works.
    InputResult CheckRead(DeviceDataFormat format) {
        World::Hardware& hw = Hw();
        if (format != format_) return InputResult::Failed;
        if (!hw.plugged) return InputResult::InputLost;
        if (!acquired_) return InputResult::NotAcquired;
        if (hw.failCount > 0) {
            --hw.failCount;
            return hw.failResult;
        }
        return InputResult::Ok;
    }

    std::shared_ptr<World> world_;
    int id_;
    // With None, a read before SetDataFormat fails.
    DeviceDataFormat format_ = DeviceDataFormat::None;
    bool acquired_ = false;
};

int32_t AxisRaw(float value) {
    // Values outside -1 to 1 are clamped, and fmax turns a NaN into -1.
    const float clamped = std::fmin(1.0f, std::fmax(-1.0f, value));
    // 0 maps to kAxisCentre and 0.5 to 16384 above it. Full deflection adds 32768, and the result
    // is held to kAxisMax.
    return std::min(kAxisMax,
                    static_cast<int32_t>(std::lround(static_cast<double>(clamped) * 32768.0)) + kAxisCentre);
}

}  // namespace

FakeInputBackend::FakeInputBackend() : world_(std::make_shared<World>()) {}
FakeInputBackend::~FakeInputBackend() = default;

int FakeInputBackend::AddKeyboard() {
    return world_->Add(World::Kind::Keyboard, SystemKeyboardInstance());
}

int FakeInputBackend::AddMouse() {
    return world_->Add(World::Kind::Mouse, SystemMouseInstance());
}

int FakeInputBackend::AddJoystick(const JoystickModel& model) {
    DeviceInstance instance;
    instance.productGuid = MakeProductGuid(model.vendorId, model.productId);
    // The number of entries so far, which is also the id Add is about to give, keeps the GUIDs of
    // identical models apart: the third piece of hardware gets 0xFA4E0002.
    instance.instanceGuid.data1 = 0xFA4E0000u | static_cast<uint32_t>(world_->hardware.size());
    instance.instanceGuid.data2 = model.vendorId;
    instance.instanceGuid.data3 = model.productId;
    instance.deviceType = model.deviceType;
    CopyName(model.name.c_str(), instance.instanceName, kDeviceNameSize);
    CopyName(model.name.c_str(), instance.productName, kDeviceNameSize);
    const int id = world_->Add(World::Kind::Joystick, instance);
    world_->At(id).model = model;
    return id;
}

int FakeInputBackend::AttachJoystick(const JoystickModel& model) {
    const int id = AddJoystick(model);
    // EnumDevices now skips it, and TakeAttachedDevice reports it instead.
    world_->At(id).enumerated = false;
    return id;
}

void FakeInputBackend::Unplug(int id) {
    World::Hardware& hw = world_->At(id);
    hw.plugged = false;
    // Allows the hardware to be reported again if it is plugged back in without a device object.
    hw.reported = false;
}

// With a live device object the enumerated flag stays as it was, and that object simply works
// again.
void FakeInputBackend::Replug(int id) {
    World::Hardware& hw = world_->At(id);
    hw.plugged = true;
    // Without a device object it counts as newly attached hardware.
    if (hw.deviceObjects == 0) hw.enumerated = false;
}

void FakeInputBackend::SetKey(int scanCode, bool down) {
    // The high bit marks a key as down. Only the low eight bits of the scan code count.
    world_->keys[static_cast<uint8_t>(scanCode)] = down ? 0x80 : 0;
}
void FakeInputBackend::ReleaseAllKeys() {
    std::memset(world_->keys, 0, sizeof world_->keys);
}
void FakeInputBackend::SetButton(int id, int button, bool down) {
    // The index wraps at 32, so button 33 sets button 1.
    world_->At(id).state.buttons[button & 31] = down ? 0x80 : 0;
}
void FakeInputBackend::SetAxis(int id, int axis, int32_t raw) {
    world_->At(id).state.axis[axis & 7] = raw;
}
void FakeInputBackend::SetAxisValue(int id, int axis, float value) {
    SetAxis(id, axis, AxisRaw(value));
}
void FakeInputBackend::SetPov(int id, uint32_t pov) {
    // Only the first POV can be set, whatever number the model has.
    world_->At(id).state.pov[0] = pov;
}
void FakeInputBackend::MoveMouse(int32_t dx, int32_t dy, int32_t wheel) {
    // Adds up until ReadMouse takes the sum.
    world_->mouse.x += dx;
    world_->mouse.y += dy;
    world_->mouse.z += wheel;
}
void FakeInputBackend::SetMouseButton(int button, bool down) {
    world_->mouse.buttons[button & 3] = down ? 0x80 : 0;
}

void FakeInputBackend::FailReads(int id, InputResult result, int count) {
    // Replaces failures still pending from an earlier call; a count of 0 cancels them.
    world_->At(id).failResult = result;
    world_->At(id).failCount = count;
}
void FakeInputBackend::FailCreateDevice(int id) {
    world_->At(id).failCreate = true;
}
void FakeInputBackend::FailCreateEffects(bool fail) {
    // Affects only effects created from now on; existing ones keep working.
    world_->failEffects = fail;
}

const InputGuid& FakeInputBackend::InstanceGuid(int id) const {
    // The reference points into the hardware vector, so copy the GUID before adding more hardware.
    return world_->hardware.at(static_cast<size_t>(id)).instance.instanceGuid;
}
bool FakeInputBackend::AutoCenter(int id) const {
    return world_->hardware.at(static_cast<size_t>(id)).autoCenter;
}
bool FakeInputBackend::EffectPlaying(int id, EffectKind kind) const {
    return world_->hardware.at(static_cast<size_t>(id)).playing[kind == EffectKind::ConstantForce ? 0 : 1];
}
const std::vector<FakeInputBackend::EffectEvent>& FakeInputBackend::EffectEvents() const {
    // This is the live log, not a snapshot: later effect calls appear in it and ClearEffectEvents
    // empties it.
    return world_->events;
}
void FakeInputBackend::ClearEffectEvents() {
    world_->events.clear();
}
int FakeInputBackend::UpdateCount() const {
    return world_->updates;
}

void FakeInputBackend::EnumDevices(EnumCallback callback, void* context) {
    // The callback must not add hardware, as growing the vector would invalidate this loop.
    // Returning false ends the enumeration.
    for (const World::Hardware& hw : world_->hardware) {
        if (!hw.enumerated || !hw.plugged) continue;
        if (!callback(hw.instance, context)) return;
    }
}

std::unique_ptr<InputDevice> FakeInputBackend::CreateDevice(const InputGuid& instanceGuid) {
    const int id = world_->Find(instanceGuid);
    // The id is tested first because At would throw for the -1 of an unknown GUID.
    if (id < 0 || world_->At(id).failCreate || !world_->At(id).plugged) return nullptr;
    return std::make_unique<FakeDevice>(world_, id);
}

void FakeInputBackend::Update() {
    // Runs before the count goes up, so the hook gets 0 on the first update.
    if (onUpdate) onUpdate(world_->updates);
    ++world_->updates;
}

bool FakeInputBackend::TakeAttachedDevice(DeviceInstance* instance) {
    for (World::Hardware& hw : world_->hardware) {
        // Hands out one device per call in the order added. Marking it as reported keeps the next
        // call from returning it again, so a caller can loop until false.
        if (hw.enumerated || hw.reported || hw.deviceObjects > 0 || !hw.plugged) continue;
        hw.reported = true;
        *instance = hw.instance;
        return true;
    }
    return false;
}

}  // namespace bm
