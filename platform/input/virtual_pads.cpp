/*
 * Wraps an input backend so that simulated gamepads appear ahead of its own devices. Enumeration
 * reports the pads first and then continues with the wrapped backend; device creation checks the
 * pads' GUIDs before falling through to it, while updates and newly attached devices are left to
 * it alone. A pad stores its number, its data format and a reference to the source, which it asks
 * anew at each successful joystick read. A separate helper turns a key word into a state that a
 * source can return.
 */
#include "platform/input/virtual_pads.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/input/input.h"

namespace bm {
namespace {

constexpr int kPadButtons = 10;

// Pad n's identity: the same in every run, unlike any real device's.
InputGuid VirtualPadGuid(int pad) {
    InputGuid guid;
    guid.data1 = 0x56504144u;  // "VPAD"
    guid.data2 = static_cast<uint16_t>(pad + 1);
    // The last digit stays a single character because the backend clamps its count to
    // kMaxVirtualPads: pads 0 to 2 give '1' to '3'.
    const uint8_t tail[8] = {'V', 'I', 'R', 'T', 'U', 'A', 'L', static_cast<uint8_t>('1' + pad)};
    std::copy(std::begin(tail), std::end(tail), guid.data4);
    return guid;
}

DeviceInstance VirtualPadInstance(int pad) {
    DeviceInstance instance;
    instance.instanceGuid = VirtualPadGuid(pad);
    instance.productGuid = VirtualPadGuid(pad);
    instance.deviceType = MakeDeviceType(kDeviceTypeGamepad, kGamepadSubtypeStandard);
    std::snprintf(instance.instanceName, sizeof instance.instanceName, "Virtual pad %d", pad + 1);
    std::snprintf(instance.productName, sizeof instance.productName, "Virtual pad %d", pad + 1);
    instance.usagePage = 1;
    instance.usage = 5;
    return instance;
}

// Acquiring, polling and similar calls simply succeed, as there is no hardware behind them. What a
// read does depend on is the data format, which must be set to Joystick first.
class VirtualPad final : public InputDevice {
public:
    VirtualPad(int pad, VirtualPadSource& source) : pad_(pad), source_(source) {}

    InputResult SetDataFormat(DeviceDataFormat format) override {
        format_ = format;
        return InputResult::Ok;
    }
    InputResult SetCooperativeLevel(uint32_t) override { return InputResult::Ok; }
    InputResult Acquire() override { return InputResult::Ok; }
    InputResult Unacquire() override { return InputResult::Ok; }
    InputResult Poll() override { return InputResult::Ok; }
    InputResult GetCapabilities(DeviceCaps* caps) override {
        *caps = DeviceCaps{};
        caps->flags = kCapsAttached;
        caps->deviceType = VirtualPadInstance(pad_).deviceType;
        caps->axes = 2;
        caps->buttons = kPadButtons;
        caps->povs = 1;
        return InputResult::Ok;
    }
    InputResult ReadKeyboard(uint8_t (&)[kKeyboardStateSize]) override { return InputResult::Failed; }
    InputResult ReadMouse(MouseState*) override { return InputResult::Failed; }
    InputResult ReadJoystick(JoystickState* state) override {
        // format_ starts as None, so a read before SetDataFormat fails and leaves *state as it
        // was.
        if (format_ != DeviceDataFormat::Joystick) return InputResult::Failed;
        *state = source_.PadState(pad_);
        return InputResult::Ok;
    }
    // Offsets 0 and 4 are the axes, 32 the hat and 48 to 57 "Button 1" to "Button 10". Other
    // offsets return false with name untouched.
    bool GetObjectName(uint32_t offset, char* name, size_t size) override {
        if (offset == AxisOffset(0) || offset == AxisOffset(1)) {
            std::snprintf(name, size, "%c axis", offset == AxisOffset(0) ? 'X' : 'Y');
        } else if (offset == PovOffset(0)) {
            std::snprintf(name, size, "Hat");
        } else if (offset >= ButtonOffset(0) && offset < ButtonOffset(kPadButtons)) {
            std::snprintf(name, size, "Button %u", offset - ButtonOffset(0) + 1);
        } else {
            return false;
        }
        return true;
    }
    InputResult SetDeadZone(uint32_t) override { return InputResult::Ok; }
    InputResult SetAutoCenter(bool) override { return InputResult::Ok; }
    // The null result agrees with GetCapabilities, which leaves kCapsForceFeedback unset.
    std::unique_ptr<InputEffect> CreateEffect(EffectKind, const EffectParameters&) override {
        return nullptr;
    }

private:
    int pad_;
    // Not owned. A created pad keeps this reference itself, so the source must outlive the pad as
    // well as the backend.
    VirtualPadSource& source_;
    DeviceDataFormat format_ = DeviceDataFormat::None;
};

class VirtualPadBackend final : public InputBackend {
public:
    // A negative count becomes 0 and a count of 5 becomes 3. inner may be null, which is why the
    // methods below test inner_ before using it.
    VirtualPadBackend(std::unique_ptr<InputBackend> inner, int count, VirtualPadSource& source)
        : inner_(std::move(inner)), count_(std::clamp(count, 0, kMaxVirtualPads)), source_(source) {}

