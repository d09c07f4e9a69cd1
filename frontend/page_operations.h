#pragma once
// Small operations several pages share: the column of text buttons on the
// right of a settings page, the page title, the rotating hints of the
// loading page, and the bounded formatter of short names.

#include <cstddef>
#include <cstdint>
#include <string>

namespace bm {

class MenuButton;
class MenuPage;
class TextDatabase;
class TitleBar;
class TextLabel;
class Widget;
struct GameOptions;

struct ButtonEntry {
    const char* text;  // usually a "[n]" UI text reference
    uint32_t id;
    float height;  // in units of the virtual screen
};

// The buttons right-aligned at x 1110 from top + 180 down, each 1.2 of its
// entry's height below the one before; the first takes the parent's focus.
void CreateButtonColumn(Widget* parent, const ButtonEntry* entries, int32_t count, float top);
// The page title right-aligned at (1110, 47); null for a null text.
TextLabel* CreatePageTitle(Widget* parent, const char* text);

// One entry of a menu's column, appended to the page's items: a described
// button (title and description), or a text button without description.
MenuButton* AddMenuEntry(MenuPage& page, uint32_t id, const char* title, const char* description, float x,
                         float y);

// A menu page's key: the menu's own step through its items, then the title
// bar's two parts glide after the current item by the distance it moved
// (the stripe in 0.45 s, the arrow in 0.25 s).
void StepMenuWithTitleBar(MenuPage& page, TitleBar* bar, int32_t key, int32_t slot);

// The text of the next hint of a kind's category (kind 2: category 2, 3:
// 3, every other kind 1) after the one the options last stored, which it
// then stores; the empty text when the hint table (79) has none. Entry 0
// is never shown.
std::string NextLoadingHint(int32_t kind, GameOptions& options, const TextDatabase& texts);

// printf-style formatting into a buffer of 32 bytes (cut to fit, always
// terminated); the length the whole text would have, or -1.
int FormatText32(char (&buffer)[32], const char* format, ...) __attribute__((format(printf, 2, 3)));

// A text of the database that carries one value: the first conversion of
// the text ("%s", "%d", "%i" or "%u", with flags, width and precision
// ignored) becomes the value, "%%" becomes "%", and every other "%" stays
// as it is. The database's texts are never handed to printf as formats.
std::string InsertTextValue(const std::string& text, const std::string& value);
std::string InsertTextValue(const std::string& text, int64_t value);

}  // namespace bm
