/*
 * Reads keyboard, mouse and joysticks through SDL and offers them as the program's input devices
 * and force effects. One shared state object holds the pad list, the wheel count and the pending
 * key presses; the backend, its devices and its effects all keep it alive. The caller runs Update
 * once per poll, which refreshes SDL's joysticks and scans for pads that came or went, and then
 * reads the devices. A pad that is unplugged keeps its entry, so device objects and effects that
 * point to it resume when the same identity is attached again.
 */
#include "platform/sdl/sdl_input_backend.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/input/control_bindings.h"
#include "platform/input/input.h"
#include "platform/input/input_names.h"
#include "platform/log.h"
#include "platform/sdl/sdl_pump.h"

namespace bm {
namespace {

// One joystick identity, attached or not. Devices and effects hold plain pointers to it, so an
// entry must stay at its address once it has been opened; the list stores unique_ptr for that
// reason and drops an entry only when its very first open fails.
struct SdlPad {
    DeviceInstance instance;
    std::string portKey;
    SDL_JoystickID id = -1;
    // Null while the pad is detached, which is the test used throughout. When controller is set,
    // this handle belongs to the controller and is not closed separately.
    SDL_Joystick* joystick = nullptr;
    SDL_GameController* controller = nullptr;  // listed pads with a controller mapping
    SDL_Haptic* haptic = nullptr;
    unsigned hapticGeneration = 0;  // counts the haptic opens, so effects notice a re-plug
    unsigned hapticFeatures = 0;
    int axes = 0;
    int buttons = 0;
    int hats = 0;
    bool enumerated = false;  // handed out by EnumDevices and attached since
    bool reported = false;    // handed out by TakeAttachedDevice since it was last attached
    // Live SdlJoystickDevice objects on this pad. While it is above zero, a re-plug is not
    // reported as a new device, because its holder simply reads on.
    int deviceObjects = 0;
};

// The physical port of joystick device_index, from its device node's sysfs
// entry; empty when there is none (virtual devices, other systems). Only
// resolves a link: no file is opened.
std::string SysfsPortKey(int deviceIndex) {
    const char* path = SDL_JoystickPathForIndex(deviceIndex);
    if (!path) return std::string();
    // The slash stays in node, so it can be appended directly: "/dev/input/event5" gives "/event5"
    // and then the link "/sys/class/input/event5/device".
    const char* node = std::strrchr(path, '/');
    if (!node || std::strncmp(path, "/dev/input/", 11) != 0) return std::string();
    std::string link("/sys/class/input");
    link.append(node);
    link.append("/device");
    char resolved[PATH_MAX];
    // The resolved target names the hardware's place in the device tree, while the event number in
    // the link can change with each plug-in.
    if (!::realpath(link.c_str(), resolved)) return std::string();
    return StablePortPath(resolved);
}

// Owned jointly through shared_ptr, so SDL's handles are closed only after the backend and the
// last device and effect are gone. It expects the joystick and game controller subsystems to be
// running already.
struct SdlInputState {
    std::vector<std::unique_ptr<SdlPad>> pads;
    std::atomic<int32_t> wheel{0};  // wheel movement since the last mouse read, 120 per notch
    // Keys pressed since the last keyboard read, by scan code: a key pressed
    // and released again between two reads reads as down once.
    std::atomic<uint8_t> pressedSinceRead[kKeyboardStateSize] = {};
    bool hapticStarted = false;

    SdlInputState() {
        // A failed haptic start is not an error: input works as usual and Open then leaves haptic
        // null for each pad.
        hapticStarted = SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;
        // SDL keeps this raw pointer until the destructor removes the watch, so the object must
        // not be copied or moved.
        SDL_AddEventWatch(&SdlInputState::WatchEvents, this);
        // The poll updates the joysticks once (Update, before the devices are
        // read); the window's message pump would otherwise update them again.
        SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
    }

    // The watch goes first, so no event reaches a half-destroyed object, and the pads are closed
    // before their subsystems quit. The last call balances the SDL_InitSubSystem in
    // CreateSdlInputBackend, not one in the constructor.
    ~SdlInputState() {
        SDL_ResetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS);
        SDL_DelEventWatch(&SdlInputState::WatchEvents, this);
        for (auto& pad : pads)
            Close(*pad);
        if (hapticStarted) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
    }

    SdlInputState(const SdlInputState&) = delete;
    SdlInputState& operator=(const SdlInputState&) = delete;

