#pragma once
// Control bindings of the controller slots: the default bindings of a device
// when it is found, the mapping files ("CtrlMappings.ini" in the data folder,
// written by the controls page; "CtrlDefaults.ini" in the game folder, read
// only), the capture of a new control for an action, duplicate removal and
// the display texts of the bindings and of the controls menu.
//
// The mapping files have one section per device, named by its instance
// identity as text; a device finds its settings in the section of its own
// identity, else in the first section with its product identity.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/input/action_binding.h"
#include "platform/input/input.h"
#include "platform/text/text_database.h"

namespace bm {

// One entry of a default binding table (the sign is never set by a table).
struct DefaultBinding {
    int16_t type;
    int16_t device;
    int16_t index;
};

using DefaultBindingTable = std::array<DefaultBinding, kActionCount>;

extern const DefaultBindingTable kKeyboardDefaultBindings;
extern const DefaultBindingTable kGamepadDefaultBindings;
extern const DefaultBindingTable kWheelOneAxisDefaultBindings;  // also flight controllers
extern const DefaultBindingTable kWheelSeparatePedalsDefaultBindings;
extern const DefaultBindingTable kListedPadDefaultBindings;

// Product identities of the pads with their own default table.
inline constexpr const char* kListedPadGuids[2] = {"{028E045E-0000-0000-0000-504944564944}",
                                                   "{02A1045E-0000-0000-0000-504944564944}"};

// Whether a product identity is one of the listed pads.
bool IsListedPadProduct(const InputGuid& productGuid);

// The actions the controls menu shows, in its order.
inline constexpr int kMenuActionCount = 17;
inline constexpr int kMenuActions[kMenuActionCount] = {4,  5,  6,  7,  8,  9,  10, 13, 14,
                                                       18, 19, 20, 24, 25, 26, 27, 28};

// UI texts naming the devices in the menu texts.
inline constexpr int kUiTextKeyboard = 836;
inline constexpr int kUiTextUseModeDigital = 476;
inline constexpr int kUiTextUseModeJoystick = 828;
inline constexpr int kUiTextUseModeWheel = 478;

// Where the menu texts go: table 146, row 1, cells 1..17.
inline constexpr int kBindingTextTable = 146;
inline constexpr int kBindingTextRow = 1;

inline constexpr const char* kMappingsFileName = "CtrlMappings.ini";
inline constexpr const char* kDefaultsFileName = "CtrlDefaults.ini";

// Default settings and active bindings of a slot with a device.
void CreateDefaultBindings(PlayerControls& slot);

// Fills the slot's control mask and button count from the device's controls.
void CountDeviceControls(PlayerControls& slot);

// Copies a default table into buffer with its first four axis entries mapped
// to the axes the device has (entry index k = the (k+1)-th present axis; none
// when there are fewer); returns buffer.
DefaultBindingTable& RemapDefaultAxes(const DefaultBindingTable& table, const PlayerControls& slot,
                                      DefaultBindingTable& buffer);

// Fills the display text of all 32 bindings of a set (0 active, 1 edit).
void BuildBindingTexts(PlayerControls& slot, int set);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case; the buffer form needs
// kGuidTextSize bytes and returns the buffer.
inline constexpr size_t kGuidTextSize = 39;
char* GuidToText(const InputGuid& guid, char* buffer);
std::string GuidToText(const InputGuid& guid);

// The game paths of the two files.
std::string MappingsFilePath();
std::string DefaultsFilePath();

// Writes the settings and active set of slot 0..3 to the mapping file.
void SaveControlMappings(int slot);

// Loads settings and active set of slot 0..3 from the mapping files; false
// (defaults kept) when the slot is empty or no section matches. Bindings that
// name a control outside the device state become none.
[[nodiscard]] bool LoadControlMappings(int slot);

// A binding whose index addresses a control inside the device state.
bool IsBindingInRange(const ActionBinding& binding);

// The result of a capture.
struct CaptureResult {
    bool quit = false;       // the program was asked to quit during the capture
    int clearedAction = -1;  // the first other action that lost its control to the new one, or -1
};

// Waits for a new control for an action of a slot's edit set (Escape clears
// the action) and stores it there.
[[nodiscard]] CaptureResult CaptureBinding(int slot, int action);

// Clears every other action of the slot's edit set bound to the same control
// (an axis may stay shared by the two halves of an analog pair); returns the
// first cleared action or -1.
int ClearDuplicateBindings(int slot, int action, int type, int device, int index, int sign);

// The database the menu texts come from (UI texts 836, 476, 828, 478) and go
// to (table 146, row 1, cells 1..17): the front end's. The front end sets it
// when it has built its database and clears it before destroying it; while it
// is null FillBindingTexts writes nothing.
void SetBindingTextDatabase(TextDatabase* database);

// Writes the 17 menu texts of the active slot.
void FillBindingTexts();

}  // namespace bm
