// Cost of the per-frame input poll with four devices (the keyboard, a pad
// laid out like the listed pads, a plain gamepad and a wheel with force
// feedback), against reading the same four devices' states and nothing else.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/input/input.h"
#include "platform/input/input_names.h"
#include "tests/support/fake_input_backend.h"

namespace bm {
namespace {

struct FourDevices {
    FakeInputBackend* fake = nullptr;
    int pads[3] = {};

    std::unique_ptr<InputBackend> Make() {
        auto backend = std::make_unique<FakeInputBackend>();
        fake = backend.get();
        fake->AddKeyboard();
        FakeInputBackend::JoystickModel listed;
        listed.vendorId = 0x045E;
        listed.productId = 0x028E;
        listed.axisMask = 0x1F;
        listed.listedPadNames = true;
        pads[0] = fake->AddJoystick(listed);
        pads[1] = fake->AddJoystick({});
        FakeInputBackend::JoystickModel wheel;
        wheel.deviceType = MakeDeviceType(kDeviceTypeDriving, kDrivingSubtypeDualPedals);
        wheel.axisMask = 0x07;
        wheel.buttons = 16;
        wheel.forceFeedback = true;
        pads[2] = fake->AddJoystick(wheel);
        return backend;
    }

    // Moves something on every device, as a player would.
    void Wiggle(int frame) {
        const float t = static_cast<float>(frame % 64) / 32.0f - 1.0f;
        fake->SetKey(kScanUp, (frame & 8) != 0);
        fake->SetKey(kScanLeft, (frame & 16) != 0);
        for (int p : pads) {
            fake->SetAxisValue(p, 0, t);
            fake->SetAxisValue(p, 1, -t);
            fake->SetButton(p, frame % 10, (frame & 4) != 0);
            fake->SetPov(p, (frame & 32) != 0 ? 9000u : kPovCentred);
        }
    }
};

// The poll's view of a race running at 60 frames per second.
class BenchInputHost final : public InputHost {
public:
    float FrameTime() override { return 1.0f / 60.0f; }
    bool FreeCameraMode() override { return false; }
    bool MenuOverRace() override { return false; }
    void WriteFrontEndKeyWord(int, uint32_t) override {}
    void PumpMessages() override {}
    void SleepMilliseconds(uint32_t) override {}
} g_host;

void BM_PollInput_FourDevices(benchmark::State& state) {
    FourDevices devices;
    InitInput(devices.Make(), g_host);
    PollInput(false);
    PollInput(false);
    SelectControllerSlot(3);
    int frame = 0;
    for (auto _ : state) {
        devices.Wiggle(frame);
        PlayerControlSlots[3].steeringForce = static_cast<float>(frame % 20) * 0.05f - 0.5f;
        PlayerControlSlots[3].rumble = static_cast<float>(frame % 7) * 0.1f;
        PollInput(false);
        devices.fake->ClearEffectEvents();
        benchmark::DoNotOptimize(PlayerInputs[0]);
        ++frame;
    }
    ShutdownInput();
}
BENCHMARK(BM_PollInput_FourDevices);

void BM_PollInput_RawOnly(benchmark::State& state) {
    FourDevices devices;
    InitInput(devices.Make(), g_host);
    PollInput(false);
    PollInput(false);
    int frame = 0;
    for (auto _ : state) {
        devices.Wiggle(frame);
        PollInput(true);
        benchmark::DoNotOptimize(JoystickStates[0]);
        ++frame;
    }
    ShutdownInput();
}
BENCHMARK(BM_PollInput_RawOnly);

// A reference, not the same work: the four device reads alone, through the
// same device layer, without the bindings, the action words and the
// players' records that PollInput makes of them; it bounds the poll from
// below.
void BM_Baseline_ReadFourDevices(benchmark::State& state) {
    FourDevices devices;
    std::unique_ptr<InputBackend> backend = devices.Make();
    std::unique_ptr<InputDevice> keyboard = backend->CreateDevice(kSystemKeyboardGuid);
    if (keyboard->SetDataFormat(DeviceDataFormat::Keyboard) != InputResult::Ok ||
        keyboard->Acquire() != InputResult::Ok) {
        state.SkipWithError("the keyboard cannot be set up");
        return;
    }
    std::unique_ptr<InputDevice> pads[3];
    uint8_t keys[kKeyboardStateSize];
    JoystickState states[3];
    std::vector<InputGuid> guids;
    backend->EnumDevices(
        [](const DeviceInstance& instance, void* context) {
            static_cast<std::vector<InputGuid>*>(context)->push_back(instance.instanceGuid);
            return true;
        },
        &guids);
    for (int i = 0; i < 3; ++i) {
        pads[i] = backend->CreateDevice(guids[static_cast<size_t>(i) + 1]);
        if (pads[i]->SetDataFormat(DeviceDataFormat::Joystick) != InputResult::Ok ||
            pads[i]->Acquire() != InputResult::Ok) {
            state.SkipWithError("a pad cannot be set up");
            return;
        }
    }
    int frame = 0;
    for (auto _ : state) {
        devices.Wiggle(frame);
        backend->Update();
        benchmark::DoNotOptimize(keyboard->Poll());
        benchmark::DoNotOptimize(keyboard->ReadKeyboard(keys));
        for (int i = 0; i < 3; ++i) {
            benchmark::DoNotOptimize(pads[i]->Poll());
            benchmark::DoNotOptimize(pads[i]->ReadJoystick(&states[i]));
        }
        benchmark::DoNotOptimize(keys);
        benchmark::DoNotOptimize(states);
        ++frame;
    }
}
BENCHMARK(BM_Baseline_ReadFourDevices);

}  // namespace
}  // namespace bm