    // Runs on the thread that queues the event: the main thread's pump.
    static int SDLCALL WatchEvents(void* userdata, SDL_Event* event) {
        auto* self = static_cast<SdlInputState*>(userdata);
        if (event->type == SDL_MOUSEWHEEL) {
            int32_t notches = event->wheel.y;
            // SDL reports a flipped wheel with the opposite sign; negating it keeps one direction
            // for both settings. Two notches up then add 240.
            if (event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
            self->wheel.fetch_add(notches * 120);
        } else if (event->type == SDL_KEYDOWN && event->key.repeat == 0) {
            const uint8_t code = ScanCodeFromSdl(event->key.keysym.scancode);
            if (code != 0) self->pressedSinceRead[code].store(1);
        }
        // SDL ignores the result of an event watch, so the event stays queued for the message
        // pump.
        return 0;
    }

    // Also returns entries whose pad is detached; callers have to check joystick before they use
    // the hardware.
    SdlPad* Find(const InputGuid& guid) {
        for (auto& pad : pads)
            if (pad->instance.instanceGuid == guid) return pad.get();
        return nullptr;
    }

    // Frees the handles but keeps the identity, the names and hapticGeneration, so that a later
    // Open can revive the same entry. Calling it on a closed pad does nothing.
    static void Close(SdlPad& pad) {
        // The haptic handle was opened from the joystick, so it has to go before it.
        if (pad.haptic) SDL_HapticClose(pad.haptic);
        if (pad.controller) {
            // Closing the controller also closes the joystick it opened; closing both would
            // release that joystick twice.
            SDL_GameControllerClose(pad.controller);
        } else if (pad.joystick) {
            SDL_JoystickClose(pad.joystick);
        }
        pad.haptic = nullptr;
        pad.controller = nullptr;
        pad.joystick = nullptr;
        pad.id = -1;
    }

    // Fills the entry from SDL's device at deviceIndex and returns false only when no joystick
    // handle could be had. Trouble with force feedback leaves haptic null and still counts as
    // success.
    bool Open(SdlPad& pad, int deviceIndex, uint16_t vendorId, uint16_t productId) {
        const bool isController = SDL_IsGameController(deviceIndex) == SDL_TRUE;
        // The fixed pad layout is used only for products on the list that SDL also has a mapping
        // for. Other devices are read as raw axes, hats and buttons.
        if (IsListedPadProduct(MakeProductGuid(vendorId, productId)) && isController) {
            pad.controller = SDL_GameControllerOpen(deviceIndex);
            if (pad.controller) pad.joystick = SDL_GameControllerGetJoystick(pad.controller);
        }
        // Reached by raw joysticks and also by a listed pad whose controller could not be opened.
        if (!pad.joystick) pad.joystick = SDL_JoystickOpen(deviceIndex);
        if (!pad.joystick) return false;
        // The instance id stays the same while the pad is attached, whereas device indices shift
        // as others come and go. Scan recognises open pads by it.
        pad.id = SDL_JoystickInstanceID(pad.joystick);
        pad.axes = SDL_JoystickNumAxes(pad.joystick);
        pad.buttons = SDL_JoystickNumButtons(pad.joystick);
        pad.hats = SDL_JoystickNumHats(pad.joystick);

        DeviceInstance& inst = pad.instance;
        inst.productGuid = MakeProductGuid(vendorId, productId);
        inst.deviceType = DeviceTypeFromSdl(SDL_JoystickGetType(pad.joystick), pad.axes, isController);
        const char* name = SDL_JoystickName(pad.joystick);
        CopyName(name ? name : "Joystick", inst.instanceName, sizeof inst.instanceName);
        CopyName(name ? name : "Joystick", inst.productName, sizeof inst.productName);
        inst.usagePage = 1;
        // HID usages on the generic desktop page: 5 is a game pad, 4 a joystick.
        inst.usage = DeviceTypeOf(inst.deviceType) == kDeviceTypeGamepad ? 5 : 4;

        pad.hapticFeatures = 0;
        // The query returns -1 on error, so it is compared with 1 instead of being tested for
        // nonzero.
        if (hapticStarted && SDL_JoystickIsHaptic(pad.joystick) == 1) {
            pad.haptic = SDL_HapticOpenFromJoystick(pad.joystick);
            if (pad.haptic) {
                // Effect ids belong to one open of the haptic device. The new number tells each
                // SdlEffect that its id is out of date.
                ++pad.hapticGeneration;
                pad.hapticFeatures = SDL_HapticQuery(pad.haptic);
                if (pad.hapticFeatures & SDL_HAPTIC_GAIN) SDL_HapticSetGain(pad.haptic, 100);
            }
        }
        return true;
    }

    // Notices joysticks that went away or came (back).
    void Scan() {
        // Removals are handled before arrivals, so a pad that was re-plugged between two scans
        // finds its old entry free and is not taken for a second device.
        for (auto& pad : pads) {
            if (pad->joystick && SDL_JoystickGetAttached(pad->joystick) != SDL_TRUE) {
                LogLine("Input device removed: %s\n", pad->instance.instanceName);
                Close(*pad);
                // When it comes back without a device object holding it, it is news.
                pad->enumerated = false;
                pad->reported = false;
            }
        }
        const int count = SDL_NumJoysticks();
        // The index i is valid only within this pass; what is kept is the instance id that Open
        // stores.
        for (int i = 0; i < count; ++i) {
            const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
            if (id < 0) continue;
            bool known = false;
            for (auto& pad : pads)
                known = known || (pad->joystick && pad->id == id);
            if (known) continue;

            const uint16_t vendorId = SDL_JoystickGetDeviceVendor(i);
            const uint16_t productId = SDL_JoystickGetDeviceProduct(i);
            std::string portKey = SysfsPortKey(i);
            if (portKey.empty()) {
                // No physical port known: count the attached devices of the same product.
                int ordinal = 0;
                // Without a port, the first attached pad of a product gets the key "#0" and a
                // second one "#1". Detached entries are not counted.
                for (auto& pad : pads)
                    if (pad->joystick && pad->instance.productGuid == MakeProductGuid(vendorId, productId))
                        ++ordinal;
                portKey.assign(1, '#');
                portKey.append(std::to_string(ordinal));
            }
            InputGuid guid = MakeJoystickInstanceGuid(vendorId, productId, portKey);
            SdlPad* pad = Find(guid);
            // Stops at an identity that is unused or belongs to a detached entry. With "#1" taken
            // by attached hardware the next try is "#1+", then "#1++".
            while (pad && pad->joystick) {  // the identity is taken by attached hardware
                portKey += "+";
                guid = MakeJoystickInstanceGuid(vendorId, productId, portKey);
                pad = Find(guid);
            }
            // A detached entry with this identity is reused, which is what brings its existing
            // device objects and effects back to life.
            const bool isNew = pad == nullptr;
            if (isNew) {
                pads.push_back(std::make_unique<SdlPad>());
                pad = pads.back().get();
                pad->instance.instanceGuid = guid;
                pad->portKey = portKey;
            }
            if (!Open(*pad, i, vendorId, productId)) {
                // The new entry is the last one and nothing points to it yet, so it can be
                // removed. An older entry stays detached, and the next scan tries it again.
                if (isNew) pads.pop_back();
                continue;
            }
            LogLine("Input device attached: %s (%04x:%04x) %s\n", pad->instance.instanceName, vendorId,
                    productId, GuidToText(guid).c_str());
        }
    }
};

// A force effect that outlives its hardware. It keeps the full parameters, the running flag and
// the iteration count itself, and every operation that needs the device first calls Load, which
// uploads the effect again after a re-plug.
class SdlEffect : public InputEffect {
public:
    SdlEffect(std::shared_ptr<SdlInputState> state, SdlPad* pad, const SDL_HapticEffect& effect)
        : state_(std::move(state)), pad_(pad), effect_(effect) {}

