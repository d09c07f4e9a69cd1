/*
 * Keeps the action bindings of the controller slots: makes defaults for a device, loads and saves
 * them as INI sections, captures a new control from the player and writes the menu texts. Each
 * slot has two sets. Defaults, loading, saving and the menu texts use bindings, while the capture
 * and its duplicate check use editBindings. A changed binding keeps its old text until
 * BuildBindingTexts runs on the same set, so defaults, loading and a completed detection are
 * followed by that call. The capture blocks its caller, polling the shared keyboard and joystick
 * states until a control is found or the program is asked to quit.
 */
#include "platform/input/control_bindings.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/data_folder.h"
#include "platform/ini_file.h"
#include "platform/input/input_names.h"
#include "platform/log.h"
#include "platform/strings.h"
#include "platform/window/window_state.h"

namespace bm {
namespace {

constexpr DefaultBinding kNone{kBindingNone, kBindingKeyboard, 0};

constexpr DefaultBinding Key(int16_t scanCode) {
    return {kBindingButton, kBindingKeyboard, scanCode};
}
constexpr DefaultBinding Button(int16_t button) {
    return {kBindingButton, kBindingController, button};
}
constexpr DefaultBinding Axis(int16_t axis) {
    return {kBindingAxis, kBindingController, axis};
}
constexpr DefaultBinding Hat(int16_t direction) {
    return {kBindingHat, kBindingController, direction};
}

// A table from its entries 0..7; entries 8..31 are the same keys in every table.
constexpr DefaultBindingTable MakeTable(const DefaultBinding (&analog)[8]) {
    // The caller's eight entries become actions 0..7, the ones that differ between kinds of
    // device.
    DefaultBindingTable t{};
    for (int a = 0; a < 8; ++a)
        t[static_cast<size_t>(a)] = analog[a];
    // Entry k belongs to action 8 + k: P is action 8 and F1 action 31. Inserting an entry shifts
    // the actions of those after it.
    const DefaultBinding tail[24] = {
        Key(kScanP),
        Key(kScanLeftControl),
        Key(kScanC),
        Key(kScanX),
        Key(kScanZ),
        Key(kScanR),
        Key(kScanB),
        kNone,
        kNone,
        kNone,
        Key(kScanLeftShift),
        Key(kScanH),
        Key(kScanL),
        Key(kScan2),
        Key(kScan1),
        Key(kScan3),
        Key(kScanQ),
        Key(kScanI),
        Key(kScanF),
        Key(kScanSpace),
        Key(kScanM),
        kNone,
        kNone,
        Key(kScanF1),
    };
    for (int a = 0; a < 24; ++a)
        t[static_cast<size_t>(8 + a)] = tail[a];
    return t;
}

// The numbers index kArrows in BuildBindingTexts and are stored in mapping files, so their order
// must stay.
enum HatDirection : int16_t { kHatUp = 0, kHatRight = 1, kHatDown = 2, kHatLeft = 3 };

// Set 0 is the one that is loaded and saved; another number gives the edit set.
ActionBinding* BindingSet(PlayerControls& pc, int set) {
    return set == 0 ? pc.bindings : pc.editBindings;
}

// The text is left alone; BuildBindingTexts turns it into "---" afterwards.
void ClearBinding(ActionBinding& b) {
    b.type = kBindingNone;
    b.device = kBindingKeyboard;
    b.index = 0;
    b.sign = 0;
}

// Takes 32-bit values so that numbers from a file are tested before they are narrowed: 65536 cast
// to int16_t would become 0 and pass as a button. An unbound action passes whatever its device and
// index hold.
bool BindingInRange(int32_t type, int32_t device, int32_t index) {
    if (type == kBindingNone) return true;
    if (type < kBindingButton || type > kBindingHat) return false;
    if (device != kBindingKeyboard && device != kBindingController) return false;
    if (type == kBindingAxis) return index >= 0 && index < 8;
    if (device == kBindingKeyboard) return index >= 0 && index < static_cast<int32_t>(kKeyboardStateSize);
    if (type == kBindingButton) return index >= 0 && index < 32;
    return index >= 0 && index < 4;
}

// Not owned. FillBindingTexts does nothing while it is null.
TextDatabase* g_textDatabase = nullptr;

bool QuitRequestedNow() {
    return QuitRequested.load();
}

// One wait step of the capture: 50 ms, then a raw poll.
void CaptureWait() {
    // The poll comes after the sleep, so the caller's next test sees the state at the end of the
    // 50 ms.
    CurrentInputHost().SleepMilliseconds(50);
    PollInput(true);
}

// The slots a capture for slot s listens to: slot 0 (the keyboard) and s.
int CaptureSlots(int s, int (&slots)[2]) {
    // The keyboard comes first, so DetectControl prefers a key to a controller input found in the
    // same pass. For slot 0 the second element stays unset, and callers must loop only up to the
    // returned count.
    slots[0] = 0;
    if (s == 0) return 1;
    slots[1] = s;
    return 2;
}

// Axes are left out on purpose of the test: a pedal or stick that rests away from its centre would
// otherwise keep WaitForRelease waiting forever.
bool AnythingHeld(int s) {
    int slots[2];
    const int n = CaptureSlots(s, slots);
    for (int i = 0; i < n; ++i) {
        const PlayerControls& pc = PlayerControlSlots[slots[i]];
        // A slot without a device or with a failed read counts as released, so its last state
        // cannot block the wait.
        if (!pc.device || !pc.readOk) continue;
        if (pc.kind == kSlotKeyboard) {
            for (uint8_t k : KeyboardKeys)
                if (k != 0) return true;
        } else {
            const JoystickState& state = JoystickStates[slots[i]];
            for (int b = 0; b < 16; ++b)
                if (state.buttons[b] != 0) return true;
            // Only the low word is compared, so a centred hat is recognised both as 0xFFFF and as
            // 0xFFFFFFFF.
            if ((state.pov[0] & 0xFFFF) != 0xFFFF) return true;
        }
    }
    return false;
}

// Waits until nothing is held; false when the program is asked to quit.
bool WaitForRelease(int s) {
    // The quit request is tested first and wins even when nothing is held. The wait comes last, so
    // released controls cost no 50 ms.
    for (;;) {
        if (QuitRequestedNow()) return false;
        if (!AnythingHeld(s)) return true;
        CaptureWait();
    }
}

// Looks for a new control; stores it in the edit set of slot s for action a.
bool DetectControl(int s, int a, const JoystickState (&snapshot)[kControllerSlots], int* clearedAction) {
    // One pass over the current states, without waiting. Within a controller, buttons are tried
    // before the hat and the hat before the axes, so a press wins over a stick that moved along
    // with it. True also covers Escape, which unbinds the action.
    int slots[2];
    const int n = CaptureSlots(s, slots);
    for (int i = 0; i < n; ++i) {
        const int slot = slots[i];
        const PlayerControls& pc = PlayerControlSlots[slot];
        if (!pc.device || !pc.readOk) continue;
        int type = kBindingNone, device = 0, index = 0, sign = 0;
        if (pc.kind == kSlotKeyboard) {
            // Tested before the scan, so Escape cannot be bound here. It clears the action's own
            // binding, leaves clearedAction as it was and ends the capture.
            if (KeyboardKeys[kScanEscape] != 0) {
                ClearBinding(PlayerControlSlots[s].editBindings[a]);
                return true;
            }
            // With several keys down, the lowest scan code is taken.
            for (int code = 0; code < static_cast<int>(kKeyboardStateSize); ++code) {
                if (KeyboardKeys[code] != 0) {
                    type = kBindingButton;
                    device = kBindingKeyboard;
                    index = code;
                    break;
                }
            }
        } else {
            const JoystickState& state = JoystickStates[slot];
            // The same 16 buttons that AnythingHeld tests, so the wait after the capture notices
            // the release of the one found here.
            for (int b = 0; b < 16 && type == kBindingNone; ++b) {
                if (state.buttons[b] != 0) {
                    type = kBindingButton;
                    device = kBindingController;
                    index = b;
                }
            }
            if (type == kBindingNone) {
                const int dir = HatDirectionExclusive(state.pov[0]);
                // A negative direction leaves the type unset and lets the axes have their turn.
                if (dir >= 0) {
                    type = kBindingHat;
                    device = kBindingController;
                    index = dir;
                }
            }
            for (int axis = 0; axis < 8 && type == kBindingNone; ++axis) {
                // Measured from the snapshot and not from zero, so an axis that rests off centre
                // is not taken by itself. Resting at 0.5, a reading of 0.7 is ignored (0.2), while
                // 0.2 is taken (-0.3).
                const float moved = ReadJoystickAxis(state, axis) - ReadJoystickAxis(snapshot[slot], axis);
                if (std::fabs(moved) > 0.25f) {
                    type = kBindingAxis;
                    device = kBindingController;
                    index = axis;
                    // Actions from 8 up use one half of an axis, so the direction of the movement
                    // is kept: -0.3 for action 12 gives 1. Actions 0..7 store 0.
                    sign = (a >= 8 && moved < 0.0f) ? 1 : 0;
                }
            }
        }
        if (type == kBindingNone) continue;
        *clearedAction = ClearDuplicateBindings(s, a, type, device, index, sign);
        // The binding goes to slot s even when the control was found on the keyboard of slot 0.
        ActionBinding& b = PlayerControlSlots[s].editBindings[a];
        b.type = static_cast<int16_t>(type);
        b.device = static_cast<int16_t>(device);
        b.index = static_cast<int16_t>(index);
        b.sign = static_cast<int16_t>(sign);
        return true;
    }
    return false;
}

// Device names must not break the line structure of the mapping file.
std::string SanitizedName(const char* name) {
    // The length limit covers a name that fills its array without a terminating zero.
    std::string out(name, strnlen(name, kDeviceNameSize));
    // Compared as unsigned, because bytes from 0x80 up can be negative as char and would be
    // blanked along with the control characters.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return out;
}

// A value between two double quotes (built by appending: GCC 12 misreports
// the concatenation of temporaries under -O3).
std::string Quoted(std::string_view text) {
    // IniFile trims blanks around a value and then strips one outer pair of quotes, so blanks at
    // the ends of a quoted name survive.
    std::string out(1, '"');
    out.append(text);
    out.push_back('"');
    return out;
}

// The section of the mapping files that belongs to a slot's device, if any,
// with the file that holds it.
bool FindSection(const PlayerControls& pc, std::string* section, IniFile* file) {
    // The section name is the instance GUID of a device, and its ProdGuid key holds the product.
    // The outputs are written only when a match is found.
    const std::string instanceText = GuidToText(pc.instance.instanceGuid);
    const std::string productText = GuidToText(pc.instance.productGuid);
    // The order decides: a match by product in the mappings file wins over an exact instance match
    // in the defaults file.
    const std::string files[2] = {MappingsFilePath(), DefaultsFilePath()};
    for (const std::string& path : files) {
        IniFile ini = IniFile::Read(path);
        // SaveControlMappings writes Exist as 1; a missing section reads as 0.
        if (ini.GetInt(instanceText, "Exist", 0) != 0) {
            *section = instanceText;
            *file = std::move(ini);
            return true;
        }
        for (const std::string& name : ini.SectionNames()) {
            if (EqualsNoCase(ini.GetString(name, "ProdGuid", "???"), productText)) {
                *section = name;
                *file = std::move(ini);
                return true;
            }
        }
    }
    return false;
}

// UI texts are copied at once: GetUiText may hand out a buffer that its next
// call reuses.
std::string UiText(const TextDatabase& db, int id) {
    return db.GetUiText(id);
}

// Other values can come from a mapping file; they give an empty name, and the menu text then
// starts with ": ".
std::string UseModeText(const TextDatabase& db, int32_t useMode) {
    switch (useMode) {
        case kUseModeDigital:
            return UiText(db, kUiTextUseModeDigital);
        case kUseModeJoystick:
            return UiText(db, kUiTextUseModeJoystick);
        case kUseModeWheel:
            return UiText(db, kUiTextUseModeWheel);
        default:
            return std::string();
    }
}

}  // namespace

// Actions 0..7 work in pairs: 0 with 1, 2 with 3 and so on. ClearDuplicateBindings finds the
// partner as action ^ 1.
const DefaultBindingTable kKeyboardDefaultBindings =
    MakeTable({Key(kScanLeft), Key(kScanRight), Key(kScanUp), Key(kScanDown), Key(kScanA), Key(kScanD),
               Key(kScanW), Key(kScanS)});
// Used without RemapDefaultAxes, so axis 0 is the device's own axis number.
const DefaultBindingTable kGamepadDefaultBindings = MakeTable(
    {Axis(0), Axis(0), Button(0), Button(1), Hat(kHatLeft), Hat(kHatRight), Hat(kHatUp), Hat(kHatDown)});
// Axis numbers here are ordinals: RemapDefaultAxes turns Axis(1) into the second axis the device
// has. Actions 2 and 3 share it.
const DefaultBindingTable kWheelOneAxisDefaultBindings = MakeTable(
    {Axis(0), Axis(0), Axis(1), Axis(1), Hat(kHatLeft), Hat(kHatRight), Hat(kHatUp), Hat(kHatDown)});
// As above, but actions 2 and 3 each have an axis, the second and third present.
const DefaultBindingTable kWheelSeparatePedalsDefaultBindings = MakeTable(
    {Axis(0), Axis(0), Axis(1), Axis(2), Hat(kHatLeft), Hat(kHatRight), Hat(kHatUp), Hat(kHatDown)});
// These are direct axis numbers; CreateDefaultBindings does not remap this table.
const DefaultBindingTable kListedPadDefaultBindings =
    MakeTable({Axis(0), Axis(0), Axis(2), Axis(2), Axis(3), Axis(3), Axis(4), Axis(4)});

// The buffer must hold kGuidTextSize characters. The text is 38 characters and a zero, and it
// names sections in the mapping files, so a changed format would no longer find saved devices.
char* GuidToText(const InputGuid& g, char* buffer) {
    std::snprintf(buffer, kGuidTextSize, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1,
                  g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5],
                  g.data4[6], g.data4[7]);
    return buffer;
}

