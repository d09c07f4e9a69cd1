/*
 * Tests the SDL input backend on two levels. The first tests call the conversion functions for
 * keys, hats, axes, device types and identities directly. The others run the input system on
 * pushed key events or on virtual joysticks: a test changes a control, calls Poll and reads what
 * arrived in PlayerControlSlots, JoystickStates and PlayerInputs. These arrays outlive a test, so
 * the fixture shuts the input system down after each one. The keyboard takes slot 0 and the
 * joystick slot 1; player records are numbered one higher, so the joystick's is PlayerInputs[2].
 */
#include "platform/sdl/sdl_input_backend.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/input/control_bindings.h"
#include "platform/input/input.h"
#include "platform/input/input_names.h"

namespace bm {
namespace {

// Extended keys carry the code of their counterpart plus 0x80: Return is 0x1C and keypad Enter 156
// = 0x9C, left Ctrl is 29 = 0x1D and right Ctrl 0x9D. A code of 0 means that the key is not
// mapped.
TEST(SdlInputTables, ScanCodesFollowThePcSet) {
    struct Case {
        SDL_Scancode sdl;
        uint8_t code;
    };
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 1},      {SDL_SCANCODE_1, 2},          {SDL_SCANCODE_Q, 16},
        {SDL_SCANCODE_A, 30},          {SDL_SCANCODE_Z, 44},         {SDL_SCANCODE_RETURN, 0x1C},
        {SDL_SCANCODE_LCTRL, 29},      {SDL_SCANCODE_SPACE, 57},     {SDL_SCANCODE_F1, 59},
        {SDL_SCANCODE_F12, 0x58},      {SDL_SCANCODE_KP_7, 71},      {SDL_SCANCODE_KP_PERIOD, 83},
        {SDL_SCANCODE_UP, 200},        {SDL_SCANCODE_LEFT, 203},     {SDL_SCANCODE_RIGHT, 205},
        {SDL_SCANCODE_DOWN, 208},      {SDL_SCANCODE_KP_ENTER, 156}, {SDL_SCANCODE_RCTRL, 0x9D},
        {SDL_SCANCODE_KP_DIVIDE, 181}, {SDL_SCANCODE_RALT, 0xB8},    {SDL_SCANCODE_DELETE, 0xD3},
        {SDL_SCANCODE_UNKNOWN, 0},     {SDL_SCANCODE_F24, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScanCodeFromSdl(c.sdl), c.code) << SDL_GetScancodeName(c.sdl);

