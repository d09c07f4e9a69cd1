/*
 * Runs an icon with a label that pops up, stays for a while and fades away. The setters store what
 * to show and start the pop while the screen is shown; Update turns elapsed time into alpha, pop
 * and shownFor, and Draw derives position, size and opacity from them. A hidden indicator deletes
 * itself in Update once it has faded out, so a caller must not use it after that call.
 */
#include "hud/elements/action_indicator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "hud/core/hud_batch.h"
#include "hud/core/vec_text.h"
#include "hud/elements/hud_colour.h"
#include "render/std_textures.h"

namespace bm {

ActionIconGrid ActionIconGridOf(int32_t textureWidth, int32_t textureHeight) {
    ActionIconGrid g;
    // Whole cells of 64 pixels: 256 x 130 gives 4 columns and 2 rows. A side below 64 gives 0, so
    // valid() must be checked before Cell divides by these numbers.
    g.cols = std::max(textureWidth, 0) / 64;
    g.rows = std::max(textureHeight, 0) / 64;
    return g;
}

void ActionIconGrid::Cell(int32_t icon, float out[4]) const {
    // Icons count row by row and wrap past the last row. In a 4 x 2 grid icon 6 is column 2, row
    // 1, with corners (0.5, 0.5) and (0.75, 1); icon 9 wraps to column 1, row 0.
    const int32_t i = std::max(icon, 0);
    const int32_t col = i % cols;
    const int32_t row = (i / cols) % rows;
    out[0] = static_cast<float>(col) / static_cast<float>(cols);
    out[1] = static_cast<float>(row) / static_cast<float>(rows);
    out[2] = static_cast<float>(col + 1) / static_cast<float>(cols);
    out[3] = static_cast<float>(row + 1) / static_cast<float>(rows);
}

bool HudActionIndicator::ScreenShown() const {
    const HudScreen* screen = owner();
    return screen != nullptr && screen->shown;
}

void HudActionIndicator::SetText(const char* newText) {
    // Longer text is cut to leave room for the final zero, and null gives an empty text.
    const size_t n = newText != nullptr ? strnlen(newText, sizeof text - 1) : 0;
    if (n > 0) std::memcpy(text, newText, n);
    text[n] = '\0';
    if (ScreenShown()) pop = 1.1f;
}

void HudActionIndicator::SetActive(bool on) {
    active = on;
    if (ScreenShown() && on) pop = 1.1f;
}

void HudActionIndicator::Show(const std::string& newText, int32_t newIcon, float newShowTime) {
    SetText(newText.c_str());
    icon = std::max(newIcon, 0);
    // A show time of 0 means no time limit, because Update then holds shownFor at 0.
    showTime = std::max(newShowTime, 0.0f);
    active = true;
    if (ScreenShown()) pop = 1.1f;
}

void HudActionIndicator::Reset() {
    alpha = 0.0f;
    hidden = false;
    shownFor = 0.0f;
}

void HudActionIndicator::Update(float dt) {
    // 1.
    if (!ScreenShown() || !active || hidden) {
        alpha = std::max(alpha - dt, 0.0f);
        shownFor = 0.0f;
        if (hidden && alpha == 0.0f) {
            // No member may be touched after this, hence the return that skips step 4. The object
            // must have been created with new.
            delete this;
            return;
        }
    } else if (pop > 0.0f) {
        // 2.
        shownFor = 0.0f;
        // Full opacity at once during the pop; the show time starts counting only when the pop is
        // over.
        alpha = 1.0f;
    } else {
        // 3.
        shownFor = showTime > 0.0f ? shownFor + dt : 0.0f;
        if (showTime < shownFor) {
            alpha = std::max(alpha - dt, 0.0f);
        } else {
            alpha = std::min(alpha + dt, 1.0f);
        }
    }
    // 4.
    pop = pop > 1.0f ? 1.0f : std::max(pop - 4.0f * dt, 0.0f);
}

void HudActionIndicator::Draw() {
    const HudScreen* screen = owner();
    // 1.
    if (alpha == 0.0f || screen == nullptr) return;
    Texture* texture = StdTextures.ActionTexture;
    // A missing texture or one smaller than a cell has no icons: no indicator.
    const ActionIconGrid grid =
        texture != nullptr ? ActionIconGridOf(texture->width(), texture->height()) : ActionIconGrid{};
    if (!grid.valid()) return;
    float x0 = left;
    float y0 = top;
    float x1 = right;
    float y1 = bottom;
    // 2.
    if (alpha < 1.0f) {
        const float dx = (x0 + x1) * 0.5f - screen->layoutWidth * 0.5f;
        const float dy = (y0 + y1) * 0.5f - screen->layoutHeight * 0.5f;
        const float length = std::sqrt(dx * dx + dy * dy);
        if (length > 0.000001f) {
            // Pushes the icon away from the layout centre while it fades: 25 units at alpha 0.5,
            // 100 as alpha nears 0. At the centre itself there is no direction, and the test above
            // avoids dividing by zero.
            const float k = (1.0f - alpha) * (1.0f - alpha) * 100.0f / length;
            x0 += dx * k;
            x1 += dx * k;
            y0 += dy * k;
            y1 += dy * k;
        }
    }
    // 3.
    if (pop > 0.0f) {
        // The scale is 2 at pop 1, 1.75 at 0.5, and approaches 1 as pop runs out. The right and
        // top edges stay put, so the icon grows to the left and downwards.
        const float s = 2.0f - (1.0f - pop) * (1.0f - pop);
        x0 = x1 - (x1 - x0) * s;
        y1 = y0 + (y1 - y0) * s;
    }
    // 4.
    const float sx = (x1 - x0) / 32.0f;
    // The label is placed and sized in 32nds of the icon's current box, so it follows the slide
    // and the pop.
    const float sy = (y1 - y0) / 32.0f;
    // 5.
    float cell[4];
    grid.Cell(icon, cell);
    DrawHudQuad(texture, (AlphaByte(alpha) << 24) | 0xFFFFFFu, x0, y0, x1, y1, cell[0], cell[1], cell[2],
                cell[3], true);
    // 6.
    if (text[0] != '\0') {
        const auto n = static_cast<uint32_t>(std::floor(alpha * 256.0f + 0.5f));
        DrawVecTextShadowed(HudFontOf(HudFontId::VecFontBold), text, x0 - 4.0f * sx, y0 + 23.0f * sy,
                            14.0f * sy, ScaleTextAlpha(0xC0FFFFFFu, n), kVecTextRight, true);
    }
    // 7.
    FlushHudBatch();
}

}  // namespace bm
