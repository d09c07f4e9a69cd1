#pragma once
// Input devices and the per-frame poll. At start-up the attached devices are
// enumerated once; the keyboard and up to three game controllers get one of
// four controller slots (the keyboard, when there is one, always slot 0).
// Every frame the poll reads all of them and turns each slot's bound
// controls into a PlayerInput record: five analog channels (steering,
// throttle, brake, look x, look y), action bits with the bits that changed
// since the last frame, and menu bits. The record of the active slot is
// copied into record 0, the one the car control reads. The same poll writes
// the front end's key words, pumps the window messages and drives two
// force-feedback effects per controller (a constant force for the steering
// and a sine for rumble, at most one parameter update per device per frame).
//
// Main thread only; nothing here is locked. The poll allocates nothing.

#include <cstdint>
#include <memory>

#include "platform/input/action_binding.h"
#include "platform/input/input_backend.h"
#include "platform/input/input_types.h"

namespace bm {

inline constexpr int kControllerSlots = 4;
inline constexpr int kMaxInputDevices = 64;

// Kinds of slot devices.
enum : int32_t {
    kSlotKeyboard = 0,
    kSlotGameController = 1,
};

// UseMode values.
enum : int32_t {
    kUseModeDigital = 0,  // keyboard and plain gamepads: every channel ramps
    kUseModeJoystick = 1,
    kUseModeWheel = 2,  // wheel with pedals
};

// One controller slot.
struct PlayerControls {
    std::unique_ptr<InputDevice> device;  // null when the slot is empty
    DeviceInstance instance;
    DeviceCaps capabilities;
    int32_t kind = kSlotKeyboard;
    int32_t useMode = kUseModeDigital;
    uint32_t controlMask = 0;              // bits 0..15 buttons, 16..23 axes, 24..27 hats
    int32_t buttonCount = 0;               // buttons among 0..15 present
    uint8_t readOk = 0;                    // the state was read in the last poll
    ActionBinding bindings[kActionCount];  // the active set: the poll reads it, the files store it
    int32_t deadZone = 0;                  // percent; 0 off, values over 99 act as 99
    int32_t useFF = 0;                     // force feedback wanted
    int32_t autoRueck = 0;                 // automatic reversing (handed to the car control)
    uint8_t ffCapable = 0;
    uint8_t ffReady = 0;  // the effects have been created
    std::unique_ptr<InputEffect> constantEffect;
    std::unique_ptr<InputEffect> periodicEffect;
    uint8_t skipConstant = 0;    // skip the constant-force update in the next frame
    float steeringForce = 0.0f;  // -1..1, written by the race
    float previousSteeringForce = 0.0f;
    float rumble = 0.0f;  // 0..1, written by the race
    float lastRumble = 0.0f;
    ActionBinding editBindings[kActionCount];  // the set the controls menu edits
};

// Action bits.
enum : uint32_t {
    kActionShiftUp = 1u << 0,
    kActionShiftDown = 1u << 1,
    kActionCamera = 1u << 2,
    kActionLookBack = 1u << 3,
    kActionSetBack = 1u << 4,
    kActionHorn = 1u << 5,
    kActionNitro = 1u << 6,
    kActionControl7 = 1u << 7,
    kActionMap = 1u << 9,
    kActionVKey = 1u << 11,
    kActionControl13 = 1u << 13,
    kActionPause = 1u << 18,
    kActionControl23 = 1u << 23,
    kActionSignal1 = 1u << 24,
    kActionSignal2 = 1u << 25,
    kActionSignal3 = 1u << 26,
    kActionCycleSetting = 1u << 27,
    kActionButton = 1u << 28,
    kActionReplay = 1u << 29,
    kActionAnyButton = 1u << 30,
};

// Menu bits.
enum : uint32_t {
    kMenuUp = 0x1,
    kMenuDown = 0x2,
    kMenuLeft = 0x4,
    kMenuRight = 0x8,
    kMenuPageUp = 0x10,
    kMenuPageDown = 0x20,
    kMenuHome = 0x40,
    kMenuSpace = 0x80,
    kMenuTab = 0x100,
    kMenuInsert = 0x200,
};

// Front-end key word bits.
enum : uint32_t {
    kKeyWordAccept = 0x2,
    kKeyWordBack = 0x4,
    kKeyWordLeft = 0x8,
    kKeyWordRight = 0x10,
    kKeyWordUp = 0x20,
    kKeyWordDown = 0x40,
    kKeyWordX = 0x80,
    kKeyWordZ = 0x100,
    kKeyWordHome = 0x200,
    kKeyWordEnd = 0x400,
    kKeyWordDelete = 0x800,
    kKeyWordPageUp = 0x1000,
    kKeyWordPageDown = 0x2000,
    kKeyWordSpace = 0x3,
};

// The per-frame record of one slot (or, at index 0, of the active player).
struct PlayerInput {
    float steering = 0.0f;  // -1..1, negative = left
    float throttle = 0.0f;  // 0..1
    float brake = 0.0f;     // 0..1
    float lookX = 0.0f;     // -1..1, smoothed
    float lookY = 0.0f;
    float rawLookX = 0.0f;  // before dead zone and smoothing
    float rawLookY = 0.0f;
    uint8_t steerThrottleDigital = 0;  // steering or throttle has a digital binding
    uint8_t brakeDigital = 0;
    uint8_t lookDigital = 0;
    uint32_t unused0 = 0;
    uint32_t actionBits = 0;
    uint32_t changedActionBits = 0;  // action bits XOR those of the previous frame
    uint32_t unused1 = 0;
    uint32_t unused2 = 0;
    uint32_t menuBits = 0;
    uint32_t changedMenuBits = 0;
    uint8_t connected = 0;
    uint8_t ffReady = 0;
    uint8_t digitalMode = 0;  // UseMode == 0
    int32_t wheelMode = 0;    // 1 when UseMode == 2
    uint32_t reserved[8] = {};