    void EnumDevices(EnumCallback callback, void* context) override {
        for (int pad = 0; pad < count_; ++pad) {
            // A false from the callback ends the whole enumeration, so the inner backend's devices
            // are not offered either.
            if (!callback(VirtualPadInstance(pad), context)) return;
        }
        if (inner_) inner_->EnumDevices(callback, context);
    }
    std::unique_ptr<InputDevice> CreateDevice(const InputGuid& instanceGuid) override {
        for (int pad = 0; pad < count_; ++pad) {
            // VirtualPadGuid gives the same value on each call, so a GUID taken from an earlier
            // enumeration still finds its pad.
            if (instanceGuid == VirtualPadGuid(pad)) return std::make_unique<VirtualPad>(pad, source_);
        }
        return inner_ ? inner_->CreateDevice(instanceGuid) : nullptr;
    }
    void Update() override {
        if (inner_) inner_->Update();
    }
    // The virtual pads are not announced here; they show up through EnumDevices. Without an inner
    // backend the result is false and *instance is not written.
    bool TakeAttachedDevice(DeviceInstance* instance) override {
        return inner_ && inner_->TakeAttachedDevice(instance);
    }

private:
    std::unique_ptr<InputBackend> inner_;
    int count_;
    VirtualPadSource& source_;
};

}  // namespace

std::unique_ptr<InputBackend> AddVirtualPads(std::unique_ptr<InputBackend> inner, int count,
                                             VirtualPadSource& source) {
    return std::make_unique<VirtualPadBackend>(std::move(inner), count, source);
}

JoystickState PadStateOfKeyWord(uint32_t word) {
    JoystickState state = NeutralJoystickState();
    static constexpr struct {
        uint32_t bit;
        uint32_t pov;
    } kHat[] = {{kKeyWordUp, 0}, {kKeyWordRight, 9000}, {kKeyWordDown, 18000}, {kKeyWordLeft, 27000}};
    // The hat holds one direction, so the first match in table order wins: up and right together
    // give 0, not the diagonal 4500.
    for (const auto& h : kHat) {
        if ((word & h.bit) != 0) {
            state.pov[0] = h.pov;
            break;
        }
    }
    static constexpr struct {
        uint32_t bit;
        int button;
    } kButtons[] = {{kKeyWordAccept, 0}, {kKeyWordBack, 1}, {kKeyWordPageDown, 2}, {kKeyWordPageUp, 3}};
    // Buttons are independent, so this loop has no break: accept and page up together press
    // buttons 0 and 3.
    for (const auto& b : kButtons) {
        if ((word & b.bit) != 0) state.buttons[b.button] = 0x80;
    }
    return state;
}

}  // namespace bm
