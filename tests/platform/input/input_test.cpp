/*
 * Drives the input poll through a scripted fake backend and checks what comes out. A test usually
 * adds devices to the fake and calls Start(), then changes keys, axes or buttons and calls Poll(),
 * and last reads the global records. Slot s fills record s + 1 of PlayerInputs, while record 0
 * mirrors the slot chosen with SelectControllerSlot(), so tests on record 0 choose a slot first.
 * The fake keeps a key, axis or button as it was set until the test changes it, so steps within a
 * test build on each other. InputTestLinks stands for the host: it supplies the frame time and the
 * camera and menu flags, and receives the key words.
 */
#include "platform/input/input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "platform/input/input_names.h"
#include "tests/platform/input/input_fixture.h"

namespace bm {
namespace {

using test::InputTest;
using test::InputTestLinks;
using EffectOp = FakeInputBackend::EffectOp;

// The raw range is centred on 32768, and value = (raw - 32768) / 32768. Raw 16384 gives -16384 /
// 32768 = -0.5, while the top of the range stops one step short of 1. Indexes outside 0 to 7 read
// as 0 rather than touching memory past the array.
TEST(InputAxes, ReadJoystickAxisScalesTheDeviceRange) {
    JoystickState state = NeutralJoystickState();
    state.axis[0] = 0;
    state.axis[1] = kAxisMax;
    state.axis[7] = 16384;
    EXPECT_EQ(ReadJoystickAxis(state, 0), -1.0f);
    EXPECT_FLOAT_EQ(ReadJoystickAxis(state, 1), 32767.0f / 32768.0f);
    EXPECT_EQ(ReadJoystickAxis(state, 2), 0.0f);
    EXPECT_EQ(ReadJoystickAxis(state, 7), -0.5f);
    EXPECT_EQ(ReadJoystickAxis(state, 8), 0.0f) << "an axis outside the state reads as centred";
    EXPECT_EQ(ReadJoystickAxis(state, -1), 0.0f);
}

// Hat angles are in hundredths of a degree, clockwise from up. Up and down own both of their 45
// degree borders, and so do right and left, so exactly 4500 is up and right together, but 4501 is
// right alone. A low word of 0xFFFF counts as centred just as kPovCentred does.
TEST(InputAxes, HatSectors) {
    struct Case {
        uint32_t pov;
        bool up, right, down, left;
        // The single direction as an index, 0 up, 1 right, 2 down, 3 left, or -1 when the hat is
        // centred or exactly on a diagonal.
        int exclusive;
    };
    const Case cases[] = {
        {0, true, false, false, false, 0},
        {4500, true, true, false, false, -1},
        {4501, false, true, false, false, 1},
        {9000, false, true, false, false, 1},
        {13500, false, true, true, false, -1},
        {18000, false, false, true, false, 2},
        {22500, false, false, true, true, -1},
        {27000, false, false, false, true, 3},
        {31500, true, false, false, true, -1},
        {31501, true, false, false, false, 0},
        {kPovCentred, false, false, false, false, -1},
        {0x0000FFFF, false, false, false, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pov);
        EXPECT_EQ(HatInDirection(c.pov, 0), c.up);
        EXPECT_EQ(HatInDirection(c.pov, 1), c.right);
        EXPECT_EQ(HatInDirection(c.pov, 2), c.down);
        EXPECT_EQ(HatInDirection(c.pov, 3), c.left);
        EXPECT_EQ(HatDirectionExclusive(c.pov), c.exclusive);
    }
}

// The order of adding is mixed on purpose: the keyboard comes fourth and still gets slot 0, while
// the controllers keep their own order in slots 1 to 3.
TEST_F(InputTest, KeyboardTakesSlotZeroAndThreeControllersFollow) {
    const int pad1 = fake_->AddJoystick({});
    fake_->AddMouse();
    const int pad2 = fake_->AddJoystick({});
    fake_->AddKeyboard();
    const int broken = fake_->AddJoystick({});
    fake_->FailCreateDevice(broken);
    const int pad3 = fake_->AddJoystick({});
    const int pad4 = fake_->AddJoystick({});
    // Called directly instead of through Start(), so that the state before the ports are filled
    // can still be seen below.
    InitInput(std::move(backend_), InputTestLinks::Host());

    // Counts each device found, including the mouse, the controller that fails to open and the
    // fourth working one that finds no slot.
    EXPECT_EQ(InputDeviceCount, 7);
    EXPECT_EQ(PlayerControlSlots[0].kind, kSlotKeyboard);
    EXPECT_EQ(PlayerControlSlots[1].instance.instanceGuid, fake_->InstanceGuid(pad1));
    EXPECT_EQ(PlayerControlSlots[2].instance.instanceGuid, fake_->InstanceGuid(pad2));
    EXPECT_EQ(PlayerControlSlots[3].instance.instanceGuid, fake_->InstanceGuid(pad3))
        << "a controller that cannot be created leaves its slot to the next one";
    for (const PlayerControls& pc : PlayerControlSlots)
        EXPECT_FALSE(pc.instance.instanceGuid == fake_->InstanceGuid(pad4));

    // Ports are filled on the second poll, exactly once.
    PollInput(false);
    for (PlayerControls* port : Ports)
        EXPECT_EQ(port, nullptr);
    PollInput(false);
    for (int s = 0; s < kControllerSlots; ++s)
        EXPECT_EQ(Ports[s], &PlayerControlSlots[s]);
    EXPECT_EQ(CountControllerSlots(), 4);
}

// A slot's number does not tell its kind: without a keyboard, slot 0 holds a controller and code
// must look at kind instead.
TEST_F(InputTest, WithoutKeyboardTheFirstControllerTakesSlotZero) {
    const int pad = fake_->AddJoystick({});
    Start();
    EXPECT_EQ(PlayerControlSlots[0].kind, kSlotGameController);
    EXPECT_EQ(PlayerControlSlots[0].instance.instanceGuid, fake_->InstanceGuid(pad));
    EXPECT_EQ(Ports[1], nullptr);
    // Keyboard bindings (device 0) never fire: the keyboard state stays up.
    PlayerControlSlots[0].bindings[11] = ActionBinding{kBindingButton, kBindingKeyboard, kScanX, 0, {}};
    fake_->SetKey(kScanX, true);
    Poll();
    EXPECT_EQ(PlayerInputs[1].actionBits & kActionShiftUp, 0u);
}

// The six devices beyond the limit are dropped without an error. With no keyboard among them, all
// four slots go to controllers.
TEST_F(InputTest, EnumerationStopsAtSixtyFourDevices) {
    for (int i = 0; i < 70; ++i)
        fake_->AddJoystick({});
    Start();
    EXPECT_EQ(InputDeviceCount, kMaxInputDevices);
    EXPECT_EQ(CountControllerSlots(), 4);
}

// A null backend is a valid way to run without input. Two polls are made because the ports are
// filled on the second one, which must cope with empty slots as well.
TEST_F(InputTest, NoBackendLeavesEverySlotEmpty) {
    InitInput(nullptr, InputTestLinks::Host());
    PollInput(false);
    PollInput(false);
    EXPECT_EQ(CountControllerSlots(), 0);
    EXPECT_EQ(PlayerInputs[0].steering, 0.0f);
    EXPECT_EQ(PlayerInputs[1].connected, 0);
}

TEST_F(InputTest, KeyboardSteeringRampsAtEightPerSecond) {
    fake_->AddKeyboard();
    Start();
    SelectControllerSlot(0);
    // 8 per second times 1/64 s is 0.125, which binary floats hold exactly, so eight frames add up
    // to 1 without rounding error.
    InputTestLinks::frameTime = 1.0f / 64.0f;  // 0.125 per frame

    fake_->SetKey(kScanRight, true);
    for (int frame = 1; frame <= 8; ++frame) {
        Poll();
        EXPECT_FLOAT_EQ(PlayerInputs[0].steering, 0.125f * static_cast<float>(frame)) << frame;
    }
    // The ninth frame would give 1.125 without a limit; the ramp stops at its target.
    Poll();
    EXPECT_EQ(PlayerInputs[0].steering, 1.0f) << "0 to 1 takes 0.125 s";
    EXPECT_EQ(PlayerInputs[0].steerThrottleDigital, 1);
    EXPECT_EQ(PlayerInputs[0].digitalMode, 1);

    // Steering ramps straight across from one side to the other.
    fake_->SetKey(kScanRight, false);
    fake_->SetKey(kScanLeft, true);
    // One step back from 1.0 is 0.875. Steering does not jump to 0 when the opposite key takes
    // over, unlike the look channel below.
    Poll();
    EXPECT_FLOAT_EQ(PlayerInputs[0].steering, 0.875f);

    // Look (channel 3) drops to 0 first when its target changes sign.
    fake_->SetKey(kScanD, true);
    Poll(8);
    EXPECT_EQ(PlayerInputs[0].lookX, 1.0f);
    fake_->SetKey(kScanD, false);
    fake_->SetKey(kScanA, true);
    // Within one frame the value falls from 1 to 0 and then takes its normal step of 0.125 towards
    // -1.
    Poll();
    EXPECT_FLOAT_EQ(PlayerInputs[0].lookX, -0.125f);

    // One frame of 0.125 s reaches the target at once.
    InputTestLinks::frameTime = 0.125f;
    fake_->SetKey(kScanUp, true);
    Poll();
    EXPECT_EQ(PlayerInputs[0].throttle, 1.0f);
}

// The callback changes the key while the poll is updating its devices, so the poll has to read the
// keyboard after that update and build the record from it in the same call.
TEST_F(InputTest, KeyPressedBeforeAPollIsInThatPollsRecord) {
    fake_->AddKeyboard();
    Start();
    SelectControllerSlot(0);
    // The key goes down between frames 4 and 5 (during the poll's device update).
    fake_->onUpdate = [this](int update) { fake_->SetKey(kScanX, update >= 5); };
    // Starts at 2 because the updates before that were used up by Start(). The three polls here
    // are updates 2 to 4, and the next one is update 5, in which the key goes down.
    for (int frame = 2; frame < 5; ++frame) {
        Poll();
        EXPECT_EQ(PlayerInputs[0].actionBits & kActionShiftUp, 0u);
    }
    Poll();
    EXPECT_EQ(PlayerInputs[0].NewlyPressed() & kActionShiftUp, kActionShiftUp) << "latency of zero frames";
    Poll();
    EXPECT_EQ(PlayerInputs[0].actionBits & kActionShiftUp, kActionShiftUp);
    EXPECT_EQ(PlayerInputs[0].NewlyPressed() & kActionShiftUp, 0u) << "held, not newly pressed";
}

TEST_F(InputTest, AnalogBindingTables) {
    const int pad = fake_->AddJoystick(ListedPad());
    Start();
    SelectControllerSlot(0);
    PlayerControls& pc = PlayerControlSlots[0];
    // The table below holds for analog bindings, so the test stops here if the pad was given
    // another mode.
    ASSERT_EQ(pc.useMode, kUseModeJoystick);
    // With no dead zone the axis values reach the formulas unscaled, and the expected numbers can
    // be read straight from the table.
    pc.deadZone = 0;

    struct Case {
        const char* what;
        // Bindings for steer left, steer right, throttle and brake, in the order of the binding
        // table. Whether a pair shares one axis decides how the axis is read.
        ActionBinding b0, b1, b2, b3;
        float x, y, z;  // axis 0, 1, 2
        float steering, throttle, brake;
    };
    // The second field is the device: 1 is the slot's controller and 0 the keyboard. The third is
    // the axis number.
    const ActionBinding axis0{kBindingAxis, 1, 0, 0, {}};
    const ActionBinding axis1{kBindingAxis, 1, 1, 0, {}};
    // Sharing this axis splits it by sign: -0.75 is throttle 0.75 and 0.5 is brake 0.5. Separate
    // pedal axes instead rest at +1 and give (1 - value) / 2, so 0.0 is a pedal pressed halfway,
    // 0.5.
    const ActionBinding axis2{kBindingAxis, 1, 2, 0, {}};
    const ActionBinding none{};
    const Case cases[] = {
        {"same axis for both steering actions: the full value", axis0, axis0, none, none, -0.5f, 0, 0, -0.5f,
         0, 0},
        {"two axes: each adds its value", axis0, axis1, none, none, 0.25f, 0.5f, 0, 0.75f, 0, 0},
        {"one pedal axis, negative half is throttle", none, none, axis2, axis2, 0, 0, -0.75f, 0, 0.75f, 0},
        {"one pedal axis, positive half is brake", none, none, axis2, axis2, 0, 0, 0.5f, 0, 0, 0.5f},
        {"separate pedals released", none, none, axis1, axis2, 0, 1.0f, 1.0f, 0, 0, 0},
        {"separate pedals pressed", none, none, axis1, axis2, 0, -1.0f, 0.0f, 0, 1.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pc.bindings[0] = c.b0;
        pc.bindings[1] = c.b1;
        pc.bindings[2] = c.b2;
        pc.bindings[3] = c.b3;
        fake_->SetAxisValue(pad, 0, c.x);
        fake_->SetAxisValue(pad, 1, c.y);
        fake_->SetAxisValue(pad, 2, c.z);
        Poll();
        // The comparison needs a tolerance because an axis set to 1.0 can read back one raw step
        // lower, about 0.00003 under it.
        EXPECT_NEAR(PlayerInputs[0].steering, c.steering, 1e-4);
        EXPECT_NEAR(PlayerInputs[0].throttle, c.throttle, 1e-4);
        EXPECT_NEAR(PlayerInputs[0].brake, c.brake, 1e-4);
    }
}

TEST_F(InputTest, DeadZoneAndLookSmoothing) {
    const int pad = fake_->AddJoystick(ListedPad());
    Start();
    SelectControllerSlot(0);
    PlayerControls& pc = PlayerControlSlots[0];
    // The dead zone is a percentage, and the rest of the travel is stretched to the full range:
    // (0.55 - 0.10) / (1 - 0.10) = 0.5. Without the stretch the steering would jump when the stick
    // leaves the zone.
    pc.deadZone = 10;
    fake_->SetAxisValue(pad, 0, 0.55f);
    Poll();
    EXPECT_NEAR(PlayerInputs[0].steering, 0.5f, 1e-4);
    fake_->SetAxisValue(pad, 0, -0.05f);
    // 0.05 lies inside the zone of 0.10, so the result is exactly 0 on the negative side too.
    Poll();
    EXPECT_EQ(PlayerInputs[0].steering, 0.0f);
    pc.deadZone = 150;  // acts as 99
    fake_->SetAxisValue(pad, 0, 0.995f);
    Poll();
    // (0.995 - 0.99) / 0.01 = 0.5. Only one percent of the travel is left, so a single raw step of
    // the axis moves the result by about 0.003, hence the wide tolerance. Limiting the zone to 99
    // also keeps the divisor above zero.
    EXPECT_NEAR(PlayerInputs[0].steering, 0.5f, 0.01);

    // Look: smoothed towards the signed square, raw value kept.
    pc.deadZone = 0;
    InputTestLinks::frameTime = 0.1f;
    fake_->SetAxisValue(pad, 3, -1.0f);
    Poll();
    // The share of the distance to the target that remains after this frame: 0.001 to the power of
    // the frame time, here about 0.501. Using a power keeps the speed independent of the frame
    // rate.
    const float f = std::pow(0.001f, 0.1f);
    // The target is -1 squared with its sign kept, so -1. Starting at 0, the distance of 1 shrinks
    // to f, and the value becomes -1 + 0.501 = -0.499.
    EXPECT_NEAR(PlayerInputs[0].lookX, -1.0f + f, 1e-4);
    EXPECT_EQ(PlayerInputs[0].rawLookX, -1.0f);
    // Released: returns with the squared factor, and snaps to 0 below 0.001.
    const float before = PlayerInputs[0].lookX;
    fake_->SetAxisValue(pad, 3, 0.0f);
    Poll();
    EXPECT_NEAR(PlayerInputs[0].lookX, before * f * f, 1e-5);
    // Each poll multiplies by about 0.251. From -0.125 the third poll leaves -0.002 and the fourth
    // -0.0005, which is under 0.001 and becomes exactly 0.
    Poll(4);
    EXPECT_EQ(PlayerInputs[0].lookX, 0.0f);
    // Channel 4 is inverted: stick up (negative) looks up.
    fake_->SetAxisValue(pad, 4, -1.0f);
    Poll();
    EXPECT_GT(PlayerInputs[0].lookY, 0.0f);
}

// An axis used as a button switches on at a higher deflection than it switches off, so a stick
// trembling near one threshold does not fire the action repeatedly.
TEST_F(InputTest, AxisActionHysteresis) {
    const int pad = fake_->AddJoystick(ListedPad());
    Start();
    SelectControllerSlot(0);
    PlayerControls& pc = PlayerControlSlots[0];
    pc.bindings[12] = ActionBinding{kBindingAxis, 1, 1, 1, {}};  // shift down on the negative half of Y
    struct Step {
        float y;
        bool down;
    };
    // The steps depend on their order. -0.45 is up at first, down after -0.55 has pressed the
    // action, and up again once -0.39 has released it. The last step shows that the other half of
    // the axis does not count.
    const Step steps[] = {{-0.45f, false}, {-0.55f, true},  {-0.45f, true}, {-0.41f, true},
                          {-0.39f, false}, {-0.45f, false}, {0.9f, false}};
    for (const Step& s : steps) {
        fake_->SetAxisValue(pad, 1, s.y);
        Poll();
        EXPECT_EQ((PlayerInputs[0].actionBits & kActionShiftDown) != 0, s.down) << s.y;
    }
}

TEST_F(InputTest, HatAtFortyFiveDegrees) {
    const int pad = fake_->AddJoystick({});  // plain gamepad: look actions on the hat
    Start();
    SelectControllerSlot(0);
    ASSERT_EQ(PlayerControlSlots[0].bindings[5].type, kBindingHat);
    fake_->SetPov(pad, 4500);
    // The hat is a digital source, so look ramps towards 1 and needs several frames to get there.
    Poll(8);
    EXPECT_EQ(PlayerInputs[0].lookX, 1.0f) << "right";
    EXPECT_EQ(PlayerInputs[0].lookY, 1.0f) << "up";
    // Menu bits take both directions of a diagonal, whereas the key word takes none of them.
    EXPECT_EQ(PlayerInputs[0].menuBits, kMenuUp | kMenuRight);
    EXPECT_EQ(InputTestLinks::keyWords[0], 0u) << "a diagonal is no direction for the front end";
    fake_->SetPov(pad, 9000);
    fake_->SetButton(pad, 2, true);
    Poll();
    EXPECT_EQ(InputTestLinks::keyWords[0], kKeyWordRight | 0x2000u);
    EXPECT_EQ(PlayerInputs[0].menuBits, kMenuRight);
    EXPECT_NE(PlayerInputs[0].actionBits & kActionAnyButton, 0u);
}

// Pause, the V key and Tab come from the keyboard but appear in the records of both connected
// slots, without a binding in the controller's table. The any-button bit belongs to the slot whose
// own controller has a button down.
TEST_F(InputTest, FixedBitsAndKeyWords) {
    fake_->AddKeyboard();
    const int pad = fake_->AddJoystick({});
    Start();
    fake_->SetKey(kScanEscape, true);
    fake_->SetKey(kScanV, true);
    fake_->SetKey(kScanTab, true);
    fake_->SetKey(kScanY, true);
    fake_->SetButton(pad, 0, true);
    Poll();
    for (int record : {1, 2}) {
        SCOPED_TRACE(record);
        EXPECT_NE(PlayerInputs[record].actionBits & kActionPause, 0u);
        EXPECT_NE(PlayerInputs[record].actionBits & kActionVKey, 0u);
        EXPECT_EQ(PlayerInputs[record].menuBits, kMenuTab);
    }
    EXPECT_EQ(PlayerInputs[1].actionBits & kActionAnyButton, 0u);
    EXPECT_NE(PlayerInputs[2].actionBits & kActionAnyButton, 0u);
    EXPECT_EQ(InputTestLinks::keyWords[0], kKeyWordBack | kKeyWordZ);
    EXPECT_EQ(InputTestLinks::keyWords[1], kKeyWordAccept);
    // 0xDEAD is a marker that no poll produces here; finding it unchanged shows that nothing was
    // written for the empty slot.
    EXPECT_EQ(InputTestLinks::keyWords[2], 0xDEADu) << "empty slots get no word";
}

TEST_F(InputTest, FreeCameraAndMenuOverRaceFilterKeys) {
    fake_->AddKeyboard();
    Start();
    SelectControllerSlot(0);
    // The free camera takes W and Escape out of KeyboardKeys itself, so whatever reads that array
    // later in the frame misses them too. The up arrow stays.
    InputTestLinks::freeCamera = true;
    fake_->SetKey(kScanW, true);
    fake_->SetKey(kScanUp, true);
    fake_->SetKey(kScanEscape, true);
    Poll();
    EXPECT_EQ(KeyboardKeys[kScanW], 0);
    EXPECT_EQ(KeyboardKeys[kScanEscape], 0);
    EXPECT_NE(KeyboardKeys[kScanUp], 0);
    EXPECT_EQ(PlayerInputs[0].actionBits & kActionPause, 0u);

    InputTestLinks::freeCamera = false;
    // Needed because keys held for the first half would otherwise still be down, and Escape alone
    // would set the pause bit.
    fake_->ReleaseAllKeys();
    PlayerControlSlots[0].bindings[8] = ActionBinding{kBindingButton, kBindingKeyboard, kScanUp, 0, {}};
    // Pause is bound to the up arrow here, so the pause bit tells whether the arrow key got
    // through the menu filter.
    fake_->SetKey(kScanUp, true);
    InputTestLinks::menuOverRace = true;
    Poll();
    EXPECT_EQ(PlayerInputs[0].actionBits & kActionPause, 0u) << "the menu uses the arrow keys";
    InputTestLinks::menuOverRace = false;
    // The key was held all along. Seeing it now proves that the binding works and that the filter
    // was what hid it before.
    Poll();
    EXPECT_NE(PlayerInputs[0].actionBits & kActionPause, 0u);
}

TEST_F(InputTest, SlotWithoutDeviceReleasesEverything) {
    fake_->AddKeyboard();
    Start();
    // Record 3 belongs to the empty slot 2. Filling it by hand imitates a device that vanished
    // with buttons down.
    PlayerInputs[3].actionBits = kActionHorn | kActionNitro;
    PlayerInputs[3].menuBits = kMenuUp;
    PlayerInputs[3].connected = 1;
    Poll();
    EXPECT_EQ(PlayerInputs[3].connected, 0);
    EXPECT_EQ(PlayerInputs[3].actionBits, 0u);
    // The poll clears the bits and records the difference, so game code sees a proper release
    // instead of a stuck horn. The next poll finds no difference and the change bits fall to 0.
    EXPECT_EQ(PlayerInputs[3].Released(), kActionHorn | kActionNitro);
    EXPECT_EQ(PlayerInputs[3].changedMenuBits, kMenuUp);
    Poll();
    EXPECT_EQ(PlayerInputs[3].changedActionBits, 0u);

    // Without an active slot record 0 holds still.
    ASSERT_EQ(ActiveSlot, -1);
    fake_->SetKey(kScanUp, true);
    Poll(3);
    EXPECT_EQ(PlayerInputs[0].throttle, 0.0f);
    EXPECT_EQ(PlayerInputs[0].connected, 0);
    EXPECT_GT(PlayerInputs[1].throttle, 0.0f);
}

TEST_F(InputTest, SelectControllerSlotFallsBackToSlotZero) {
    fake_->AddKeyboard();
    fake_->AddJoystick({});
    Start();
    SelectControllerSlot(3);
    EXPECT_EQ(ActiveSlot, 0) << "an empty port gives slot 0";
    SelectControllerSlot(1);
    EXPECT_EQ(ActiveSlot, 1);
    EXPECT_EQ(RequestedSlot, 1);
    // The call itself brings record 0 up to date; no poll has run since the slot was chosen.
    EXPECT_EQ(PlayerInputs[0].connected, 1);
    // 4 and -1 lie outside the slot numbers 0 to 3 and change nothing, while 3 above was a valid
    // number for an empty slot and fell back to 0.
    SelectControllerSlot(4);
    SelectControllerSlot(-1);
    EXPECT_EQ(ActiveSlot, 1) << "other values are ignored";
    // The active slot follows the requested one whenever it is unset.
    ActiveSlot = -1;
    Poll();
    EXPECT_EQ(ActiveSlot, 1);
}

TEST_F(InputTest, UnpluggedControllerKeepsItsSlotAndComesBack) {
    fake_->AddKeyboard();
    const int pad = fake_->AddJoystick({});
    Start();
    SelectControllerSlot(1);
    fake_->SetButton(pad, 0, true);  // throttle on the gamepad table
    Poll(8);
    ASSERT_EQ(PlayerInputs[2].throttle, 1.0f);
    // Kept to show that a failed read leaves the change bits as they were, although the held
    // action bits are cleared.
    const uint32_t changed = PlayerInputs[2].changedActionBits;

    fake_->Unplug(pad);
    Poll();
    EXPECT_EQ(CountControllerSlots(), 1);
    EXPECT_EQ(PlayerInputs[2].throttle, 1.0f) << "a failed read keeps the record";
    EXPECT_EQ(PlayerInputs[2].actionBits, 0u);
    EXPECT_EQ(PlayerInputs[2].changedActionBits, changed);
    EXPECT_EQ(Ports[1], &PlayerControlSlots[1]);

    // Released while unplugged, so the throttle may only fall after the first good read, and then
    // ramps down over the eight polls.
    fake_->SetButton(pad, 0, false);
    fake_->Replug(pad);
    Poll(8);
    EXPECT_EQ(CountControllerSlots(), 2);
    EXPECT_EQ(PlayerInputs[2].throttle, 0.0f);

    // A read that fails once is retried after acquiring again.
    fake_->FailReads(pad, InputResult::NotAcquired, 1);
    Poll();
    EXPECT_EQ(PlayerControlSlots[1].readOk, 1);
    // Two failures use up both the read and its one retry, so this poll reports the slot as not
    // read.
    fake_->FailReads(pad, InputResult::InputLost, 2);
    Poll();
    EXPECT_EQ(PlayerControlSlots[1].readOk, 0);
}

// The poll finds the new device, gives it the first free slot, makes its default bindings and
// fills its port, all in one call.
TEST_F(InputTest, ControllerAttachedLaterTakesAFreeSlot) {
    fake_->AddKeyboard();
    Start();
    FakeInputBackend::JoystickModel model;
    model.name = "Late Pad";
    const int pad = fake_->AttachJoystick(model);
    Poll();
    EXPECT_EQ(PlayerControlSlots[1].instance.instanceGuid, fake_->InstanceGuid(pad));
    EXPECT_EQ(Ports[1], &PlayerControlSlots[1]);
    EXPECT_EQ(PlayerControlSlots[1].bindings[2].type, kBindingButton) << "default bindings were made";
    fake_->SetButton(pad, 1, true);
    Poll();
    EXPECT_EQ(PlayerInputs[2].connected, 1);
    EXPECT_EQ(InputTestLinks::keyWords[1], kKeyWordBack);
    // Unplugged and plugged back it stays in its slot, not in a second one.
    fake_->Unplug(pad);
    Poll();
    fake_->Replug(pad);
    Poll();
    EXPECT_EQ(PlayerControlSlots[2].device, nullptr);
    EXPECT_EQ(CountControllerSlots(), 2);
}

TEST_F(InputTest, MouseMovementAndButtons) {
    fake_->AddMouse();
    fake_->AddKeyboard();
    Start();
    fake_->MoveMouse(5, -3, 240);
    fake_->SetMouseButton(1, true);
    Poll();
    EXPECT_EQ(Mouse.x, 5.0f);
    EXPECT_EQ(Mouse.y, -3.0f);
    // The wheel value is passed on as the device gives it, not divided into notches. Button n sets
    // bit n, so button 1 gives 2.
    EXPECT_EQ(Mouse.wheel, 240.0f);
    EXPECT_EQ(Mouse.buttons, 2u);
    Poll();
    EXPECT_EQ(Mouse.x, 0.0f) << "movement since the last read";
}

TEST_F(InputTest, RawOnlyPollLeavesRecordsAlone) {
    fake_->AddKeyboard();
    Start();
    fake_->SetKey(kScanH, true);
    // With true, only the raw device state such as KeyboardKeys is refreshed. The H key reaches
    // the records with the next normal poll.
    PollInput(true);
    EXPECT_NE(KeyboardKeys[kScanH], 0);
    EXPECT_EQ(PlayerInputs[1].actionBits, 0u);
    Poll();
    EXPECT_NE(PlayerInputs[1].actionBits & kActionHorn, 0u);
}

// Force feedback.

int CountOps(const FakeInputBackend& fake, EffectOp op) {
    // Counts over both effect kinds and all devices, and only since the last ClearEffectEvents().
    int n = 0;
    for (const auto& e : fake.EffectEvents())
        if (e.op == op) ++n;
    return n;
}

TEST_F(InputTest, ForceFeedbackSendsAtMostOneUpdatePerFrame) {
    const int wheel = fake_->AddJoystick(Wheel(kDrivingSubtypeDualPedals, 0x07));
    Start();
    PlayerControls& pc = PlayerControlSlots[0];
    ASSERT_EQ(pc.useFF, 1);
    ASSERT_EQ(pc.ffReady, 1);
    EXPECT_FALSE(fake_->AutoCenter(wheel)) << "the game's own forces replace the spring";
    EXPECT_TRUE(fake_->EffectPlaying(wheel, EffectKind::ConstantForce));

    // Per frame: steering force and rumble. The rumble rises once to 0.5 and
    // holds, then changes every frame, then ends.
    const float rumbles[12] = {0.5f, 0.5f, 0.5f, 0.5f, 0.1f, 0.2f, 0.3f, 0.4f, 0.4f, 0.4f, 0.0f, 0.0f};
    std::vector<std::pair<int, int32_t>> constantSent, rumbleSent;  // frame, magnitude
    for (int frame = 0; frame < 12; ++frame) {
        fake_->ClearEffectEvents();
        // Changes every frame, so a constant-force update is always wanting to go out and competes
        // with the rumble for the one update per frame.
        pc.steeringForce = 0.1f * static_cast<float>(frame) - 0.3f;
        pc.rumble = rumbles[frame];
        Poll();
        EXPECT_LE(CountOps(*fake_, EffectOp::SetParameters), 1) << frame;
        for (const auto& e : fake_->EffectEvents()) {
            if (e.op != EffectOp::SetParameters) continue;
            (e.kind == EffectKind::ConstantForce ? constantSent : rumbleSent)
                .emplace_back(frame, e.parameters.magnitude);
        }
    }
    // The constant force is the mean of two frames, scaled to 10000.
    ASSERT_GE(constantSent.size(), 2u);
    EXPECT_EQ(constantSent[0], std::make_pair(0, static_cast<int32_t>((-0.3f + 0.0f) * 5000.0f)));
    // A rumble change that meets a constant-force update goes out in the next
    // frame, even when the rumble then holds.
    const std::vector<std::pair<int, int32_t>> expectedRumble = {{1, 5000}, {5, 2000}, {7, 4000}};
    EXPECT_EQ(rumbleSent, expectedRumble);
    // The end of the rumble is a stop of the effect, not an update with magnitude 0, which is why
    // the list above has no such entry.
    EXPECT_FALSE(fake_->EffectPlaying(wheel, EffectKind::Sine)) << "rumble 0 stops the sine";

    // Switching force feedback off gives the spring back and frees the effects.
    pc.useFF = 0;
    // Clearing useFF does nothing by itself; the next poll notices it and takes the effects down.
    Poll();
    EXPECT_EQ(pc.ffReady, 0);
    EXPECT_TRUE(fake_->AutoCenter(wheel));
    EXPECT_EQ(pc.constantEffect, nullptr);
    EXPECT_EQ(CountOps(*fake_, EffectOp::Release), 2);
}

TEST_F(InputTest, ForceFeedbackRestartsAStoppedConstantForce) {
    const int wheel = fake_->AddJoystick(Wheel(kDrivingSubtypeDualPedals, 0x07));
    Start();
    // Stops the effect behind the poll's back, as a device can do on its own. The poll has to ask
    // for the playing state and not rely on having started it once.
    ASSERT_EQ(PlayerControlSlots[0].constantEffect->Stop(), InputResult::Ok);
    Poll();
    EXPECT_TRUE(fake_->EffectPlaying(wheel, EffectKind::ConstantForce));
}

TEST_F(InputTest, EffectThatCannotBeCreatedSwitchesForceFeedbackOff) {
    fake_->AddJoystick(Wheel(kDrivingSubtypeDualPedals, 0x07));
    // Has to come before Start(), which is where the effects are created.
    fake_->FailCreateEffects(true);
    Start();
    EXPECT_EQ(PlayerControlSlots[0].useFF, 0);
    EXPECT_EQ(PlayerControlSlots[0].ffReady, 0);
    EXPECT_EQ(PlayerInputs[1].ffReady, 0);
}

}  // namespace
}  // namespace bm
