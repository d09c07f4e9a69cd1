#pragma once
// The replay overlay's quads on the HUD's 2D batch: the film strip, the logo,
// the panel's button atlas and the key hint from the standard textures, in
// the screen-pixel material of the view's HUD screen. Main thread only.

#include "replay/replay_overlay.h"

namespace bm {

class TextureBase;

class HudReplayCanvas final : public ReplayOverlayCanvas {
public:
    void PixelMode(const HudScreen& screen) override;
    void SetBlend(ReplayOverlayBlend blend) override;
    bool HasTexture(ReplayOverlayTexture texture) const override;
    void Quad(const ReplayQuad& quad) override;

    // The standard texture of an overlay texture; null when it was not loaded.
    static TextureBase* TextureOf(ReplayOverlayTexture texture);

private:
    ReplayOverlayBlend blend_ = ReplayOverlayBlend::Logo;
};

}  // namespace bm