std::string GuidToText(const InputGuid& guid) {
    char buffer[kGuidTextSize];
    return GuidToText(guid, buffer);
}

// Compared as text without regard to case, so the list may use either case for its hex digits.
bool IsListedPadProduct(const InputGuid& productGuid) {
    const std::string text = GuidToText(productGuid);
    for (const char* listed : kListedPadGuids)
        if (EqualsNoCase(text, listed)) return true;
    return false;
}

std::string MappingsFilePath() {
    return GetDataFolder() + "/" + kMappingsFileName;
}
std::string DefaultsFilePath() {
    return kDefaultsFileName;
}

// Fills the mask that RemapDefaultAxes reads, so it must run before it. Without a device both
// results are zero.
void CountDeviceControls(PlayerControls& pc) {
    pc.controlMask = 0;
    pc.buttonCount = 0;
    if (!pc.device) return;
    char name[kDeviceNameSize];
    for (int b = 0; b < 16; ++b) {
        // Only the success of the call counts, as proof that the control exists; the name is
        // dropped.
        if (pc.device->GetObjectName(ButtonOffset(b), name, sizeof name)) {
            pc.controlMask |= 1u << b;
            ++pc.buttonCount;
        }
    }
    // Offsets in steps of 4 map to bits from 16 up: offset 8 sets bit 18 and offset 44 bit 27.
    // Bits 16..23 are the ones read as axes 0..7.
    for (uint32_t offset = 0; offset <= 44; offset += 4) {
        if (pc.device->GetObjectName(offset, name, sizeof name)) pc.controlMask |= 1u << (16 + offset / 4);
    }
}