    ~SdlEffect() override { Destroy(); }

    // Makes id_ valid for the current haptic open, or returns false when the pad is away or
    // refuses the effect. For example, an effect uploaded in generation 1 is created anew once a
    // re-plug has raised the pad's count to 2.
    bool Load() {
        if (!pad_->haptic) return false;
        if (id_ >= 0 && generation_ == pad_->hapticGeneration) return true;
        id_ = SDL_HapticNewEffect(pad_->haptic, &effect_);
        generation_ = pad_->hapticGeneration;
        if (id_ < 0) return false;
        // An effect that was playing when the pad went away starts again with its last iteration
        // count.
        if (running_) SDL_HapticRunEffect(pad_->haptic, id_, iterations_);
        return true;
    }

    InputResult Start(uint32_t iterations) override {
        iterations_ = iterations == kEffectInfinite ? SDL_HAPTIC_INFINITY : iterations;
        // Set before Load, so that a start requested while the pad is away is remembered and
        // carried out by the first Load that succeeds.
        running_ = true;
        if (!Load()) return InputResult::InputLost;
        return SDL_HapticRunEffect(pad_->haptic, id_, iterations_) == 0 ? InputResult::Ok
                                                                        : InputResult::Failed;
    }

    InputResult Stop() override {
        // Cleared before Load; otherwise a fresh upload after a re-plug would start the very
        // effect that is to be stopped.
        running_ = false;
        if (!Load()) return InputResult::InputLost;
        return SDL_HapticStopEffect(pad_->haptic, id_) == 0 ? InputResult::Ok : InputResult::Failed;
    }