    // Every mapped key has a name, and only the two backslash positions share a code.
    std::map<uint8_t, int> uses;
    // Going through the whole SDL range catches a table entry that repeats another key's code,
    // which the samples above could miss.
    for (int i = 0; i < SDL_NUM_SCANCODES; ++i) {
        const uint8_t code = ScanCodeFromSdl(static_cast<SDL_Scancode>(i));
        if (code == 0) continue;
        EXPECT_NE(KeyName(code), nullptr) << i;
        ++uses[code];
    }
    for (const auto& [code, count] : uses)
        EXPECT_EQ(count, code == kScanBackslash ? 2 : 1) << static_cast<int>(code);
}

TEST(SdlInputTables, HatsAxesAndDeviceTypes) {
    // Hat directions become hundredths of a degree, clockwise from up: right-up is 45° or 4500,
    // left is 270° or 27000.
    EXPECT_EQ(PovFromSdlHat(SDL_HAT_CENTERED), kPovCentred);
    EXPECT_EQ(PovFromSdlHat(SDL_HAT_UP), 0u);
    EXPECT_EQ(PovFromSdlHat(SDL_HAT_RIGHTUP), 4500u);
    EXPECT_EQ(PovFromSdlHat(SDL_HAT_LEFT), 27000u);
    EXPECT_EQ(PovFromSdlHat(SDL_HAT_LEFTUP), 31500u);
    // SDL's range is lopsided, with one more step below zero than above, so both ends and the
    // centre are pinned separately.
    EXPECT_EQ(AxisFromSdl(-32768), 0);
    EXPECT_EQ(AxisFromSdl(0), kAxisCentre);
    EXPECT_EQ(AxisFromSdl(32767), kAxisMax);

    EXPECT_EQ(DeviceTypeFromSdl(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, true), MakeDeviceType(21, 2));
    EXPECT_EQ(DeviceTypeFromSdl(SDL_JOYSTICK_TYPE_WHEEL, 4, false),
              MakeDeviceType(22, kDrivingSubtypeDualPedals));
    EXPECT_EQ(DeviceTypeFromSdl(SDL_JOYSTICK_TYPE_WHEEL, 2, false),
              MakeDeviceType(22, kDrivingSubtypeCombinedPedals));
    EXPECT_EQ(DeviceTypeFromSdl(SDL_JOYSTICK_TYPE_WHEEL, 1, false),
              MakeDeviceType(22, kDrivingSubtypeLimited));
    EXPECT_EQ(DeviceTypeOf(DeviceTypeFromSdl(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 3, false)), kDeviceTypeFlight);
    // With an unknown SDL type the last argument decides between gamepad and joystick; the dance
    // pad shows a known type without a counterpart falling back to joystick.
    EXPECT_EQ(DeviceTypeOf(DeviceTypeFromSdl(SDL_JOYSTICK_TYPE_UNKNOWN, 2, true)), kDeviceTypeGamepad);
    EXPECT_EQ(DeviceTypeOf(DeviceTypeFromSdl(SDL_JOYSTICK_TYPE_UNKNOWN, 2, false)), kDeviceTypeJoystick);
    EXPECT_EQ(DeviceTypeOf(DeviceTypeFromSdl(SDL_JOYSTICK_TYPE_DANCE_PAD, 0, false)), kDeviceTypeJoystick);
}

TEST(SdlInputTables, InstanceIdentityFollowsThePort) {
    // The HID node and the input number are cut off because the kernel hands out new ones at each
    // plug-in. What remains names the port and stays the same.
    EXPECT_EQ(StablePortPath(
                  "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/0003:046D:C24F.0007/input/input23"),
              "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0");
    EXPECT_EQ(StablePortPath("/sys/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.0/input/input30"),
              "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.0");
    EXPECT_EQ(StablePortPath("/sys/devices/virtual/input/input5"), "/sys/devices/virtual");

    const InputGuid a = MakeJoystickInstanceGuid(0x045E, 0x028E, "/usb1/1-2/1-2:1.0");
    const InputGuid b = MakeJoystickInstanceGuid(0x045E, 0x028E, "/usb1/1-3/1-3:1.0");
    EXPECT_EQ(a, MakeJoystickInstanceGuid(0x045E, 0x028E, "/usb1/1-2/1-2:1.0")) << "stable across runs";
    EXPECT_FALSE(a == b) << "a second identical pad on another port";
    EXPECT_FALSE(a == MakeProductGuid(0x045E, 0x028E));
    // The product number fills the high 16 bits and the vendor number the low ones: 0x028E and
    // 0x045E make 0x028E045E.
    EXPECT_EQ(a.data1, 0x028E045Eu);
}

// A virtual SDL joystick stands in for real hardware.
class SdlVirtualPad {
public:
    // Attaching returns a device index, which can shift as devices come and go. The instance id is
    // fetched at once because it stays with this device and lets Detach find it later. Call ok()
    // before using the pad, as opening may fail.
    explicit SdlVirtualPad(const SDL_VirtualJoystickDesc& desc) {
        index_ = SDL_JoystickAttachVirtualEx(&desc);
        id_ = SDL_JoystickGetDeviceInstanceID(index_);
        joystick_ = SDL_JoystickOpen(index_);
    }
    ~SdlVirtualPad() { Detach(); }
    // A copy would hold the same joystick pointer and close it a second time.
    SdlVirtualPad(const SdlVirtualPad&) = delete;
    SdlVirtualPad& operator=(const SdlVirtualPad&) = delete;

    bool ok() const { return joystick_ != nullptr; }
    // Reads SDL's own copy of the axis, which takes over a value from the setters below only when
    // SDL next updates its joysticks.
    int16_t AxisSeenBySdl(int axis) const { return SDL_JoystickGetAxis(joystick_, axis); }
    void Axis(int axis, int16_t value) { SDL_JoystickSetVirtualAxis(joystick_, axis, value); }
    void Button(int button, bool down) { SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0); }
    void Hat(int hat, uint8_t value) { SDL_JoystickSetVirtualHat(joystick_, hat, value); }
    // May be called more than once: the null pointer makes later calls, including the
    // destructor's, return at once. The joystick is closed before the device is removed, and the
    // device's current index is looked up by instance id.
    void Detach() {
        if (!joystick_) return;
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id_) SDL_JoystickDetachVirtual(i);
        }
    }

private:
    int index_ = -1;
    SDL_JoystickID id_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

