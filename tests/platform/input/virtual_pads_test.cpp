// The virtual pads of a scripted run: they take the controller slots right
// after the keyboard, ahead of real controllers, and the key word a pad's
// state makes is the one the poll hands to the front end.

#include "platform/input/virtual_pads.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/platform/input/input_fixture.h"

namespace bm {
namespace {

using test::InputTest;
using test::InputTestLinks;

// The states the tests hold on the pads.
struct HeldPads final : VirtualPadSource {
    JoystickState PadState(int pad) override {
        ++reads;
        return pad >= 0 && pad < kMaxVirtualPads ? held[pad] : NeutralJoystickState();
    }
    JoystickState held[kMaxVirtualPads] = {NeutralJoystickState(), NeutralJoystickState(),
                                           NeutralJoystickState()};
    int reads = 0;
};

TEST_F(InputTest, VirtualPadsTakeTheSlotsAfterTheKeyboardAheadOfRealControllers) {
    const int real = fake_->AddJoystick({});
    fake_->AddKeyboard();
    HeldPads pads;
    backend_ = AddVirtualPads(std::move(backend_), 2, pads);
    Start();
    EXPECT_EQ(PlayerControlSlots[0].kind, kSlotKeyboard);
    for (int s : {1, 2}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(PlayerControlSlots[s].kind, kSlotGameController);
        EXPECT_EQ(std::string(PlayerControlSlots[s].instance.productName),
                  "Virtual pad " + std::to_string(s));
        EXPECT_EQ(PlayerControlSlots[s].buttonCount, 10);
        EXPECT_EQ(PlayerControlSlots[s].useMode, kUseModeDigital) << "a plain gamepad's bindings";
        EXPECT_EQ(PlayerInputs[s + 1].connected, 1);
    }
    EXPECT_EQ(PlayerControlSlots[3].instance.instanceGuid, fake_->InstanceGuid(real));
    EXPECT_EQ(CountControllerSlots(), 4);
    EXPECT_GT(pads.reads, 0);
}

TEST_F(InputTest, VirtualPadsAloneTakeEverySlotFromTheFirst) {
    HeldPads pads;
    backend_ = AddVirtualPads(nullptr, 5, pads);
    Start();
    EXPECT_EQ(CountControllerSlots(), kMaxVirtualPads) << "at most three pads";
    EXPECT_EQ(std::string(PlayerControlSlots[0].instance.productName), "Virtual pad 1");
    EXPECT_FALSE(PlayerControlSlots[3].device);
}

TEST_F(InputTest, AVirtualPadHoldingAKeyWordGivesThePollThatWord) {
    fake_->AddKeyboard();
    HeldPads pads;
    backend_ = AddVirtualPads(std::move(backend_), 2, pads);
    Start();
    const uint32_t words[] = {0,
                              kKeyWordAccept,
                              kKeyWordBack,
                              kKeyWordUp,
                              kKeyWordRight,
                              kKeyWordDown,
                              kKeyWordLeft,
                              kKeyWordPageDown,
                              kKeyWordPageUp,
                              kKeyWordAccept | kKeyWordLeft | kKeyWordPageUp};
    for (const uint32_t word : words) {
        SCOPED_TRACE(word);
        pads.held[1] = PadStateOfKeyWord(word);
        Poll();
        EXPECT_EQ(InputTestLinks::keyWords[2], word) << "the second pad, slot 2";
        EXPECT_EQ(InputTestLinks::keyWords[1], 0u) << "the first pad holds nothing";
        EXPECT_EQ(InputTestLinks::keyWords[0], 0u) << "nor the keyboard";
    }
    // One direction at a time: the first of up, right, down and left.
    pads.held[0] = PadStateOfKeyWord(kKeyWordLeft | kKeyWordDown);
    Poll();
    EXPECT_EQ(InputTestLinks::keyWords[1], kKeyWordDown);
}

}  // namespace
}  // namespace bm