    InputResult GetStatus(bool* playing) override {
        if (!Load()) return InputResult::InputLost;
        // Not every device can report the state of an effect. On this and every other failure
        // *playing is left unchanged.
        if ((pad_->hapticFeatures & SDL_HAPTIC_STATUS) == 0) return InputResult::Failed;
        const int status = SDL_HapticGetEffectStatus(pad_->haptic, id_);
        if (status < 0) return InputResult::Failed;
        *playing = status == 1;
        return InputResult::Ok;
    }

    // Only the parts named in flags change. They are written to effect_ before Load, so changes
    // made while the pad is away are part of the next upload.
    InputResult SetParameters(const EffectParameters& p, uint32_t flags) override {
        if (effect_.type == SDL_HAPTIC_CONSTANT) {
            if (flags & kEffectParamDirection) SetDirection(effect_.constant.direction, p);
            if (flags & kEffectParamTypeSpecific) effect_.constant.level = Level(p.magnitude);
        } else {
            if (flags & kEffectParamDirection) SetDirection(effect_.periodic.direction, p);
            if (flags & kEffectParamTypeSpecific) SetPeriodic(effect_.periodic, p);
        }
        if (!Load()) return InputResult::InputLost;
        return SDL_HapticUpdateEffect(pad_->haptic, id_, &effect_) == 0 ? InputResult::Ok
                                                                        : InputResult::Failed;
    }

    // Frees the effect's slot on the device only. The parameters stay, so a later Start uploads it
    // again.
    InputResult Unload() override {
        Destroy();
        running_ = false;
        return InputResult::Ok;
    }

    // Limits the magnitude to plus or minus kEffectNominalMax, then scales it to SDL's range. The
    // nominal maximum gives 32767, and so does twice that value, which without the limit would not
    // fit 16 bits.
    static Sint16 Level(int32_t magnitude) {
        const int32_t m = magnitude < -kEffectNominalMax  ? -kEffectNominalMax
                          : magnitude > kEffectNominalMax ? kEffectNominalMax
                                                          : magnitude;
        return static_cast<Sint16>(m * 32767 / kEffectNominalMax);
    }

    static void SetDirection(SDL_HapticDirection& d, const EffectParameters& p) {
        d.type = SDL_HAPTIC_CARTESIAN;
        // One axis: the force acts along X; the sign of the magnitude sets its side.
        d.dir[0] = (p.direction[0] == 0 && p.direction[1] == 0) ? 1 : p.direction[0];
        // With one axis, a direction of (0, 0) becomes (1, 0, 0). With two axes, (3, 4) is passed
        // as (3, 4, 0), where only the proportion counts.
        d.dir[1] = p.axisCount > 1 ? p.direction[1] : 0;
        d.dir[2] = 0;
    }

    static void SetPeriodic(SDL_HapticPeriodic& periodic, const EffectParameters& p) {
        periodic.magnitude = Level(p.magnitude);
        periodic.offset = Level(p.offset);
        // SDL takes the phase in hundredths of a degree, so a full turn wraps: 45000 becomes 9000.
        periodic.phase = static_cast<Uint16>(p.phase % 36000u);
        // SDL wants milliseconds in 16 bits: 20000 microseconds give 20, and anything above 65.535
        // seconds is held at 65535 instead of wrapping to a short period.
        periodic.period = static_cast<Uint16>(std::min<uint32_t>(p.periodMicroseconds / 1000u, 65535u));
    }

private:
    // An id from an earlier haptic open is only forgotten, never destroyed, because the same
    // number may now name another effect on the device.
    void Destroy() {
        if (id_ >= 0 && pad_->haptic && generation_ == pad_->hapticGeneration)
            SDL_HapticDestroyEffect(pad_->haptic, id_);
        id_ = -1;
    }

