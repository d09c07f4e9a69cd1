/*
 * Exercises the life of a controller binding: built-in defaults chosen by device kind, display
 * text, saving to and loading from ini files, live capture for the settings menu, and the menu
 * cells. The cases share global state such as PlayerControlSlots and PlayerInputs. Most describe
 * devices to the fake backend first, then hand it over through InitInput or Start, which fills the
 * slots in the order the devices were added. Loaded mappings land in a slot's active bindings,
 * while captures work on its separate edit set. Files are written into per-test folders before the
 * call that has to read them.
 */
#include "platform/input/control_bindings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/config.h"
#include "platform/ini_file.h"
#include "platform/input/input_names.h"
#include "platform/text/text_database.h"
#include "tests/platform/input/input_fixture.h"
#include "tests/support/ds_writer.h"

namespace bm {
namespace {

using test::InputTest;
using test::InputTestLinks;
using test::ReadFileText;

// The last eight bytes print as a group of two and a group of six, so 0, 0, 'P', 'I', 'D', 'V',
// 'I', 'D' becomes 0000-504944564944. In a product GUID the first field holds the product id in
// its high half and the vendor id in its low half: vendor 0x045E with product 0x028E starts
// 028E045E.
TEST(GuidText, UpperCaseBracedForm) {
    InputGuid g{0x028E045E, 0x0000, 0x00AB, {0, 0, 'P', 'I', 'D', 'V', 'I', 'D'}};
    char buffer[kGuidTextSize];
    EXPECT_STREQ(GuidToText(g, buffer), "{028E045E-0000-00AB-0000-504944564944}");
    EXPECT_EQ(GuidToText(MakeProductGuid(0x045E, 0x02A1)), kListedPadGuids[1]);
    EXPECT_EQ(GuidToText(kSystemKeyboardGuid), "{6F1D2B61-D5A0-11CF-BFC7-444553540000}");
}

// Each row describes one device and the bindings expected for actions 2 and 3, which tell the
// default tables apart. No keyboard is added, so the joystick lands in slot 0 instead of slot 1 as
// in the other cases.
TEST_F(InputTest, DefaultBindingsByDeviceKind) {
    struct Case {
        const char* what;
        uint32_t deviceType;
        uint16_t productId;
        uint32_t axisMask;
        int32_t useMode;
        ActionBinding action2, action3;  // type, device, index
    };
    const ActionBinding none{};
    // The bindings list type, device, index and sign; type 0 is a button, 1 an axis, and device 1
    // the controller. Axis indices count positions in the device state, not the axes present: mask
    // 0x21 has bits 0 and 5 set, so the second axis of the combined pedals is index 5, not 1. With
    // separate pedals and mask 0x07, actions 2 and 3 get axes 1 and 2 instead of sharing one.
    const Case cases[] = {
        {"gamepad", MakeDeviceType(kDeviceTypeGamepad, 2), 1, 0x03, 0, {0, 1, 0, 0, {}}, {0, 1, 1, 0, {}}},
        {"listed pad",
         MakeDeviceType(kDeviceTypeGamepad, 2),
         0x028E,
         0x1F,
         1,
         {1, 1, 2, 0, {}},
         {1, 1, 2, 0, {}}},
        {"limited wheel",
         MakeDeviceType(kDeviceTypeDriving, 1),
         1,
         0x03,
         2,
         {1, 1, 1, 0, {}},
         {1, 1, 1, 0, {}}},
        {"combined pedals, holes in the axes",
         MakeDeviceType(kDeviceTypeDriving, 2),
         1,
         0x21,
         2,
         {1, 1, 5, 0, {}},
         {1, 1, 5, 0, {}}},
        {"dual pedals",
         MakeDeviceType(kDeviceTypeDriving, 3),
         1,
         0x07,
         2,
         {1, 1, 1, 0, {}},
         {1, 1, 2, 0, {}}},
        {"three pedals, two axes", MakeDeviceType(kDeviceTypeDriving, 4), 1, 0x03, 2, {1, 1, 1, 0, {}}, none},
        {"hand-held wheel",
         MakeDeviceType(kDeviceTypeDriving, 5),
         1,
         0x03,
         1,
         {0, 1, 0, 0, {}},
         {0, 1, 1, 0, {}}},
        {"driving subtype 0", MakeDeviceType(kDeviceTypeDriving, 0), 1, 0x03, 0, none, none},
        {"driving subtype 7", MakeDeviceType(kDeviceTypeDriving, 7), 1, 0x03, 7, none, none},
        {"flight stick, two axes",
         MakeDeviceType(kDeviceTypeFlight, 2),
         1,
         0x03,
         1,
         {1, 1, 1, 0, {}},
         {1, 1, 1, 0, {}}},
        {"flight stick, one axis", MakeDeviceType(kDeviceTypeFlight, 2), 1, 0x01, 1, none, none},
        {"joystick", MakeDeviceType(kDeviceTypeJoystick, 2), 1, 0x03, 1, {0, 1, 0, 0, {}}, {0, 1, 1, 0, {}}},
        {"first-person controller",
         MakeDeviceType(kDeviceTypeFirstPerson, 1),
         1,
         0x03,
         1,
         {0, 1, 0, 0, {}},
         {0, 1, 1, 0, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeInputBackend::JoystickModel model;
        model.deviceType = c.deviceType;
        // Product 0x028E needs vendor 0x045E to form the identity of the listed pad. The other
        // rows get a different vendor, so their device type and axes decide the result.
        model.vendorId = c.productId == 0x028E ? 0x045E : 0x1209;
        model.productId = c.productId;
        model.axisMask = c.axisMask;
        auto* fake = new FakeInputBackend();
        fake->AddJoystick(model);
        // InitInput takes ownership of the backend. It runs once per row with no ShutdownInput in
        // between, so a row passes only if the call rebuilds slot 0 and leaves nothing from the
        // previous device.
        InitInput(std::unique_ptr<InputBackend>(fake), InputTestLinks::Host());
        const PlayerControls& pc = PlayerControlSlots[0];
        EXPECT_EQ(pc.useMode, c.useMode);
        EXPECT_EQ(pc.deadZone, 10);
        EXPECT_EQ(pc.autoRueck, 1);
        EXPECT_EQ(pc.bindings[2].type, c.action2.type);
        EXPECT_EQ(pc.bindings[3].type, c.action3.type);
        // A negative type means no binding, so there is no device or index worth comparing.
        if (c.action2.type >= 0) {
            EXPECT_EQ(pc.bindings[2].device, c.action2.device);
            EXPECT_EQ(pc.bindings[2].index, c.action2.index);
        }
        if (c.action3.type >= 0) {
            EXPECT_EQ(pc.bindings[3].index, c.action3.index);
        }
        // Entries 8..31 are the same keys everywhere (or none without a table).
        if (c.useMode <= 2 && !(c.useMode == 0 && c.action2.type < 0)) {
            // Driving subtype 0 reports use mode 0 just like a gamepad, which is why the condition
            // also looks at action 2: mode 0 without that binding means no table was applied. A
            // flight stick with one axis still gets these keys, because its mode is 1 and only its
            // axis bindings are absent.
            EXPECT_EQ(pc.bindings[8].type, kBindingButton);
            EXPECT_EQ(pc.bindings[8].device, kBindingKeyboard);
            EXPECT_EQ(pc.bindings[8].index, kScanP);
            EXPECT_EQ(pc.bindings[31].index, kScanF1);
            EXPECT_EQ(pc.bindings[15].type, kBindingNone);
        } else {
            EXPECT_EQ(pc.bindings[8].type, kBindingNone);
        }
    }
}

// The keyboard takes slot 0 and the two wheels slots 1 and 2. The wheels differ only in force
// feedback support, so useFF has to follow the device's ability and not its kind.
TEST_F(InputTest, KeyboardDefaultsAndForceFeedbackWish) {
    fake_->AddKeyboard();
    fake_->AddJoystick(Wheel(kDrivingSubtypeDualPedals, 0x07, true));
    fake_->AddJoystick(Wheel(kDrivingSubtypeDualPedals, 0x07, false));
    Start();
    const PlayerControls& kb = PlayerControlSlots[0];
    EXPECT_EQ(kb.useMode, kUseModeDigital);
    const int16_t expected[8] = {kScanLeft, kScanRight, kScanUp, kScanDown, kScanA, kScanD, kScanW, kScanS};
    for (int a = 0; a < 8; ++a) {
        EXPECT_EQ(kb.bindings[a].type, kBindingButton);
        EXPECT_EQ(kb.bindings[a].device, kBindingKeyboard);
        EXPECT_EQ(kb.bindings[a].index, expected[a]);
    }
    EXPECT_EQ(kb.useFF, 0);
    EXPECT_EQ(PlayerControlSlots[1].useFF, 1);
    EXPECT_EQ(PlayerControlSlots[2].useFF, 0);
    // Buttons fill bits 0 to 15 (0xFFFF), the axes start at bit 16 (mask 0x07 gives 0x00070000)
    // and the hat is bit 24 (0x01000000).
    EXPECT_EQ(PlayerControlSlots[1].controlMask, 0x0107FFFFu) << "16 buttons, three axes, one hat";
    EXPECT_EQ(PlayerControlSlots[1].buttonCount, 16);
}

TEST_F(InputTest, BindingTexts) {
    fake_->AddKeyboard();
    FakeInputBackend::JoystickModel model;
    model.axisMask = 0x03;
    fake_->AddJoystick(model);
    Start();
    PlayerControls& pad = PlayerControlSlots[1];
    struct Case {
        int action;
        ActionBinding binding;
        const char* text;
    };
    // Only axes bound to digital actions get a sign in front, so action 0 reads "X Axis" while
    // action 12 reads "+ Y Axis" or "- Y Axis". Buttons are numbered from 1 in the text, so index
    // 4 is "Button 5". A control without a name falls back to its type and hexadecimal index:
    // button 20 gives "?0#$14?", and axis 5 on action 9 still keeps its sign in "+ ?1#$05?".
    const Case cases[] = {
        {0, {kBindingNone, 0, 0, 0, {}}, "---"},          {0, {kBindingAxis, 1, 0, 0, {}}, "X Axis"},
        {12, {kBindingAxis, 1, 1, 1, {}}, "- Y Axis"},    {12, {kBindingAxis, 1, 1, 0, {}}, "+ Y Axis"},
        {4, {kBindingHat, 1, 3, 0, {}}, "< Hat Switch"},  {6, {kBindingHat, 1, 0, 0, {}}, "^ Hat Switch"},
        {9, {kBindingButton, 1, 4, 0, {}}, "Button 5"},   {9, {kBindingButton, 0, kScanLeft, 0, {}}, "Left"},
        {9, {kBindingButton, 1, 20, 0, {}}, "?0#$14?"},   {9, {kBindingAxis, 1, 5, 0, {}}, "+ ?1#$05?"},
        {9, {kBindingButton, 0, 0x54, 0, {}}, "?0#$54?"},
    };
    for (const Case& c : cases) {
        // The text is stored in the edited binding itself, so the binding must be in place before
        // the texts are built.
        pad.editBindings[c.action] = c.binding;
        BuildBindingTexts(pad, 1);
        EXPECT_STREQ(pad.editBindings[c.action].text, c.text);
    }
}

// Mapping files.

std::map<std::string, std::string> SectionKeys(const std::string& text, const std::string& section) {
    // Reads the section by plain text handling and not through the ini functions, so a mistake
    // shared by their reader and writer can't hide. Section names must match exactly, including
    // case. Values keep their quotes, and a repeated key keeps its last value.
    std::map<std::string, std::string> keys;
    bool in = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // When the last line has no line break, end equals the text size, so start moves past it
        // and the loop ends.
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            in = line == "[" + section + "]";
            continue;
        }
        const size_t eq = line.find('=');
        // Only the first '=' splits the line, so a value may contain more of them. Lines outside
        // the wanted section or without '=' are dropped.
        if (in && eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

// Saves slot 1, checks the raw file, then changes the same fields in memory and loads them back.
// Without those changes a load that did nothing would pass too.
TEST_F(InputTest, SavedMappingsRoundTrip) {
    fake_->AddKeyboard();
    const int pad = fake_->AddJoystick(ListedPad());
    Start();
    PlayerControls& pc = PlayerControlSlots[1];
    pc.bindings[3] = ActionBinding{};  // none
    pc.bindings[12] = ActionBinding{kBindingAxis, 1, 4, 1, {}};
    pc.bindings[13] = ActionBinding{kBindingButton, 1, 7, 0, {}};
    pc.deadZone = 25;
    pc.useFF = 0;
    SaveControlMappings(1);
    SaveControlMappings(2);  // empty: nothing
    SaveControlMappings(7);

    const std::string section = GuidToText(fake_->InstanceGuid(pad));
    const std::string text = ReadFileText(DataPath("CtrlMappings.ini"));
    const auto keys = SectionKeys(text, section);
    EXPECT_EQ(keys.at("MyName"), "\"Listed Pad\"");
    EXPECT_EQ(keys.at("Exist"), "1");
    EXPECT_EQ(keys.at("ProdGuid"), "\"{028E045E-0000-0000-0000-504944564944}\"");
    EXPECT_EQ(keys.at("UseMode"), "1");
    EXPECT_EQ(keys.at("DeadZone"), "25");
    EXPECT_EQ(keys.at("Action03_Typ"), "-1");
    EXPECT_EQ(keys.count("Action03_Device"), 0u) << "no Device/Index/Sign keys for type -1";
    EXPECT_EQ(keys.count("Action03_Index"), 0u);
    EXPECT_EQ(keys.at("Action12_Sign"), "1");
    EXPECT_EQ(keys.count("Action13_Sign"), 0u) << "a sign only for axes of actions 8..31";
    EXPECT_EQ(keys.count("Action02_Sign"), 0u);
    // The 4 counts the characters around the section name: '[', ']', carriage return and line
    // feed. The key must therefore start directly after the header line.
    EXPECT_EQ(text.find("MyName"), text.find('[' + section + "]\r\n") + section.size() + 4)
        << "MyName comes first";

    // Changed in memory, then loaded back.
    pc.bindings[12] = ActionBinding{};
    // The file holds only a type of -1 for action 3, with no index key. Loading replaces the type
    // and has nothing to put in the index, so the 2 set here has to survive.
    pc.bindings[3] = ActionBinding{kBindingButton, 1, 2, 0, {}};
    pc.deadZone = 0;
    ASSERT_TRUE(LoadControlMappings(1));
    EXPECT_EQ(pc.deadZone, 25);
    EXPECT_EQ(pc.bindings[3].type, kBindingNone);
    EXPECT_EQ(pc.bindings[3].index, 2) << "a binding of type -1 keeps its old fields";
    EXPECT_EQ(pc.bindings[12].type, kBindingAxis);
    EXPECT_EQ(pc.bindings[12].index, 4);
    EXPECT_EQ(pc.bindings[12].sign, 1);
    // The load also builds the text of the active binding: sign 1 gives the minus and axis 4 the
    // pad's own name for it.
    EXPECT_STREQ(pc.bindings[12].text, "- Right Stick Y");
    // Slot 2 has no device and -1 is no slot, so both loads must report failure.
    EXPECT_FALSE(LoadControlMappings(2));
    EXPECT_FALSE(LoadControlMappings(-1));
}

// Two pads of one model share a product GUID but have different instance GUIDs. A load looks for
// the instance's own section first and falls back to a section whose ProdGuid matches.
TEST_F(InputTest, SecondIdenticalPadUsesTheProductSection) {
    fake_->AddKeyboard();
    const int first = fake_->AddJoystick(ListedPad());
    const int second = fake_->AddJoystick(ListedPad());
    // Start isn't used because saving and loading need just the slots that InitInput fills, with
    // no polls. fake_ stays usable for device queries after backend_ has been moved away.
    InitInput(std::move(backend_), InputTestLinks::Host());
    // A section of another product before it must not match.
    ASSERT_TRUE(WriteIniString("{00000000-0000-0000-0000-000000000000}", "ProdGuid",
                               "\"{12345678-0000-0000-0000-504944564944}\"", DataPath("CtrlMappings.ini")));
    PlayerControlSlots[1].bindings[9] = ActionBinding{kBindingButton, 1, 9, 0, {}};
    PlayerControlSlots[1].deadZone = 33;
    SaveControlMappings(1);

    ASSERT_FALSE(GuidToText(fake_->InstanceGuid(first)) == GuidToText(fake_->InstanceGuid(second)));
    // Set to a value other than 33, so the check below can succeed only if the load took it from
    // the first pad's section.
    PlayerControlSlots[2].deadZone = 10;
    ASSERT_TRUE(LoadControlMappings(2));
    EXPECT_EQ(PlayerControlSlots[2].deadZone, 33);
    EXPECT_EQ(PlayerControlSlots[2].bindings[9].index, 9);

    // The device's own section wins over the product section.
    PlayerControlSlots[2].deadZone = 44;
    // From here on the file has two sections with the same ProdGuid, holding 33 and 44. Loading
    // both slots shows that each finds its own and that saving slot 2 left the first pad's section
    // untouched.
    SaveControlMappings(2);
    ASSERT_TRUE(LoadControlMappings(2));
    EXPECT_EQ(PlayerControlSlots[2].deadZone, 44);
    ASSERT_TRUE(LoadControlMappings(1));
    EXPECT_EQ(PlayerControlSlots[1].deadZone, 33);
}

// The defaults file is looked up in the working folder, which the fixture sets to "game". It is
// reached here because the device's own section has Exist=0, so its dead zone of 77 must not show
// up.
TEST_F(InputTest, DefaultsFileFromTheGameFolder) {
    fake_->AddKeyboard();
    const int wheel = fake_->AddJoystick(Wheel(kDrivingSubtypeDualPedals, 0x07));
    // The device's own section in the mapping file says it does not exist.
    dir_.Write("data/Korvane/BrindleMarch/CtrlMappings.ini",
               "[" + GuidToText(fake_->InstanceGuid(wheel)) + "]\nExist=0\nDeadZone=77\n");
    // Two sections with the wheel's product identity in the defaults file.
    dir_.Write("game/CtrlDefaults.ini",
               "[Wheel A]\r\n"
               "ProdGuid=\"{c24f046d-0000-0000-0000-504944564944}\"\r\n"
               "UseMode=2\r\n"
               "DeadZone=5\r\n"
               "Action02_Typ=1\r\n"
               "Action02_Device=1\r\n"
               "Action02_Index=2\r\n"
               "[Wheel B]\r\n"
               "ProdGuid=\"{C24F046D-0000-0000-0000-504944564944}\"\r\n"
               "DeadZone=6\r\n");
    // Both files have to be on disk before this call, because the mappings are loaded while the
    // input system starts.
    Start();
    const PlayerControls& pc = PlayerControlSlots[1];
    // Wheel A spells the GUID in lower case and Wheel B in upper case, as GuidToText does. Getting
    // 5 and not 6 therefore also shows that the comparison ignores case.
    EXPECT_EQ(pc.deadZone, 5) << "the first section with the product identity, in file order";
    EXPECT_EQ(pc.autoRueck, 1) << "missing keys take the defaults of the table";
    // This wheel supports force feedback and would get 1 from the built-in defaults, but a section
    // without the key gives 0.
    EXPECT_EQ(pc.useFF, 0);
    EXPECT_EQ(pc.bindings[0].type, kBindingNone) << "a missing type reads as none";
    EXPECT_EQ(pc.bindings[2].type, kBindingAxis);
    EXPECT_EQ(pc.bindings[2].index, 2);
}

// Each invalid binding must turn into none by itself, while valid ones in the same section
// survive. The index has to be checked before it is narrowed to 16 bits: 65736 would become 200,
// which passes for a valid scan code.
TEST_F(InputTest, EditedMappingFileWithBadIndicesLoadsSafely) {
    fake_->AddKeyboard();
    const int pad = fake_->AddJoystick(ListedPad());
    const std::string padSection = "[" + GuidToText(fake_->InstanceGuid(pad)) + "]\n";
    const std::string keyboardSection = "[" + GuidToText(kSystemKeyboardGuid) + "]\n";
    dir_.Write("data/Korvane/BrindleMarch/CtrlMappings.ini",
               keyboardSection +
                   "Exist=1\nUseMode=0\nDeadZone=150\n"
                   "Action00_Typ=0\nAction00_Device=0\nAction00_Index=300\n"    // scan code past the state
                   "Action01_Typ=0\nAction01_Device=0\nAction01_Index=-5\n"     // negative
                   "Action02_Typ=0\nAction02_Device=0\nAction02_Index=65736\n"  // wraps to 200 in 16 bits
                   "Action03_Typ=0\nAction03_Device=0\nAction03_Index=208\n"    // fine
                   "Action09_Typ=0\nAction09_Device=4\nAction09_Index=1\n"      // no such device
                   "Action10_Typ=7\nAction10_Device=0\nAction10_Index=1\n"      // no such type
                   "Action11_Typ=-3\n" +
                   padSection +
                   "Exist=1\nUseMode=1\n"
                   "Action00_Typ=1\nAction00_Device=1\nAction00_Index=9\n"   // axis past the state
                   "Action01_Typ=1\nAction01_Device=1\nAction01_Index=7\n"   // slider 1: fine
                   "Action04_Typ=2\nAction04_Device=1\nAction04_Index=4\n"   // hat direction 4
                   "Action05_Typ=2\nAction05_Device=1\nAction05_Index=3\n"   // fine
                   "Action09_Typ=0\nAction09_Device=1\nAction09_Index=32\n"  // button past the state
                   "Action10_Typ=0\nAction10_Device=1\nAction10_Index=31\n"  // fine
                   "Action12_Typ=1\nAction12_Device=1\nAction12_Index=1\nAction12_Sign=5\n");
    Start();
    const PlayerControls& kb = PlayerControlSlots[0];
    const PlayerControls& pc = PlayerControlSlots[1];
    struct Expect {
        const PlayerControls* slot;
        int action;
        int16_t type;
    };
    const Expect expects[] = {
        {&kb, 0, kBindingNone},    {&kb, 1, kBindingNone},  {&kb, 2, kBindingNone},  {&kb, 3, kBindingButton},
        {&kb, 9, kBindingNone},    {&kb, 10, kBindingNone}, {&kb, 11, kBindingNone}, {&pc, 0, kBindingNone},
        {&pc, 1, kBindingAxis},    {&pc, 4, kBindingNone},  {&pc, 5, kBindingHat},   {&pc, 9, kBindingNone},
        {&pc, 10, kBindingButton}, {&pc, 12, kBindingAxis},
    };
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.action);
        EXPECT_EQ(e.slot->bindings[e.action].type, e.type);
        if (e.type == kBindingNone) {
            EXPECT_STREQ(e.slot->bindings[e.action].text, "---");
        }
    }
    // Any nonzero sign in the file counts as negative here: the 5 is stored as 1.
    EXPECT_EQ(pc.bindings[12].sign, 1);
    // The dead zone is taken as written, with no upper limit applied at 150.
    EXPECT_EQ(kb.deadZone, 150);
    // Every frame reads only inside the states.
    fake_->SetKey(kScanDown, true);
    // The pad model has 10 buttons, yet index 31 is accepted: the limit is the size of the button
    // state, not the number of buttons the device reports.
    fake_->SetButton(pad, 31, true);
    SelectControllerSlot(0);
    Poll(10);
    // Slot 0 drives PlayerInputs[1] and slot 1 drives PlayerInputs[2], one above the slot number.
    // Index 208, kept for action 3, is the Down key and so applies the brake, while button 31
    // reaches the camera action through action 10 of the pad.
    EXPECT_EQ(PlayerInputs[1].brake, 1.0f);
    EXPECT_NE(PlayerInputs[2].actionBits & kActionCamera, 0u);
}

// Capture.

class CaptureTest : public InputTest {
protected:
    // Captures look for conflicts in the edit set, so it starts as a copy of the active bindings.
    // The base set-up must run first because it creates fake_.
    void SetUp() override {
        InputTest::SetUp();
        keyboard_ = fake_->AddKeyboard();
        pad_ = fake_->AddJoystick(ListedPad());
        Start();
        for (PlayerControls& pc : PlayerControlSlots)
            std::copy(std::begin(pc.bindings), std::end(pc.bindings), std::begin(pc.editBindings));
    }

    // Runs a script on the polls of the capture: step(n) is called before the
    // n-th poll's devices are read.
    void Script(std::function<void(int)> step) {
        // The count is taken when the script is installed, so step numbers start again at 1 for
        // each script. The new callback replaces the previous one and holds its own copy of step.
        const int base = fake_->UpdateCount();
        fake_->onUpdate = [base, step](int update) { step(update - base); };
    }

    int keyboard_ = -1;
    int pad_ = -1;
};

TEST_F(CaptureTest, KeyAlreadyUsedMovesToTheCapturedAction) {
    fake_->SetKey(kScanRight, true);  // held when the capture starts: waits for release
    // This poll lets the input system see the key as held before the capture begins.
    PollInput(true);
    Script([this](int n) {
        // Right is down for poll 1 and up from poll 2; X is down in polls 4 and 5. A capture that
        // didn't wait for the release would bind Right to action 26 and report action 1 as
        // cleared.
        fake_->SetKey(kScanRight, n < 2);
        fake_->SetKey(kScanX, n >= 4 && n < 6);  // X belongs to action 11
    });
    const CaptureResult r = CaptureBinding(0, 26);
    EXPECT_FALSE(r.quit);
    EXPECT_EQ(r.clearedAction, 11);
    const PlayerControls& kb = PlayerControlSlots[0];
    EXPECT_EQ(kb.editBindings[26].type, kBindingButton);
    EXPECT_EQ(kb.editBindings[26].index, kScanX);
    EXPECT_STREQ(kb.editBindings[26].text, "X");
    EXPECT_EQ(kb.editBindings[11].type, kBindingNone);
    EXPECT_STREQ(kb.editBindings[11].text, "---");
    EXPECT_EQ(kb.bindings[11].type, kBindingButton) << "the active set is left alone";
    // The test host counts sleep calls without waiting, so the case runs at full speed and can
    // still check that the capture pauses while it polls.
    EXPECT_GE(InputTestLinks::sleeps, 6);
}

// clearedAction can be 1, so it must not be mistaken for the quit flag. A quit is reported through
// its own field and leaves clearedAction at -1.
TEST_F(CaptureTest, LosingActionOneIsNotAQuit) {
    Script([this](int n) { fake_->SetKey(kScanRight, n == 1); });  // Right belongs to action 1
    const CaptureResult r = CaptureBinding(0, 0);
    EXPECT_FALSE(r.quit);
    EXPECT_EQ(r.clearedAction, 1);

    // No control is pressed in this script, so the quit flag raised at poll 2 is what ends the
    // capture. TearDown lowers it again for the next case.
    Script([](int n) { QuitRequested = n >= 2; });
    const CaptureResult q = CaptureBinding(0, 0);
    EXPECT_TRUE(q.quit);
    EXPECT_EQ(q.clearedAction, -1);
}

// Escape can't be bound: it empties the action being edited. The result is still -1, because that
// field reports other actions that lost their control.
TEST_F(CaptureTest, EscapeClearsTheAction) {
    Script([this](int n) { fake_->SetKey(kScanEscape, n == 1); });
    const CaptureResult r = CaptureBinding(0, 10);
    EXPECT_EQ(r.clearedAction, -1);
    EXPECT_EQ(PlayerControlSlots[0].editBindings[10].type, kBindingNone);
    EXPECT_STREQ(PlayerControlSlots[0].editBindings[10].text, "---");
}

TEST_F(CaptureTest, AxesPairsAndSigns) {
    PlayerControls& pc = PlayerControlSlots[1];
    // Starting from an empty set means that any conflict reported below comes from an earlier
    // capture in this case.
    for (ActionBinding& b : pc.editBindings)
        b = ActionBinding{};
    auto captureAxis = [this](int action, int axis, float value) {
        // The axis is deflected for the first poll only and then returns to 0, like a short push.
        // Axis and value are copied into the script because it is stored in the fake backend.
        Script([this, axis, value](int n) { fake_->SetAxisValue(pad_, axis, n == 1 ? value : 0.0f); });
        return CaptureBinding(1, action);
    };
    // One axis for both steering actions: both keep it.
    EXPECT_EQ(captureAxis(0, 0, 0.8f).clearedAction, -1);
    EXPECT_EQ(captureAxis(1, 0, -0.8f).clearedAction, -1);
    EXPECT_EQ(pc.editBindings[0].type, kBindingAxis);
    EXPECT_EQ(pc.editBindings[1].type, kBindingAxis);
    EXPECT_EQ(pc.editBindings[1].sign, 0) << "no sign for the analog actions";
    // The same axis for a look action takes it from steering.
    EXPECT_EQ(captureAxis(4, 0, 0.8f).clearedAction, 0);
    // Actions 0 and 1 both held this axis and both lose it, although the result names only the
    // first of them.
    EXPECT_EQ(pc.editBindings[0].type, kBindingNone);
    EXPECT_EQ(pc.editBindings[1].type, kBindingNone);
    // Pushed negative for a digital action: sign 1 and a minus in the text.
    EXPECT_EQ(captureAxis(12, 1, -0.7f).clearedAction, -1);
    EXPECT_EQ(pc.editBindings[12].sign, 1);
    EXPECT_STREQ(pc.editBindings[12].text, "- Left Stick Y");
    // The other half of the same axis is a different control for actions 8+.
    EXPECT_EQ(captureAxis(11, 1, 0.7f).clearedAction, -1);
    // Action 11 took the positive half of axis 1 while action 12 keeps the negative half.
    // Capturing the negative half for action 13 then does collide and takes it from 12.
    EXPECT_EQ(pc.editBindings[12].type, kBindingAxis);
    EXPECT_EQ(captureAxis(13, 1, -0.7f).clearedAction, 12);
}

TEST_F(CaptureTest, ButtonsAndHatOfTheSlotsController) {
    // Hat angles are in hundredths of a degree clockwise from up, so 27000 is 270 degrees, which
    // is left. Divided by the 9000 of a quarter turn it gives direction index 3.
    Script([this](int n) { fake_->SetPov(pad_, n == 1 ? 27000u : kPovCentred); });
    EXPECT_FALSE(CaptureBinding(1, 5).quit);
    const ActionBinding& hat = PlayerControlSlots[1].editBindings[5];
    EXPECT_EQ(hat.type, kBindingHat);
    EXPECT_EQ(hat.device, kBindingController);
    EXPECT_EQ(hat.index, 3);
    EXPECT_STREQ(hat.text, "< D-Pad");

    Script([this](int n) { fake_->SetButton(pad_, 3, n == 1); });
    EXPECT_FALSE(CaptureBinding(1, 19).quit);
    EXPECT_EQ(PlayerControlSlots[1].editBindings[19].type, kBindingButton);
    EXPECT_EQ(PlayerControlSlots[1].editBindings[19].index, 3);
    // The text is "Y" and not "Button 4" because this pad model uses the listed pad's own control
    // names.
    EXPECT_STREQ(PlayerControlSlots[1].editBindings[19].text, "Y");
}

// Menu texts.

// A front-end database with the four device names as UI texts of language
// row 3 and a table 146 whose row 1 has cells 0..12 only.
std::vector<uint8_t> MenuTextDatabase() {
    test::DsWriter ds;
    test::DsRow& language = ds.Table(0, "Texte").Row(3);
    // Cells are appended in order, so every column up to the keyboard name needs a Text call, even
    // an empty one. Skipping one would shift the names into the wrong columns.
    for (int column = 0; column <= kUiTextKeyboard; ++column) {
        switch (column) {
            case kUiTextKeyboard:
                language.Text("Keyboard");
                break;
            case kUiTextUseModeDigital:
                language.Text("Gamepad");
                break;
            case kUiTextUseModeJoystick:
                language.Text("Joystick");
                break;
            case kUiTextUseModeWheel:
                language.Text("Wheel");
                break;
            default:
                language.Text("");
                break;
        }
    }
    test::DsRow& menu = ds.Table(kBindingTextTable, "Controls").Row(kBindingTextRow);
    // The placeholder makes it visible which cells a later fill has replaced.
    for (int column = 0; column <= 12; ++column)
        menu.Text("old");
    return ds.Build();
}

TEST_F(InputTest, MenuTextsOfTheActiveSlot) {
    fake_->AddKeyboard();
    fake_->AddJoystick(ListedPad());
    Start();
    FrontEndTextDatabase db;
    ASSERT_TRUE(db.Read(MenuTextDatabase()));
    // The device names exist only in row 3 of the text table, so this language must be selected
    // for the prefixes to be found.
    db.SelectLanguage(3);
    auto cell = [&db](int i) {
        return std::string(db.GetCell(kBindingTextTable, kBindingTextRow, i).GetText());
    };

    FillBindingTexts();  // no database yet: nothing happens
    SetBindingTextDatabase(&db);
    FillBindingTexts();
    EXPECT_EQ(cell(1), "old") << "no active slot";

    SelectControllerSlot(0);
    FillBindingTexts();
    EXPECT_EQ(cell(0), "old");
    // Menu cells don't follow the action numbers: cell 1 shows action 4, whose default key is A,
    // and cell 5 shows action 8, whose key is P.
    EXPECT_EQ(cell(1), "Keyboard: A");
    EXPECT_EQ(cell(5), "Keyboard: P");
    EXPECT_EQ(cell(12), "Keyboard: L") << "action 20";
    EXPECT_EQ(cell(13), ">>LEER<<") << "cells the row lacks stay the empty cell";

    SelectControllerSlot(1);
    FillBindingTexts();
    EXPECT_EQ(cell(1), "Joystick: Right Stick X");
    EXPECT_EQ(cell(3), "Joystick: Right Stick Y");
    // The prefix comes from the device of each binding, not from the slot: the pad's slot still
    // has keyboard keys for actions from 8 on.
    EXPECT_EQ(cell(6), "Keyboard: Ctrl");
    PlayerControlSlots[1].useMode = kUseModeWheel;
    FillBindingTexts();
    EXPECT_EQ(cell(1), "Wheel: Right Stick X");
    // Mode 7 has no device name, so the prefix is empty but the separator and the control's text
    // remain.
    PlayerControlSlots[1].useMode = 7;
    FillBindingTexts();
    EXPECT_EQ(cell(1), ": Right Stick X");

    // The database is a local of this case and is gone before TearDown clears the pointer to it,
    // so input is shut down while it still exists. TearDown calls ShutdownInput again, which must
    // therefore tolerate a second call.
    ShutdownInput();
}

}  // namespace
}  // namespace bm
