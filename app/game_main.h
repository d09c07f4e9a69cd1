#pragma once
// The game's life between the creation of the main window and its
// destruction: the start-up chain, the front end's main loop and the shutdown
// chain, each a fixed list of named steps.

#include <span>

namespace bm {

// One step of the start-up or shutdown chain. The name is the function the
// step calls, as its subsystem names it. A step whose subsystem is not built
// yet has no function and is passed over; its place in the order is kept.
struct LifeStep {
    const char* name;
    bool (*run)();  // false ends the start-up at once (only the graphics start fails)
};

std::span<const LifeStep> StartupSteps();
std::span<const LifeStep> ShutdownSteps();

// Runs the start-up steps in order (the last one is the front end's main
// loop), then the shutdown steps. Returns early, without shutting anything
// down, when the graphics start fails.
void GameMain();

// Test seam: called before every step with its name and whether it runs.
using LifeStepObserver = void (*)(const char* name, bool runs);
void SetLifeStepObserver(LifeStepObserver observer);

}  // namespace bm
