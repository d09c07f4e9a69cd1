#pragma once
// A fixed chain of named steps, run in order: the game's start-up and
// shutdown and the graphics start-up and shutdown are each written as one.

#include <span>

namespace bm {

// One step. The name is the function the step calls, as its subsystem names
// it. A step whose subsystem is not built yet has no function and is passed
// over; its place in the order is kept.
struct NamedStep {
    const char* name;
    bool (*run)();  // false ends the chain at once
};

// Told about every step before it runs (tests and start-up measurements).
class StepObserver {
public:
    virtual ~StepObserver() = default;
    virtual void OnStep(const char* name, bool runs) = 0;
};

// Runs the steps in order, telling the observer (when there is one) about
// each; stops after the first step that answers false and answers false then.
[[nodiscard]] bool RunSteps(std::span<const NamedStep> steps, StepObserver* observer);

// The step of a function that cannot fail: it calls Function(args...) and
// lets the chain go on.
template <auto Function, auto... Args>
bool CannotFail() {
    Function(Args...);
    return true;
}

}  // namespace bm
