/*
 * Runs steps front to back; an empty span, or one whose functions are all null, answers true.
 */
#include "platform/step_chain.h"

namespace bm {

bool RunSteps(std::span<const NamedStep> steps, StepObserver* observer) {
    for (const NamedStep& step : steps) {
        if (observer != nullptr) observer->OnStep(step.name, step.run != nullptr);
        if (step.run != nullptr && !step.run()) return false;
    }
    return true;
}

}  // namespace bm