// The vendor and product numbers make this device match the first entry of kListedPadGuids, so
// that it gets the bindings for listed pads. Changing them would turn it into an ordinary gamepad
// for the tests.
SDL_VirtualJoystickDesc ListedPadDesc() {
    SDL_VirtualJoystickDesc d;
    SDL_zero(d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.vendor_id = 0x045E;
    d.product_id = 0x028E;
    // One bit for each of the n buttons, (1 << n) - 1; the axis mask is built alike.
    d.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    d.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    d.name = "Virtual Listed Pad";
    return d;
}

// Three axes, so that steering, throttle and brake each have their own, plus a hat and 12 buttons,
// the last of which is number 11.
SDL_VirtualJoystickDesc WheelDesc() {
    SDL_VirtualJoystickDesc d;
    SDL_zero(d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_WHEEL;
    d.naxes = 3;
    d.nbuttons = 12;
    d.nhats = 1;
    d.vendor_id = 0x046D;
    d.product_id = 0xC24F;
    d.name = "Virtual Wheel";
    return d;
}

class SdlInputTest : public ::testing::Test {
protected:
    // SDL's joystick part must run before a test attaches a virtual device.
    void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0); }
    // The pads are locals of the test body and are gone by now. The input system is shut down
    // while SDL's joystick part is still running.
    void TearDown() override {
        ShutdownInput();
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    }
    // PollInput goes first, so that events pushed by a test are still queued when it runs. The
    // flush then drops what is left, and nothing carries over into the next round.
    static void Poll(int n = 1) {
        for (int i = 0; i < n; ++i) {
            PollInput(false);
            SDL_PumpEvents();  // what the window's message pump does every frame
            SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        }
    }
};

TEST_F(SdlInputTest, KeyboardAndListedPadReachTheRecords) {
    SdlVirtualPad pad(ListedPadDesc());
    ASSERT_TRUE(pad.ok());
    InitInput(CreateSdlInputBackend(), CurrentInputHost());
    Poll(2);
    ASSERT_EQ(CountControllerSlots(), 2);
    EXPECT_EQ(PlayerControlSlots[0].kind, kSlotKeyboard);
    EXPECT_EQ(PlayerControlSlots[0].instance.instanceGuid, kSystemKeyboardGuid);
    const PlayerControls& pc = PlayerControlSlots[1];
    EXPECT_EQ(GuidToText(pc.instance.productGuid), kListedPadGuids[0]);
    EXPECT_EQ(pc.useMode, kUseModeJoystick) << "the listed pads' own table";
    EXPECT_STREQ(pc.bindings[2].text, "Triggers");

    // Left trigger pushes the combined axis up, right trigger down.
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
    pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    pad.Axis(SDL_CONTROLLER_AXIS_RIGHTY, 32767);
    pad.Button(SDL_CONTROLLER_BUTTON_B, true);
    pad.Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    pad.Button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    Poll();
    // JoystickStates is indexed like the slots, so 1 is the pad.
    const JoystickState& s = JoystickStates[1];
    EXPECT_EQ(s.axis[0], 0);
    // Both triggers share axis 2. The right one at its end brings it down to 1, not quite to 0,
    // hence the tolerance on the throttle below.
    EXPECT_EQ(s.axis[2], 1);
    EXPECT_EQ(s.axis[4], kAxisMax);
    // Right and up pressed together on the direction pad read as one hat at 45°, which in turn
    // sets both menu bits.
    EXPECT_EQ(s.pov[0], 4500u);
    EXPECT_EQ(s.buttons[1], 0x80);
    EXPECT_EQ(s.buttons[0], 0);
    EXPECT_NEAR(PlayerInputs[2].throttle, 1.0f, 1e-3) << "right trigger is the throttle";
    EXPECT_EQ(PlayerInputs[2].brake, 0.0f);
    EXPECT_LT(PlayerInputs[2].steering, -0.99f);
    EXPECT_EQ(PlayerInputs[2].menuBits, kMenuUp | kMenuRight);

    // The right trigger must be let go first, or the two would pull the shared axis in opposite
    // directions.
    pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);  // released (virtual triggers rest at -32768)
    pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    Poll();
    EXPECT_EQ(JoystickStates[1].axis[2], kAxisMax);
    EXPECT_NEAR(PlayerInputs[2].brake, 1.0f, 1e-3);
}

// A key pressed and released between two polls (a tap at a low frame rate)
// reads as down in the next poll and as released in the one after; a key
// held across polls reads as down as long as it is held.
TEST_F(SdlInputTest, AKeyTappedBetweenTwoPollsCountsForOnePoll) {
    InitInput(CreateSdlInputBackend(), CurrentInputHost());
    Poll(2);
    ASSERT_GE(CountControllerSlots(), 1);
    // SDL_PushEvent queues the event without changing SDL's keyboard state, so the tap can be
    // noticed only through the events. The ASSERT leaves just this lambda.
    auto key = [](SDL_Scancode code, bool down) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = code;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    };
    key(SDL_SCANCODE_ESCAPE, true);
    key(SDL_SCANCODE_ESCAPE, false);
    key(SDL_SCANCODE_C, true);
    key(SDL_SCANCODE_C, false);
    Poll();
    // The reference stays valid across polls and shows the newest record each time.
    const PlayerInput& keyboard = PlayerInputs[1];
    EXPECT_EQ(keyboard.NewlyPressed() & kActionPause, kActionPause) << "Escape";
    EXPECT_EQ(keyboard.NewlyPressed() & kActionCamera, kActionCamera) << "C, the camera key";
    Poll();
    EXPECT_EQ(keyboard.actionBits & (kActionPause | kActionCamera), 0u);
    EXPECT_EQ(keyboard.Released() & (kActionPause | kActionCamera), kActionPause | kActionCamera);
    Poll();
    EXPECT_EQ(keyboard.changedActionBits & (kActionPause | kActionCamera), 0u) << "one press, counted once";
}

