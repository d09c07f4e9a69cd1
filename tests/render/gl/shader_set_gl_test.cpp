#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gfx/gl/gl_backend.h"
#include "platform/data_folder.h"
#include "platform/ini_file.h"
#include "render/post_effects.h"
#include "render/programs/glsl.h"
#include "render/render_frame.h"
#include "render/screen_quad.h"
#include "render/shader_constants.h"
#include "render/shader_programs.h"
#include "render/shader_set.h"
#include "render/shared_states.h"
#include "tests/render/gl/render_gl_fixture.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

using test::RenderGlTest;

TEST_F(RenderGlTest, EveryProgramCompilesAndEveryPairThePassesBindLinks) {
    ASSERT_TRUE(started_) << Log();
    for (const VertexShaderEntry* e = ShaderSet.vertexShaders; e->source != nullptr; ++e) {
        if (e->result != nullptr) {
            EXPECT_NE(*e->result, nullptr) << "vertex program " << e - ShaderSet.vertexShaders;
        }
    }
    for (const PixelShaderEntry* e = ShaderSet.pixelShaders; e->source != nullptr; ++e) {
        if (e->result != nullptr) {
            EXPECT_NE(*e->result, nullptr) << "pixel program " << e - ShaderSet.pixelShaders;
        }
    }
    const GlBackendStats* stats = GetGlBackendStats(CurrentRenderDevice->backend());
    ASSERT_NE(stats, nullptr);
    EXPECT_GE(stats->programsLinked, kProgramPairCount);
    EXPECT_EQ(Log().find("do not link"), std::string::npos);
}

// The game's start-up: the set's pairs wait for the frames after it, in the
// data folder of the test.
class LinkAfterStartGlTest : public RenderGlTest {
protected:
    void SetUp() override {
        Graphics.LinkPairsAfterStart = true;
        RenderGlTest::SetUp();
    }
    void TearDown() override {
        RenderGlTest::TearDown();
        Graphics.LinkPairsAfterStart = false;
    }
    // Shuts the graphics down and starts them again in a new window.
    void Restart() {
        ShutdownGraphics();
        window_ = GlWindow::Create(kWidth, kHeight);
        ASSERT_TRUE(window_);
        std::unique_ptr<RenderBackend> backend = CreateGlBackend(window_->window());
        ASSERT_TRUE(backend);
        log_.clear();
        started_ = LoadStdTextures(std::move(backend), windows_);
        ASSERT_TRUE(started_) << Log();
    }
    const GlBackendStats& Stats() const { return *GetGlBackendStats(CurrentRenderDevice->backend()); }
    static std::string KeptFile() { return GetDataFolder() + "/ProgramCache.bin"; }

    test::ScopedDataHome home_;  // made before the start-up
};

