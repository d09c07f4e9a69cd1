#pragma once
// Named events that the race and the scripts post for the front end; the
// main loop hands each to the dispatcher once per frame, which opens the
// page that answers it: a lost controller's message, the failed-load page,
// the pause menu, or after the race the page the career and the race setup
// lead to. The loading page is closed when the race is ready.
//
// Thread rule: main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "frontend/ui/message_box.h"
#include "race/race_interfaces.h"

namespace bm {

class FrontEnd;
class UiRoot;

struct FrontEndEvent {
    std::string name;
    int32_t argument = 0;
};

// Appends an event to the queue of the current front end (nothing when there
// is none).
void PostFrontEndEvent(const char* name, int32_t argument);

// Race control's events go into the front end's queue.
class FrontEndEventSink final : public RaceEventSink {
public:
    void PostEvent(const char* name, int32_t argument) override { PostFrontEndEvent(name, argument); }
    // The options of the current front end (nothing without one).
    void ApplyOptions(bool skipSound) override;
};

// The loading page's widget id; "LoadReadyRace" and the failed-load page
// close the first widget of the tree with it.
inline constexpr uint32_t kLoadingPageId = 666;

// Tells the first widget with the loading page's id, searching the top
// widgets in order, each itself first and then its descendants; false when
// there is none.
bool NotifyLoadingPage(UiRoot* root);

// The message of a reconnected controller: whatever the answer, the race
// goes on.
class ContinueRaceAction final : public MenuAction {
public:
    explicit ContinueRaceAction(FrontEnd& frontEnd) : frontEnd_(&frontEnd) {}
    void Run(int32_t answer, Widget* owner) override;
    std::unique_ptr<MenuAction> Clone() const override { return std::make_unique<ContinueRaceAction>(*this); }

private:
    FrontEnd* frontEnd_;
};

// Where the front end goes after a race.
enum class AfterRace {
    CareerHub,           // the career's hub
    PostRaceTransition,  // case 1's next mission, through the transition page
    LoadingPage,         // the next mission's race at once
    GameGoal,            // after the introductory race
    Results,             // the race's results
};

// Chooses the page after the race from the career and the race setup, and
// carries out what the choice takes: a pending case start becomes the
// current case (its mission loaded when it has any), else the setup's mode
// decides (1 the hub, 4 the game goal, others the results).
AfterRace ChooseAfterRace(FrontEnd& frontEnd);

// Handles one event (its name without regard to case; unknown names are
// ignored). Called by the main loop's drain.
void DispatchFrontEndEvent(FrontEnd& frontEnd, const std::string& name, int32_t argument);

}  // namespace bm
