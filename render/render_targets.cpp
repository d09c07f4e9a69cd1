#include "render/render_targets.h"

#include "platform/config.h"

namespace bm {

CubeTexture* EnvironmentCubeTexture = nullptr;
DepthSurface* EnvironmentCubeDepthSurface = nullptr;

void CreateEnvironmentCube() {
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr || Config.CubeMapSize <= 0) return;
    const auto edge = static_cast<uint32_t>(Config.CubeMapSize);
    EnvironmentCubeTexture =
        device->CreateCubeTexture(edge, 1, kFormatA16B16G16R16F, ResourceUsage::RenderTarget, nullptr);
    EnvironmentCubeDepthSurface = device->CreateDepthSurface(edge, edge, 0);
}

void ReleaseEnvironmentCube() {
    ReleaseAndClear(EnvironmentCubeDepthSurface);
    ReleaseAndClear(EnvironmentCubeTexture);
}

}  // namespace bm