TEST_F(LinkAfterStartGlTest, PairsAreLinkedAfterTheStartAndKeptForTheNext) {
    ASSERT_TRUE(started_) << Log();
    EXPECT_EQ(Graphics.NextProgramPair, 0u);
    EXPECT_LT(Stats().programsLinked, kProgramPairCount);
    // At least one pair per call, whatever the time given.
    EXPECT_FALSE(LinkPendingPrograms(0.0));
    EXPECT_EQ(Graphics.NextProgramPair, 1u);
    EXPECT_TRUE(LinkPendingPrograms(1e9));
    EXPECT_TRUE(LinkPendingPrograms(0.0));  // nothing waits any more
    EXPECT_GE(Stats().programsLinked, kProgramPairCount);
    EXPECT_EQ(Log().find("do not link"), std::string::npos);
    EXPECT_NE(Log().find("pairs are linked"), std::string::npos);
    if (CurrentRenderDevice->backend()->ProgramCacheDriver().empty())
        GTEST_SKIP() << "the driver keeps no program binaries";
    ASSERT_TRUE(std::filesystem::exists(KeptFile()));

    // The next start loads every pair from the kept binaries and compiles
    // none of the set's programs.
    Restart();
    const uint64_t compiledAtStart = Stats().shadersCompiled;  // the device's own programs
    EXPECT_LT(compiledAtStart, 10u) << "the set's programs wait for their links";
    EXPECT_TRUE(LinkPendingPrograms(1e9));
    EXPECT_EQ(Stats().programsFromCache, Stats().programsLinked);
    EXPECT_GE(Stats().programsFromCache, kProgramPairCount);
    EXPECT_EQ(Stats().shadersCompiled, compiledAtStart);

    // A damaged file is not trusted: the pairs are linked from their
    // sources, and the file is written anew.
    {
        std::string bytes = test::ReadFileText(KeptFile());
        ASSERT_GT(bytes.size(), 8u);
        for (size_t i = 8; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
        ASSERT_TRUE(WriteFileAtomically(KeptFile(), bytes));
    }
    Restart();
    // The file is read at the first link, not at the start.
    EXPECT_EQ(Log().find("damaged"), std::string::npos) << Log();
    EXPECT_TRUE(LinkPendingPrograms(1e9));
    EXPECT_NE(Log().find("damaged"), std::string::npos) << Log();
    EXPECT_EQ(Stats().programsFromCache, 0u);
    EXPECT_EQ(Log().find("do not link"), std::string::npos);
    Restart();
    EXPECT_TRUE(LinkPendingPrograms(1e9));
    EXPECT_GE(Stats().programsFromCache, kProgramPairCount);
}

// The video player's screen quad is made at the start, its programs are
// compiled at its first draw, which shows the texture.
TEST_F(LinkAfterStartGlTest, TheScreenQuadsProgramsAreCompiledAtItsFirstDraw) {
    ASSERT_TRUE(started_) << Log();
    const ScreenQuadSet& q = ScreenQuadResources;
    ASSERT_NE(q.VertexProgram, nullptr);
    ASSERT_NE(q.PixelProgram, nullptr);
    RenderDevice& device = *CurrentRenderDevice;
    const uint32_t texel = 0xFF40C020u;
    const TextureLevelData level{&texel, 4, 4};
    Texture* texture = device.CreateTexture(1, 1, 1, kFormatA8R8G8B8, ResourceUsage::Immutable, &level, 0);
    ASSERT_NE(texture, nullptr);
    const uint64_t compiled = Stats().shadersCompiled;
    const TexturedQuadVertex quad[4] = {{-1.0f, 1.0f, 0.0f, 0.0f, 0.0f},
                                        {1.0f, 1.0f, 0.0f, 1.0f, 0.0f},
                                        {1.0f, -1.0f, 0.0f, 1.0f, 1.0f},
                                        {-1.0f, -1.0f, 0.0f, 0.0f, 1.0f}};
    device.ClearViewport(0, 0xFF000000u, 1.0f);
    device.SetVertexDeclaration(q.Layout);
    device.SetVertexShader(q.VertexProgram);
    device.SetPixelShader(q.PixelProgram);
    device.SetDepthStencilState(SharedStates.DepthOff);
    device.SetRasterizerState(SharedStates.CullNone);
    device.SetTexture(0, texture);
    device.SetSamplerState(0, q.Sampler);
    device.DrawScreenQuad(2, quad, sizeof(TexturedQuadVertex));
    device.SetTexture(0, nullptr);
    EXPECT_EQ(Stats().shadersCompiled, compiled + 2);
    const std::vector<uint8_t> pixels = Read(device.back_buffer());
    ASSERT_GE(pixels.size(), 4u);
    EXPECT_EQ(pixels[0], 0x20);  // blue, green, red
    EXPECT_EQ(pixels[1], 0xC0);
    EXPECT_EQ(pixels[2], 0x40);
    ReleaseAndClear(texture);
}

// A shutdown before every pair was linked keeps those that were.
TEST_F(LinkAfterStartGlTest, AShutdownKeepsThePairsLinkedSoFar) {
    ASSERT_TRUE(started_) << Log();
    if (CurrentRenderDevice->backend()->ProgramCacheDriver().empty())
        GTEST_SKIP() << "the driver keeps no program binaries";
    EXPECT_FALSE(LinkPendingPrograms(0.0));
    EXPECT_FALSE(std::filesystem::exists(KeptFile()));
    Restart();
    EXPECT_FALSE(LinkPendingPrograms(0.0));
    EXPECT_EQ(Stats().programsFromCache, 1u);
}

// A table of its own: one layout, one vertex program and the pixel programs
// under test, in slots of this test.
struct SmallSet {
    VertexDeclaration* layout = nullptr;
    VertexShader* vertex = nullptr;
    PixelShader* pixel[2] = {};
    VertexDeclarationEntry layouts[2];
    VertexShaderEntry vertexPrograms[2];
    PixelShaderEntry pixelPrograms[3];
    SmallSet(const ShaderCode& vertexCode, const ShaderCode& first, const ShaderCode& second)
        : layouts{{kLayoutScreenQuad, &layout, true}, {nullptr, nullptr, true}},
          vertexPrograms{{&vertexCode, &vertex, true}, {nullptr, nullptr, true}},
          pixelPrograms{{&first, &pixel[0], true}, {&second, &pixel[1], true}, {nullptr, nullptr, true}} {}
    ShaderTable Table() const { return {layouts, vertexPrograms, pixelPrograms}; }
    void Release() { ReleaseShaders(Table()); }
};

// The full-screen vertex program writes bm_TEXCOORD0 as a vec2.
constexpr char kReadsAMismatchedValue[] = R"(
in vec3 bm_TEXCOORD0;
void main() {
    bm_Output(vec4(bm_TEXCOORD0, 1.0));
}
)";
constexpr char kDoesNotCompile[] = R"(
void main() {
    bm_Output(vec4(undeclaredName, 1.0));
}
)";