    // Keeps the pad behind pad_ alive, even when the backend has already been destroyed.
    std::shared_ptr<SdlInputState> state_;
    SdlPad* pad_;
    SDL_HapticEffect effect_;
    int id_ = -1;
    unsigned generation_ = 0;
    bool running_ = false;
    Uint32 iterations_ = SDL_HAPTIC_INFINITY;
};

// Common behaviour of the three device kinds. Reads of a foreign kind fail, settings without
// meaning here succeed, and each subclass overrides the one read that fits its native format.
class SdlDeviceBase : public InputDevice {
public:
    explicit SdlDeviceBase(std::shared_ptr<SdlInputState> state, DeviceDataFormat native)
        : state_(std::move(state)), native_(native) {}

    InputResult SetDataFormat(DeviceDataFormat format) override {
        // The format is stored even when it is refused, so reads after a wrong choice fail until
        // the native format is set.
        format_ = format;
        return format == native_ ? InputResult::Ok : InputResult::Failed;
    }
    InputResult SetCooperativeLevel(uint32_t) override { return InputResult::Ok; }
    InputResult Acquire() override {
        if (!Present()) return InputResult::Failed;
        acquired_ = true;
        return InputResult::Ok;
    }
    InputResult Unacquire() override {
        acquired_ = false;
        return InputResult::Ok;
    }
    InputResult Poll() override { return Present() ? InputResult::Ok : InputResult::InputLost; }
    InputResult ReadKeyboard(uint8_t (&)[kKeyboardStateSize]) override { return InputResult::Failed; }
    InputResult ReadMouse(MouseState*) override { return InputResult::Failed; }
    InputResult ReadJoystick(JoystickState*) override { return InputResult::Failed; }
    InputResult SetDeadZone(uint32_t) override { return InputResult::Ok; }
    InputResult SetAutoCenter(bool) override { return InputResult::Ok; }
    std::unique_ptr<InputEffect> CreateEffect(EffectKind, const EffectParameters&) override {
        return nullptr;
    }

protected:
    // Keyboard and mouse count as always attached; joysticks override this.
    virtual bool Present() const { return true; }

    // Presence is tested before acquisition, so an unplugged pad answers InputLost whether or not
    // it was acquired. Unplugging does not clear acquired_, so a pad that returns can be read
    // without a new Acquire.
    InputResult CheckRead(DeviceDataFormat format) const {
        if (format != format_ || format != native_) return InputResult::Failed;
        if (!Present()) return InputResult::InputLost;
        if (!acquired_) return InputResult::NotAcquired;
        return InputResult::Ok;
    }

    std::shared_ptr<SdlInputState> state_;

private:
    DeviceDataFormat native_;
    DeviceDataFormat format_ = DeviceDataFormat::None;
    bool acquired_ = false;
};

class SdlKeyboard : public SdlDeviceBase {
public:
    explicit SdlKeyboard(std::shared_ptr<SdlInputState> state)
        : SdlDeviceBase(std::move(state), DeviceDataFormat::Keyboard) {}

    InputResult GetCapabilities(DeviceCaps* caps) override {
        *caps = SystemKeyboardCaps();
        return InputResult::Ok;
    }

    InputResult ReadKeyboard(uint8_t (&keys)[kKeyboardStateSize]) override {
        if (InputResult r = CheckRead(DeviceDataFormat::Keyboard); r != InputResult::Ok) return r;
        int count = 0;
        // The array belongs to SDL and is indexed by SDL's own scancodes, so each pressed entry is
        // translated to the scan code that keys uses.
        const Uint8* sdlKeys = SDL_GetKeyboardState(&count);
        std::memset(keys, 0, sizeof keys);
        for (int i = 0; i < count; ++i) {
            if (sdlKeys[i] == 0) continue;
            const uint8_t code = ScanCodeFromSdl(static_cast<SDL_Scancode>(i));
            if (code != 0) keys[code] = 0x80;
        }
        // A press that SDL's state no longer shows (the key went up again
        // before this read) still counts for this read.
        for (size_t code = 0; code < kKeyboardStateSize; ++code) {
            // Reading and clearing in one atomic step loses no press that arrives in between. The
            // flags are shared by all keyboard objects of this state, so the first successful read
            // consumes them.
            if (state_->pressedSinceRead[code].exchange(0) != 0) keys[code] = 0x80;
        }
        return InputResult::Ok;
    }

