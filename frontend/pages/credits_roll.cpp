/*
 * Turns tagged text into positioned runs once and then moves only a scroll offset over them.
 * RunCreditsRoll() reads the text, LayoutCredits() walks it character by character while
 * CreditsMarkup carries size, colour and style from tag to tag, and RollCredits() advances the
 * offset by measured time. The loop reaches clock, drawing and input only through CreditsFrames,
 * which DeviceCreditsFrames implements on the real device. Measuring and drawing both depend on
 * the shared text code page, so it is switched before the layout and put back after the last
 * frame.
 */
#include "frontend/pages/credits_roll.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "camera/render_view.h"
#include "frontend/front_end.h"
#include "gfx/render_device.h"
#include "hud/core/hud_batch.h"
#include "hud/core/vec_text.h"
#include "hud/core/vector_font.h"
#include "platform/clock.h"
#include "platform/input/input.h"
#include "platform/input_file.h"
#include "platform/log.h"
#include "platform/window/window_state.h"
#include "render/render_frame.h"

namespace bm {

namespace {

// At this speed a line needs about 13.1 s to cross a screen 720 units high.
constexpr float kScrollSpeed = 55.0f;  // units per second
constexpr uint32_t kSkipButtons = 0x7F1000u;

// Compares without regard to case. The length test comes first because std::equal reads as many
// characters of b as a has; the casts keep std::tolower defined for bytes above 127.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The absolute value makes the result independent of the sign the font stores; a missing font
// counts as zero height.
float Ascent(const VectorFont* font) {
    return font != nullptr ? std::fabs(font->ascent) : 0.0f;
}
float Descent(const VectorFont* font) {
    return font != nullptr ? std::fabs(font->descent) : 0.0f;
}

}  // namespace

// Splits at the first "=": "size=24" gives the name "size" and the value "24", while a tag without
// "=" is all name and has an empty value. Nothing is trimmed, so a space before "=" makes the name
// unknown.
void CreditsMarkup::Apply(std::string_view tag) {
    const size_t equals = tag.find('=');
    const std::string_view name = tag.substr(0, equals);
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view{} : tag.substr(equals + 1);
    if (SameName(name, "size")) {
        if (value.empty() || !std::isdigit(static_cast<unsigned char>(value[0]))) {
            size = 20.0f;
            return;
        }
        // Digits up to the first other character; a long run stays large.
        uint32_t number = 0;
        for (const char c : value) {
            if (!std::isdigit(static_cast<unsigned char>(c))) break;
            // Clamping at each digit keeps the next multiplication by ten within 32 bits. "24px"
            // gives 24, as the loop stops at the "p".
            number = std::min<uint32_t>(number * 10u + static_cast<uint32_t>(c - '0'), 100000u);
        }
        size = static_cast<float>(number);
    } else if (SameName(name, "color")) {
        if (value.empty()) {
            colour = 0xFFFFFFFFu;
            return;
        }
        uint32_t number = 0;
        for (const char c : value) {
            if (!std::isxdigit(static_cast<unsigned char>(c))) break;
            const int digit = std::isdigit(static_cast<unsigned char>(c))
                                  ? c - '0'
                                  : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
            // Each hex digit pushes the earlier ones up by four bits, so beyond eight digits the
            // oldest fall out.
            number = (number << 4) | static_cast<uint32_t>(digit);
        }
        // Alpha is forced to opaque whatever the tag says: "FF8000" gives 0xFFFF8000, and so does
        // "80FF8000".
        colour = 0xFF000000u | number;
    } else if (SameName(name, "b")) {
        // Styles are single bits and not counted, so one closing tag ends a style however often it
        // was opened.
        style |= kCreditsBold;
    } else if (SameName(name, "/b")) {
        style &= ~kCreditsBold;
    } else if (SameName(name, "i")) {
        style |= kCreditsItalic;
    } else if (SameName(name, "/i")) {
        style &= ~kCreditsItalic;
    } else if (SameName(name, "u")) {
        style |= kCreditsUnderline;
    } else if (SameName(name, "/u")) {
        style &= ~kCreditsUnderline;
    }
}

CreditsLayout LayoutCredits(std::string_view text, const CreditsFonts& fonts, float width) {
    CreditsLayout layout;
    // Declared outside the line handling, so size, colour and style carry on over line breaks
    // until another tag changes them.
    CreditsMarkup markup;
    float lineTop = 0.0f;
    float penX = 0.0f;
    size_t lineFirst = 0;
    bool inTag = false;
    bool inRun = false;
    std::string tag;
    // Closes the open run, if there is one, by measuring its finished text in the font and size it
    // started with. The pen then moves by that width, which is where the next run of the line
    // begins.
    auto endRun = [&] {
        if (!inRun) return;
        inRun = false;
        CreditsRun& run = layout.runs.back();
        const VectorFont* font = fonts.For(run.style);
        run.width = font != nullptr ? MeasureVecFontText(*font, run.text, run.size) : 0.0f;
        run.ascent = Ascent(font) * run.size;
        run.descent = Descent(font) * run.size;
        penX += run.width;
    };
    for (const char c : text) {
        if (inTag) {
            if (c == ']') {
                markup.Apply(tag);
                tag.clear();
                inTag = false;
            } else {
                // Line breaks inside a tag are collected as well and do not end the line.
                tag += c;
            }
            continue;
        }
        if (c == '[') {
            // The run ends before the tag is known, because its style must not change halfway.
            // Even an unknown tag therefore splits the text into two runs.
            endRun();
            inTag = true;
            continue;
        }
        if (c == '\r') continue;
        if (c == '\n') {
            endRun();
            float ascent = 0.0f;
            float descent = 0.0f;
            float lineWidth = 0.0f;
            // The largest ascent and descent of the line's runs set its height, so runs of
            // different sizes share one baseline without reaching into the neighbouring lines.
            for (size_t i = lineFirst; i < layout.runs.size(); ++i) {
                const CreditsRun& run = layout.runs[i];
                ascent = std::max(ascent, run.ascent);
                descent = std::max(descent, run.descent);
                lineWidth += run.width;
            }
            // An empty line has no run to measure and takes the current size as its height: at
            // size 20 the next line starts 20 units lower.
            if (lineFirst == layout.runs.size()) ascent = markup.size;
            const float shift = (width - lineWidth) * 0.5f;
            for (size_t i = lineFirst; i < layout.runs.size(); ++i) {
                layout.runs[i].y = lineTop + ascent;
                layout.runs[i].x += shift;
            }
            lineTop += ascent + descent;
            penX = 0.0f;
            lineFirst = layout.runs.size();
            continue;
        }
        if (!inRun) {
            CreditsRun run;
            run.x = penX;
            run.size = markup.size;
            run.colour = markup.colour;
            run.style = markup.style;
            layout.runs.push_back(run);
            inRun = true;
        }
        layout.runs.back().text += c;
    }
    endRun();
    // A last line without its line break stays where it began.
    for (size_t i = lineFirst; i < layout.runs.size(); ++i)
        layout.runs[i].y = lineTop + layout.runs[i].size;
    layout.height = lineTop;
    return layout;
}

float CreditsFrameStep(uint32_t thisInterval, uint32_t previousInterval) {
    // Halving for the mean and dividing by 1000 for seconds are one factor: intervals of 16 and 18
    // ms give 34 * 0.0005 = 0.017 s. The 64-bit sum cannot wrap.
    const float step = static_cast<float>(static_cast<uint64_t>(thisInterval) + previousInterval) * 0.0005f;
    // The cap limits a frame after a long stall to 11 units of scrolling, so no text is jumped
    // over.
    return std::min(step, 0.2f);
}

bool RollCredits(const CreditsLayout& layout, float screenHeight, CreditsFrames& frames) {
    // A run is drawn at y - offset, so this start puts the top of the text exactly at the bottom
    // edge.
    float offset = -screenHeight;
    float elapsed = 0.0f;
    // The time until the end of the text reaches the top edge: a height of 1480 on a 720 screen
    // takes 2200 / 55 = 40 s. Time and offset grow by the same dt and so stay in step.
    const float end = (screenHeight + layout.height) / kScrollSpeed;
    size_t first = 0;
    uint32_t last = frames.Ticks();
    uint32_t previousInterval = 0;
    for (;;) {
        const uint32_t now = frames.Ticks();
        // Unsigned subtraction stays right when the millisecond clock wraps around.
        const uint32_t interval = now - last;
        last = now;
        const float dt = CreditsFrameStep(interval, previousInterval);
        previousInterval = interval;
        elapsed += dt;
        if (elapsed >= end) return true;
        offset += kScrollSpeed * dt;
        // Runs whose bottom left the top of the screen are done.
        while (first < layout.runs.size() &&
               layout.runs[first].y + layout.runs[first].descent - offset < 0.0f)
            ++first;
        frames.Draw(layout, first, offset, screenHeight);
        // Asked before the quit flag, so a skip in the same frame as a quit returns false.
        if (frames.PollSkip()) return false;
        if (QuitRequested) return true;
    }
}

void DrawCreditsFrame(const CreditsLayout& layout, const CreditsFonts& fonts, const HudScreen& screen,
                      size_t firstRun, float offset, float screenHeight) {
    SetHudMaterialLayout(screen);
    for (size_t i = firstRun; i < layout.runs.size(); ++i) {
        const CreditsRun& run = layout.runs[i];
        const VectorFont* font = fonts.For(run.style);
        // Stops at the first run whose top is still below the screen; the lines stored after it
        // lie lower still.
        if (run.y - run.ascent - offset > screenHeight) break;
        if (font != nullptr)
            DrawVecFontText(*font, run.text, run.x, run.y - offset, run.size, run.colour, 0.0f, kVecTextLeft,
                            true);
        if ((run.style & kCreditsUnderline) != 0) {
            // The line sits half a descent below the baseline and is one unit thick. The half unit
            // added at each end lets neighbouring underlined runs overlap, so a tag between them
            // leaves no gap.
            const float y = run.y - offset + run.descent * 0.5f;
            DrawHudRoundedRect(run.x - 0.5f, y, run.x + run.width + 0.5f, y + 1.0f, 0, 0.0f, 0.0f, 0,
                               run.colour, true);
        }
    }
    FlushHudBatch();
}

CreditsFonts HudCreditsFonts() {
    // The order must match the style bits that For() uses as an index: bold is 1, italic 2 and
    // both 3.
    return CreditsFonts{{&HudFontOf(HudFontId::VecFontRegular), &HudFontOf(HudFontId::VecFontBold),
                         &HudFontOf(HudFontId::VecFontItalic), &HudFontOf(HudFontId::VecFontBoldItalic)}};
}

bool ReadCreditsText(std::string& text) {
    text.clear();
    InputFile* file = OpenInputFile("Videos\\Credits");
    if (file == nullptr) {
        LogLine("Credits: \"Videos\\Credits\" cannot be read\n");
        return false;
    }
    char buffer[4096];
    for (;;) {
        const uint32_t want = std::min<uint32_t>(sizeof buffer, file->remaining);
        if (want == 0) break;
        const uint32_t got = ReadInputFile(file, buffer, want);
        // A read that delivers nothing ends the loop, and the text gathered so far still counts as
        // success.
        if (got == 0) break;
        text.append(buffer, got);
    }
    CloseInputFile(file);
    return true;
}

namespace {

// The roll on the render device and the first race view's HUD screen.
class DeviceCreditsFrames final : public CreditsFrames {
public:
    DeviceCreditsFrames(FrontEnd& frontEnd, const CreditsFonts& fonts) : frontEnd_(frontEnd), fonts_(fonts) {
        // Starts from the keys as they are now, so a key still held from the menu before does not
        // skip the roll at once.
        std::memcpy(previousKeys_, KeyboardKeys, sizeof previousKeys_);
    }
    uint32_t Ticks() override { return MillisecondClock(); }
    void Draw(const CreditsLayout& layout, size_t firstRun, float offset, float screenHeight) override {
        BeginFrame();
        if (CurrentRenderDevice != nullptr) CurrentRenderDevice->ClearViewport(3, 0xFF000000u, 1.0f);
        DrawCreditsFrame(layout, fonts_, RaceViews[0].hud, firstRun, offset, screenHeight);
        PresentFrame();
    }
    bool PollSkip() override {
        // The poll pumps the window's messages through the input host; the
        // front end's window system is pumped as well, so a close arrives
        // even without input devices.
        PollInput(false);
        frontEnd_.Windows().PumpPendingMessages();
        bool skip = false;
        // Only a key that went from up to down since the last poll counts. The state is copied
        // after the comparison, ready for the next poll.
        for (size_t k = 0; k < sizeof previousKeys_; ++k)
            skip = skip || (KeyboardKeys[k] != 0 && previousKeys_[k] == 0);
        std::memcpy(previousKeys_, KeyboardKeys, sizeof previousKeys_);
        // Controller bits are tested as they stand, without comparison to an earlier poll.
        for (int slot = 1; slot <= kControllerSlots; ++slot)
            skip = skip ||
                   (PlayerInputs[slot].connected != 0 && (PlayerInputs[slot].actionBits & kSkipButtons) != 0);
        return skip;
    }

private:
    FrontEnd& frontEnd_;
    const CreditsFonts& fonts_;
    uint8_t previousKeys_[kKeyboardStateSize] = {};
};

}  // namespace

bool RunCreditsRoll(FrontEnd& frontEnd) {
    std::string text;
    // Reading comes before the code page is touched, so this early return has nothing to restore.
    if (!ReadCreditsText(text)) return false;
    const CreditsFonts fonts = HudCreditsFonts();
    // The credits are Windows-1252 text.
    VecTextCodePage& codePage = CurrentVecTextCodePage();
    const uint32_t* keptTable = codePage.table;
    codePage.table = kWindows1252ToUnicode;
    const HudScreen& screen = RaceViews[0].hud;
    // Falls back to 1280 by 720 units while the race view's HUD screen has no layout size.
    const float width = screen.layoutWidth > 0.0f ? screen.layoutWidth : 1280.0f;
    const float height = screen.layoutHeight > 0.0f ? screen.layoutHeight : 720.0f;
    const CreditsLayout layout = LayoutCredits(text, fonts, width);
    // Keeps a reference to the fonts, so they must outlive the frames object.
    DeviceCreditsFrames frames(frontEnd, fonts);
    const bool ran = RollCredits(layout, height, frames);
    codePage.table = keptTable;
    return ran;
}

}  // namespace bm
