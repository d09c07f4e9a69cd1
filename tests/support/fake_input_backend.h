#pragma once
// A scripted input backend for tests and benchmarks: a keyboard, a mouse and
// any number of joysticks whose keys, buttons, axes and hats are set by the
// caller, hot-plugging (unplug, plug back, attach new hardware), failures on
// demand, and force-feedback effects that record every call.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/input/input_backend.h"

namespace bm {

class FakeInputBackend : public InputBackend {
public:
    struct JoystickModel {
        std::string name = "Fake Pad";
        uint16_t vendorId = 0x1209;
        uint16_t productId = 0x0001;
        uint32_t deviceType = MakeDeviceType(kDeviceTypeGamepad, kGamepadSubtypeStandard);
        uint32_t axisMask = 0x03;  // bit n: axis n (X, Y, Z, Rx, Ry, Rz, slider 0, slider 1) present
        int buttons = 10;          // buttons 0..buttons-1 present
        int povs = 1;
        bool forceFeedback = false;
        bool effectStatus = true;     // GetStatus of its effects answers
        bool listedPadNames = false;  // names its controls like the listed pads
    };

    enum class EffectOp { Create, Start, Stop, GetStatus, SetParameters, Unload, Release };
    struct EffectEvent {
        int device;
        EffectKind kind;
        EffectOp op;
        EffectParameters parameters;
        uint32_t flags;
    };

    FakeInputBackend();
    ~FakeInputBackend() override;

    // Hardware present at enumeration; each returns the fake device id.
    int AddKeyboard();
    int AddMouse();
    int AddJoystick(const JoystickModel& model);
    // Hardware attached later: reported by TakeAttachedDevice after the next Update.
    int AttachJoystick(const JoystickModel& model);
    void Unplug(int id);
    void Replug(int id);

    void SetKey(int scanCode, bool down);
    void ReleaseAllKeys();
    void SetButton(int id, int button, bool down);
    void SetAxis(int id, int axis, int32_t raw);       // 0..65535
    void SetAxisValue(int id, int axis, float value);  // -1..1
    void SetPov(int id, uint32_t pov);
    void MoveMouse(int32_t dx, int32_t dy, int32_t wheel);
    void SetMouseButton(int button, bool down);

    // The next `count` reads of a device answer `result` (acquiring again does not help).
    void FailReads(int id, InputResult result, int count);
    // CreateDevice of this id answers null.
    void FailCreateDevice(int id);
    // CreateEffect answers null on every device.
    void FailCreateEffects(bool fail);

    const InputGuid& InstanceGuid(int id) const;
    bool AutoCenter(int id) const;
    bool EffectPlaying(int id, EffectKind kind) const;
    const std::vector<EffectEvent>& EffectEvents() const;
    void ClearEffectEvents();
    int UpdateCount() const;

    // Called at the start of every Update with the number of updates so far
    // (scripts what happens between polls).
    std::function<void(int update)> onUpdate;

    void EnumDevices(EnumCallback callback, void* context) override;
    std::unique_ptr<InputDevice> CreateDevice(const InputGuid& instanceGuid) override;
    void Update() override;
    bool TakeAttachedDevice(DeviceInstance* instance) override;

    struct World;

private:
    std::shared_ptr<World> world_;
};

}  // namespace bm
