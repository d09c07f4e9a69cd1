/*
 * Helpers that menu pages call while they build themselves and handle keys. The widget helpers
 * create labels and buttons under a given parent and hand back pointers into that widget tree,
 * while the text helpers work on plain strings and buffers. The loading hint is the one operation
 * here that remembers anything between calls: it reads and advances a counter in the game options.
 * The title bar step depends on the menu's positions before and after a key, so it has to wrap the
 * menu's own key handling.
 */
#include "frontend/page_operations.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "frontend/game_options.h"
#include "frontend/ui/animators.h"
#include "frontend/ui/buttons.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/frame_box.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/menu_page.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"
#include "platform/text/text_database.h"

namespace bm {

namespace {
constexpr int32_t kHintTable = 79;
}  // namespace

// Each entry's own height sets the gap to the next one: with top 100 and a first height of 50, the
// labels stand at y 280 and 340.
void CreateButtonColumn(Widget* parent, const ButtonEntry* entries, int32_t count, float top) {
    if (parent == nullptr || entries == nullptr || count <= 0) return;
    float y = top + 180.0f;
    for (int32_t i = 0; i < count; ++i) {
        const ButtonEntry& e = entries[i];
        TextLabel* label =
            CreateTextLabel(parent, 1110.0f, y, 0.0f, 42.0f, kMenuBoldFont, e.text, kMenuItemColour);
        label->flags |= widget_flag::kSelectable | widget_flag::kNavigable;
        label->textFlags = 0x22;
        FitLabelToText(label);
        label->id = e.id;
        label->AddAnimator(new FocusHighlightAnimator);
        y += e.height * 1.2f;
    }
    // The first button is looked up by its id once the column is complete. A parent not yet
    // attached to a root with input gets its buttons but no focus change.
    Widget* first = parent->FindById(entries[0].id, parent->firstChild);
    if (first != nullptr && parent->root != nullptr && parent->root->input != nullptr)
        parent->root->input->SetFocus(parent->focusSlot, first);
}

TextLabel* CreatePageTitle(Widget* parent, const char* text) {
    if (text == nullptr) return nullptr;
    TextLabel* title = CreateTextLabel(parent, 1110.0f, 47.0f, 0.0f, 70.0f, kMenuBoldFont, text, 0xFFF2DAA8u);
    if (title == nullptr) return nullptr;
    title->textFlags = 0x12;
    FitLabelToText(title);
    return title;
}

namespace {
// Where an item is drawn, with its offset.
void ItemPosition(Widget* item, float out[2]) {
    item->GetOffset(out);
    out[0] += item->drawn.x;
    out[1] += item->drawn.y;
}
}  // namespace

// A null description picks the plain text button; an empty string still makes a described one. If
// creation fails, page.items stays as it was and null is returned.
MenuButton* AddMenuEntry(MenuPage& page, uint32_t id, const char* title, const char* description, float x,
                         float y) {
    MenuButton* button =
        description != nullptr
            ? static_cast<MenuButton*>(CreateDescribedButton(&page, id, title, description, x, y))
            : static_cast<MenuButton*>(CreateTextButton(&page, id, title, x, y));
    if (button != nullptr) page.items.push_back(button);
    return button;
}

void StepMenuWithTitleBar(MenuPage& page, TitleBar* bar, int32_t key, int32_t slot) {
    float before[2] = {0.0f, 0.0f};
    if (page.currentItem != nullptr) ItemPosition(page.currentItem, before);
    // The qualified call bypasses virtual dispatch, so a page's own OnKey override can call this
    // function without re-entering itself.
    page.MenuPage::OnKey(key, slot);
    if (bar == nullptr || page.currentItem == nullptr) return;
    float after[2];
    ItemPosition(page.currentItem, after);
    const float seconds[2] = {0.45f, 0.25f};
    for (int32_t part = 0; part < 2; ++part) {
        float at[2];
        bar->GetPartPosition(at, part);
        bar->AddPartAnimator(
            CreateMoveAnimator(at[0] + after[0] - before[0], at[1] + after[1] - before[1], seconds[part]),
            part);
    }
}

std::string NextLoadingHint(int32_t kind, GameOptions& options, const TextDatabase& texts) {
    const int32_t category = kind == 2 ? 2 : kind == 3 ? 3 : 1;
    // A reference into the options, so the assignment below is what makes the next call continue
    // from here. The categories use three neighbouring slots: category 2 is kRaceOptHint1 + 1.
    int32_t& stored = options.RaceOptions[kRaceOptHint1 + category - 1];
    const int32_t n = texts.GetTable(kHintTable).GetRow(1).CellCount();
    int32_t k = stored;
    // With n = 5 and stored = 3 the columns tried are 4, 1, 2, 3, 4. The stored column comes round
    // again, so a category with a single hint keeps repeating it.
    for (int32_t tries = 0; tries < n; ++tries) {
        ++k;
        if (k >= n) k = 1;
        if (texts.GetCell(kHintTable, 3, k).GetInt() == category) {
            stored = k;
            return texts.GetCell(kHintTable, 2, k).GetText();
        }
    }
    return {};
}

int FormatText32(char (&buffer)[32], const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The parameter is an array reference, so sizeof gives 32 and not a pointer's size. A result
    // of 32 or more tells the caller that the text was cut.
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return length;
}

// One pass from left to right: "%d of %d%%" with the value 5 gives "5 of %d%". The value goes
// straight to the output and is not scanned, so a "%" inside it survives.
std::string InsertTextValue(const std::string& text, const std::string& value) {
    std::string out;
    out.reserve(text.size() + value.size());
    bool inserted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        if (text[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // A conversion: flags, width and precision, then its letter.
        size_t end = i + 1;
        while (end < text.size() && std::strchr("-+ #0123456789.", text[end]) != nullptr)
            ++end;
        // Setting i to the letter lets the loop's own increment step past it. When this test
        // fails, just the "%" is copied and the scan resumes right behind it, so flags and digits
        // follow as ordinary characters.
        if (!inserted && end < text.size() && std::strchr("sdiu", text[end]) != nullptr) {
            out += value;
            inserted = true;
            i = end;
            continue;
        }
        out += '%';
    }
    return out;
}

std::string InsertTextValue(const std::string& text, int64_t value) {
    return InsertTextValue(text, std::to_string(value));
}

}  // namespace bm
