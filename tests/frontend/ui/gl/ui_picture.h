#pragma once
// Draws a UI root's widget tree into the back buffer of the current render
// device (cleared to black first) and reads it back as a picture.

#include <cstdint>

#include "frontend/ui/ui_root.h"
#include "frontend/ui/widget.h"
#include "gfx/render_device.h"
#include "render/render_frame.h"
#include "tests/passes/gl/picture_files.h"

namespace bm::test {

[[nodiscard]] inline bool DrawUiPicture(UiRoot& root, int32_t width, int32_t height, Picture* out) {
    // The colour alone: the screen has no depth surface, and a clear that
    // asks for depth as well clears nothing.
    CurrentRenderDevice->ClearViewport(0, 0xFF000000u, 1.0f);
    DrawWidgetTree(&root);
    CurrentRenderDevice->CommitState();
    out->width = width;
    out->height = height;
    return ReadSurfacePixels(CurrentRenderDevice->backend(),
                             CurrentRenderDevice->back_buffer()->backend_surface().get(), &out->bgra);
}

}  // namespace bm::test