    uint32_t NewlyPressed() const { return actionBits & changedActionBits; }
    uint32_t Released() const { return changedActionBits & ~actionBits; }
};

// The mouse (not a slot): movement of the last read and buttons 0..3 as bits.
struct MouseValues {
    float x = 0.0f;
    float y = 0.0f;
    float wheel = 0.0f;
    uint32_t buttons = 0;
};

// What the poll needs from the rest of the program: the race's frame time
// and free-camera mode, the front end's key words and menu flag, the window
// messages and the waits of the binding capture. The program implements it
// and hands it to InitInput; it must outlive the input system. (The window
// procedure's key values and the quit request are read from window_state.h
// directly.)
class InputHost {
public:
    virtual ~InputHost() = default;
    virtual float FrameTime() = 0;      // duration of the current frame in seconds
    virtual bool FreeCameraMode() = 0;  // typing keys are cleared from the keyboard state
    virtual bool MenuOverRace() = 0;    // the menu keys do not count for the pause action
    virtual void WriteFrontEndKeyWord(int slot, uint32_t word) = 0;
    virtual void PumpMessages() = 0;  // handles every pending window message
    virtual void SleepMilliseconds(uint32_t ms) = 0;
};

// The host of the running input system; while none runs, one that reads a
// frame time of 0, pumps nothing and sleeps with platform/clock.h.
InputHost& CurrentInputHost();

// Published state.
extern PlayerControls PlayerControlSlots[kControllerSlots];
extern PlayerControls* Ports[kControllerSlots];  // filled on the second poll
extern int32_t ActiveSlot;                       // -1 none
extern int32_t RequestedSlot;                    // -1 none
extern PlayerInput PlayerInputs[kControllerSlots + 1];
extern uint8_t KeyboardKeys[kKeyboardStateSize];  // by scan code, non-zero = down
extern JoystickState JoystickStates[kControllerSlots];
extern MouseValues Mouse;

// The enumerated devices.
extern DeviceInstance InputDevices[kMaxInputDevices];
extern int32_t InputDeviceCount;

// Starts the input system on a backend; a null backend (the device layer did
// not start) leaves every slot empty. Creates the default bindings of every
// slot and loads the mapping files.
void InitInput(std::unique_ptr<InputBackend> backend, InputHost& host);

// True between InitInput and ShutdownInput.
bool InputRunning();

// Releases every device, effect and the backend.
void ShutdownInput();

// Once per frame. With rawOnly only the devices are read (and the messages
// pumped); records, key words and force feedback are left alone.
void PollInput(bool rawOnly);

// Makes a slot (0..3) the requested and active one; an empty port gives slot
// 0. Other values are ignored.
void SelectControllerSlot(int slot);

// Slots whose state was read in the last poll.
int CountControllerSlots();

// Axis 0..7 of a joystick state as -1.0 .. +0.99997; 0 for any other axis.
float ReadJoystickAxis(const JoystickState& state, int axis);

// The enumeration callback: appends a device; false once 64 are stored.
bool EnumInputDevice(const DeviceInstance& instance);

// Hat directions of a hat value (hundredths of degrees). Inclusive sectors:
// an exact diagonal is two directions. Exclusive sectors: a diagonal is none.
bool HatInDirection(uint32_t pov, int direction);
int HatDirectionExclusive(uint32_t pov);  // 0..3, -1 none

// The backend the input system runs on (null before InitInput).
InputBackend* CurrentInputBackend();

}  // namespace bm
