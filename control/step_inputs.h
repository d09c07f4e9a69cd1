#pragma once
// The simulation step's inputs as the game builds them: the five input
// records of the input poll (record 0 the active slot, records 1 to 4 the
// slots) turned into the cars' action state, and the force feedback the step
// writes handed back to the controller slots.
//
// Thread rule: main thread (the race frame).

#include <array>

#include "control/simulation_step.h"

namespace bm {

struct StepInputRecords {
    std::array<CarControlInput, kStepControllerCount> Controls{};
    std::array<ControllerFeedback, kStepControllerCount> Feedback{};
    SimulationStepInputs Inputs;  // its spans point into the arrays above

    StepInputRecords();
    StepInputRecords(const StepInputRecords&) = delete;
    StepInputRecords& operator=(const StepInputRecords&) = delete;
};

// Fills the action state from the input records and each controller's
// device kind; the pressed bits are the held bits that changed this frame.
void ReadPlayerInputs(StepInputRecords& records);
// Hands the steering force and rumble of each record to its slot (record 0
// to the active slot).
void WriteControllerFeedback(const StepInputRecords& records);

}  // namespace bm
