/*
 * Builds, textures and draws the sky as a ball that follows the camera, and computes the colour of
 * the same sky on the CPU. AdvanceSkyIndex steps Scenario.SkyVariant, and CreateSkyBall then
 * uploads the mesh and loads the picture that index names, so the step has to come first. The
 * buffers and the picture live in SkyBall, which DrawSkyBall reads for each view. SkySampleColour
 * stands apart from that state and works from its arguments alone.
 */
#include "passes/sky_ball.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "camera/render_view.h"
#include "camera/view_math.h"
#include "gfx/render_device.h"
#include "gfx/texture_loader.h"
#include "passes/world_pass_state.h"
#include "platform/math3d.h"
#include "render/shader_constants.h"
#include "render/shader_set.h"
#include "render/shared_states.h"
#include "render/std_textures.h"
#include "world/light_params.h"
#include "world/scenario.h"

namespace bm {

SkyBallState SkyBall;

void BuildSkyBallMesh(SkyVertex vertices[kSkyVertexCount], uint16_t indices[kSkyIndexCount]) {
    // Angles in double: the quarter turns come out within 1e-12 of their
    // exact values (the horizon at height 0).
    constexpr double kRadius = static_cast<double>(kSkyRadius);
    for (int i = 0; i < kSkyRingCount; ++i) {
        const double a = static_cast<double>(i) * std::numbers::pi / 12.0;
        const double cosA = std::cos(a);
        const double sinA = std::sin(a);
        // The two halves meet at 0.8 on the horizon, so a tiny rounding error in cosA there does
        // no harm. Ring 4 (cosine 0.5) gets 0.4 and ring 8 (cosine -0.5) gets 1.1.
        const double v = cosA >= 0.0 ? 0.8 * (1.0 - cosA) : 0.8 + 0.6 * -cosA;
        // Column 16 lies on column 0 again but has u = 1 instead of 0; without it the last strip
        // would run the whole picture backwards.
        for (int j = 0; j < kSkyColumnCount; ++j) {
            SkyVertex& out = vertices[kSkyColumnCount * i + j];
            const double b = 2.0 * std::numbers::pi * static_cast<double>(j) / 16.0;
            // The poles are set exactly, as sin(pi) is not quite 0 in floating point. Their u is
            // shifted by half a column, which centres each cap triangle's tip over its base.
            if (i == 0 || i == 12) {
                out.x = 0.0f;
                out.y = i == 0 ? kSkyRadius : -kSkyRadius;
                out.z = 0.0f;
                out.u = (static_cast<float>(j) + 0.5f) / 16.0f;
            } else {
                out.x = static_cast<float>(kRadius * sinA * std::sin(b));
                out.y = static_cast<float>(kRadius * cosA);
                out.z = static_cast<float>(kRadius * sinA * std::cos(b));
                out.u = static_cast<float>(j) / 16.0f;
            }
            out.v = static_cast<float>(v);
        }
    }
    int n = 0;
    // The corner orders below make neighbouring triangles run along their shared edge in opposite
    // directions, so the whole ball faces one way. Changing one order would flip those triangles.
    auto triangle = [&](int p, int q, int r) {
        indices[n++] = static_cast<uint16_t>(p);
        indices[n++] = static_cast<uint16_t>(q);
        indices[n++] = static_cast<uint16_t>(r);
    };
    for (int j = 0; j < 16; ++j)
        triangle(j, 18 + j, 17 + j);
    // The ten bands between rings 1 and 11 give 320 triangles; the two caps add 16 each, which
    // makes the 352 of kSkyTriangleCount.
    for (int i = 1; i <= 10; ++i) {
        for (int j = 0; j < 16; ++j) {
            triangle(17 * i + j, 17 * i + j + 1, 17 * (i + 1) + j);
            triangle(17 * (i + 1) + j + 1, 17 * (i + 1) + j, 17 * i + j + 1);
        }
    }
    // 187 is the first vertex of ring 11 (17 x 11) and 204 the first of ring 12.
    for (int j = 0; j < 16; ++j)
        triangle(187 + j, 188 + j, 204 + j);
}

int32_t AdvanceSkyIndex() {
    int32_t& index = Scenario.SkyVariant;
    // An index outside 0 to 2 also restarts at 0, so the result always names one of three
    // pictures.
    index = index >= 0 && index < 2 ? index + 1 : 0;
    return index;
}

std::string CloudPictureName(int32_t skyIndex) {
    char name[32];
    std::snprintf(name, sizeof name, "hemispherical_%03d.TGA", skyIndex + 1);
    return name;
}

std::string CloudPictureFolder() {
    char folder[128];
    std::snprintf(folder, sizeof folder, "Scenarios\\%s\\V%i\\Clouds", Scenario.ScenarioName,
                  Scenario.ScenarioVariant);
    return folder;
}

void CreateSkyBall() {
    // Runs before the device check, so a call without a device leaves the ball empty rather than
    // stale.
    ReleaseSkyBall();
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) return;
    // Static to keep about 6.5 KB off the stack; two calls must therefore not overlap.
    static SkyVertex vertices[kSkyVertexCount];
    static uint16_t indices[kSkyIndexCount];
    BuildSkyBallMesh(vertices, indices);
    SkyBall.Vertices = device->CreateVertexBuffer(ResourceUsage::Immutable, vertices, sizeof vertices);
    SkyBall.Indices = device->CreateIndexBuffer(false, ResourceUsage::Managed, indices, sizeof indices);
    const std::string folder = CloudPictureFolder();
    SkyBall.CloudPicture = LoadTexture(folder.c_str(), CloudPictureName(Scenario.SkyVariant), nullptr, true);
}

