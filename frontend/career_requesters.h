#pragma once
// The front end's side of the mission scripts' boxes: a dialog text line
// in a dialog text box over the race, a requester in a message box over
// the paused race whose answer goes back to the script's function.
//
// Thread rule: main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/career_script.h"

namespace bm {

class FrontEnd;

// Holds the running race for a requester: nothing resumes it until the
// requester's answer, the race's view settings go back into the game
// options (as when the race is paused or left), and the race's effects,
// speakers and music fall silent meanwhile.
void PauseRaceForRequester(FrontEnd& frontEnd);

class FrontEndCareerUi final : public CareerUi {
public:
    explicit FrontEndCareerUi(FrontEnd& frontEnd) : frontEnd_(frontEnd) {}
    // A dialog text box under the top widget: side 0 the left speaker, 1
    // the right, for the given seconds (nothing for an empty text).
    void ShowDialogText(const char* text, int32_t side, int32_t seconds) override;
    // A message box under the root page over the paused race; the answer
    // (1 or 2 for a message, the chosen answer's number for a question)
    // resumes the race and goes to the script once.
    void ShowRequester(const std::vector<std::string>& texts, int32_t lastText, int32_t number, bool small,
                       RequesterAnswer answer) override;
    // The script's StartCase: the cars' poses kept in the race setup.
    void StoreCarPlacements() override;

private:
    FrontEnd& frontEnd_;
};

}  // namespace bm
