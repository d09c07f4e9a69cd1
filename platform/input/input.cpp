#include "platform/input/input.h"

#include <cmath>
#include <cstring>

#include "platform/clock.h"
#include "platform/config.h"
#include "platform/input/control_bindings.h"
#include "platform/input/input_names.h"
#include "platform/log.h"
#include "platform/window/window_state.h"

namespace bm {

PlayerControls PlayerControlSlots[kControllerSlots];
PlayerControls* Ports[kControllerSlots] = {};
int32_t ActiveSlot = -1;
int32_t RequestedSlot = -1;
PlayerInput PlayerInputs[kControllerSlots + 1];
uint8_t KeyboardKeys[kKeyboardStateSize] = {};
JoystickState JoystickStates[kControllerSlots];
MouseValues Mouse;
DeviceInstance InputDevices[kMaxInputDevices];
int32_t InputDeviceCount = 0;

namespace {

std::unique_ptr<InputBackend> g_backend;
std::unique_ptr<InputDevice> g_mouse;
int g_pollCounter = 0;
// Used while no input system runs.
class IdleInputHost final : public InputHost {
public:
    float FrameTime() override { return 0.0f; }
    bool FreeCameraMode() override { return false; }
    bool MenuOverRace() override { return false; }
    void WriteFrontEndKeyWord(int, uint32_t) override {}
    void PumpMessages() override {}
    void SleepMilliseconds(uint32_t ms) override { bm::SleepMilliseconds(ms); }
};
IdleInputHost g_idleHost;
InputHost* g_host = &g_idleHost;

// The action bit of each action (0: the action sets no bit). Actions 0..7
// feed the analog channels.
constexpr uint32_t kActionBits[kActionCount] = {
    0,        0,        0,        0,        0,        0,        0,        0,
    1u << 18, 1u << 7,  1u << 2,  1u << 0,  1u << 1,  1u << 4,  1u << 3,  0,
    0,        0,        1u << 6,  1u << 5,  1u << 23, 1u << 26, 1u << 24, 1u << 25,
    1u << 27, 1u << 29, 1u << 28, 1u << 13, 1u << 9,  0,        0,        1u << 2,
};

constexpr int kPauseAction = 8;

// Scan codes cleared from the keyboard state while the free camera runs: the
// typing keys (Escape, letters, digits, Space, the number pad).
constexpr bool IsTypingKey(int code) {
    return (code >= 1 && code <= 14) || (code >= 16 && code <= 27) || (code >= 30 && code <= 39) ||
           code == 41 || (code >= 43 && code <= 53) || code == 55 || code == 57 || code == 58 ||
           (code >= 71 && code <= 83) || code == 141 || (code >= 145 && code <= 147) || code == 156 ||
           code == 179 || code == 181;
}

// Keys the pause action ignores while the front end shows its menu over the race.
constexpr bool IsMenuKey(int code) {
    return code == kScanUp || code == kScanDown || code == kScanLeft || code == kScanRight ||
           code == kScanPageUp || code == kScanPageDown || code == kScanHome || code == kScanTab ||
           code == kScanInsert;
}

struct KeyBit {
    uint8_t code;
    uint32_t bit;
};

constexpr KeyBit kKeyboardMenuBits[] = {
    {kScanUp, kMenuUp},         {kScanDown, kMenuDown},     {kScanLeft, kMenuLeft},
    {kScanRight, kMenuRight},   {kScanPageUp, kMenuPageUp}, {kScanPageDown, kMenuPageDown},
    {kScanHome, kMenuHome},     {kScanSpace, kMenuSpace},   {kScanTab, kMenuTab},
    {kScanInsert, kMenuInsert},
};

constexpr KeyBit kKeyboardKeyWord[] = {
    {kScanUp, kKeyWordUp},         {kScanDown, kKeyWordDown},
    {kScanLeft, kKeyWordLeft},     {kScanRight, kKeyWordRight},
    {kScanSpace, kKeyWordSpace},   {kScanReturn, kKeyWordAccept},
    {kScanEscape, kKeyWordBack},   {kScanBackspace, kKeyWordBack},
    {kScanX, kKeyWordX},           {kScanZ, kKeyWordZ},
    {kScanY, kKeyWordZ},           {kScanDelete, kKeyWordDelete},
    {kScanEnd, kKeyWordEnd},       {kScanHome, kKeyWordHome},
    {kScanPageUp, kKeyWordPageUp}, {kScanPageDown, kKeyWordPageDown},
};

bool KeyDown(int code) {
    return code >= 0 && code < static_cast<int>(kKeyboardStateSize) && KeyboardKeys[code] != 0;
}

bool IsRetryable(InputResult r) {
    return r == InputResult::InputLost || r == InputResult::NotAcquired;
}

// A key, button or hat binding held down.
bool BindingDown(const ActionBinding& b, const JoystickState& state) {
    if (b.device == kBindingKeyboard) return KeyDown(b.index);
    if (b.type == kBindingButton) return b.index >= 0 && b.index < 32 && state.buttons[b.index] != 0;
    return HatInDirection(state.pov[0], b.index);
}

// Puts an acquired device into a slot.
void FillSlot(PlayerControls& pc, std::unique_ptr<InputDevice> device, const DeviceInstance& instance,
              int32_t kind) {
    pc.device = std::move(device);
    pc.kind = kind;
    pc.instance = instance;
    // A device that does not tell its capabilities offers none (no force feedback).
    if (pc.device->GetCapabilities(&pc.capabilities) != InputResult::Ok) pc.capabilities = DeviceCaps{};
    pc.ffCapable = (pc.capabilities.flags & kCapsForceFeedback) != 0 ? 1 : 0;
    pc.readOk = 1;
    pc.useMode = kUseModeDigital;
}

void SetupController(PlayerControls& pc, std::unique_ptr<InputDevice> device,
                     const DeviceInstance& instance) {
    // A set-up call that fails shows in the first read, which marks the slot
    // unread (readOk) and retries the acquisition.
    static_cast<void>(device->SetCooperativeLevel(kCoopExclusive | kCoopForeground));
    static_cast<void>(device->SetDataFormat(DeviceDataFormat::Joystick));
    static_cast<void>(device->SetDeadZone(0));  // the game applies its own dead zone
    static_cast<void>(device->Acquire());
    FillSlot(pc, std::move(device), instance, kSlotGameController);
}

int FirstFreeSlot() {
    for (int s = 0; s < kControllerSlots; ++s)
        if (!PlayerControlSlots[s].device) return s;
    return -1;
}

bool IsListedDevice(const InputGuid& guid) {
    for (int i = 0; i < InputDeviceCount; ++i)
        if (InputDevices[i].instanceGuid == guid) return true;
    return false;
}

// Game controllers attached after start-up take the next free slot.
void AdoptAttachedDevices() {
    DeviceInstance instance;
    while (g_backend->TakeAttachedDevice(&instance)) {
        if (!IsGameControllerType(instance.deviceType)) continue;
        if (!IsListedDevice(instance.instanceGuid)) EnumInputDevice(instance);
        const int s = FirstFreeSlot();
        if (s < 0) continue;
        std::unique_ptr<InputDevice> device = g_backend->CreateDevice(instance.instanceGuid);
        if (!device) continue;
        PlayerControls& pc = PlayerControlSlots[s];
        pc = PlayerControls{};
        SetupController(pc, std::move(device), instance);
        CreateDefaultBindings(pc);
        // No stored mappings for the device: the defaults just made stay.
        static_cast<void>(LoadControlMappings(s));
        LogLine("Port #%i: %s\n", s + 1, pc.instance.productName);
        if (g_pollCounter >= 2) Ports[s] = &pc;
    }
}

void ReadMouse() {
    if (!g_mouse) return;
    MouseState state;
    InputResult r = g_mouse->ReadMouse(&state);
    if (IsRetryable(r)) {
        // The second read reports whether the acquisition took.
        static_cast<void>(g_mouse->Acquire());
        r = g_mouse->ReadMouse(&state);
    }
    if (r != InputResult::Ok) {
        // No movement rather than the last frame's movement over and over.
        Mouse.x = Mouse.y = Mouse.wheel = 0.0f;
        return;
    }
    Mouse.x = static_cast<float>(state.x);
    Mouse.y = static_cast<float>(state.y);
    Mouse.wheel = static_cast<float>(state.z);
    Mouse.buttons = 0;
    for (int b = 0; b < 4; ++b)
        if (state.buttons[b] != 0) Mouse.buttons |= 1u << b;
}

void ReadSlotDevice(int s) {
    PlayerControls& pc = PlayerControlSlots[s];
    if (!pc.device) {
        pc.readOk = 0;
        return;
    }
    InputDevice& device = *pc.device;
    // A failed poll shows in the read below, which is what counts.
    static_cast<void>(device.Poll());
    InputResult r;
    if (pc.kind == kSlotKeyboard) {
        std::memset(KeyboardKeys, 0, sizeof KeyboardKeys);
        r = device.ReadKeyboard(KeyboardKeys);
        if (IsRetryable(r)) {
            // The second read reports whether the acquisition took.
            static_cast<void>(device.Acquire());
            r = device.ReadKeyboard(KeyboardKeys);
        }
        if (r != InputResult::Ok) std::memset(KeyboardKeys, 0, sizeof KeyboardKeys);
        if (g_host->FreeCameraMode()) {
            for (int code = 0; code < static_cast<int>(kKeyboardStateSize); ++code)
                if (IsTypingKey(code)) KeyboardKeys[code] = 0;
        }
    } else {
        r = device.ReadJoystick(&JoystickStates[s]);
        if (IsRetryable(r)) {
            // The second read reports whether the acquisition and the poll took.
            static_cast<void>(device.Acquire());
            static_cast<void>(device.Poll());
            r = device.ReadJoystick(&JoystickStates[s]);
        }
        if (r != InputResult::Ok) JoystickStates[s] = NeutralJoystickState();
    }
    pc.readOk = r == InputResult::Ok ? 1 : 0;
}

// Step of the analog actions 0..7 into the five channels (steering,
// throttle, brake, look x, look y).
void AccumulateChannels(const PlayerControls& pc, const JoystickState& state, float (&c)[5],
                        bool (&digital)[5]) {
    static constexpr int kChannelOf[8] = {0, 0, 1, 2, 3, 3, 4, 4};
    // What a held key, button or hat direction adds to its channel: left and
    // down count negative.
    static constexpr float kDigitalStep[8] = {-1.0f, 1.0f, 1.0f, 1.0f, -1.0f, 1.0f, 1.0f, -1.0f};
    const ActionBinding* b = pc.bindings;
    for (int a = 0; a < 8; ++a) {
        const ActionBinding& binding = b[a];
        const int ch = kChannelOf[a];
        if (binding.type == kBindingButton || binding.type == kBindingHat) {
            digital[ch] = true;
            if (BindingDown(binding, state)) c[ch] += kDigitalStep[a];
        } else if (binding.type == kBindingAxis) {
            const float v = ReadJoystickAxis(state, binding.index);
            const bool sameAxis = b[a ^ 1].index == binding.index;
            if (a == 2 || a == 3) {
                if (!sameAxis) {
                    // Separate pedals: 0 at +1, 1 at -1.
                    c[ch] += 1.0f - (v / 2.0f + 0.5f);
                } else if (a == 2) {
                    if (v <= 0.0f) c[1] += -v;  // one pedal axis: the negative half is the throttle
                } else {
                    if (v > 0.0f) c[2] += v;
                }
            } else {
                // Both actions of a pair on one axis: each adds half of it.
                const float part = sameAxis ? v / 2.0f : v;
                if (ch == 4) {
                    c[4] -= part;  // stick up looks up
                } else {
                    c[ch] += part;
                }
            }
        }
    }
}

// What the records of all slots share in one poll, worked out once per poll.
struct PollValues {
    float frameTime = 0.0f;
    float lookFactor = 1.0f;  // the look smoothing of this frame: 0.001 ^ frameTime
    bool menuOverRace = false;
    uint32_t keyboardMenuBits = 0;
    uint32_t keyboardActionBits = 0;  // Escape and V, in every record
};

PollValues GatherPollValues() {
    PollValues p;
    p.frameTime = g_host->FrameTime();
    p.lookFactor = std::pow(0.001f, p.frameTime);
    p.menuOverRace = g_host->MenuOverRace();
    for (const KeyBit& k : kKeyboardMenuBits)
        if (KeyboardKeys[k.code] != 0) p.keyboardMenuBits |= k.bit;
    if (KeyboardKeys[kScanEscape] != 0) p.keyboardActionBits |= kActionPause;
    if (KeyboardKeys[kScanV] != 0) p.keyboardActionBits |= kActionVKey;
    return p;
}

uint32_t DigitalActionBits(const PlayerControls& pc, const JoystickState& state, uint32_t previousBits,
                           bool menuOverRace) {
    uint32_t bits = 0;
    for (int a = 8; a < kActionCount; ++a) {
        const uint32_t bit = kActionBits[a];
        const ActionBinding& b = pc.bindings[a];
        if (bit == 0 || b.type == kBindingNone) continue;
        bool down = false;
        if (b.device == kBindingKeyboard || b.type == kBindingButton || b.type == kBindingHat) {
            down = BindingDown(b, state);
            // The menu over the race takes its keys from the pause action.
            if (a == kPauseAction && menuOverRace && b.device == kBindingKeyboard && IsMenuKey(b.index))
                down = false;
        } else if (b.type == kBindingAxis) {
            // Down above 0.5 of the axis; once down, held until it falls to 0.4.
            float v = ReadJoystickAxis(state, b.index);
            if ((b.sign & 1) != 0) v = -v;
            down = v > ((previousBits & bit) != 0 ? 0.4f : 0.5f);
        }
        if (down) bits |= bit;
    }
    return bits;
}

void ShapeChannels(const PlayerControls& pc, PlayerInput& rec, const float (&c)[5], const bool (&digital)[5],
                   const PollValues& poll) {
    float* out[5] = {&rec.steering, &rec.throttle, &rec.brake, &rec.lookX, &rec.lookY};
    const float step = 8.0f * poll.frameTime;
    for (int ch = 0; ch < 5; ++ch) {
        float p = *out[ch];
        float v = c[ch];
        bool ramp = true;
        if (!digital[ch]) {
            if (pc.deadZone > 0) {
                const float d = static_cast<float>(pc.deadZone < 99 ? pc.deadZone : 99) / 100.0f;
                v = v >= 0.0f ? std::fmax(0.0f, (v - d) / (1.0f - d)) : std::fmin(0.0f, (v + d) / (1.0f - d));
            }
            if (ch >= 3) {
                // Smoothing towards the signed square; a released stick returns faster.
                const float t = v * std::fabs(v);
                float f = poll.lookFactor;
                if (v == 0.0f) f *= f;
                float smoothed = (p - t) * f + t;
                if (std::fabs(smoothed) < 0.001f) smoothed = 0.0f;
                v = smoothed;
            }
            if (pc.useMode != kUseModeDigital) {
                p = v;
                ramp = false;
            }
        }
        if (ramp) {
            if (ch > 0 && ((p > 0.0f && v < 0.0f) || (p < 0.0f && v > 0.0f))) p = 0.0f;
            if (std::fabs(v - p) < step) {
                p = v;
            } else {
                p += v > p ? step : -step;
            }
        }
        *out[ch] = p;
    }
    rec.rawLookX = c[3];
    rec.rawLookY = c[4];
    rec.steerThrottleDigital = (digital[0] || digital[1]) ? 1 : 0;
    rec.brakeDigital = digital[2] ? 1 : 0;
    rec.lookDigital = (digital[3] || digital[4]) ? 1 : 0;
}

void UpdateSlotRecord(int s, const PollValues& poll) {
    PlayerControls& pc = PlayerControlSlots[s];
    PlayerInput& rec = PlayerInputs[s + 1];
    const uint32_t previousAction = rec.actionBits;
    const uint32_t previousMenu = rec.menuBits;
    rec.actionBits = 0;
    rec.menuBits = 0;
    rec.ffReady = pc.ffReady;
    if (!pc.device) {
        rec.connected = 0;
        rec.changedActionBits = previousAction;
        rec.changedMenuBits = previousMenu;
        return;
    }
    if (!pc.readOk) return;
    rec.connected = 1;
    rec.digitalMode = pc.useMode == kUseModeDigital ? 1 : 0;
    rec.wheelMode = pc.useMode == kUseModeWheel ? 1 : 0;

    const JoystickState& state = JoystickStates[s];
    float c[5] = {};
    bool digital[5] = {};
    AccumulateChannels(pc, state, c, digital);

    uint32_t action =
        DigitalActionBits(pc, state, previousAction, poll.menuOverRace) | poll.keyboardActionBits;
    uint32_t menu = poll.keyboardMenuBits;
    const bool controller = pc.kind == kSlotGameController;
    if (controller) {
        for (int b = 0; b < 16; ++b)
            if (state.buttons[b] != 0) action |= kActionAnyButton;
    }
    if (s == 0) {
        uint32_t word = 0;
        for (const KeyBit& k : kKeyboardKeyWord)
            if (KeyboardKeys[k.code] != 0) word |= k.bit;
        g_host->WriteFrontEndKeyWord(0, word);
    }
    if (controller) {
        const uint32_t pov = state.pov[0];
        if (HatInDirection(pov, 0)) menu |= kMenuUp;
        if (HatInDirection(pov, 1)) menu |= kMenuRight;
        if (HatInDirection(pov, 2)) menu |= kMenuDown;
        if (HatInDirection(pov, 3)) menu |= kMenuLeft;
        {
            static constexpr uint32_t kHatWord[4] = {kKeyWordUp, kKeyWordRight, kKeyWordDown, kKeyWordLeft};
            uint32_t word = 0;
            const int dir = HatDirectionExclusive(pov);
            if (dir >= 0) word |= kHatWord[dir];
            if (state.buttons[0] != 0) word |= 0x2;
            if (state.buttons[1] != 0) word |= 0x4;
            if (state.buttons[2] != 0) word |= 0x2000;
            if (state.buttons[3] != 0) word |= 0x1000;
            g_host->WriteFrontEndKeyWord(s, word);
        }
    }
    rec.actionBits = action;
    rec.menuBits = menu;

    ShapeChannels(pc, rec, c, digital, poll);

    rec.changedActionBits = action ^ previousAction;
    rec.changedMenuBits = menu ^ previousMenu;
}

constexpr uint32_t kRumblePeriodMicroseconds = 100000;

// Parameters of a one-axis effect pushing along X.
EffectParameters AlongX(int32_t magnitude, uint32_t periodMicroseconds = 0) {
    EffectParameters p;
    p.direction[0] = 1;
    p.magnitude = magnitude;
    p.periodMicroseconds = periodMicroseconds;
    return p;
}

void CreateEffects(PlayerControls& pc) {
    InputDevice& device = *pc.device;
    // The effects are made and started whether or not these take: a device
    // that keeps its centring spring only feels stiffer, and the reads
    // retry the acquisition.
    static_cast<void>(device.Unacquire());
    static_cast<void>(device.SetAutoCenter(false));
    static_cast<void>(device.Acquire());
    if (!pc.constantEffect) {
        pc.constantEffect = device.CreateEffect(EffectKind::ConstantForce, EffectParameters{});
        if (pc.constantEffect) {
            // A failed start is retried each frame (UpdateEffects asks the status).
            static_cast<void>(pc.constantEffect->Start(kEffectInfinite));
        } else {
            pc.useFF = 0;
        }
    }
    if (!pc.periodicEffect) {
        pc.periodicEffect = device.CreateEffect(EffectKind::Sine, AlongX(0, kRumblePeriodMicroseconds));
        if (!pc.periodicEffect) pc.useFF = 0;
    }
    pc.ffReady = 1;
    pc.steeringForce = 0.0f;
    pc.rumble = 0.0f;
}

void UpdateEffects(PlayerControls& pc) {
    bool constantSent = false;
    if (pc.constantEffect) {
        bool playing = true;
        // A failed start is tried again next frame.
        if (pc.constantEffect->GetStatus(&playing) == InputResult::Ok && !playing)
            static_cast<void>(pc.constantEffect->Start(kEffectInfinite));
        const float force = std::fmin(1.0f, std::fmax(-1.0f, pc.steeringForce));
        const int32_t magnitude = static_cast<int32_t>((force + pc.previousSteeringForce) * 5000.0f);
        pc.previousSteeringForce = force;
        if (!pc.skipConstant) {
            // The force goes out every frame: a failed update is replaced by the next.
            static_cast<void>(pc.constantEffect->SetParameters(
                AlongX(magnitude), kEffectParamDirection | kEffectParamTypeSpecific));
            constantSent = true;
        }
    }
    pc.skipConstant = 0;
    if (pc.periodicEffect) {
        const float rumble = std::fmin(1.0f, std::fmax(0.0f, pc.rumble));
        if (rumble == pc.lastRumble) return;
        if (rumble > 0.0f) {
            bool playing = true;
            // A failed start is tried again next frame.
            if (pc.periodicEffect->GetStatus(&playing) == InputResult::Ok && !playing)
                static_cast<void>(pc.periodicEffect->Start(kEffectInfinite));
            if (constantSent) {
                // One parameter update per device and frame: the rumble goes
                // out next frame, when the constant force waits. The last
                // sent value stays, so that the next frame sees the change.
                pc.skipConstant = 1;
            } else if (pc.periodicEffect->SetParameters(
                           AlongX(static_cast<int32_t>(rumble * 10000.0f), kRumblePeriodMicroseconds),
                           kEffectParamTypeSpecific) == InputResult::Ok) {
                // Only a rumble the device took counts as sent; otherwise it
                // goes out again next frame.
                pc.lastRumble = rumble;
            }
        } else if (pc.periodicEffect->Stop() == InputResult::Ok) {
            pc.lastRumble = rumble;
        }
    }
}

void ReleaseEffects(PlayerControls& pc) {
    InputDevice& device = *pc.device;
    // The effects go whether or not these take; the reads retry the
    // acquisition, and a device left without its centring spring only
    // feels looser.
    static_cast<void>(device.Unacquire());
    static_cast<void>(device.SetAutoCenter(true));
    static_cast<void>(device.Acquire());
    pc.constantEffect.reset();
    pc.periodicEffect.reset();
    pc.ffReady = 0;
}

void UpdateForceFeedback(PlayerControls& pc) {
    if (pc.useFF && !pc.ffReady) CreateEffects(pc);
    if (pc.useFF && pc.ffReady) {
        UpdateEffects(pc);
    } else if (!pc.useFF && pc.ffReady) {
        ReleaseEffects(pc);
    }
}

void ResetInputState() {
    ActiveSlot = -1;
    RequestedSlot = -1;
    g_pollCounter = 0;
    for (PlayerControls& pc : PlayerControlSlots)
        pc = PlayerControls{};
    for (PlayerInput& rec : PlayerInputs)
        rec = PlayerInput{};
    for (PlayerControls*& port : Ports)
        port = nullptr;
    for (JoystickState& state : JoystickStates)
        state = NeutralJoystickState();
    std::memset(KeyboardKeys, 0, sizeof KeyboardKeys);
    Mouse = MouseValues{};
    InputDeviceCount = 0;
}

}  // namespace

InputHost& CurrentInputHost() {
    return *g_host;
}

bool InputRunning() {
    return g_backend != nullptr;
}

InputBackend* CurrentInputBackend() {
    return g_backend.get();
}

bool HatInDirection(uint32_t pov, int direction) {
    if ((pov & 0xFFFF) == 0xFFFF) return false;
    switch (direction) {
        case 0:
            return pov >= 31500 || pov <= 4500;
        case 1:
            return pov >= 4500 && pov <= 13500;
        case 2:
            return pov >= 13500 && pov <= 22500;
        case 3:
            return pov >= 22500 && pov <= 31500;
        default:
            return false;
    }
}

int HatDirectionExclusive(uint32_t pov) {
    if ((pov & 0xFFFF) == 0xFFFF) return -1;
    if (pov > 31500 || pov < 4500) return 0;
    if (pov >= 4501 && pov <= 13499) return 1;
    if (pov >= 13501 && pov <= 22499) return 2;
    if (pov >= 22501 && pov <= 31499) return 3;
    return -1;
}

float ReadJoystickAxis(const JoystickState& state, int axis) {
    if (axis < 0 || axis >= 8) return 0.0f;
    return static_cast<float>(state.axis[axis] - kAxisCentre) / 32768.0f;
}

bool EnumInputDevice(const DeviceInstance& instance) {
    if (InputDeviceCount < kMaxInputDevices) InputDevices[InputDeviceCount++] = instance;
    return InputDeviceCount < kMaxInputDevices;
}

void InitInput(std::unique_ptr<InputBackend> backend, InputHost& host) {
    if (g_backend) ShutdownInput();
    g_host = &host;
    ResetInputState();
    g_backend = std::move(backend);
    if (!g_backend) return;

    g_backend->EnumDevices([](const DeviceInstance& instance, void*) { return EnumInputDevice(instance); },
                           nullptr);

    // The first keyboard takes slot 0, the game controllers the slots after it.
    int nextSlot = 0;
    for (int i = 0; i < InputDeviceCount; ++i) {
        const DeviceInstance& instance = InputDevices[i];
        LogLine("DiDevice #%i: %s (0x%04x) %s\n", i, instance.instanceName, instance.deviceType,
                GuidToText(instance.instanceGuid).c_str());
        const uint32_t type = DeviceTypeOf(instance.deviceType);
        if (type == kDeviceTypeMouse && !g_mouse) {
            g_mouse = g_backend->CreateDevice(instance.instanceGuid);
            if (!g_mouse) continue;
            // A set-up call that fails shows in the reads, which retry the
            // acquisition and read no movement until it takes.
            static_cast<void>(g_mouse->SetCooperativeLevel(kCoopNonExclusive | kCoopForeground));
            static_cast<void>(g_mouse->SetDataFormat(DeviceDataFormat::Mouse));
            static_cast<void>(g_mouse->Acquire());
        } else if (type == kDeviceTypeKeyboard && nextSlot == 0) {
            std::unique_ptr<InputDevice> device = g_backend->CreateDevice(instance.instanceGuid);
            if (!device) continue;
            // As for the mouse: the reads show a failed set-up (readOk).
            static_cast<void>(
                device->SetCooperativeLevel(kCoopNonExclusive | kCoopForeground | kCoopNoWinKey));
            static_cast<void>(device->SetDataFormat(DeviceDataFormat::Keyboard));
            static_cast<void>(device->Acquire());
            FillSlot(PlayerControlSlots[nextSlot++], std::move(device), instance, kSlotKeyboard);
        }
    }
    for (int i = 0; i < InputDeviceCount && nextSlot < kControllerSlots; ++i) {
        const DeviceInstance& instance = InputDevices[i];
        if (!IsGameControllerType(instance.deviceType)) continue;
        std::unique_ptr<InputDevice> device = g_backend->CreateDevice(instance.instanceGuid);
        if (device) SetupController(PlayerControlSlots[nextSlot++], std::move(device), instance);
    }

    for (int s = 0; s < kControllerSlots; ++s) {
        if (!PlayerControlSlots[s].device) continue;
        CreateDefaultBindings(PlayerControlSlots[s]);
        // No stored mappings for the device: the defaults just made stay.
        static_cast<void>(LoadControlMappings(s));
    }
    for (int s = 0; s < kControllerSlots; ++s) {
        if (PlayerControlSlots[s].device)
            LogLine("Port #%i: %s\n", s + 1, PlayerControlSlots[s].instance.productName);
    }
    for (PlayerControls*& port : Ports)
        port = nullptr;
    ClearKeyboardState();
}

void ShutdownInput() {
    // Every device and effect is released next: a release step it refuses
    // changes nothing.
    if (g_mouse) {
        static_cast<void>(g_mouse->Unacquire());
        g_mouse.reset();
    }
    for (PlayerControls& pc : PlayerControlSlots) {
        if (!pc.device) continue;
        static_cast<void>(pc.device->Unacquire());
        pc.device.reset();
        if (pc.constantEffect) {
            static_cast<void>(pc.constantEffect->Unload());
            pc.constantEffect.reset();
        }
        if (pc.periodicEffect) {
            static_cast<void>(pc.periodicEffect->Unload());
            pc.periodicEffect.reset();
        }
        pc.ffReady = 0;
    }
    for (PlayerControls*& port : Ports)
        port = nullptr;
    g_backend.reset();
    g_host = &g_idleHost;
}

void PollInput(bool rawOnly) {
    for (JoystickState& state : JoystickStates)
        state = NeutralJoystickState();
    if (g_backend) {
        g_backend->Update();
        if (!rawOnly) AdoptAttachedDevices();
    }

    if (g_pollCounter == 1) {
        for (int s = 0; s < kControllerSlots; ++s)
            Ports[s] = PlayerControlSlots[s].device ? &PlayerControlSlots[s] : nullptr;
    }
    if (g_pollCounter < 5) ++g_pollCounter;

    ClearKeyboardState();
    g_host->PumpMessages();

    if (ActiveSlot >= 0 && (ActiveSlot >= kControllerSlots || !Ports[ActiveSlot])) ActiveSlot = -1;
    if (ActiveSlot == -1 && RequestedSlot >= 0 && RequestedSlot < kControllerSlots && Ports[RequestedSlot])
        ActiveSlot = RequestedSlot;

    ReadMouse();
    for (int s = 0; s < kControllerSlots; ++s)
        ReadSlotDevice(s);
    if (rawOnly) return;

    const PollValues poll = GatherPollValues();
    for (int s = 0; s < kControllerSlots; ++s)
        UpdateSlotRecord(s, poll);

    PlayerInput& active = PlayerInputs[0];
    if (ActiveSlot >= 0) {
        active = PlayerInputs[ActiveSlot + 1];
    } else {
        active.steering = active.throttle = active.brake = 0.0f;
        active.actionBits = active.changedActionBits = 0;
        active.connected = 0;
        active.ffReady = 0;
    }

    for (PlayerControls& pc : PlayerControlSlots)
        if (pc.device) UpdateForceFeedback(pc);
}

void SelectControllerSlot(int slot) {
    if (slot < 0 || slot >= kControllerSlots) return;
    if (!Ports[slot]) slot = 0;
    RequestedSlot = slot;
    ActiveSlot = slot;
    PlayerInputs[0].connected = 1;
}

int CountControllerSlots() {
    int n = 0;
    for (const PlayerControls& pc : PlayerControlSlots)
        if (pc.device && pc.readOk) ++n;
    return n;
}

}  // namespace bm
