#pragma once
// The boxes the front end and the scripts put over whatever is on screen:
// the message box (a message to confirm or cancel, or a question with a
// row or column of answers, reported to an action), the saving box (shown
// while the game is saved; a failed save is reported with a message), and
// the dialog text box (a line of a mission's dialogue in a speaker box for
// a given time).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontend/ui/widget.h"

namespace bm {

class TextLabel;

// What a message box reports its answer to. The box works with its own
// copy (Clone); Run gets the answer (1 confirm / 2 cancel for a plain
// message, the chosen answer's number for a question) after the box has
// left the tree, so it may open pages freely.
class MenuAction {
public:
    virtual ~MenuAction() = default;
    virtual void Run(int32_t answer, Widget* owner) = 0;
    virtual std::unique_ptr<MenuAction> Clone() const = 0;

    // The message first, then one text per answer ("[n]" references allowed).
    std::vector<std::string> lines;
    int32_t lastLine = 0;          // the number of answers (0: a message alone)
    uint32_t layoutFlags = 0;      // the message's text flags; 0: the defaults
    int32_t variant = 0;           // 0: plain message; else the answer focused first
    int32_t inputSource = 0;       // above 0: that focus slot, and the player's icon
    bool alternativeFont = false;  // the bitmap font at 30 instead of the vector fonts at 42
};

class MessageBox final : public Widget {
public:
    MessageBox(Widget* parent, const MenuAction& action);

    void OnChildRemoved(Widget* child) override;
    void OnPointer(int32_t, float, float, int32_t, int32_t) override {}
    void OnMessage(int32_t, int32_t) override {}
    void OnFocusLost(Widget*, Widget*, int32_t) override {}
    // Confirm (and Cancel without answers) closes the box with the answer.
    void OnKey(int32_t key, int32_t slot) override;
    void OnFocusGained(Widget* old, Widget* now, int32_t slot) override;

    Widget* rememberedFocus = nullptr;
    std::unique_ptr<MenuAction> action;
    Widget* owner;
    Widget* veil = nullptr;
    Widget* panel = nullptr;
    TextLabel* message = nullptr;
    std::vector<TextLabel*> answers;  // the labels of the non-empty answers, numbered 1, 2, ...

private:
    void Close(int32_t answer);
};

// Null without a parent. The caller keeps its action.
MessageBox* CreateMessageBox(Widget* parent, const MenuAction* action);

// What the saving box saves through.
class GameSaver {
public:
    virtual ~GameSaver() = default;
    // Whether the career may be saved now (the savegame name's flag).
    virtual bool SavingEnabled() const = 0;
    // Saves the career; false when the savegame could not be written.
    virtual bool Save() = 0;
};

class SavingBox final : public Widget {
public:
    static constexpr uint32_t kId = 667;
    SavingBox(Widget* parent, std::unique_ptr<GameSaver> saver);

    // Half a second after it shows the game is saved; then it stays a
    // second in all, or until its failure message is answered.
    bool Update(float dt) override;
    void OnKey(int32_t, int32_t) override {}
    void OnChar(uint8_t) override {}
    void OnPointer(int32_t, float, float, int32_t, int32_t) override {}
    void OnMessage(int32_t, int32_t) override {}
    void OnFocusLost(Widget*, Widget*, int32_t) override {}
    void OnChildRemoved(Widget* child) override;
    void OnFocusGained(Widget* old, Widget* now, int32_t slot) override;

    enum State : int32_t { kWaiting = 0, kAsking = 1, kClosing = 3 };
    Widget* rememberedFocus = nullptr;
    float timer = 0.0f;
    int32_t state = kWaiting;
    std::unique_ptr<GameSaver> saver;
};

SavingBox* CreateSavingBox(Widget* parent, std::unique_ptr<GameSaver> saver);

struct DialogTextDesc {
    std::string text;
    uint8_t side = 0;  // even: the left speaker, odd: the right
    float seconds = 0.0f;
};

class DialogTextBox final : public Widget {
public:
    static constexpr uint32_t kId = 1231611;
    DialogTextBox(Widget* parent, const DialogTextDesc& desc);
    // Stays while its time is 0 or more.
    bool Update(float dt) override;
    void OnKey(int32_t, int32_t) override {}
    void OnChar(uint8_t) override {}
    void OnPointer(int32_t, float, float, int32_t, int32_t) override {}
    void OnMessage(int32_t, int32_t) override {}
    void OnFocusLost(Widget*, Widget*, int32_t) override {}
    void OnChildRemoved(Widget* child) override;
    void OnFocusGained(Widget* old, Widget* now, int32_t slot) override;

    Widget* rememberedFocus = nullptr;
    float remaining = 0.0f;
    TextLabel* text = nullptr;
};

// Null without a parent or with an empty text.
DialogTextBox* CreateDialogTextBox(Widget* parent, const DialogTextDesc& desc);
// Closes every dialog text box among the top widget's tree; the count.
int32_t CloseDialogTextBoxes(UiRoot* root);

}  // namespace bm