void ReleaseSkyBall() {
    ReleaseAndClear(SkyBall.Vertices);
    ReleaseAndClear(SkyBall.Indices);
    ReleaseLoadedTexture(SkyBall.CloudPicture);
    // Reset so that DrawSkyBall falls back to the clear texture and does not bind a released
    // picture.
    SkyBall.CloudPicture = nullptr;
}

void DrawSkyBall(const RenderView& view) {
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr || SkyBall.Vertices == nullptr) return;
    MarkPass("DrawSkyBall");
    device->SetIndexBuffer(SkyBall.Indices);
    device->SetStreamSource(0, SkyBall.Vertices, sizeof(SkyVertex));
    device->SetStreamSource(1, nullptr, 0);
    device->SetVertexDeclaration(Shaders.VertexLayouts[6]);
    device->SetVertexShader(Shaders.VertexPrograms[16]);
    device->SetPixelShader(Shaders.PixelPrograms[37]);
    const bool clouds = SkyBall.CloudPicture != nullptr;
    device->SetTexture(
        0, clouds ? static_cast<TextureBase*>(SkyBall.CloudPicture) : StdTextures.SolidClearTexture);

    // (T x V x P) transposed: T moves the ball to the camera.
    float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Elements 12 to 14 hold the translation. With the camera at height 100 the zenith vertex
    // lands at 15,460, so the sky keeps its distance however far the camera moves.
    t[12] = view.position[0];
    t[13] = view.position[1];
    t[14] = view.position[2];
    float tv[16];
    MultiplyMatrix4(ViewMatrix, t, tv);
    float m[16];
    MultiplyMatrix4Transposed(ProjectionMatrix, tv, m);
    SetVertexConstant("SkyBallMtx", m, 4);

    const float s = view.reduced ? Lighting.SkyRefl : Lighting.SkyLevel;
    const float strength[4] = {s, s, s, clouds ? 1.0f : 0.0f};
    SetPixelConstant("SkyStrength", strength, 1);

    device->SetSamplerState(0, SharedStates.SamplerBilinearClamp);
    device->SetBlendState(SharedStates.BlendOpaque);
    device->SetDepthStencilState(SharedStates.DepthTest);
    if (SkyBall.Indices != nullptr) {
        device->DrawIndexed(0, 0, kSkyTriangleCount, 0, kSkyVertexCount);
        WorldCounters.TriangleCounter += kSkyTriangleCount;
    }

    // Depth writes, the empty texture slot and the wrapping sampler are put back for the draws
    // that follow.
    device->SetDepthStencilState(SharedStates.DepthTestWrite);
    device->SetTexture(0, nullptr);
    device->SetSamplerState(0, SharedStates.SamplerTrilinearWrap);
}

void SkySampleColour(const float d[3], const float lightVec[3], const float skyColour1[3],
                     const float skyColour2[3], const float sunColour[3], float sunStrength,
                     float skyStrength, float out[3]) {
    auto D = [](float v) { return static_cast<double>(v); };
    // The direction is normalised here, so its length does not matter, but it must not be zero.
    const double length = std::sqrt(D(d[0]) * D(d[0]) + D(d[1]) * D(d[1]) + D(d[2]) * D(d[2]));
    const double dx = D(d[0]) / length, dy = D(d[1]) / length, dz = D(d[2]) / length;
    // Directions below the horizon count as level and get the horizon's haze.
    const double h = std::fmin(std::fmax(dy, 0.0), 1.0);
    const double c = dx * D(lightVec[0]) + dy * D(lightVec[1]) + dz * D(lightVec[2]);
    // Length of the ray from a sphere of radius 7000 to a slightly larger one around it: about 25
    // straight up (h = 1) and about 592 along the horizon (h = 0).
    const double L = std::sqrt(49350624.0 - 49000000.0 + (7000.0 * h) * (7000.0 * h)) - 7000.0 * h;
    const double t = 1.0 - std::exp(-0.0125 * L);
    const double g = std::pow((1.0 + c) / 2.0, 20.0);
    // t alone is about 0.27 at the zenith and 0.999 at the horizon; the glow g adds up to 0.3
    // towards the sun. The sum is clamped so that m stays within 0 to 1: about 0.93 (mostly
    // skyColour2) overhead and nearly 0 (skyColour1) at the horizon.
    const double q = std::fmin(1.0, std::fmax(0.0, t + 0.3 * g));
    const double m = 1.0 - q * q;
    // The disc of the sun: the factor 5 with the cap at 1 keeps it full to about 1.6 degrees from
    // the centre, after which it fades fast, to about 0.02 at 3 degrees.
    const double k = std::fmin(1.0, 5.0 * std::exp(4000.0 * (std::fmax(0.0, c) - 1.0))) * D(sunStrength);
    for (int i = 0; i < 3; ++i) {
        const double sky = D(skyColour1[i]) + m * (D(skyColour2[i]) - D(skyColour1[i]));
        out[i] = static_cast<float>((sky + k * D(sunColour[i])) * D(skyStrength));
    }
}

}  // namespace bm