    bool GetObjectName(uint32_t offset, char* name, size_t size) override {
        return FormatKeyObjectName(offset, name, size);
    }
};

class SdlMouse : public SdlDeviceBase {
public:
    explicit SdlMouse(std::shared_ptr<SdlInputState> state)
        : SdlDeviceBase(std::move(state), DeviceDataFormat::Mouse) {}

    InputResult GetCapabilities(DeviceCaps* caps) override {
        *caps = SystemMouseCaps();
        return InputResult::Ok;
    }

    // Movement and wheel are counted since the previous read and are reset by it, so two readers
    // would split them between each other. A read refused by CheckRead leaves both to accumulate.
    InputResult ReadMouse(MouseState* state) override {
        if (InputResult r = CheckRead(DeviceDataFormat::Mouse); r != InputResult::Ok) return r;
        int x = 0, y = 0;
        const Uint32 buttons = SDL_GetRelativeMouseState(&x, &y);
        *state = MouseState{};
        state->x = x;
        state->y = y;
        state->z = state_->wheel.exchange(0);
        state->buttons[0] = (buttons & SDL_BUTTON_LMASK) ? 0x80 : 0;
        state->buttons[1] = (buttons & SDL_BUTTON_RMASK) ? 0x80 : 0;
        state->buttons[2] = (buttons & SDL_BUTTON_MMASK) ? 0x80 : 0;
        state->buttons[3] = (buttons & SDL_BUTTON_X1MASK) ? 0x80 : 0;
        return InputResult::Ok;
    }

    // The offsets step by 4 for the axes and by 1 for the buttons, in the order ReadMouse fills
    // them: 13 is buttons[1], the right button. An offset in between, such as 5, has no name.
    bool GetObjectName(uint32_t offset, char* name, size_t size) override {
        static constexpr const char* kNames[] = {"X Axis",       "Y Axis",        "Wheel",   "Left Button",
                                                 "Right Button", "Middle Button", "Button 4"};
        static constexpr uint32_t kOffsets[] = {0, 4, 8, 12, 13, 14, 15};
        for (size_t i = 0; i < std::size(kOffsets); ++i) {
            if (kOffsets[i] == offset) {
                CopyName(kNames[i], name, size);
                return true;
            }
        }
        return false;
    }
};

// Stays valid while its pad is unplugged: reads then return InputLost, and they work again once
// Scan has reopened the same entry.
class SdlJoystickDevice : public SdlDeviceBase {
public:
    SdlJoystickDevice(std::shared_ptr<SdlInputState> state, SdlPad* pad)
        : SdlDeviceBase(std::move(state), DeviceDataFormat::Joystick), pad_(pad) {
        ++pad_->deviceObjects;
    }
    // The base class releases its share of the state only after this body has run, so pad_ is
    // still valid here.
    ~SdlJoystickDevice() override { --pad_->deviceObjects; }

    InputResult GetCapabilities(DeviceCaps* caps) override {
        *caps = DeviceCaps{};
        caps->flags = Present() ? uint32_t{kCapsAttached} : 0u;
        caps->deviceType = pad_->instance.deviceType;
        // A listed pad reports the fixed layout that ReadListedPad fills, whatever the raw
        // joystick offers.
        if (pad_->controller) {
            caps->axes = 5;
            caps->buttons = 10;
            caps->povs = 1;
        } else {
            // The limits of 8 axes, 32 buttons and 4 hats match those in ReadJoystick, so nothing
            // is announced that is never read.
            caps->axes = static_cast<uint32_t>(std::min(pad_->axes, 8));
            caps->buttons = static_cast<uint32_t>(std::min(pad_->buttons, 32));
            caps->povs = static_cast<uint32_t>(std::min(pad_->hats, 4));
        }
        if (pad_->haptic && (pad_->hapticFeatures & SDL_HAPTIC_CONSTANT)) caps->flags |= kCapsForceFeedback;
        return InputResult::Ok;
    }