DefaultBindingTable& RemapDefaultAxes(const DefaultBindingTable& table, const PlayerControls& pc,
                                      DefaultBindingTable& buffer) {
    // The shared tables are constant, so the changes go into the caller's buffer. The result
    // refers to that buffer and lives no longer than it.
    buffer = table;
    // Only actions 0..3 are remapped; the hat directions of actions 4..7 stay as they are.
    for (size_t a = 0; a < 4; ++a) {
        DefaultBinding& e = buffer[a];
        if (e.type != kBindingAxis && e.type != kBindingHat) continue;
        int wanted = e.index;
        int axis = -1;
        for (int bit = 0; bit < 8; ++bit) {
            if ((pc.controlMask & (1u << (16 + bit))) == 0) continue;
            // Counts down over the axes present. With axes 0, 2 and 5, a wanted 1 drops to 0 at
            // axis 0 and is met at axis 2.
            if (wanted-- == 0) {
                axis = bit;
                break;
            }
        }
        if (axis < 0) {
            // The device has too few axes, so the action starts unbound.
            e.type = kBindingNone;
        } else {
            e.index = static_cast<int16_t>(axis);
        }
    }
    return buffer;
}

void CreateDefaultBindings(PlayerControls& pc) {
    LogLine("Create defaults for: %s\n", pc.instance.instanceName);
    pc.deadZone = 10;
    pc.autoRueck = 1;
    pc.useFF = pc.ffCapable ? 1 : 0;

    // Declared out here because table may point into it until the copy loop below is done.
    DefaultBindingTable remapped;
    const DefaultBindingTable* table = nullptr;
    if (pc.kind == kSlotKeyboard) {
        table = &kKeyboardDefaultBindings;
        pc.useMode = kUseModeDigital;
    } else {
        // Must come before the RemapDefaultAxes calls, which read controlMask.
        CountDeviceControls(pc);
        LogLine("Number of buttons: %i\n", pc.buttonCount);
        const uint32_t type = DeviceTypeOf(pc.instance.deviceType);
        const uint32_t subtype = DeviceSubtypeOf(pc.instance.deviceType);
        // Tested before the device type, so a listed pad gets its own table whatever type it
        // reports.
        if (IsListedPadProduct(pc.instance.productGuid)) {
            table = &kListedPadDefaultBindings;
            pc.useMode = kUseModeJoystick;
        } else if (type == kDeviceTypeGamepad) {
            table = &kGamepadDefaultBindings;
            pc.useMode = kUseModeDigital;
        } else if (type == kDeviceTypeDriving) {
            if (subtype == kDrivingSubtypeLimited || subtype == kDrivingSubtypeCombinedPedals) {
                table = &RemapDefaultAxes(kWheelOneAxisDefaultBindings, pc, remapped);
                pc.useMode = kUseModeWheel;
            } else if (subtype == kDrivingSubtypeDualPedals || subtype == kDrivingSubtypeThreePedals) {
                table = &RemapDefaultAxes(kWheelSeparatePedalsDefaultBindings, pc, remapped);
                pc.useMode = kUseModeWheel;
            } else if (subtype == kDrivingSubtypeHandHeld) {
                table = &kGamepadDefaultBindings;
                pc.useMode = kUseModeJoystick;
            } else {
                // No table is chosen here, so the loop below leaves every action unbound.
                pc.useMode = static_cast<int32_t>(subtype);
            }
        } else if (type == kDeviceTypeFlight) {
            table = &RemapDefaultAxes(kWheelOneAxisDefaultBindings, pc, remapped);
            pc.useMode = kUseModeJoystick;
        } else {
            table = &kGamepadDefaultBindings;
            pc.useMode = kUseModeJoystick;
        }
    }

    for (int a = 0; a < kActionCount; ++a) {
        ActionBinding& b = pc.bindings[a];
        if (table) {
            const DefaultBinding& e = (*table)[static_cast<size_t>(a)];
            b.type = e.type;
            b.device = e.device;
            b.index = e.index;
            b.text[0] = '\0';
        } else {
            b.type = kBindingNone;
        }
    }
    // The copied bindings have empty or old texts until this call.
    BuildBindingTexts(pc, 0);
}

