/*
 * Carries the polled input records into the step's action state, and the step's force feedback
 * back to the controller slots. Both directions share one record-to-slot mapping, so
 * ReadPlayerInputs must run before the step and WriteControllerFeedback after it.
 */
#include "control/step_inputs.h"

#include "camera/render_view.h"
#include "platform/input/input.h"

namespace bm {
namespace {

// The controller slot of an input record: 0 is the active slot.
int32_t SlotOfRecord(int32_t record) {
    // Record 3 gives slot 2; ActiveSlot is passed on unchecked, so callers test the range before
    // indexing.
    return record == 0 ? ActiveSlot : record - 1;
}

}  // namespace

StepInputRecords::StepInputRecords() {
    // A copied object's spans would still view the source's arrays, hence the deleted copy
    // operations.
    Inputs.Controllers = Controls;
    Inputs.Feedback = Feedback;
}

void ReadPlayerInputs(StepInputRecords& records) {
    for (int32_t k = 0; k < kStepControllerCount; ++k) {
        const PlayerInput& in = PlayerInputs[k];
        CarControlInput& out = records.Controls[static_cast<size_t>(k)];
        out.Steering = in.steering;
        out.Throttle = in.throttle;
        out.Brake = in.brake;
        out.Held = in.actionBits;
        out.Pressed = in.NewlyPressed();
        const int32_t slot = SlotOfRecord(k);
        const bool hasSlot = slot >= 0 && slot < kControllerSlots;
        // Without a valid slot the record still delivers its input, as a digital device with
        // autoRueck on.
        const int32_t useMode = hasSlot ? PlayerControlSlots[slot].useMode : kUseModeDigital;
        out.DeviceKind = useMode;
        out.AutoRueck = hasSlot ? PlayerControlSlots[slot].autoRueck != 0 : true;
        // The camera key cycles the record's camera setting (its input port's).
        out.CameraView = &CameraSetting[k];
        // The gun's crosshair: a pad's second stick, else the pointer.
        if (useMode == kUseModeJoystick) {
            out.Aim[0] = in.lookX;
            out.Aim[1] = in.lookY;
        } else {
            // A pointer x of 50 becomes an aim of 0.5.
            out.Aim[0] = Mouse.x * 0.01f;
            out.Aim[1] = Mouse.y * 0.01f;
        }
        records.Feedback[static_cast<size_t>(k)].UseMode = useMode;
    }
}

void WriteControllerFeedback(const StepInputRecords& records) {
    for (int32_t k = 0; k < kStepControllerCount; ++k) {
        const int32_t slot = SlotOfRecord(k);
        // Feedback for an active slot out of range is dropped.
        if (slot < 0 || slot >= kControllerSlots) continue;
        const ControllerFeedback& f = records.Feedback[static_cast<size_t>(k)];
        PlayerControlSlots[slot].steeringForce = f.SteeringForce;
        PlayerControlSlots[slot].rumble = f.Rumble;
    }
}

}  // namespace bm
