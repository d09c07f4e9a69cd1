#pragma once
// The game's life between the creation of the main window and its
// destruction: the start-up chain, the front end's main loop and the shutdown
// chain, each a fixed list of named steps.

#include <span>

#include "platform/step_chain.h"

namespace bm {

// The start-up and shutdown chains. Of the start-up steps only the graphics
// start can fail, which ends the start-up at once.
std::span<const NamedStep> StartupSteps();
std::span<const NamedStep> ShutdownSteps();

// Runs the start-up steps in order (the last one is the front end's main
// loop), then the shutdown steps. Returns early, without shutting anything
// down, when the graphics start fails.
void GameMain();

// Test seam: called before every step of both chains.
void SetLifeStepObserver(StepObserver observer);

}  // namespace bm