// Each text is rebuilt from type, device, index and sign, so it may be called again at any time
// after a change.
void BuildBindingTexts(PlayerControls& pc, int set) {
    ActionBinding* bindings = BindingSet(pc, set);
    for (int a = 0; a < kActionCount; ++a) {
        ActionBinding& b = bindings[a];
        if (b.type < 0) {
            CopyName("---", b.text, sizeof b.text);
            continue;
        }
        char name[kDeviceNameSize];
        bool named = false;
        // Controls of a game controller are named by the slot's own device; the rest are looked up
        // on the keyboard of slot 0, whichever slot pc is.
        if (b.device == kBindingController && pc.kind == kSlotGameController && pc.device) {
            // The hat's offset is the starting value; buttons and axes replace it.
            uint32_t offset = PovOffset(0);
            if (b.type == kBindingButton) offset = ButtonOffset(b.index);
            if (b.type == kBindingAxis) offset = AxisOffset(b.index);
            named = b.index >= 0 && pc.device->GetObjectName(offset, name, sizeof name);
        } else {
            InputDevice* keyboard = PlayerControlSlots[0].device.get();
            named = keyboard && b.index >= 0 &&
                    keyboard->GetObjectName(static_cast<uint32_t>(b.index), name, sizeof name);
        }
        // A control without a name shows its type and hex index: button 5 gives "?0#$05?". The
        // cast to 16 bits keeps a negative index at four digits, ffff for -1.
        if (!named) {
            std::snprintf(name, sizeof name, "?%01d#$%02x?", static_cast<int>(b.type),
                          static_cast<unsigned>(static_cast<uint16_t>(b.index)));
        }
        if (b.type == kBindingHat) {
            static constexpr const char* kArrows[4] = {"^", ">", "v", "<"};
            const char* arrow = b.index >= 0 && b.index < 4 ? kArrows[b.index] : "?";
            // One arrow, one blank and 29 characters make 31, which with the zero fills the 32
            // bytes of text.
            std::snprintf(b.text, sizeof b.text, "%s %.29s", arrow, name);
        } else if (b.type == kBindingAxis && a >= 8) {
            // Only actions from 8 up show a half of the axis; for 0..7 the axis is shown without a
            // sign.
            std::snprintf(b.text, sizeof b.text, "%c %.29s", (b.sign & 1) != 0 ? '-' : '+', name);
        } else {
            std::snprintf(b.text, sizeof b.text, "%.31s", name);
        }
    }
}

