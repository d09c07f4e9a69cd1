#include "render/shader_set.h"

#include <string>

#include "platform/log.h"
#include "render/shader_programs.h"

namespace bm {

ShaderSlots Shaders;

namespace {

// The stand-ins of the slots no pass binds: a source (so the group goes on)
// without a place (so nothing is made).
constexpr VertexElement kNoLayout[] = {{kVertexElementEnd, 0, 0, 0, 0}};
const ShaderCode kNoProgram = {};

#define LAYOUT(n, elements) \
    { elements, &Shaders.VertexLayouts[n], true }
#define VERTEX(n, code) \
    { &code, &Shaders.VertexPrograms[n], true }
#define PIXEL(n, code) \
    { &code, &Shaders.PixelPrograms[n], true }

const VertexDeclarationEntry kNoLayoutEntry = {kNoLayout, nullptr, false};
const VertexShaderEntry kNoVertexEntry = {&kNoProgram, nullptr, false};
const PixelShaderEntry kNoPixelEntry = {&kNoProgram, nullptr, false};

const VertexDeclarationEntry kLayoutEntries[kVertexLayoutCount + 1] = {
    kNoLayoutEntry,                       // 0
    kNoLayoutEntry,                       // 1
    LAYOUT(2, kLayoutPositionColor),      // physics debug drawing
    LAYOUT(3, kLayoutTerrain),            // level geometry
    LAYOUT(4, kLayoutTerrain),            // level geometry, shadow casting
    LAYOUT(5, kLayoutShadowGrid),         // shadow geometry grid
    LAYOUT(6, kLayoutSkyBall),            // sky ball
    LAYOUT(7, kLayoutModel),              // models, direction arrow, flames
    LAYOUT(8, kLayoutModelShadow),        // model shadow casting
    LAYOUT(9, kLayoutDebris),             // flying debris
    LAYOUT(10, kLayoutBanner),            // finish banner
    LAYOUT(11, kLayoutPointSprite),       // point-sprite particles
    kNoLayoutEntry,                       // 12
    LAYOUT(13, kLayoutModelDirt),         // dirt overlay
    LAYOUT(14, kLayoutModelMorph),        // morphing models
    kNoLayoutEntry,                       // 15
    kNoLayoutEntry,                       // 16
    kNoLayoutEntry,                       // 17
    LAYOUT(18, kLayoutModel),             // scenario models
    LAYOUT(19, kLayoutModelShadow),       // scenario models, shadow casting
    LAYOUT(20, kLayoutTrx),               // .trx models
    LAYOUT(21, kLayoutTrx),               // .trx models, shadow casting
    LAYOUT(22, kLayoutFlare),             // light flares
    LAYOUT(23, kLayoutCloud),             // smoke and fire clouds
    LAYOUT(24, kLayoutTrack),             // skid marks, driving line, light pools
    kNoLayoutEntry,                       // 25
    LAYOUT(26, kLayoutGrass),             // grass
    kNoLayoutEntry,                       // 27
    LAYOUT(28, kLayoutScreenQuad),        // HUD batches
    LAYOUT(29, kLayoutScreenQuad),        // full-screen passes
    LAYOUT(30, kLayoutPositionTexCoord),  // video frames
    {nullptr, nullptr, true},
};

const VertexShaderEntry kVertexProgramEntries[kVertexProgramCount + 1] = {
    kNoVertexEntry,                                 // 0
    kNoVertexEntry,                                 // 1
    kNoVertexEntry,                                 // 2
    kNoVertexEntry,                                 // 3
    VERTEX(4, kDebugVertexProgram),                 // physics debug drawing
    VERTEX(5, kVideoVertexProgram),                 // video frames
    VERTEX(6, kModelVertexProgram),                 // models
    VERTEX(7, kModelDirtVertexProgram),             // dirt overlay
    VERTEX(8, kModelMorphVertexProgram),            // morphing models
    VERTEX(9, kModelShadowVertexProgram),           // model shadow casting
    VERTEX(10, kModelShadowAlphaVertexProgram),     // model shadow casting, alpha-tested
    VERTEX(11, kTerrainVertexProgram),              // level geometry
    VERTEX(12, kTerrainDecalVertexProgram),         // level decals
    VERTEX(13, kTerrainShadowVertexProgram),        // level shadow casting
    VERTEX(14, kTerrainShadowAlphaVertexProgram),   // level shadow casting, alpha-tested
    VERTEX(15, kShadowGridVertexProgram),           // shadow geometry grid
    VERTEX(16, kSkyVertexProgram),                  // sky ball
    VERTEX(17, kDebrisVertexProgram),               // flying debris
    VERTEX(18, kBannerVertexProgram),               // finish banner
    VERTEX(19, kModelAnimatedVertexProgram),        // animated models
    kNoVertexEntry,                                 // 20
    kNoVertexEntry,                                 // 21
    kNoVertexEntry,                                 // 22
    kNoVertexEntry,                                 // 23
    VERTEX(24, kInstanceVertexProgram),             // scenario models
    VERTEX(25, kTrxVertexProgram),                  // .trx models
    VERTEX(26, kInstanceShadowVertexProgram),       // scenario models, shadow casting
    VERTEX(27, kInstanceShadowAlphaVertexProgram),  // the same, alpha-tested
    VERTEX(28, kTrxShadowVertexProgram),            // .trx models, shadow casting
    kNoVertexEntry,                                 // 29
    VERTEX(30, kGrassVertexProgram),                // grass
    VERTEX(31, kArrowVertexProgram),                // direction arrow
    VERTEX(32, kFlameVertexProgram),                // exhaust flame
    VERTEX(33, kWaterVertexProgram),                // water
    kNoVertexEntry,                                 // 34
    kNoVertexEntry,                                 // 35
    kNoVertexEntry,                                 // 36
    VERTEX(37, kFlareVertexProgram),                // light flares
    VERTEX(38, kCloudVertexProgram),                // smoke and fire clouds
    VERTEX(39, kTrackVertexProgram),                // skid marks, driving line, light pools
    kNoVertexEntry,                                 // 40
    kNoVertexEntry,                                 // 41
    VERTEX(42, kPointSpriteVertexProgram),          // point-sprite particles
    VERTEX(43, kHudVertexProgram),                  // HUD
    VERTEX(44, kScreenQuadVertexProgram),           // full-screen passes
    {nullptr, nullptr, true},
};

const PixelShaderEntry kPixelProgramEntries[kPixelProgramCount + 1] = {
    PIXEL(0, kDebugPixelProgram),        // physics debug drawing
    kNoPixelEntry,                       // 1
    PIXEL(2, kTexturePixelProgram),      // rear-view mirror element
    kNoPixelEntry,                       // 3
    kNoPixelEntry,                       // 4
    PIXEL(5, kPreviewPixelProgram),      // car preview
    PIXEL(6, kTerrainPixelPrograms[0]),  // level geometry, one per material kind
    PIXEL(7, kTerrainPixelPrograms[1]),
    PIXEL(8, kTerrainPixelPrograms[2]),
    PIXEL(9, kTerrainPixelPrograms[3]),
    PIXEL(10, kTerrainPixelPrograms[4]),
    PIXEL(11, kTerrainPixelPrograms[5]),
    PIXEL(12, kTerrainPixelPrograms[6]),
    PIXEL(13, kTerrainPixelPrograms[7]),
    PIXEL(14, kTerrainPixelPrograms[8]),
    PIXEL(15, kTerrainPixelPrograms[9]),
    PIXEL(16, kTerrainPixelPrograms[10]),
    PIXEL(17, kTerrainPixelPrograms[11]),
    PIXEL(18, kTerrainPixelPrograms[12]),
    PIXEL(19, kTerrainPixelPrograms[13]),
    PIXEL(20, kTerrainPixelPrograms[14]),
    PIXEL(21, kTerrainPixelPrograms[15]),
    PIXEL(22, kTerrainPixelPrograms[16]),
    PIXEL(23, kTerrainPixelPrograms[17]),
    PIXEL(24, kTerrainPixelPrograms[18]),
    PIXEL(25, kTerrainPixelPrograms[19]),
    PIXEL(26, kTerrainPixelPrograms[20]),
    PIXEL(27, kTerrainPixelPrograms[21]),  // water
    PIXEL(28, kTerrainPixelPrograms[22]),  // level decals
    PIXEL(29, kTerrainPixelPrograms[23]),
    PIXEL(30, kTerrainPixelPrograms[24]),
    PIXEL(31, kTerrainPixelPrograms[25]),
    PIXEL(32, kTerrainPixelPrograms[26]),
    PIXEL(33, kTerrainPixelPrograms[27]),
    PIXEL(34, kShadowCastPixelProgram),       // shadow casting
    PIXEL(35, kShadowCastAlphaPixelProgram),  // shadow casting, alpha-tested
    kNoPixelEntry,                            // 36
    PIXEL(37, kSkyPixelProgram),              // sky
    kNoPixelEntry,                            // 38
    PIXEL(39, kFlarePixelProgram),            // light flares
    PIXEL(40, kCloudPixelProgram),            // smoke and fire clouds
    kNoPixelEntry,                            // 41
    PIXEL(42, kTrxPixelProgram),              // .trx models
    kNoPixelEntry,                            // 43
    PIXEL(44, kGrassPixelProgram),            // grass
    kNoPixelEntry,                            // 45
    PIXEL(46, kArrowPixelProgram),            // direction arrow
    PIXEL(47, kFlamePixelProgram),            // exhaust flame
    PIXEL(48, kBannerPixelProgram),           // finish banner
    kNoPixelEntry,                            // 49
    PIXEL(50, kCopyPixelProgram),             // rotor disc
    PIXEL(51, kSkidMarkPixelProgram),         // skid marks
    PIXEL(52, kDrivingLinePixelProgram),      // driving line
    PIXEL(53, kLightPoolPixelProgram),        // light passes of cars
    kNoPixelEntry,                            // 54
    PIXEL(55, kHudPlainPixelProgram),         // HUD
    PIXEL(56, kHudTexturedPixelProgram),
    PIXEL(57, kHudMaskedPixelProgram),
    PIXEL(58, kBodyPixelPrograms[0]),  // body materials, by shader class
    PIXEL(59, kBodyPixelPrograms[1]),
    PIXEL(60, kBodyPixelPrograms[2]),
    PIXEL(61, kBodyPixelPrograms[3]),
    PIXEL(62, kBodyPixelPrograms[4]),
    PIXEL(63, kBodyPixelPrograms[5]),
    PIXEL(64, kBodyPixelPrograms[6]),
    PIXEL(65, kBodyPixelPrograms[7]),
    PIXEL(66, kDirtPixelProgram),          // dirt and scratches
    PIXEL(67, kPointSpritePixelProgram),   // point-sprite particles
    kNoPixelEntry,                         // 68
    kNoPixelEntry,                         // 69
    kNoPixelEntry,                         // 70
    kNoPixelEntry,                         // 71
    kNoPixelEntry,                         // 72
    PIXEL(73, kAverageAlphaPixelProgram),  // luminance measurement, first step
    PIXEL(74, kAverageRedPixelProgram),    // luminance measurement, further steps
    kNoPixelEntry,                         // 75
    kNoPixelEntry,                         // 76
    PIXEL(77, kMotionBlurPixelProgram),    // motion blur
    kNoPixelEntry,                         // 78
    kNoPixelEntry,                         // 79
    kNoPixelEntry,                         // 80
    kNoPixelEntry,                         // 81
    kNoPixelEntry,                         // 82
    PIXEL(83, kOffsetCopyPixelProgram),    // bloom downsampling
    PIXEL(84, kBrightPassPixelProgram),    // bright pass
    PIXEL(85, kCompositePixelProgram),     // final composite
    PIXEL(86, kBlurPixelProgram),          // Gaussian blur
    PIXEL(87, kStreakPixelProgram),        // glare streaks
    PIXEL(88, kGlareCombinePixelProgram),  // glare combine
    PIXEL(89, kGhostPixelProgram),         // lens ghosts
    PIXEL(90, kGhostMirrorPixelProgram),   // mirrored ghosts
    PIXEL(91, kHaloRingPixelProgram),      // halo ring
    kNoPixelEntry,                         // 92
    PIXEL(93, kAdaptPixelProgram),         // exposure adaptation
    PIXEL(94, kExposureInitPixelProgram),  // exposure start value
    PIXEL(95, kVideoPixelProgram),         // video frames
    PIXEL(96, kLightConePixelProgram),     // traffic light cones
    {nullptr, nullptr, true},
};

#undef LAYOUT
#undef VERTEX
#undef PIXEL

}  // namespace

const ShaderTable ShaderSet = {kLayoutEntries, kVertexProgramEntries, kPixelProgramEntries};

const ProgramPair kProgramPairs[] = {
    // Physics debug drawing, video frames.
    {4, 0},
    {5, 95},
    // Models: plain, animated, morphing, debris, scenario models by shader class.
    {6, 58},
    {6, 59},
    {6, 60},
    {6, 61},
    {6, 62},
    {6, 63},
    {6, 64},
    {6, 65},
    {19, 58},
    {19, 59},
    {19, 60},
    {19, 61},
    {19, 62},
    {19, 63},
    {19, 64},
    {19, 65},
    {8, 58},
    {8, 59},
    {8, 60},
    {8, 61},
    {8, 62},
    {8, 63},
    {8, 64},
    {8, 65},
    {17, 58},
    {17, 59},
    {17, 60},
    {17, 61},
    {17, 62},
    {17, 63},
    {17, 64},
    {17, 65},
    {24, 58},
    {24, 59},
    {24, 60},
    {24, 61},
    {24, 62},
    {24, 63},
    {24, 64},
    {24, 65},
    {7, 66},
    {25, 42},
    // Shadow casters.
    {9, 34},
    {10, 35},
    {13, 34},
    {14, 35},
    {15, 34},
    {26, 34},
    {27, 35},
    {28, 34},
    {28, 35},
    // Level geometry by material class: 0 to 20, water, decals.
    {11, 6},
    {11, 10},
    {11, 11},
    {11, 12},
    {11, 13},
    {11, 14},
    {11, 8},
    {11, 16},
    {11, 15},
    {11, 19},
    {11, 17},
    {11, 9},
    {11, 18},
    {11, 20},
    {11, 7},
    {11, 22},
    {11, 21},
    {11, 23},
    {11, 24},
    {11, 25},
    {11, 26},
    {33, 27},
    {12, 28},
    {12, 29},
    {12, 30},
    {12, 31},
    {12, 32},
    {12, 33},
    // Sky, rotor disc, effects, grass, arrow.
    {16, 37},
    {44, 50},
    {39, 51},
    {39, 52},
    {39, 53},
    {39, 96},
    {38, 40},
    {37, 39},
    {42, 67},
    {18, 48},
    {32, 47},
    {30, 44},
    {31, 46},
    // HUD, front end.
    {43, 55},
    {43, 56},
    {43, 57},
    {43, 2},
    {43, 5},
    {44, 5},
    {44, 55},
    // Post-processing.
    {44, 73},
    {44, 74},
    {44, 77},
    {44, 83},
    {44, 84},
    {44, 85},
    {44, 86},
    {44, 87},
    {44, 88},
    {44, 89},
    {44, 90},
    {44, 91},
    {44, 93},
    {44, 94},
};
const size_t kProgramPairCount = std::size(kProgramPairs);

namespace {

// Size of a group up to its null source.
template <typename Entry>
size_t GroupSize(const Entry* entries) {
    size_t n = 0;
    while (entries != nullptr && entries[n].source != nullptr)
        ++n;
    return n;
}

void LogFailure(RenderDevice* device, const char* group, size_t slot) {
    std::string message = device->TakeProgramLog();
    LogLine("Graphics: %s %zu cannot be made%s%s\n", group, slot, message.empty() ? "" : ": ",
            message.c_str());
}

template <typename Entry, typename Make>
bool MakeGroup(RenderDevice* device, const Entry* entries, const char* group, Make make) {
    const size_t count = GroupSize(entries);
    for (size_t i = 0; i < count; ++i) {
        const Entry& e = entries[i];
        if (e.result == nullptr) continue;
        *e.result = make(e.source);
        if (*e.result == nullptr && e.required) {
            LogFailure(device, group, i);
            return false;
        }
    }
    return true;
}

}  // namespace

int32_t CreateShaderSet(const ShaderTable& table, const ProgramPair* pairs, size_t pairCount) {
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) return kShadersFailed;
    if (!MakeGroup(device, table.declarations, "vertex layout",
                   [&](const VertexElement* e) { return device->CreateVertexDeclaration(e); }) ||
        !MakeGroup(device, table.vertexShaders, "vertex program",
                   [&](const ShaderCode* c) { return device->CreateVertexShader(*c); }) ||
        !MakeGroup(device, table.pixelShaders, "pixel program",
                   [&](const ShaderCode* c) { return device->CreatePixelShader(*c); })) {
        return kShadersFailed;
    }
    const size_t vertexCount = GroupSize(table.vertexShaders);
    const size_t pixelCount = GroupSize(table.pixelShaders);
    for (size_t i = 0; i < pairCount; ++i) {
        const ProgramPair& p = pairs[i];
        VertexShader* vertex = p.vertex < vertexCount && table.vertexShaders[p.vertex].result != nullptr
                                   ? *table.vertexShaders[p.vertex].result
                                   : nullptr;
        PixelShader* pixel = p.pixel < pixelCount && table.pixelShaders[p.pixel].result != nullptr
                                 ? *table.pixelShaders[p.pixel].result
                                 : nullptr;
        if (!device->LinkPrograms(vertex, pixel)) {
            const std::string message = device->TakeProgramLog();
            LogLine("Graphics: vertex program %u and pixel program %u do not link%s%s\n", p.vertex, p.pixel,
                    message.empty() ? "" : ": ", message.c_str());
            return kShadersFailed;
        }
    }
    return kShadersOk;
}

int32_t CreateShaderSet() {
    return CreateShaderSet(ShaderSet, kProgramPairs, kProgramPairCount);
}

void ReleaseShaderSet() {
    ReleaseShaders(ShaderSet);
}

}  // namespace bm