    InputResult ReadJoystick(JoystickState* state) override {
        if (InputResult r = CheckRead(DeviceDataFormat::Joystick); r != InputResult::Ok) return r;
        *state = NeutralJoystickState();
        if (pad_->controller) {
            ReadListedPad(pad_->controller, state);
            return InputResult::Ok;
        }
        SDL_Joystick* joy = pad_->joystick;
        for (int i = 0; i < std::min(pad_->axes, 8); ++i)
            state->axis[i] = AxisFromSdl(SDL_JoystickGetAxis(joy, i));
        for (int i = 0; i < std::min(pad_->hats, 4); ++i)
            state->pov[i] = PovFromSdlHat(SDL_JoystickGetHat(joy, i));
        for (int i = 0; i < std::min(pad_->buttons, 32); ++i)
            state->buttons[i] = SDL_JoystickGetButton(joy, i) ? 0x80 : 0;
        return InputResult::Ok;
    }

    bool GetObjectName(uint32_t offset, char* name, size_t size) override {
        if (pad_->controller) return FormatListedPadObjectName(offset, name, size);
        // Axes and hats take 4 bytes each and buttons one, so offset 8 is axis 2 and needs at
        // least three axes, while offset 6 falls inside an axis and is refused.
        if (offset < kOffsetPov0) {
            if (offset % 4 != 0 || static_cast<int>(offset / 4) >= pad_->axes) return false;
        } else if (offset < kOffsetButton0) {
            if (offset % 4 != 0 || static_cast<int>((offset - kOffsetPov0) / 4) >= pad_->hats) return false;
        } else if (static_cast<int>(offset - kOffsetButton0) >= pad_->buttons) {
            return false;
        }
        return FormatJoystickObjectName(offset, name, size);
    }

    InputResult SetAutoCenter(bool on) override {
        if (!pad_->haptic) return InputResult::Failed;
        // A device with effects but no auto-centre has nothing to switch, so the request succeeds.
        if ((pad_->hapticFeatures & SDL_HAPTIC_AUTOCENTER) == 0) return InputResult::Ok;
        return SDL_HapticSetAutocenter(pad_->haptic, on ? 100 : 0) == 0 ? InputResult::Ok
                                                                        : InputResult::Failed;
    }

    std::unique_ptr<InputEffect> CreateEffect(EffectKind kind, const EffectParameters& p) override {
        if (!pad_->haptic) return nullptr;
        SDL_HapticEffect effect;
        // Fields not set below, such as delay, envelope and trigger button, thereby stay at zero,
        // meaning unused.
        std::memset(&effect, 0, sizeof effect);
        // SDL counts in milliseconds, so 500000 microseconds become 500. The infinite value has to
        // be translated, as dividing it would give a long but finite effect.
        const Uint32 length =
            p.durationMicroseconds == kEffectInfinite ? SDL_HAPTIC_INFINITY : p.durationMicroseconds / 1000u;
        if (kind == EffectKind::ConstantForce) {
            if ((pad_->hapticFeatures & SDL_HAPTIC_CONSTANT) == 0) return nullptr;
            effect.type = SDL_HAPTIC_CONSTANT;
            SdlEffect::SetDirection(effect.constant.direction, p);
            effect.constant.length = length;
            effect.constant.level = SdlEffect::Level(p.magnitude);
        } else {
            // Every kind other than a constant force is played as a sine wave.
            if ((pad_->hapticFeatures & SDL_HAPTIC_SINE) == 0) return nullptr;
            effect.type = SDL_HAPTIC_SINE;
            SdlEffect::SetDirection(effect.periodic.direction, p);
            effect.periodic.length = length;
            SdlEffect::SetPeriodic(effect.periodic, p);
        }
        auto sdlEffect = std::make_unique<SdlEffect>(state_, pad_, effect);
        // Uploading at once lets the caller learn from a null result that the device has no room
        // or refuses the effect.
        if (!sdlEffect->Load()) return nullptr;
        return sdlEffect;
    }

private:
    bool Present() const override { return pad_->joystick != nullptr; }

    static void ReadListedPad(SDL_GameController* c, JoystickState* state) {
        auto axis = [c](SDL_GameControllerAxis a) {
            return static_cast<int32_t>(SDL_GameControllerGetAxis(c, a));
        };
        state->axis[0] = axis(SDL_CONTROLLER_AXIS_LEFTX) + kAxisCentre;
        state->axis[1] = axis(SDL_CONTROLLER_AXIS_LEFTY) + kAxisCentre;
        // Both triggers share one axis: left raises it and right lowers it, so 20000 on the left
        // and 5000 on the right give the centre plus 15000, and equal pressure cancels out.
        const int32_t z =
            kAxisCentre + axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT) - axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
        state->axis[2] = z < 0 ? 0 : z > kAxisMax ? kAxisMax : z;
        state->axis[3] = axis(SDL_CONTROLLER_AXIS_RIGHTX) + kAxisCentre;
        state->axis[4] = axis(SDL_CONTROLLER_AXIS_RIGHTY) + kAxisCentre;