bool IsBindingInRange(const ActionBinding& b) {
    return BindingInRange(b.type, b.device, b.index);
}

void SaveControlMappings(int slot) {
    if (slot < 0 || slot >= kControllerSlots) return;
    const PlayerControls& pc = PlayerControlSlots[slot];
    if (!pc.device) return;
    std::vector<std::pair<std::string, std::string>> values;
    // Seven general keys and up to four per action: 7 + 4 * 32 = 135.
    values.reserve(7 + 4 * kActionCount);
    values.emplace_back("MyName", Quoted(SanitizedName(pc.instance.instanceName)));
    values.emplace_back("Exist", "1");
    values.emplace_back("ProdGuid", Quoted(GuidToText(pc.instance.productGuid)));
    values.emplace_back("UseMode", StrFormat("%i", pc.useMode));
    values.emplace_back("DeadZone", StrFormat("%i", pc.deadZone));
    values.emplace_back("AutoRueck", StrFormat("%i", pc.autoRueck));
    values.emplace_back("UseFF", StrFormat("%i", pc.useFF));
    for (int a = 0; a < kActionCount; ++a) {
        const ActionBinding& b = pc.bindings[a];
        values.emplace_back(StrFormat("Action%02d_Typ", a), StrFormat("%i", b.type));
        // Older Device and Index keys of an unbound action stay in the file. LoadControlMappings
        // ignores them because it stops at a type of -1.
        if (b.type < 0) continue;
        values.emplace_back(StrFormat("Action%02d_Device", a), StrFormat("%i", b.device));
        values.emplace_back(StrFormat("Action%02d_Index", a), StrFormat("%i", b.index));
        if (a >= 8 && b.type == kBindingAxis)
            values.emplace_back(StrFormat("Action%02d_Sign", a), StrFormat("%i", b.sign));
    }
    // Passing the values together rewrites the file once instead of once per key.
    if (!WriteIniStrings(GuidToText(pc.instance.instanceGuid), values, MappingsFilePath()))
        LogLine("Controls: the mappings cannot be written to %s\n", MappingsFilePath().c_str());
}