TEST_F(RenderGlTest, AProgramThatFailsToCompileOrLinkIsNamedWithTheDriversMessage) {
    ASSERT_TRUE(started_) << Log();
    const ShaderCode unlinkable = ProgramCode(ShaderStage::Pixel, kReadsAMismatchedValue);
    const ShaderCode broken = ProgramCode(ShaderStage::Pixel, kDoesNotCompile);

    // A pair that does not link: the programs compile, the pair is refused.
    SmallSet linkSet(kScreenQuadVertexProgram, kCopyPixelProgram, unlinkable);
    const ProgramPair pairs[] = {{0, 0}, {0, 1}};
    log_.clear();
    EXPECT_EQ(CreateShaderSet(linkSet.Table(), pairs, 2), kShadersFailed);
    const std::string linkLog = Log();
    EXPECT_NE(linkSet.pixel[1], nullptr);
    EXPECT_NE(linkLog.find("vertex program 0 and pixel program 1 do not link: "), std::string::npos)
        << linkLog;
    EXPECT_NE(linkLog.find("bm_TEXCOORD0"), std::string::npos) << linkLog;  // the driver's words
    linkSet.Release();

    // A program that does not compile stops the set at its slot.
    SmallSet compileSet(kScreenQuadVertexProgram, broken, kCopyPixelProgram);
    log_.clear();
    EXPECT_EQ(CreateShaderSet(compileSet.Table(), pairs, 0), kShadersFailed);
    const std::string compileLog = Log();
    EXPECT_EQ(compileSet.pixel[0], nullptr);
    EXPECT_EQ(compileSet.pixel[1], nullptr);  // not tried
    EXPECT_NE(compileLog.find("pixel program 0 cannot be made: "), std::string::npos) << compileLog;
    EXPECT_NE(compileLog.find("undeclaredName"), std::string::npos) << compileLog;
    compileSet.Release();
}

// A program that reads "ShadowMtx" from its generated table and shows the
// camera-space point of (1, 1, 1) as its colour.
constexpr char kShadowRowsVertexSource[] = R"(
layout(location = BM_LOC_POSITION) in vec3 inPosition;
out vec3 bm_TEXCOORD0;
void main() {
    bm_TEXCOORD0 = vec4(1.0, 1.0, 1.0, 1.0) * ShadowMtx;
    bm_SetPosition(vec4(inPosition, 1.0));
}
)";
constexpr char kShadowRowsPixelSource[] = R"(
in vec3 bm_TEXCOORD0;
void main() {
    bm_Output(vec4(bm_TEXCOORD0, 1.0));
}
)";
constexpr auto kShadowRowsConstants = ConstantTable(ShaderStage::Vertex, {"WorldMtx", "ShadowMtx"});

