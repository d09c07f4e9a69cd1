#pragma once
// The menus' buttons: right-aligned texts that light up while they are
// their page's current item - the plain text button, and the described
// button, which shows a line of explanation under its title while current
// and pushes the buttons below it down. And the text entry dialog: the
// panel in which the player types a name, handing it to a request.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontend/ui/image_widgets.h"

namespace bm {

class MenuButton : public Widget {
public:
    explicit MenuButton(Widget* parent);
    // Moves every part (layout and drawn position) by the vector.
    void Move(float x, float y) override;
    bool CanSelect() override { return true; }
    virtual float GetHeight() const = 0;
    virtual void GetPosition(float out[2]) const;
    // No longer selectable; the (title) label dimmed.
    virtual void Disable();

    std::vector<Widget*> parts;  // the button's labels, in creation order

protected:
    TextLabel* MakeTitle(const char* text);
    TextLabel* title = nullptr;
};

class TextButton final : public MenuButton {
public:
    TextButton(Widget* parent, uint32_t id, const char* text, float x, float y);
    void OnKey(int32_t, int32_t) override {}
    void OnFocusGained(Widget* old, Widget* now, int32_t slot) override;
    void OnFocusLost(Widget* old, Widget* now, int32_t slot) override;
    float GetHeight() const override;
    void GetPosition(float out[2]) const override;
    // The label's text flags (line breaks added with wrapping).
    void SetLabelFlags(uint32_t flags);
    TextLabel* label() const { return title; }
};

class DescribedButton final : public MenuButton {
public:
    DescribedButton(Widget* parent, uint32_t id, const char* titleText, const char* descriptionText, float x,
                    float y);
    void OnKey(int32_t, int32_t) override {}
    // Expands while it holds the focus: the description shows and the
    // following buttons move down to make room.
    void OnFocusGained(Widget* old, Widget* now, int32_t slot) override;
    void OnFocusLost(Widget* old, Widget* now, int32_t slot) override;
    float GetHeight() const override;
    TextLabel* titleLabel() const { return title; }

    bool expanded = false;
    TextLabel* description = nullptr;
};

// Null without a parent.
TextButton* CreateTextButton(Widget* parent, uint32_t id, const char* text, float x, float y);
DescribedButton* CreateDescribedButton(Widget* parent, uint32_t id, const char* title,
                                       const char* description, float x, float y);

// What a page asks the player to type and what it does with the answer.
// Accept or Cancel answering true closes the dialog. A request that
// destroys the dialog's owner must answer false: the dialog went with it.
class TextEntryRequest {
public:
    virtual ~TextEntryRequest() = default;
    virtual bool Accept(Widget* owner, const char* text) = 0;
    virtual bool Cancel(Widget* owner) = 0;
    virtual std::unique_ptr<TextEntryRequest> Clone() const = 0;

    std::string prompt;
    std::string initialText;
    bool fresh = true;  // the first edit replaces the initial text
};

class TextEntryDialog final : public Widget, private EditFieldListener {
public:
    TextEntryDialog(Widget* parent, const TextEntryRequest& request);
    ~TextEntryDialog() override;

    void OnKey(int32_t, int32_t) override {}
    void OnPointer(int32_t, float, float, int32_t, int32_t) override {}
    void OnMessage(int32_t, int32_t) override {}
    void OnFocusLost(Widget*, Widget*, int32_t) override {}
    void OnChildRemoved(Widget* child) override;
    void OnFocusGained(Widget* old, Widget* now, int32_t slot) override;

    TextField* field = nullptr;
    TextLabel* prompt = nullptr;
    Widget* rememberedFocus = nullptr;
    Widget* owner;
    std::unique_ptr<TextEntryRequest> request;

private:
    void OnAccept(const char* text) override;
    void OnCancel() override;
    // Runs the request's Accept (with the text) or Cancel; closes the dialog
    // on true unless the request took the dialog with its owner.
    void RunRequest(bool accept, const char* text);
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Null without a parent.
TextEntryDialog* CreateTextEntryDialog(Widget* parent, const TextEntryRequest& request);

}  // namespace bm
