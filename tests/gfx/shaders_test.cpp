/*
 * Checks how the render device turns vertex element lists, shader constants and shader tables into
 * calls on a backend that records them. Constants live by name in a table per stage, shared by the
 * programs of that stage. Setting one only marks the stage; CommitState then sends what the bound
 * program still lacks. The constant tests therefore set values, bind a program, commit, and read
 * the recorded calls or the register contents, clearing the log first where only later calls
 * should count. What a test creates it also releases, after unbinding any program it has bound.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "gfx/builtin_programs.h"
#include "gfx/render_device.h"
#include "gfx/shader_table.h"
#include "tests/gfx/recording_fixture.h"

namespace bm {
namespace {

using test::RecordingDeviceTest;

// Goes in the stream field of the last entry and closes an element list.
constexpr uint32_t kEnd = kVertexElementEnd;

// Keeps the pointer to the constants, not a copy, so the array has to live until the device has
// read it. The source text is the same for all programs: what the tests vary is the stage and the
// constant table.
ShaderCode Program(ShaderStage stage, const ShaderConstantDesc* constants, uint32_t count) {
    ShaderCode code;
    code.stage = stage;
    code.source = "void main() {}";
    code.constants = constants;
    code.constantCount = count;
    return code;
}

// An element's offset is the end of the element before it in the same stream, plus the gap given
// in the entry's second field. The expected offsets below follow from adding up the sizes by hand.
TEST_F(RecordingDeviceTest, DeclarationOffsetsRunPerStream) {
    // No end entry follows, so reading has to stop at the stream value 16 itself; a list without a
    // usable element gives no declaration.
    const VertexElement none[] = {{16, 0, 0, 3, 0}};
    EXPECT_EQ(device_->CreateVertexDeclaration(none), nullptr);

    // Type 3 takes 12 bytes, so the colour of type 12 behind it lands at offset 12.
    const VertexElement twoElements[] = {{0, 0, 0, 3, 0}, {0, 0, 0, 12, 2}, {kEnd, 0, 0, 0, 0}};
    VertexDeclaration* a = device_->CreateVertexDeclaration(twoElements);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->elements()[0].offset, 0);
    EXPECT_EQ(a->elements()[1].offset, 12);
    EXPECT_EQ(a->elements()[1].type, DeclType::D3DColor);
    EXPECT_EQ(a->elements()[1].usage, DeclUsage::Color);

    // The same two elements with 4 in the second field of the colour: 12 bytes of position plus a
    // gap of 4 give offset 16.
    const VertexElement gap[] = {{0, 0, 0, 3, 0}, {0, 4, 0, 12, 2}, {kEnd, 0, 0, 0, 0}};
    VertexDeclaration* b = device_->CreateVertexDeclaration(gap);
    EXPECT_EQ(b->elements()[1].offset, 16);

    // Layout 13 of the renderers: a second stream starts at 0; types 0 and 8
    // only move the offset (by 0 and 4).
    const VertexElement streams[] = {{0, 0, 0, 3, 0}, {0, 0, 0, 3, 1}, {0, 0, 0, 8, 0}, {0, 0, 0, 2, 4},
                                     {1, 0, 0, 1, 5}, {1, 0, 0, 0, 6}, {1, 0, 0, 4, 7}, {kEnd, 0, 0, 0, 0}};
    // Stream 0 adds up to 12 + 12 + 4 = 28 before the fourth element. In stream 1, type 1 takes 4
    // bytes and type 0 none, so the last element starts at 4. Elements that only move the offset
    // still keep their place in elements(), which is why the indices below match the list. Usages
    // 4 to 7 are texture coordinates 0 to 3.
    VertexDeclaration* c = device_->CreateVertexDeclaration(streams);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->elements()[3].offset, 28);  // TEXCOORD0 behind 4 skipped bytes
    EXPECT_EQ(c->elements()[4].stream, 1);
    EXPECT_EQ(c->elements()[4].offset, 0);
    EXPECT_EQ(c->elements()[6].offset, 4);
    EXPECT_EQ(c->elements()[6].usageIndex, 3);
    // Type codes of 13 and above, and unknown usages, give no declaration.
    const VertexElement badType[] = {{0, 0, 0, 13, 0}, {kEnd, 0, 0, 0, 0}};
    const VertexElement badUsage[] = {{0, 0, 0, 3, 13}, {kEnd, 0, 0, 0, 0}};
    EXPECT_EQ(device_->CreateVertexDeclaration(badType), nullptr);
    EXPECT_EQ(device_->CreateVertexDeclaration(badUsage), nullptr);
    for (VertexDeclaration* d : {a, b, c})
        RefCounted::Release(d);
}

// The table is deliberately out of register order: Zero takes register 0, Matrix 1 to 4 and Eight
// 8. Once sorted, the first two touch and can share one upload, while the unused registers 5 to 7
// force a second.
TEST_F(RecordingDeviceTest, AdjacentRegistersGoInOneUpload) {
    const ShaderConstantDesc constants[] = {FloatConstant("Eight", 8), FloatMatrix("Matrix", 1, 4),
                                            FloatConstant("Zero", 0)};
    VertexShader* shader = device_->CreateVertexShader(Program(ShaderStage::Vertex, constants, 3));
    ASSERT_NE(shader, nullptr);
    // Bindings are sorted by register.
    EXPECT_STREQ(shader->bindings()[0].name, "Zero");
    EXPECT_STREQ(shader->bindings()[2].name, "Eight");
    const float rows[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The values are set before a program is bound. They are stored with the named constant, not
    // with the program, and reach the registers only at the commit.
    SetVertexShaderConstant(device_, "Zero", rows, 1);
    SetVertexShaderConstant(device_, "Matrix", rows, 4);
    SetVertexShaderConstant(device_, "Eight", rows + 4, 1);
    device_->SetVertexShader(shader);
    device_->CommitState();
    auto uploads = backend_->CallsOf(Call::SetVertexShaderConstantF);
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].args[0], 0);
    EXPECT_EQ(uploads[0].args[1], 5);
    EXPECT_EQ(uploads[1].args[0], 8);
    EXPECT_EQ(uploads[1].args[1], 1);
    // Register 4 holds the fourth row of Matrix, so its last float is rows[15] = 16. Register 8
    // got its row from rows + 4 and starts with 5.
    EXPECT_EQ(backend_->vertex_register(4)[3], 16.0f);
    EXPECT_EQ(backend_->vertex_register(8)[0], 5.0f);

    // Nothing changed: nothing sent. The same values again: sent again.
    backend_->ClearCalls();
    // Marking the stage only makes the next commit look at the constants again. With no constant
    // set since the last upload, it finds nothing to send.
    device_->MarkConstantsChanged(ShaderStage::Vertex);
    device_->CommitState();
    EXPECT_EQ(backend_->Count(Call::SetVertexShaderConstantF), 0u);
    // Float constants are not compared with their old values: a set counts as a change even if the
    // numbers are equal. Bool constants behave differently, see BoolConstantCountsOnlyRealChanges.
    SetVertexShaderConstant(device_, "Eight", rows + 4, 1);
    device_->CommitState();
    uploads = backend_->CallsOf(Call::SetVertexShaderConstantF);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].args[0], 8);

    // More rows than the constant has change nothing but still mark.
    backend_->ClearCalls();
    SetVertexShaderConstant(device_, "Zero", rows, 2);
    EXPECT_NE(device_->state_mask() & dirty::kVertexConstants, 0u);
    device_->CommitState();
    EXPECT_EQ(backend_->Count(Call::SetVertexShaderConstantF), 0u);
    // A name no program declares does nothing.
    SetVertexShaderConstant(device_, "Nobody", rows, 1);
    // Null is what Find gives for an unknown name, so the variant that takes the constant itself
    // has to accept it.
    SetVertexShaderConstantEntry(device_, nullptr, rows, 1);
    device_->SetVertexShader(nullptr);
    RefCounted::Release(shader);
}

// Both programs name the same ViewProj in the same registers but use register 4 for different
// constants. The device has to remember which constant a register last held, not just whether a
// value changed.
TEST_F(RecordingDeviceTest, RegisterShadowIsSharedAcrossProgramSwitches) {
    const ShaderConstantDesc first[] = {FloatMatrix("ViewProj", 0, 4), FloatConstant("Fog", 4)};
    const ShaderConstantDesc second[] = {FloatMatrix("ViewProj", 0, 4), FloatConstant("Other", 4)};
    VertexShader* a = device_->CreateVertexShader(Program(ShaderStage::Vertex, first, 2));
    VertexShader* b = device_->CreateVertexShader(Program(ShaderStage::Vertex, second, 2));
    const float rows[16] = {1};
    SetVertexShaderConstant(device_, "ViewProj", rows, 4);
    device_->SetVertexShader(a);
    device_->CommitState();
    backend_->ClearCalls();
    device_->SetVertexShader(b);
    device_->CommitState();
    // ViewProj is already in registers 0 to 3; only register 4 changes hands.
    auto uploads = backend_->CallsOf(Call::SetVertexShaderConstantF);
    // Neither Fog nor Other was ever set, yet register 4 is sent at each switch, since it last
    // held the other program's constant.
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].args[0], 4);
    backend_->ClearCalls();
    device_->SetVertexShader(a);
    device_->CommitState();
    uploads = backend_->CallsOf(Call::SetVertexShaderConstantF);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].args[0], 4);
    device_->SetVertexShader(nullptr);
    RefCounted::Release(a);
    RefCounted::Release(b);
}

// The order of creation matters: the program made first fixes the shared constant at 2 rows. The
// second keeps its own register 10 and count of 5 in its binding, and the upload takes the smaller
// count, 2.
TEST_F(RecordingDeviceTest, ConstantIsSharedByNameAndShapedByTheFirstProgram) {
    const ShaderConstantDesc small[] = {FloatConstant("Colors", 0, 2)};
    const ShaderConstantDesc large[] = {FloatConstant("Colors", 10, 5)};
    PixelShader* a = device_->CreatePixelShader(Program(ShaderStage::Pixel, small, 1));
    PixelShader* b = device_->CreatePixelShader(Program(ShaderStage::Pixel, large, 1));
    ShaderConstant* colors = device_->pixel_constants()->Find("Colors");
    ASSERT_NE(colors, nullptr);
    EXPECT_EQ(colors->registerCount, 2);
    EXPECT_EQ(b->bindings()[0].registerCount, 5);
    const float rows[20] = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    SetPixelShaderConstant(device_, "Colors", rows, 3);  // more than it has: ignored
    SetPixelShaderConstant(device_, "Colors", rows, 2);
    device_->SetPixelShader(b);
    device_->CommitState();
    // The larger program gets the two rows the constant has, never more.
    auto uploads = backend_->CallsOf(Call::SetPixelShaderConstantF);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].args[0], 10);
    EXPECT_EQ(uploads[0].args[1], 2);
    device_->SetPixelShader(nullptr);
    RefCounted::Release(a);
    RefCounted::Release(b);
}

TEST_F(RecordingDeviceTest, StructureConstantsBecomeTheirMembers) {
    const ShaderConstantDesc members[] = {FloatConstant("Pos", 3), FloatConstant("Col", 4)};
    // Light covers registers 3 and 4, and its members give these same numbers: they count from the
    // start of the register file, not from the start of the structure.
    const ShaderConstantDesc constants[] = {StructConstant("Light", 3, 2, members, 2),
                                            SamplerConstant("Tex", 2)};
    PixelShader* shader = device_->CreatePixelShader(Program(ShaderStage::Pixel, constants, 2));
    ASSERT_NE(shader, nullptr);
    EXPECT_NE(device_->pixel_constants()->Find("Light.Pos"), nullptr);
    EXPECT_NE(device_->pixel_constants()->Find("Light.Col"), nullptr);
    EXPECT_EQ(device_->pixel_constants()->Find("Light"), nullptr);
    EXPECT_EQ(device_->pixel_constants()->Find("Tex"), nullptr);  // samplers are no constants
    EXPECT_EQ(shader->float_binding_count(), 2);
    RefCounted::Release(shader);
}

TEST_F(RecordingDeviceTest, BoolConstantCountsOnlyRealChanges) {
    const ShaderConstantDesc constants[] = {BoolConstant("ShadowsFlag", 3)};
    PixelShader* shader = device_->CreatePixelShader(Program(ShaderStage::Pixel, constants, 1));
    ShaderConstant* flag = device_->pixel_constants()->Find("ShadowsFlag");
    device_->SetPixelShader(shader);
    device_->CommitState();
    // The first commit sends the flag although nobody has set it, because the register has not
    // held this constant before.
    EXPECT_EQ(backend_->Count(Call::SetPixelShaderConstantB), 1u);
    // A bool constant starts at 0, so setting 0 leaves the counter alone. The stage is marked all
    // the same, and the commit then finds nothing to send.
    SetPixelShaderBoolConstant(device_, "ShadowsFlag", 0);
    EXPECT_EQ(flag->changeCounter, 0u);
    EXPECT_NE(device_->state_mask() & dirty::kPixelConstants, 0u);
    device_->CommitState();
    EXPECT_EQ(backend_->Count(Call::SetPixelShaderConstantB), 1u);
    SetPixelShaderBoolConstant(device_, "ShadowsFlag", 1);
    EXPECT_EQ(flag->changeCounter, 1u);
    device_->CommitState();
    EXPECT_EQ(backend_->Count(Call::SetPixelShaderConstantB), 2u);
    EXPECT_EQ(backend_->pixel_bool(3), 1u);
    device_->SetPixelShader(nullptr);
    RefCounted::Release(shader);
}

TEST_F(RecordingDeviceTest, MalformedConstantTablesAreRefused) {
    // Four rows from 254 on would need registers up to 257, past the last one, 255.
    const ShaderConstantDesc outside[] = {FloatMatrix("Big", 254, 4)};
    // Sampler stages run from 0 to 15, so 16 is the first number out of range.
    const ShaderConstantDesc badStage[] = {SamplerConstant("Tex", 16)};
    const ShaderConstantDesc nameless[] = {FloatConstant(nullptr, 0)};
    EXPECT_EQ(device_->CreateVertexShader(Program(ShaderStage::Vertex, outside, 1)), nullptr);
    EXPECT_EQ(device_->CreatePixelShader(Program(ShaderStage::Pixel, badStage, 1)), nullptr);
    EXPECT_EQ(device_->CreatePixelShader(Program(ShaderStage::Pixel, nameless, 1)), nullptr);
    // An empty table is fine in itself; here the stage in the code does not match the kind of
    // program asked for.
    EXPECT_EQ(device_->CreatePixelShader(Program(ShaderStage::Vertex, nullptr, 0)), nullptr);
    // The device checks the table before it calls the backend, so none of the refusals shows up in
    // the log.
    EXPECT_EQ(backend_->Count(Call::CreateVertexShader) + backend_->Count(Call::CreatePixelShader), 0u);
    // The code is valid this time and the failure comes from the backend, which must also end in
    // null.
    backend_->FailNext(Call::CreatePixelShader);
    EXPECT_EQ(device_->CreatePixelShader(Program(ShaderStage::Pixel, nullptr, 0)), nullptr);
}

TEST_F(RecordingDeviceTest, ShaderTableStopsAtARequiredFailureOnly) {
    static const ShaderCode vertex = Program(ShaderStage::Vertex, nullptr, 0);
    static const ShaderCode pixel = Program(ShaderStage::Pixel, nullptr, 0);
    VertexDeclaration* declarations[2] = {};
    VertexShader* vertexShaders[2] = {};
    PixelShader* pixelShaders[3] = {};
    // An entry is the source, the place for the result and whether failure stops the pass; an
    // entry of nulls ends each list.
    const VertexDeclarationEntry declarationEntries[] = {{kColoredVertexElements, &declarations[0], true},
                                                         {kTexturedVertexElements, nullptr, true},
                                                         {kSpriteVertexElements, &declarations[1], true},
                                                         {nullptr, nullptr, false}};
    const VertexShaderEntry vertexEntries[] = {
        {&vertex, &vertexShaders[0], true}, {&vertex, &vertexShaders[1], true}, {nullptr, nullptr, false}};
    const PixelShaderEntry pixelEntries[] = {{&pixel, &pixelShaders[0], true},
                                             {&pixel, &pixelShaders[1], false},
                                             {&pixel, &pixelShaders[2], true},
                                             {nullptr, nullptr, false}};
    const ShaderTable table{declarationEntries, vertexEntries, pixelEntries};
    // CreateShaders takes its device from the global CurrentRenderDevice, which is still null
    // here.
    EXPECT_EQ(CreateShaders(table), kShadersFailed);  // no current device
    CurrentRenderDevice = device_;

    // All creatable: every place filled.
    EXPECT_EQ(CreateShaders(table), kShadersOk);
    EXPECT_NE(declarations[1], nullptr);
    EXPECT_NE(pixelShaders[2], nullptr);
    EXPECT_EQ(backend_->Count(Call::CreateVertexDeclaration), 2u);  // the entry without a place is skipped
    ReleaseShaders(table);
    // The first release sets the places to null, so the second finds nothing left to release.
    ReleaseShaders(table);  // harmless
    EXPECT_EQ(pixelShaders[0], nullptr);

    // The optional second pixel program fails: the third is still made.
    backend_->FailNext(Call::CreatePixelShader, 1, 1);
    // The backend lets one pixel program through and fails the next, which is the entry not marked
    // as required.
    EXPECT_EQ(CreateShaders(table), kShadersOk);
    EXPECT_NE(pixelShaders[0], nullptr);
    EXPECT_EQ(pixelShaders[1], nullptr);
    EXPECT_NE(pixelShaders[2], nullptr);
    ReleaseShaders(table);

    // The required first one fails: the pass stops there.
    backend_->FailNext(Call::CreatePixelShader);
    EXPECT_EQ(CreateShaders(table), kShadersFailed);
    // Vertex programs are made before pixel programs, and a failure does not undo them. The caller
    // has to run ReleaseShaders after a failed pass too.
    EXPECT_NE(vertexShaders[1], nullptr);
    EXPECT_EQ(pixelShaders[1], nullptr);
    EXPECT_EQ(pixelShaders[2], nullptr);
    ReleaseShaders(table);

    // A required vertex program fails: no pixel program is made.
    backend_->ClearCalls();
    backend_->FailNext(Call::CreateVertexShader);
    EXPECT_EQ(CreateShaders(table), kShadersFailed);
    EXPECT_EQ(vertexShaders[0], nullptr);
    EXPECT_EQ(vertexShaders[1], nullptr);
    // One call only: the second vertex program is not even tried.
    EXPECT_EQ(backend_->Count(Call::CreateVertexShader), 1u);
    EXPECT_EQ(backend_->Count(Call::CreatePixelShader), 0u);
    ReleaseShaders(table);
    // The global outlives the test, so it is reset for tests that expect no current device.
    CurrentRenderDevice = nullptr;
}

// The recording backend logs the stages a program reads with a depth
// comparison: at its creation and with every draw while it is bound.
TEST_F(RecordingDeviceTest, ComparisonSamplersAreLogged) {
    const ShaderConstantDesc compare[] = {ShadowSamplerConstant("ShadowMap", 7),
                                          SamplerConstant("Diffuse", 0)};
    // Same name and stage as the sampler above but without the comparison: the flag must come from
    // the description, not from the name.
    const ShaderConstantDesc plain[] = {SamplerConstant("ShadowMap", 7)};
    EXPECT_TRUE(compare[0].compare);
    EXPECT_FALSE(compare[1].compare);
    PixelShader* a = device_->CreatePixelShader(Program(ShaderStage::Pixel, compare, 2));
    PixelShader* b = device_->CreatePixelShader(Program(ShaderStage::Pixel, plain, 1));
    VertexShader* vs = device_->CreateVertexShader(Program(ShaderStage::Vertex, nullptr, 0));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const std::vector<RecordedCall> made = backend_->CallsOf(Call::CreatePixelShader);
    ASSERT_EQ(made.size(), 2u);
    // The mask has one bit per sampler stage, so stage 7 gives 128; the plain sampler at stage 0
    // adds nothing.
    EXPECT_EQ(made[0].args[1], 1 << 7);
    EXPECT_EQ(made[1].args[1], 0);

    // Nine floats at a stride of 12 bytes make three vertices, enough for the single primitive of
    // each draw.
    const float vertices[9] = {};
    device_->SetVertexShader(vs);
    device_->SetPixelShader(a);
    device_->DrawUserPrimitives(0, 1, vertices, 12);
    EXPECT_EQ(backend_->comparison_stages(), 1u << 7);
    device_->SetPixelShader(b);
    device_->DrawUserPrimitives(0, 1, vertices, 12);
    const std::vector<RecordedCall> draws = backend_->CallsOf(Call::DrawPrimitiveUP);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].args[kComparisonArg], 1 << 7);
    // Binding the second program has to clear the bit of the first, or the draw would still be
    // logged with stage 7.
    EXPECT_EQ(draws[1].args[kComparisonArg], 0);
    device_->UnbindAll();
    // The casts to the common base give the list a single element type, which the loop needs.
    for (ShaderProgram* p :
         {static_cast<ShaderProgram*>(a), static_cast<ShaderProgram*>(b), static_cast<ShaderProgram*>(vs)})
        RefCounted::Release(p);
}

}  // namespace
}  // namespace bm