TEST_F(RenderGlTest, AProgramReadingShadowMtxGetsTheThreeRowsSet) {
    ASSERT_TRUE(started_) << Log();
    RenderDevice* device = CurrentRenderDevice;
    const ShaderCode vertexCode =
        ProgramCode(ShaderStage::Vertex, kShadowRowsVertexSource, kShadowRowsConstants);
    const ShaderCode pixelCode = ProgramCode(ShaderStage::Pixel, kShadowRowsPixelSource);
    VertexShader* vertex = device->CreateVertexShader(vertexCode);
    PixelShader* pixel = device->CreatePixelShader(pixelCode);
    ASSERT_NE(vertex, nullptr) << Log();
    ASSERT_NE(pixel, nullptr) << Log();
    Texture* texture =
        device->CreateTexture(2, 2, 1, kFormatA8R8G8B8, ResourceUsage::RenderTarget, nullptr, 0);
    RenderTarget* target = texture->GetRenderTargetSurface(0);
    device->PushRenderTarget(target);
    device->ClearViewport(0, 0xFF204060u, 1.0f);

    // The rows map (1, 1, 1) to (0.25, 0.5, 0.75).
    const float rows[16] = {0.25f, 0.0f, 0.0f, 0.0f,   0.0f, 0.25f, 0.0f, 0.25f,
                            0.0f,  0.5f, 0.5f, -0.25f, 9.0f, 9.0f,  9.0f, 9.0f};
    SetVertexConstant("ShadowMtx", rows, 3);
    // A longer write (the shadow pass's fourth row) is refused as a whole.
    const float other[16] = {};
    SetVertexShaderConstant(device, "ShadowMtx", other, 4);
    const ScreenQuadVertex quad[4] = {{-1, 1, 0, 0xFFFFFFFFu, 0, 0, 0, 0},
                                      {1, 1, 0, 0xFFFFFFFFu, 0, 0, 0, 0},
                                      {-1, -1, 0, 0xFFFFFFFFu, 0, 0, 0, 0},
                                      {1, -1, 0, 0xFFFFFFFFu, 0, 0, 0, 0}};
    device->SetVertexDeclaration(Shaders.VertexLayouts[29]);
    device->SetVertexShader(vertex);
    device->SetPixelShader(pixel);
    device->SetBlendState(device->default_blend_state());
    device->SetDepthStencilState(SharedStates.DepthOff);
    device->SetDepthSurface(nullptr);
    device->DrawScreenQuad(1, quad, sizeof(quad[0]));
    const std::vector<uint8_t> bytes = Read(target);
    ASSERT_EQ(bytes.size(), 16u);
    EXPECT_NEAR(bytes[2], 64, 1);   // red: row 0
    EXPECT_NEAR(bytes[1], 128, 1);  // green: row 1
    EXPECT_NEAR(bytes[0], 191, 1);  // blue: row 2
    device->PopRenderTarget();
    RefCounted::Release(target);
    RefCounted::Release(texture);
    RefCounted::Release(vertex);
    RefCounted::Release(pixel);
}

// The shadow lookup of the receiving programs: the 2 x 2 percentage-closer
// share around the point, the same on every driver (a driver's own filter
// of comparisons may take the nearest texel alone, or more than four).
constexpr char kShadowSharePart[] = R"(
in vec2 bm_TEXCOORD0;
in vec2 bm_TEXCOORD1;
void main() {
    bm_Output(vec4(bm_ShadowLit(vec3(bm_TEXCOORD0, bm_TEXCOORD1.x), 0.0), 0.0, 0.0, 1.0));
}
)";
constexpr auto kShadowShareSource = JoinGlsl(BM_GLSL_SHADOW, kShadowSharePart);
constexpr auto kShadowShareConstants = ConstantTable(ShaderStage::Pixel, {BM_SHADOW_SET});