bool LoadControlMappings(int slot) {
    if (slot < 0 || slot >= kControllerSlots) return false;
    PlayerControls& pc = PlayerControlSlots[slot];
    if (!pc.device) return false;
    std::string section;
    IniFile ini;
    // Nothing in the slot has been changed yet, so after false the former bindings still stand.
    if (!FindSection(pc, &section, &ini)) return false;

    // The last arguments serve for keys the section lacks and are not the values of
    // CreateDefaultBindings: a missing DeadZone gives 2, a new device gets 10.
    pc.useMode = ini.GetInt(section, "UseMode", 0);
    pc.deadZone = ini.GetInt(section, "DeadZone", 2);
    pc.autoRueck = ini.GetInt(section, "AutoRueck", 1);
    pc.useFF = ini.GetInt(section, "UseFF", 0);
    for (int a = 0; a < kActionCount; ++a) {
        ActionBinding& b = pc.bindings[a];
        // A missing type reads as -1, so the action becomes unbound.
        const int32_t type = ini.GetInt(section, StrFormat("Action%02d_Typ", a), -1);
        if (type == kBindingNone) {
            b.type = kBindingNone;  // device, index and sign stay
            continue;
        }
        // A type below -1 needs no further keys, since the range check rejects it anyway.
        const int32_t device = type >= 0 ? ini.GetInt(section, StrFormat("Action%02d_Device", a), 0) : 0;
        const int32_t index = type >= 0 ? ini.GetInt(section, StrFormat("Action%02d_Index", a), 0) : 0;
        const int32_t sign =
            (a >= 8 && type == kBindingAxis) ? ini.GetInt(section, StrFormat("Action%02d_Sign", a), 0) : 0;
        // Must stay ahead of the casts below, which could turn a large number into a valid one.
        if (!BindingInRange(type, device, index)) {
            // Written by hand or damaged: a control outside the device state
            // is no control.
            LogLine("Action%02d of %s names no control (type %i, device %i, index %i)\n", a, section.c_str(),
                    type, device, index);
            ClearBinding(b);
            continue;
        }
        b.type = static_cast<int16_t>(type);
        b.device = static_cast<int16_t>(device);
        b.index = static_cast<int16_t>(index);
        // Only bit 0 has a meaning: 3 in the file becomes 1.
        b.sign = static_cast<int16_t>(sign & 1);
    }
    BuildBindingTexts(pc, 0);
    return true;
}

