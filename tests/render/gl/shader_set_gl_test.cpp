#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/post_effects.h"
#include "render/shader_constants.h"
#include "render/shader_programs.h"
#include "render/shader_set.h"
#include "render/shared_states.h"
#include "tests/render/gl/render_gl_fixture.h"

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
    device->DrawUserPrimitives(1, 2, quad, sizeof(quad[0]));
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

}  // namespace
}  // namespace bm
