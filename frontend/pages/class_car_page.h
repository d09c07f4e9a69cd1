#pragma once
// The car choice of a race for two to four players on one screen: four
// panels, one per controller slot. A player whose controller is plugged in
// joins with Confirm, picks a class (Left, Right), a car (Up, Down) and a
// paint (Page Up, Page Down) with the car turning in the panel's preview,
// and confirms; Cancel steps back (ready -> choosing -> present). Once at
// least two players have joined and all of them are ready, their cars go
// into the race setup and the loading page starts the race. Cancel of a
// player who has not joined goes back to the track page for everyone.
//
// Every panel listens to its own controller slot only: the keys of
// controller slot n reach panel n through focus slot n + 1. Slot 0 holds
// the keyboard when there is one, so the keyboard drives panel 0 and the
// pads panels 1 to 3; without a keyboard the first pad takes slot 0 and
// panel 0. A controller plugged in or pulled out changes its panel at once.
//
// Thread rule: main thread only; the race setup is filled after every
// preview load has finished.

#include <array>
#include <cstdint>

#include "frontend/data_lists.h"
#include "frontend/ui/menu_page.h"

namespace bm {

class BackgroundWidget;
class CarListWidget;
class CarPreviewWidget;
class FrontEnd;
class ImageWidget;
class TextLabel;
struct IdFilter;

namespace player_state {
constexpr int32_t kFromController = 0;  // SetPlayerState: present or not by the controller
constexpr int32_t kNoController = 1;
constexpr int32_t kPresent = 2;
constexpr int32_t kChoosing = 3;
constexpr int32_t kReady = 4;
}  // namespace player_state

// Whether a controller slot (0 ... 3) has an input device: the page asks it
// every frame.
class ControllerSlots {
public:
    virtual ~ControllerSlots() = default;
    [[nodiscard]] virtual bool Present(int32_t slot) const = 0;
};

// The input system's slots.
class InputControllerSlots final : public ControllerSlots {
public:
    [[nodiscard]] bool Present(int32_t slot) const override;
};

struct PlayerPanel {
    int32_t player = 0;
    int32_t state = player_state::kNoController;
    TextLabel* panel = nullptr;
    TextLabel* name = nullptr;
    TextLabel* joinText = nullptr;
    TextLabel* noControllerText = nullptr;
    TextLabel* title = nullptr;
    TextLabel* readyText = nullptr;
    ImageWidget* leftArrow = nullptr;
    ImageWidget* rightArrow = nullptr;
    ImageWidget* upArrow = nullptr;
    ImageWidget* downArrow = nullptr;
    CarPreviewWidget* preview = nullptr;
    CarListWidget* paint = nullptr;
};

class ClassCarPage final : public PlainPage {
public:
    static constexpr int32_t kPlayers = 4;

    // The slots may be null: the input system's.
    ClassCarPage(Widget* parent, FrontEnd& frontEnd, const IdFilter* filter, const ControllerSlots* slots);
    ClassCarPage(const ClassCarPage&) = delete;
    ClassCarPage& operator=(const ClassCarPage&) = delete;

    bool Update(float dt) override;
    void OnKey(int32_t key, int32_t slot) override;

    // kFromController: present or not by the player's controller slot.
    void SetPlayerState(int32_t player, int32_t state);
    // Shows the player's selected car (title, arrows, paint, preview) and
    // keeps it as the player slot's last car.
    void UpdatePlayerCar(int32_t player);

    FrontEnd& frontEnd;
    BackgroundWidget* background = nullptr;
    std::array<CarClassList, kPlayers> cars;
    std::array<PlayerPanel, kPlayers> panels;

private:
    void FitTitle(TextLabel* title);
    [[nodiscard]] bool ControllerPresent(int32_t player) const;
    [[nodiscard]] int32_t SelectedCarOf(int32_t player) const;
    [[nodiscard]] bool Paintable(int32_t car) const;
    void ShowPreviewCar(int32_t player);
    // Two or more joined and all of them ready: the race setup and the
    // loading page; false then (the page goes).
    [[nodiscard]] bool StartWhenAllReady();

    const ControllerSlots* slots_;
    InputControllerSlots inputSlots_;
};

// Null without a parent; the filter (may be null: every car) is copied.
ClassCarPage* CreateClassCarPage(Widget* parent, FrontEnd& frontEnd, const IdFilter* filter,
                                 const ControllerSlots* slots = nullptr);

}  // namespace bm