// Works on the edit set and returns the lowest action that lost its binding, or -1. Further
// duplicates are cleared too but not reported.
int ClearDuplicateBindings(int slot, int action, int type, int device, int index, int sign) {
    if (slot < 0 || slot >= kControllerSlots) return -1;
    ActionBinding* set = PlayerControlSlots[slot].editBindings;
    int first = -1;
    for (int k = 0; k < kActionCount; ++k) {
        if (k == action) continue;
        // For action 2 the partner is 3, for action 5 it is 4. Without this, binding an axis to
        // one of a pair would unbind the other.
        if (type == kBindingAxis && action < 8 && k == (action ^ 1)) continue;  // the pair may share one axis
        ActionBinding& b = set[k];
        if (b.type != type || b.device != device || b.index != index) continue;
        // The two halves of an axis are separate controls when both actions are 8 or higher. An
        // action below 8 uses the whole axis, so there the sign does not prevent a clash.
        if (action >= 8 && k >= 8 && b.sign != sign) continue;
        ClearBinding(b);
        if (first < 0) first = k;
    }
    return first;
}

// Runs in the caller's thread and has no time limit. Arguments out of range return the untouched
// default result.
CaptureResult CaptureBinding(int slot, int action) {
    CaptureResult result;
    if (slot < 0 || slot >= kControllerSlots || action < 0 || action >= kActionCount) return result;
    // Otherwise the key or button that started the capture would be taken as the new control.
    if (!WaitForRelease(slot)) {
        result.quit = true;
        return result;
    }
    JoystickState snapshot[kControllerSlots];
    // Taken after the release, as the rest position from which DetectControl measures axis
    // movement.
    std::memcpy(snapshot, JoystickStates, sizeof snapshot);
    for (;;) {
        if (QuitRequestedNow()) {
            result.quit = true;
            return result;
        }
        if (DetectControl(slot, action, snapshot, &result.clearedAction)) break;
        CaptureWait();
    }
    // Set 1 is the edit set, where both the new binding and any cleared duplicates were changed.
    BuildBindingTexts(PlayerControlSlots[slot], 1);
    // Keeps the new control from acting on the caller while it is still held. On a quit here the
    // binding is already in the edit set.
    if (!WaitForRelease(slot)) {
        result.quit = true;
        return result;
    }
    // One more 50 ms and a fresh poll before the caller goes on.
    CaptureWait();
    return result;
}