        auto down = [c](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(c, b) != 0; };
        // The four direction buttons are combined into hat bits, so up and right together give a
        // diagonal, through the same conversion as a real hat.
        Uint8 hat = SDL_HAT_CENTERED;
        if (down(SDL_CONTROLLER_BUTTON_DPAD_UP)) hat |= SDL_HAT_UP;
        if (down(SDL_CONTROLLER_BUTTON_DPAD_DOWN)) hat |= SDL_HAT_DOWN;
        if (down(SDL_CONTROLLER_BUTTON_DPAD_LEFT)) hat |= SDL_HAT_LEFT;
        if (down(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) hat |= SDL_HAT_RIGHT;
        state->pov[0] = PovFromSdlHat(hat);

        // The position in this table is the button number the game sees. Its length has to agree
        // with the 10 buttons reported by GetCapabilities.
        static constexpr SDL_GameControllerButton kButtons[10] = {
            SDL_CONTROLLER_BUTTON_A,
            SDL_CONTROLLER_BUTTON_B,
            SDL_CONTROLLER_BUTTON_X,
            SDL_CONTROLLER_BUTTON_Y,
            SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
            SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
            SDL_CONTROLLER_BUTTON_BACK,
            SDL_CONTROLLER_BUTTON_START,
            SDL_CONTROLLER_BUTTON_LEFTSTICK,
            SDL_CONTROLLER_BUTTON_RIGHTSTICK,
        };
        for (int i = 0; i < 10; ++i)
            state->buttons[i] = down(kButtons[i]) ? 0x80 : 0;
    }

    SdlPad* pad_;
};

class SdlInputBackend : public InputBackend {
public:
    SdlInputBackend() : state_(std::make_shared<SdlInputState>()) {}

    // Offers keyboard, mouse and then the attached pads until the callback returns false. The
    // callback may create devices, but must not start another scan, since that could grow the list
    // being walked.
    void EnumDevices(EnumCallback callback, void* context) override {
        state_->Scan();
        if (!callback(SystemKeyboardInstance(), context)) return;
        if (!callback(SystemMouseInstance(), context)) return;
        for (auto& pad : state_->pads) {
            if (!pad->joystick) continue;
            // Marked before the callback, so the pad at which it stops counts as handed out. Pads
            // after that one remain available to TakeAttachedDevice.
            pad->enumerated = true;
            if (!callback(pad->instance, context)) return;
        }
    }

    std::unique_ptr<InputDevice> CreateDevice(const InputGuid& guid) override {
        if (guid == kSystemKeyboardGuid) return std::make_unique<SdlKeyboard>(state_);
        if (guid == kSystemMouseGuid) return std::make_unique<SdlMouse>(state_);
        SdlPad* pad = state_->Find(guid);
        // A known but detached pad yields no new device; only objects that already exist wait for
        // its return.
        if (!pad || !pad->joystick) return nullptr;
        return std::make_unique<SdlJoystickDevice>(state_, pad);
    }

    void Update() override {
        // Automatic updates are switched off by the hint, so this call alone refreshes the
        // joysticks. It comes before Scan so that the scan sees current attachments.
        SDL_JoystickUpdate();
        state_->Scan();
    }

    // Hands out one newly attached pad per call, so the caller repeats it until it returns false.
    // Pads already enumerated, reported or held by a device object are passed over.
    bool TakeAttachedDevice(DeviceInstance* instance) override {
        for (auto& pad : state_->pads) {
            if (!pad->joystick || pad->enumerated || pad->reported || pad->deviceObjects > 0) continue;
            pad->reported = true;
            *instance = pad->instance;
            return true;
        }
        return false;
    }

private:
    std::shared_ptr<SdlInputState> state_;
};

}  // namespace

std::unique_ptr<InputBackend> CreateSdlInputBackend() {
    // Must succeed before the backend is built, because the state's destructor quits these
    // subsystems. On failure no state exists and the caller gets null.
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
        LogLine("Input: SDL joystick start failed: %s\n", SDL_GetError());
        return nullptr;
    }
    return std::make_unique<SdlInputBackend>();
}

}  // namespace bm
