#include "hud/core/replay_canvas.h"

#include "gfx/render_device.h"
#include "hud/core/hud_batch.h"
#include "render/shared_states.h"
#include "render/std_textures.h"

namespace bm {

void HudReplayCanvas::PixelMode(const HudScreen& screen) {
    SetHudMaterialPixels(screen);
}

void HudReplayCanvas::SetBlend(ReplayOverlayBlend blend) {
    // What is pending was made for the other state.
    FlushHudBatch();
    blend_ = blend;
}

TextureBase* HudReplayCanvas::TextureOf(ReplayOverlayTexture texture) {
    switch (texture) {
        case ReplayOverlayTexture::FilmStrip:
            return StdTextures.FilmStripTexture;
        case ReplayOverlayTexture::Logo:
            return StdTextures.ReplayLogoTexture;
        case ReplayOverlayTexture::Buttons:
            return StdTextures.ReplayUiTexture;
        case ReplayOverlayTexture::KeyHint:
            return StdTextures.EscapeTexture;
    }
    return nullptr;
}

bool HudReplayCanvas::HasTexture(ReplayOverlayTexture texture) const {
    return TextureOf(texture) != nullptr;
}

void HudReplayCanvas::Quad(const ReplayQuad& quad) {
    // A missing picture leaves its place empty rather than a white block.
    TextureBase* texture = TextureOf(quad.Texture);
    if (texture == nullptr || !BindHudTexture(texture)) return;
    // The material binds the clamped sampler; the strip repeats across.
    CurrentRenderDevice->SetSamplerState(0, blend_ == ReplayOverlayBlend::Strip
                                                ? SharedStates.SamplerBilinearWrapU
                                                : SharedStates.SamplerBilinearClamp);
    DrawHudQuad(texture, quad.Colour, quad.X0, quad.Y0, quad.X1, quad.Y1, quad.U0, quad.V0, quad.U1, quad.V1,
                quad.KeepOpen);
}

}  // namespace bm