TEST_F(RenderGlTest, TheShadowLookupBlendsTheFourTexelsAroundThePoint) {
    ASSERT_TRUE(started_) << Log();
    RenderDevice* device = CurrentRenderDevice;
    PixelShader* pixel = device->CreatePixelShader(
        ProgramCode(ShaderStage::Pixel, kShadowShareSource.data(), kShadowShareConstants));
    ASSERT_NE(pixel, nullptr) << Log();

    // A 2 x 2 depth map: 0.25 at the top left, 0.75 elsewhere. Against 0.5
    // the top-left texel is shadowed, the others lit.
    Texture* map = device->CreateTexture(2, 2, 1, kFormatD24X8, ResourceUsage::DepthTexture, nullptr, 0);
    ASSERT_NE(map, nullptr);
    DepthSurface* mapDepth = map->GetDepthSurface();
    Texture* colourTexture =
        device->CreateTexture(2, 2, 1, kFormatA8R8G8B8, ResourceUsage::RenderTarget, nullptr, 0);
    RenderTarget* colour = colourTexture->GetRenderTargetSurface(0);
    DepthSurface* keptDepth = device->GetBoundDepthSurface();
    device->PushRenderTarget(colour);
    device->SetDepthSurface(mapDepth);
    device->CommitState();
    device->Clear(Viewport{0, 0, 2, 2, 0.0f, 1.0f}, 1, 0, 0.75f);
    device->Clear(Viewport{0, 0, 1, 1, 0.0f, 1.0f}, 1, 0, 0.25f);
    device->PopRenderTarget();
    device->SetDepthSurface(nullptr);

    // Cascade 0 everywhere, its rows the identity: the point is (u, v, w).
    const float selCascade[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float mats[48] = {};
    for (int cascade = 0; cascade < 4; ++cascade) {
        for (int row = 0; row < 3; ++row)
            mats[cascade * 12 + row * 4 + row] = 1.0f;
    }
    SetPixelConstant("SelCascade", selCascade, 1);
    SetPixelConstant("ShadowMats", mats, 12);
    SetPixelBool("ShadowsFlag", true);
    device->SetTexture(7, map);
    device->SetSamplerState(7, SharedStates.SamplerTrilinearClamp);

    Texture* texture =
        device->CreateTexture(1, 1, 1, kFormatA8R8G8B8, ResourceUsage::RenderTarget, nullptr, 0);
    RenderTarget* target = texture->GetRenderTargetSurface(0);
    device->PushRenderTarget(target);
    device->SetVertexDeclaration(Shaders.VertexLayouts[29]);
    device->SetVertexShader(Shaders.VertexPrograms[44]);
    device->SetPixelShader(pixel);
    device->SetBlendState(SharedStates.BlendOpaque);
    device->SetDepthStencilState(SharedStates.DepthOff);
    struct Case {
        float u, v;
        double lit;
    };
    const Case cases[] = {
        {0.25f, 0.25f, 0.0},      {0.75f, 0.25f, 1.0}, {0.25f, 0.75f, 1.0},    // texel centres
        {0.5f, 0.5f, 0.75},       {0.5f, 0.25f, 0.5},  {0.375f, 0.25f, 0.25},  // between them
        {0.375f, 0.375f, 0.4375}, {0.1f, 0.1f, 0.0},   {0.9f, 0.9f, 1.0},      // the edges held
    };
    for (const Case& c : cases) {
        const ScreenQuadVertex quad[4] = {{-1, 1, 0, 0xFFFFFFFFu, c.u, c.v, 0.5f, 0},
                                          {1, 1, 0, 0xFFFFFFFFu, c.u, c.v, 0.5f, 0},
                                          {-1, -1, 0, 0xFFFFFFFFu, c.u, c.v, 0.5f, 0},
                                          {1, -1, 0, 0xFFFFFFFFu, c.u, c.v, 0.5f, 0}};
        device->DrawScreenQuad(1, quad, sizeof(quad[0]));
        EXPECT_NEAR(Read(target)[2], c.lit * 255.0, 1.5) << c.u << ", " << c.v;
    }
    device->PopRenderTarget();
    device->SetTexture(7, nullptr);
    device->SetDepthSurface(keptDepth);
    RefCounted::Release(keptDepth);
    RefCounted::Release(target);
    RefCounted::Release(texture);
    RefCounted::Release(colour);
    RefCounted::Release(colourTexture);
    RefCounted::Release(mapDepth);
    RefCounted::Release(map);
    RefCounted::Release(pixel);
}

}  // namespace
}  // namespace bm
