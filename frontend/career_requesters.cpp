/*
 * Carries a mission script's text or question to the screen and the player's answer back to the
 * script. Dialog text is laid over the race as it runs, while a requester first halts the race and
 * then puts up a message box. The box's action holds the script's answer object, and running it
 * asks for the race to resume before the script hears the choice.
 */
#include "frontend/career_requesters.h"

#include <memory>

#include "camera/render_view.h"
#include "frontend/apply_options.h"
#include "frontend/front_end.h"
#include "frontend/race_start.h"
#include "frontend/ui/message_box.h"

namespace bm {

namespace {

// A requester's answer: the confirm sound, the race resumes, the script's
// function hears the answer.
class RequesterAction final : public MenuAction {
public:
    RequesterAction(FrontEnd& frontEnd, RequesterAnswer answer) : frontEnd_(frontEnd), answer_(answer) {}
    void Run(int32_t answer, Widget* owner) override {
        if (owner != nullptr) owner->PlaySound(0);
        frontEnd_.ResumeAction = 1;
        answer_.Pick(answer);
    }
    // Each copy has its own RequesterAnswer but refers to the same front end, which must outlive
    // them all.
    std::unique_ptr<MenuAction> Clone() const override { return std::make_unique<RequesterAction>(*this); }

private:
    FrontEnd& frontEnd_;
    RequesterAnswer answer_;
};

}  // namespace

void PauseRaceForRequester(FrontEnd& frontEnd) {
    // Drops the resume request that an earlier requester's answer left at 1.
    frontEnd.ResumeAction = 0;
    frontEnd.RaceHalted = true;
    if (frontEnd.Options != nullptr) StoreRaceViewSettings(CameraSetting[0], *frontEnd.Options);
    MuteAllSound(false);
}

void FrontEndCareerUi::ShowDialogText(const char* text, int32_t side, int32_t seconds) {
    if (text == nullptr || text[0] == '\0' || frontEnd_.Ui == nullptr) return;
    CreateDialogTextBox(frontEnd_.Ui->topWidget,
                        DialogTextDesc{text, static_cast<uint8_t>(side), static_cast<float>(seconds)});
}

void FrontEndCareerUi::ShowRequester(const std::vector<std::string>& texts, int32_t lastText, int32_t number,
                                     bool small, RequesterAnswer answer) {
    if (frontEnd_.Root == nullptr) return;
    PauseRaceForRequester(frontEnd_);
    RequesterAction action(frontEnd_, answer);
    action.lines = texts;
    action.lastLine = lastText;
    action.variant = number;
    action.alternativeFont = small;
    CreateMessageBox(frontEnd_.Root, &action);
}

void FrontEndCareerUi::StoreCarPlacements() {
    bm::StoreCarPlacements(frontEnd_);
}

}  // namespace bm