// Keeps the bare pointer, so the database must outlive its use here or be replaced by null first.
void SetBindingTextDatabase(TextDatabase* database) {
    g_textDatabase = database;
}

void FillBindingTexts() {
    // The active slot is an index into PlayerControlSlots, so it is checked before use.
    if (!g_textDatabase || ActiveSlot < 0 || ActiveSlot >= kControllerSlots) return;
    TextDatabase& db = *g_textDatabase;
    const PlayerControls& pc = PlayerControlSlots[ActiveSlot];
    const std::string keyboard = UiText(db, kUiTextKeyboard);
    const std::string deviceName = ActiveSlot == 0 ? keyboard : UseModeText(db, pc.useMode);
    // Entry i goes to cell i + 1, so cell 0 of the row is not written. The texts come from
    // bindings, so a captured control appears only once it is there and not just in the edit set.
    for (int i = 0; i < kMenuActionCount; ++i) {
        const ActionBinding& b = pc.bindings[kMenuActions[i]];
        // ClearBinding sets the device to the keyboard, so a cleared action shows the keyboard's
        // name followed by "---".
        const std::string& name = b.device == kBindingKeyboard ? keyboard : deviceName;
        // A missing cell is the shared empty cell, which keeps its text.
        db.GetCell(kBindingTextTable, kBindingTextRow, i + 1)
            .SetText(StrFormat("%s: %.*s", name.c_str(), kBindingTextSize, b.text));
    }
}

}  // namespace bm