TEST_F(SdlInputTest, WheelKeepsTheRawLayoutAndComesBackAfterAReplug) {
    // Held by pointer so that the device can be unplugged and replaced in the middle of the test.
    auto wheel = std::make_unique<SdlVirtualPad>(WheelDesc());
    ASSERT_TRUE(wheel->ok());
    InitInput(CreateSdlInputBackend(), CurrentInputHost());
    Poll(2);
    const PlayerControls& pc = PlayerControlSlots[1];
    ASSERT_TRUE(pc.device);
    EXPECT_EQ(DeviceTypeOf(pc.instance.deviceType), kDeviceTypeDriving);
    EXPECT_EQ(pc.useMode, kUseModeWheel);
    EXPECT_EQ(pc.bindings[3].index, 2) << "brake on the third axis";
    EXPECT_STREQ(pc.bindings[0].text, "X Axis");
    const InputGuid identity = pc.instance.instanceGuid;

    wheel->Axis(1, -32768);
    wheel->Hat(0, SDL_HAT_LEFT);
    wheel->Button(11, true);
    Poll();
    // Axis 1 at its lowest value means full throttle, as the check on the player record shows.
    EXPECT_EQ(JoystickStates[1].axis[1], 0);
    EXPECT_EQ(JoystickStates[1].pov[0], 27000u);
    EXPECT_EQ(JoystickStates[1].buttons[11], 0x80);
    EXPECT_NEAR(PlayerInputs[2].throttle, 1.0f, 1e-3);

    wheel->Detach();
    // This poll must notice the loss before the new wheel arrives; the slot then keeps its device
    // object but reads as failed and is not counted.
    Poll();
    EXPECT_EQ(PlayerControlSlots[1].readOk, 0);
    EXPECT_EQ(CountControllerSlots(), 1);

    // The new wheel is built before the old object is destroyed. That does no harm, as the old one
    // is already detached and its destructor returns early.
    wheel = std::make_unique<SdlVirtualPad>(WheelDesc());
    Poll();
    EXPECT_EQ(PlayerControlSlots[1].readOk, 1) << "the same device object reads again";
    EXPECT_EQ(PlayerControlSlots[1].instance.instanceGuid, identity);
    // An empty slot 2 shows that the returning wheel was recognised and not added as a second
    // device.
    EXPECT_EQ(PlayerControlSlots[2].device, nullptr);
}

TEST_F(SdlInputTest, JoysticksAreUpdatedByThePollAloneNotByTheMessagePump) {
    auto wheel = std::make_unique<SdlVirtualPad>(WheelDesc());
    ASSERT_TRUE(wheel->ok());
    InitInput(CreateSdlInputBackend(), CurrentInputHost());
    Poll(2);
    // The value now waits in the virtual device until something updates SDL's joysticks.
    wheel->Axis(0, -32768);
    SDL_PumpEvents();
    EXPECT_EQ(wheel->AxisSeenBySdl(0), 0) << "the pump leaves the joysticks alone";
    Poll();
    // This 0 is the lowest game value, mapped from -32768, whereas the 0 above is SDL's centre, an
    // axis that has not moved.
    EXPECT_EQ(JoystickStates[1].axis[0], 0);
    ShutdownInput();
    wheel->Axis(0, 32767);
    SDL_PumpEvents();
    EXPECT_EQ(wheel->AxisSeenBySdl(0), 32767)
        << "without the input system SDL updates them in the pump again";
}

TEST_F(SdlInputTest, PadPluggedInLaterGetsASlot) {
    InitInput(CreateSdlInputBackend(), CurrentInputHost());
    Poll(2);
    EXPECT_EQ(CountControllerSlots(), 1);
    // Attached after InitInput, so the pad can be found only by a later poll; a single one must be
    // enough.
    SdlVirtualPad pad(ListedPadDesc());
    Poll();
    EXPECT_EQ(CountControllerSlots(), 2);
    EXPECT_EQ(Ports[1], &PlayerControlSlots[1]);
    pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    Poll();
    EXPECT_NE(PlayerInputs[2].actionBits & kActionAnyButton, 0u);
}

}  // namespace
}  // namespace bm
