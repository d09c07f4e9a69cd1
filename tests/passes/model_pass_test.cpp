/*
 * Tests how models are drawn: which nodes and parts are drawn, with which materials, blending and
 * lights, and what is dropped from damaged model data. ModelBuilder assembles a small model and
 * installs it in a slot, DrawModel draws it between BeginObjectPass and EndObjectPass, and Draws()
 * returns the draws seen since the last Forget with their shader constants. Parts are boxes of 36
 * indices, so a draw's start index tells which part it was. Several tests change the installed
 * model directly, and some of these changes must come before its first draw, when the model is
 * checked. ModelPass, PassMarkers and the log observer are shared globals.
 */
#include "passes/model_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/gamma.h"
#include "render/shared_states.h"
#include "render/std_textures.h"
#include "tests/passes/passes_fixture.h"
#include "tests/support/log_capture.h"

namespace bm {
namespace {

using test::DrawSeen;
using test::kHalf;
using test::kOrigin;
using test::ModelBuilder;
using test::PassesTest;

// The expected linear value of a colour byte: 255 gives 1, 200 about 0.586 and 127 about 0.216. It
// is computed here independently, so the tests do not compare the gamma table with itself.
float Gamma(int i) {
    return static_cast<float>(std::pow(i / 255.0, 2.2));
}

// Three nodes: 0 the root with part A (triangles 0 to 11), 1 its child with
// part B (12 to 23), 2 the sibling of 1 with part C (24 to 35); a steady
// light on the root.
int32_t ThreeNodeModel(uint8_t flags = 0) {
    ModelBuilder b;
    const int32_t m = b.AddMaterial(test::MakeMaterial(1, 0, flags));
    b.AddNode(-1);
    // Both children are given relative to node 0, 50 units above and below it, so a test can tell
    // whether the offset was applied.
    b.AddNode(0, 0.0f, 50.0f, 0.0f);
    b.AddNode(0, 0.0f, -50.0f, 0.0f);
    for (int32_t n = 0; n < 3; ++n)
        b.AddBox(n, m, kOrigin, kHalf);
    // The last argument is the share of time the light is lit; 1 keeps it on at any race clock.
    b.AddDummy(7, kOrigin, 10.0f, 0.0f, 1.0f);
    return b.Install();
}

// Comparing the result with a list checks which parts were drawn, how many, and in what order.
std::vector<int64_t> StartIndices(const std::vector<DrawSeen>& draws) {
    std::vector<int64_t> starts;
    for (const DrawSeen& d : draws)
        starts.push_back(d.startIndex);
    return starts;
}

class ModelPassTest : public PassesTest {
protected:
    // One DrawModel inside an object pass, with the calls of only that draw
    // kept.
    void Draw(int32_t model, const ModelInstance& in) {
        BeginObjectPass(RaceViews[0], inputs_, false);
        // Comes after BeginObjectPass so that the setup of the pass is not among the calls a test
        // looks at, and any earlier Draw is forgotten too.
        Forget();
        DrawModel(model, in);
        EndObjectPass();
    }
    static ModelInstance At(float x, float y, float z) {
        ModelInstance in;
        in.position[0] = x;
        in.position[1] = y;
        in.position[2] = z;
        return in;
    }
};

TEST_F(ModelPassTest, TheStartNodeChoosesTheWholeTreeOrOneNodeAtTheGivenPose) {
    const int32_t model = ThreeNodeModel();
    ASSERT_GE(model, 0);
    PassMarkers.Recording = true;
    struct Case {
        int32_t startNode;
        std::vector<int64_t> starts;
        size_t flares;
    };
    // Start node -1 walks the tree from the root, while 0 draws the root alone without its
    // children. The light belongs to node 0, so it appears in those two cases and not for 1 or 2.
    // Node 3 is one past the end and draws nothing.
    const Case cases[] = {
        {-1, {0, 36, 72}, 1}, {0, {0}, 1}, {1, {36}, 0}, {2, {72}, 0}, {3, {}, 0},
    };
    for (const Case& c : cases) {
        PassMarkers.Clear();
        ModelInstance in = At(5.0f, 100.0f, 0.0f);
        in.startNode = c.startNode;
        in.dummyFlares = 3;
        Draw(model, in);
        const std::vector<DrawSeen> draws = Draws();
        EXPECT_EQ(StartIndices(draws), c.starts) << "start node " << c.startNode;
        EXPECT_EQ(PassMarkers.Flares.size(), c.flares) << "start node " << c.startNode;
        // The whole tree is left out here because its nodes do keep their offsets.
        if (c.startNode >= 0 && !draws.empty()) {
            // Drawn alone, a node takes the instance's own transform: its
            // local offset of 50 units is not applied.
            const std::vector<float> world = draws[0].VertexConstant("WorldMtx");
            // WorldMtx holds three rows of four floats, with the translation in the last column,
            // at 3, 7 and 11. With its offset applied, node 1 would be at y 150 and not 100.
            ASSERT_EQ(world.size(), 12u);
            EXPECT_FLOAT_EQ(world[3], 5.0f);
            EXPECT_FLOAT_EQ(world[7], 100.0f);
            EXPECT_FLOAT_EQ(world[11], 0.0f);
        }
    }
}

TEST_F(ModelPassTest, AHiddenNodeLeavesOutItsSubtreeButNotItsSibling) {
    // Node 0 with children 1 and 2; node 1 with child 3 (triangles of the
    // nodes in node order, 36 indices each).
    ModelBuilder b;
    const int32_t material = b.AddMaterial(test::MakeMaterial(1, 0));
    b.AddNode(-1);
    b.AddNode(0);
    b.AddNode(0);
    b.AddNode(1, 0.0f, 20.0f, 0.0f);
    for (int32_t n = 0; n < 4; ++n)
        b.AddBox(n, material, kOrigin, kHalf);
    const int32_t four = b.Install();
    Model* m = ModelAt(four);
    for (ModelNode& node : m->nodes)
        node.words[3] = 1;  // driven by node states
    // One state per node, indexed by node number; the array must be as long as the model's node
    // list.
    NodeState states[4];
    states[1].flags = kNodeHidden;
    ModelInstance in = At(0.0f, 100.0f, 0.0f);
    in.nodeStates = states;
    Draw(four, in);
    // Node 0, then node 2 (the sibling of hidden node 1); node 3 is gone with 1.
    EXPECT_EQ(StartIndices(Draws()), (std::vector<int64_t>{0, 72}));
}

TEST_F(ModelPassTest, PaintCodesDrawNormalPrimerOrNothing) {
    ModelBuilder b;
    const uint8_t paintable = 0x02;
    const int32_t red = b.AddMaterial(test::MakeMaterial(1, 0, paintable, 0xFF0000));
    b.AddNode(-1);
    for (int k = 0; k < 3; ++k)
        b.AddBox(0, red, kOrigin, kHalf);
    const int32_t model = b.Install();
    NodeState state;
    // Two bits per part, starting with the lowest: part 0 has code 0 and keeps its paint, part 1
    // has code 1 and shows primer, part 2 has code 3 and is left out. Hence the starts 0 and 36
    // below, without 72.
    state.flags = 0b11'01'00u << kNodePaintShift;
    ModelInstance in = At(0.0f, 100.0f, 0.0f);
    in.nodeStates = &state;
    Draw(model, in);
    const std::vector<DrawSeen> draws = Draws();
    ASSERT_EQ(StartIndices(draws), (std::vector<int64_t>{0, 36}));
    const std::vector<float> first = draws[0].PixelConstant("RsoDiffColors");
    const std::vector<float> second = draws[1].PixelConstant("RsoDiffColors");
    // Ten rows of four floats; row 0 is the diffuse colour and row 1, from float 4, the ambient
    // one.
    ASSERT_EQ(first.size(), 40u);
    ASSERT_EQ(second.size(), 40u);
    EXPECT_FLOAT_EQ(first[0], 1.0f);  // red
    EXPECT_FLOAT_EQ(first[1], 0.0f);
    EXPECT_NEAR(second[0], Gamma(200), 1e-6);  // primer grey
    EXPECT_NEAR(second[1], Gamma(200), 1e-6);
    // Primer replaces the ambient colour as well, with a darker grey than the diffuse one.
    EXPECT_NEAR(second[4], Gamma(64), 1e-6);
    // Skipping paintable parts leaves all three out.
    in.skipPaintable = true;
    // This includes part 0 with its normal paint code: the material's paintable flag decides,
    // before the code matters.
    Draw(model, in);
    EXPECT_TRUE(Draws().empty());
}

TEST_F(ModelPassTest, BlendClassesFollowModeShaderClassAndAlpha) {
    BeginObjectPass(RaceViews[0], inputs_, false);
    RenderDevice* device = CurrentRenderDevice;
    const SharedStateSet& s = SharedStates;
    float fog[4];
    ScenarioFogColour(fog);
    const std::vector<float> fogColour(fog, fog + 4);
    const std::vector<float> black(4, 0.0f);
    struct Case {
        int32_t mode;
        int32_t shaderClass;
        float alpha;
        BlendState* blend;
        DepthStencilState* depth;
        const std::vector<float>* fogSeen;
    };
    // In this order: mode 3 blackens the fog, the next mode restores it.
    const Case cases[] = {
        {0, 1, 1.0f, s.BlendOpaque, s.DepthTestWrite, &fogColour},
        {1, 1, 1.0f, s.BlendAlpha, s.DepthTest, &fogColour},
        {1, 0, 1.0f, s.BlendPremultiplied, s.DepthTest, &fogColour},
        {3, 1, 1.0f, s.BlendAdditive, s.DepthTest, &black},
        {0, 1, 1.0f, s.BlendOpaque, s.DepthTestWrite, &fogColour},
        {4, 1, 1.0f, s.BlendAlphaTest128, s.DepthTestWrite, &fogColour},
        {2, 5, 1.0f, s.BlendPremultiplied, s.DepthTest, &fogColour},
        {4, 1, 0.5f, s.BlendAlpha, s.DepthTest, &fogColour},
        {0, 1, 0.5f, s.BlendAlpha, s.DepthTest, &fogColour},
    };
    ShaderConstant* fogConstant = FindPixelShaderConstant("FogColor");
    ASSERT_NE(fogConstant, nullptr);
    // Preset to the scenario's fog, so the first case does not depend on whether an opaque mode
    // writes the constant itself.
    std::copy_n(fog, 4, fogConstant->values);
    for (const Case& c : cases) {
        // The mode is first adjusted and then applied. Mode 1 becomes premultiplied for shader
        // class 0, and an alpha of 0.5 turns modes 0 and 4 into plain alpha blending, which tests
        // depth without writing it; at alpha 1 both write depth.
        ApplyBlendClass(AdjustedTransparencyMode(c.mode, c.shaderClass, c.alpha));
        EXPECT_EQ(device->bound_blend_state(), c.blend) << c.mode << " " << c.shaderClass << " " << c.alpha;
        EXPECT_EQ(device->bound_depth_stencil_state(), c.depth) << c.mode << " " << c.shaderClass;
        EXPECT_EQ(std::vector<float>(fogConstant->values, fogConstant->values + 4), *c.fogSeen) << c.mode;
    }
    EndObjectPass();
}

TEST_F(ModelPassTest, ModelsBeyondTheDrawingDistanceAreNotDrawn) {
    const int32_t model = ThreeNodeModel();
    RenderView& view = RaceViews[0];
    test::PlaceCamera(view, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    // The two positions are 2 units apart, which pins the limit between them; the camera looks
    // along z, so neither is lost at the sides of the view.
    for (const auto& [z, drawn] : {std::pair{15359.0f, true}, std::pair{15361.0f, false}}) {
        Draw(model, At(0.0f, 0.0f, z));
        EXPECT_EQ(!Draws().empty(), drawn) << z;
    }
    // A shadow view drops small objects much earlier: near value 1, radius
    // about 17 x scale 1 gives 1,700 units.
    view.shadowView = true;
    // Made very wide so that the sides of the shadow view cannot reject the model and distance
    // alone decides.
    view.horizontalExtent = 100000.0f;
    view.verticalExtent = 100000.0f;
    // The planes are derived from the extents, so they have to be rebuilt after the change above.
    UpdateOrthoFrustumPlanes(view);
    // The radius is taken from the installed model, so the limit follows if the shape of the boxes
    // changes.
    const float reach = ModelAt(model)->radius * 100.0f;
    for (const auto& [z, drawn] : {std::pair{reach - 10.0f, true}, std::pair{reach + 10.0f, false}}) {
        Draw(model, At(0.0f, 0.0f, z));
        EXPECT_EQ(!Draws().empty(), drawn) << z;
    }
}

TEST_F(ModelPassTest, MaterialConstantsWithAndWithoutPrimer) {
    Material m;
    // Colours are packed as 0xRRGGBB: this one gives the bytes 0x80, 0x40 and 0x20, which go
    // through the gamma curve one by one.
    m.Diffuse = 0x804020;
    m.Ambient = 0x0A141E;
    m.Specular = 0xFFFFFF;
    m.Specular2 = 0x000000;
    m.Reflect2 = 0x404040;
    m.XDiffuse = 0x102030;
    m.XSpecular = 0x302010;
    m.MatClass[2] = 1;
    m.MatClass[3] = 0x01;  // paintable
    // 25 percent transparent leaves an alpha of 0.75 in the fourth float of the diffuse row.
    m.transparencyPercent = 25;
    m.specProps[0] = 50;
    m.specProps[1] = 20;
    m.specProps[2] = 10;
    m.fallOff[0] = 30;
    m.fallOff[1] = 5;
    m.fresnel[0] = 40;
    m.fresnel[1] = 10;
    m.fresnel[2] = 80;
    // Scales the Reflect2 row alone: its colours are expected at twice their gamma value, the
    // others unscaled.
    ModelPass.ReflectionFactor = 2.0f;
    // Rows 7 to 9, which are the same with and without primer: primer changes the colours, not the
    // surface properties.
    const float tail[12] = {13.5f, 1.2f, 1.02f, 0.0f, 0.3f, 0.7f, 1.0f, 0.0f, 0.32f, 0.48f, 2.0f, 0.8f};
    // Rows 0 to 6 in the order Diffuse, Ambient, Specular, Specular2, Reflect2, XDiffuse,
    // XSpecular. Apart from the diffuse row, whose fourth float is the alpha, that float is 0.5.
    const float plain[28] = {Gamma(0x80),
                             Gamma(0x40),
                             Gamma(0x20),
                             0.75f,
                             Gamma(0x0A),
                             Gamma(0x14),
                             Gamma(0x1E),
                             0.5f,
                             1.0f,
                             1.0f,
                             1.0f,
                             0.5f,
                             0.0f,
                             0.0f,
                             0.0f,
                             0.5f,
                             Gamma(0x40) * 2.0f,
                             Gamma(0x40) * 2.0f,
                             Gamma(0x40) * 2.0f,
                             0.5f,
                             Gamma(0x10),
                             Gamma(0x20),
                             Gamma(0x30),
                             0.5f,
                             Gamma(0x30),
                             Gamma(0x20),
                             Gamma(0x10),
                             0.5f};
    // Primer has grey diffuse and ambient rows and black in the other five. It keeps the
    // material's alpha of 0.75, so a transparent part stays transparent.
    float primer[28] = {};
    primer[0] = primer[1] = primer[2] = Gamma(200);
    primer[3] = 0.75f;
    primer[4] = primer[5] = primer[6] = Gamma(64);
    for (int r = 1; r < 7; ++r)
        primer[r * 4 + 3] = 0.5f;
    for (const bool usePrimer : {false, true}) {
        float out[40];
        BuildMaterialConstants(m, usePrimer, out);
        const float* head = usePrimer ? primer : plain;
        for (int i = 0; i < 28; ++i)
            EXPECT_NEAR(out[i], head[i], 1e-6) << "primer " << usePrimer << " float " << i;
        for (int i = 0; i < 12; ++i)
            EXPECT_NEAR(out[28 + i], tail[i], 1e-5) << "primer " << usePrimer << " float " << 28 + i;
    }
    // An opaque material is fully opaque whatever its transparency says.
    m.MatClass[2] = 0;
    float out[40];
    BuildMaterialConstants(m, false, out);
    // The percentage is still 25 here; the cleared MatClass[2] makes the function ignore it.
    EXPECT_EQ(out[3], 1.0f);
}

// A car's brake lights: the parts of the instance's brake materials glow in
// its brake colour (through the gamma table, as material colours), every
// other part and every draw after them do not.
TEST_F(ModelPassTest, BrakeLightPartsGlowInTheInstancesColourAndNoOtherPartDoes) {
    ModelBuilder b;
    for (int k = 0; k < 3; ++k)
        b.AddMaterial(test::MakeMaterial(1, 0));
    b.AddNode(-1);
    // Part k uses material k, so a glowing part identifies the material that was matched.
    for (int k = 0; k < 3; ++k)
        b.AddBox(0, k, kOrigin, kHalf);
    const int32_t model = b.Install();
    struct Case {
        uint32_t colour;
        uint16_t materials[3];
        float red[3];  // of the three parts
    };
    const float full = Gamma(255), half = Gamma(127);
    // The instance's brake materials are numbered from 1, and 0 is an empty entry: 2 means
    // material 1 and so the middle part. Number 4 is past the three materials and lights nothing.
    // The last case shows that the third entry counts even when the first two are empty.
    const Case cases[] = {
        {0xFF0000u, {2, 0, 0}, {0.0f, full, 0.0f}}, {0x7F0000u, {2, 0, 0}, {0.0f, half, 0.0f}},
        {0xFF0000u, {2, 3, 0}, {0.0f, full, full}}, {0x000000u, {2, 0, 0}, {0.0f, 0.0f, 0.0f}},
        {0xFF0000u, {0, 0, 0}, {0.0f, 0.0f, 0.0f}}, {0xFF0000u, {4, 0, 0}, {0.0f, 0.0f, 0.0f}},
        {0xFF7F00u, {0, 0, 1}, {full, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.colour << std::dec << " materials " << c.materials[0]
                                        << " " << c.materials[1] << " " << c.materials[2]);
        ModelInstance in = At(0.0f, 100.0f, 0.0f);
        in.brakeColour = c.colour;
        std::copy_n(c.materials, 3, in.brakeMaterials);
        Draw(model, in);
        const std::vector<DrawSeen> draws = Draws();
        ASSERT_EQ(StartIndices(draws), (std::vector<int64_t>{0, 36, 72}));
        for (size_t part = 0; part < 3; ++part) {
            const std::vector<float> glow = draws[part].PixelConstant("EmissiveColor");
            ASSERT_EQ(glow.size(), 4u);
            EXPECT_NEAR(glow[0], c.red[part], 1e-6) << "part " << part;
            // Green is checked where the part glows at all. For 0xFF7F00 the byte is 0x7F, or 127,
            // which the gamma curve turns into about 0.216; the cases with no green expect 0.
            EXPECT_NEAR(glow[1], c.red[part] > 0.0f ? Gamma(static_cast<int>((c.colour >> 8) & 0xFFu)) : 0.0f,
                        1e-6)
                << "part " << part;
            EXPECT_EQ(glow[2], 0.0f) << "part " << part;
        }
    }
    // A model drawn after a glowing part does not glow.
    ModelInstance lit = At(0.0f, 100.0f, 0.0f);
    lit.brakeColour = 0xFF0000u;
    // Number 3 is the material of the last part, so the glow is still set when this draw ends and
    // would carry over if the next one did not clear it.
    lit.brakeMaterials[0] = 3;
    Draw(model, lit);
    // Draw forgets the earlier calls, so the loop below looks at this second model alone.
    Draw(model, At(0.0f, 100.0f, 0.0f));
    for (const DrawSeen& d : Draws())
        EXPECT_EQ(d.PixelConstant("EmissiveColor"), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
}

// A mirror's glass shows the mirror view's picture as it was rendered,
// tinted by its diffuse colour, whatever the sun and the ambient light: its
// colour goes to the ambient row, the lit rows are black, and it is drawn
// with a white ambient; the part after it has the scene's ambient again.
TEST_F(ModelPassTest, AMirrorsGlassShowsItsPictureUnlitAndThePartAfterItIsLitAgain) {
    Material glass = test::MakeMaterial(1, 0, 0, 0xF0E0D0);
    // Specular and reflection are given real colours so that the black rows checked below show
    // they were suppressed.
    glass.Specular = 0x808080;
    glass.Reflect2 = 0x404040;
    glass.mirrorSlots = 1;
    float rows[40];
    BuildMaterialConstants(glass, false, rows);
    const float lit[3] = {0.0f, 0.0f, 0.0f};
    const float tint[3] = {Gamma(0xF0), Gamma(0xE0), Gamma(0xD0)};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(rows[c], lit[c]) << "diffuse " << c;
        EXPECT_NEAR(rows[4 + c], tint[c], 1e-6) << "ambient " << c;
        // Rows 2 to 4 are Specular, Specular2 and Reflect2.
        for (int row = 2; row < 5; ++row)
            EXPECT_EQ(rows[row * 4 + c], 0.0f) << "row " << row << " " << c;
    }
    // Untextured, the mirror slot shows nothing: an ordinary material.
    Material flat = glass;
    flat.MatClass[1] = 0;
    BuildMaterialConstants(flat, false, rows);
    EXPECT_NEAR(rows[0], tint[0], 1e-6);

    ModelBuilder b;
    b.AddMaterial(test::MakeMaterial(1, 0));
    b.AddMaterial(test::MakeMaterial(1, 0));
    b.AddNode(-1);
    // The glass is the middle part, with the same ordinary material before and after it, so the
    // ambient of the first and last draw can be compared directly.
    for (int k = 0; k < 3; ++k)
        b.AddBox(0, k == 1 ? 1 : 0, kOrigin, kHalf);
    const int32_t model = b.Install();
    ModelAt(model)->materials[1].mirrorSlots = 1;
    Draw(model, At(0.0f, 100.0f, 0.0f));
    const std::vector<DrawSeen> draws = Draws();
    ASSERT_EQ(draws.size(), 3u);
    const std::vector<float> white = {1.0f, 1.0f, 1.0f, 1.0f};
    // The scene's ambient must differ from white, or the checks on the glass and on the part after
    // it would prove nothing.
    EXPECT_NE(draws[0].PixelConstant("AmbObjL"), white);
    EXPECT_EQ(draws[1].PixelConstant("AmbObjL"), white) << "the glass";
    EXPECT_EQ(draws[1].PixelConstant("AmbObjH"), white) << "the glass";
    EXPECT_EQ(draws[2].PixelConstant("AmbObjL"), draws[0].PixelConstant("AmbObjL")) << "after the glass";
    EXPECT_EQ(draws[2].PixelConstant("AmbObjH"), draws[0].PixelConstant("AmbObjH")) << "after the glass";
}

// An instance's shade (its fade into the static shadow) takes that share of
// the sun from its own parts and its dirt overlay; the next instance is lit
// again.
TEST_F(ModelPassTest, AShadedInstanceLosesItsShareOfTheSunAndOnlyIt) {
    ModelBuilder b;
    b.AddMaterial(test::MakeMaterial(3, 0, 0x04));  // a dirt receiver
    b.AddMaterial(test::MakeMaterial(1, 0));
    b.AddNode(-1);
    b.AddBox(0, 0, kOrigin, kHalf);
    b.AddBox(0, 1, kOrigin, kHalf);
    const int32_t slot = b.Install();
    Model* model = ModelAt(slot);
    RenderDevice* device = CurrentRenderDevice;
    // Dented: the overlay is drawn over the main walk's node matrices.
    model->deformed = true;
    // The overlay is drawn after the parts and reuses the node matrices of that walk, so they have
    // to be kept.
    model->keepNodeMatrices = true;
    const std::vector<uint32_t> texels(16, 0xFF808080u);
    // A row of 4 texels at 4 bytes each is 16 bytes, and four rows are 64.
    const TextureLevelData level{texels.data(), 16, 64};
    Texture* scratch = device->CreateTexture(4, 4, 1, kFormatA8R8G8B8, ResourceUsage::Immutable, &level, 0);
    model->scratchTexture = scratch;
    // One dirt value per vertex. They are zero, but the buffer must exist or no overlay is drawn.
    const std::vector<float> zeros(static_cast<size_t>(model->vertexCount), 0.0f);
    model->dirtBuffer = device->CreateVertexBuffer(ResourceUsage::Managed, zeros.data(),
                                                   static_cast<uint32_t>(zeros.size() * 4));
    struct Case {
        float shade;
        float lit;
    };
    for (const Case& c : {Case{0.0f, 1.0f}, Case{0.25f, 0.75f}, Case{1.0f, 0.0f}}) {
        SCOPED_TRACE(c.shade);
        // Does not use Draw here: both instances must be drawn in one pass, without a reset
        // between them, to show whether the first one's shade leaks into the second.
        BeginObjectPass(RaceViews[0], inputs_, false);
        Forget();
        ModelInstance shaded = At(0.0f, 100.0f, 0.0f);
        shaded.shade = c.shade;
        DrawModel(slot, shaded);
        DrawModel(slot, At(0.0f, 100.0f, 0.0f));
        EndObjectPass();
        const std::vector<DrawSeen> draws = Draws();
        ASSERT_EQ(draws.size(), 6u) << "two parts and the overlay, twice";
        for (size_t i = 0; i < draws.size(); ++i) {
            // Draws 0 to 2 belong to the shaded instance and 3 to 5 to the plain one. A shade of
            // 0.25 leaves 1 - 0.25 = 0.75 of the sun.
            const float expected = i < 3 ? c.lit : 1.0f;
            EXPECT_EQ(draws[i].PixelConstant("ShadowShade"),
                      (std::vector<float>{expected, expected, expected, expected}))
                << "draw " << i << " (program " << draws[i].pixelProgram << ")";
        }
        EXPECT_EQ(draws[2].pixelProgram, 66) << "the overlay";
    }
    // Taken out of the model before the release, so the model is not left pointing at a texture
    // whose reference is gone.
    model->scratchTexture = nullptr;  // the test's, not a loaded one
    RefCounted::Release(scratch);
}

TEST_F(ModelPassTest, ABlinkingLightIsLitForItsDutyAndTwoObjectsBlinkOutOfPhase) {
    ModelBuilder b;
    b.AddMaterial(test::MakeMaterial(1, 0));
    b.AddNode(-1);
    b.AddBox(0, 0, kOrigin, kHalf);
    b.AddDummy(8, kOrigin, 10.0f, 0.0f, 0.25f);
    const int32_t model = b.Install();
    PassMarkers.Recording = true;
    std::vector<int> lit[2];
    for (int k = 0; k < 100; ++k) {
        // Samples one second in 100 steps, in the middle of each, so none falls on the edge of the
        // lit period. For the first object k = 24 is at 0.245 and lit, k = 25 at 0.255 and dark,
        // which gives 25 samples.
        replay_.RaceClock = 7.0f + (static_cast<float>(k) + 0.5f) / 100.0f;
        for (int object = 0; object < 2; ++object) {
            PassMarkers.Clear();
            // The two objects share model and clock and differ in their x alone, so the shift in
            // phase must come from the instance's position.
            ModelInstance in = At(object == 0 ? 0.0f : 30.0f, 100.0f, 0.0f);
            in.dummyFlares = 3;
            Draw(model, in);
            if (!PassMarkers.Flares.empty()) lit[object].push_back(k);
        }
    }
    EXPECT_EQ(lit[0].size(), 25u);
    EXPECT_EQ(lit[1].size(), 25u);
    EXPECT_NE(lit[0], lit[1]);
    EXPECT_EQ(lit[0].front(), 0);  // seed 0: lit at the start of every second
}

TEST_F(ModelPassTest, TheDirtOverlayFollowsTheDirtLevelAndTheDents) {
    ModelBuilder b;
    b.AddMaterial(test::MakeMaterial(3, 0, 0x04));  // a dirt receiver
    b.AddNode(-1);
    b.AddBox(0, 0, kOrigin, kHalf);
    const int32_t slot = b.Install();
    Model* model = ModelAt(slot);
    RenderDevice* device = CurrentRenderDevice;
    const std::vector<uint32_t> texels(16, 0xFF808080u);
    const TextureLevelData level{texels.data(), 16, 64};
    auto texture = [&] {
        return device->CreateTexture(4, 4, 1, kFormatA8R8G8B8, ResourceUsage::Immutable, &level, 0);
    };
    model->keepNodeMatrices = true;
    Texture* scratch = texture();
    Texture* dirt = texture();
    model->scratchTexture = scratch;
    model->dirtTexture = dirt;
    auto overlayDraws = [&] {
        int n = 0;
        // Pixel program 66 is the overlay; the main part is drawn with another program and is not
        // counted.
        for (const DrawSeen& d : Draws())
            n += d.pixelProgram == 66 ? 1 : 0;
        return n;
    };
    // Reads the constant as the last overlay left it, so the value means something only after a
    // draw that had one.
    auto dirtValue = [] { return FindPixelShaderConstant("DirtVals")->values[0]; };

    model->dirtLevel = 1.0f;
    Draw(slot, At(0.0f, 100.0f, 0.0f));
    EXPECT_EQ(overlayDraws(), 0) << "no dirt buffer, no overlay";

    const std::vector<float> zeros(static_cast<size_t>(model->vertexCount), 0.0f);
    model->dirtBuffer = device->CreateVertexBuffer(ResourceUsage::Managed, zeros.data(),
                                                   static_cast<uint32_t>(zeros.size() * 4));
    Draw(slot, At(0.0f, 100.0f, 0.0f));
    EXPECT_EQ(overlayDraws(), 1);
    // A level of 1 gives sqrt(1) * 0.6 + 0.2 = 0.8.
    EXPECT_FLOAT_EQ(dirtValue(), 0.8f);

    // An instance's own dirt: drawn where it is above the model's, so two
    // instances of one model show their own.
    struct InstanceCase {
        float model;
        float instance;
        float shown;  // 0: no overlay
    };
    // The larger of the two levels counts and they are not added: 0.25 with 1 shows 0.8, the value
    // for 1 alone. An instance dirt of -1 means that it has none of its own.
    const InstanceCase instanceCases[] = {
        {0.0f, 0.25f, 0.5f},   // the instance alone: sqrt(0.25) * 0.6 + 0.2
        {0.25f, 1.0f, 0.8f},   // the instance dirtier than the model
        {1.0f, 0.25f, 0.8f},   // the model dirtier than the instance
        {0.25f, -1.0f, 0.5f},  // no instance dirt: the model's
        {0.0f, -1.0f, 0.0f},   // neither
        {0.0f, 0.0f, 0.0f},    // a clean instance of a clean model
    };
    for (const InstanceCase& c : instanceCases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << ", instance " << c.instance);
        model->dirtLevel = c.model;
        ModelInstance in = At(0.0f, 100.0f, 0.0f);
        in.dirt = c.instance;
        Draw(slot, in);
        EXPECT_EQ(overlayDraws(), c.shown > 0.0f ? 1 : 0);
        if (c.shown > 0.0f) {
            EXPECT_FLOAT_EQ(dirtValue(), c.shown);
        }
    }

    model->dirtLevel = 0.0f;
    Draw(slot, At(0.0f, 100.0f, 0.0f));
    EXPECT_EQ(overlayDraws(), 0) << "clean and whole";
    model->deformed = true;
    Draw(slot, At(0.0f, 100.0f, 0.0f));
    EXPECT_EQ(overlayDraws(), 1) << "dented";
    // With no dirt the value is exactly 0 and not the 0.2 that the formula would give; the dents
    // alone bring the overlay.
    EXPECT_FLOAT_EQ(dirtValue(), 0.0f);

    ModelPass.ModelPassMode = 1;  // the opaque list never gets the overlay
    Draw(slot, At(0.0f, 100.0f, 0.0f));
    EXPECT_EQ(overlayDraws(), 0);
    // The mode is a global that later draws read, so it is put back at once.
    ModelPass.ModelPassMode = 0;
    // The textures are the test's, not loaded ones.
    model->scratchTexture = nullptr;
    model->dirtTexture = nullptr;
    RefCounted::Release(scratch);
    RefCounted::Release(dirt);
}

TEST_F(ModelPassTest, MissingTexturesAreWhiteOnStagesZeroAndTwoAndTheNeutralTintOnStageOne) {
    const int32_t model = ThreeNodeModel();
    RenderDevice* device = CurrentRenderDevice;
    ASSERT_NE(StdTextures.SolidTintTexture, nullptr);
    // Were the two textures the same, the check on stage one could not tell the tint from plain
    // white.
    ASSERT_NE(StdTextures.SolidTintTexture, StdTextures.SolidWhiteTexture);
    // The pass is opened by hand and not through Draw, so the bindings can be read before
    // EndObjectPass.
    BeginObjectPass(RaceViews[0], inputs_, false);
    DrawModel(model, At(0.0f, 100.0f, 0.0f));
    EXPECT_EQ(device->bound_texture(0), StdTextures.SolidWhiteTexture);
    EXPECT_EQ(device->bound_texture(1), StdTextures.SolidTintTexture);
    EXPECT_EQ(device->bound_texture(2), StdTextures.SolidWhiteTexture);
    EndObjectPass();
}

TEST_F(ModelPassTest, ANodeLinkCycleEnds) {
    std::vector<std::string> log;
    test::LogToVector capture(log);
    SetLogObserver(&capture);
    const int32_t slot = ThreeNodeModel();
    Model* model = ModelAt(slot);
    // The loop is made before the first draw, because that is when the links are checked and
    // repaired.
    model->nodes[2].nextSibling = 1;  // 1 -> 2 -> 1 -> ...
    Draw(slot, At(0.0f, 100.0f, 0.0f));
    // Cutting the link loses nothing: each of the three nodes is still drawn once.
    EXPECT_EQ(StartIndices(Draws()), (std::vector<int64_t>{0, 36, 72}));
    EXPECT_EQ(model->nodes[2].nextSibling, -1) << "the checked model has the loop cut";
    bool logged = false;
    for (const std::string& line : log)
        logged = logged || line.find("closes a loop") != std::string::npos;
    EXPECT_TRUE(logged);

    // Even unchecked, the walk stops after as many nodes as the model has.
    model->nodes[2].nextSibling = 1;
    model->drawStateCache = 0;
    Draw(slot, At(0.0f, 100.0f, 0.0f));
    EXPECT_EQ(Draws().size(), 3u);
    // The observer is a pointer to the local capture, so it must be cleared before the test
    // returns. The test uses EXPECT throughout, since a failed ASSERT would leave early and skip
    // this line.
    SetLogObserver(nullptr);
}

TEST_F(ModelPassTest, PartsAndLinksOutsideTheModelAreDroppedOnce) {
    std::vector<std::string> log;
    test::LogToVector capture(log);
    SetLogObserver(&capture);
    struct Case {
        const char* what;
        void (*damage)(Model&);
        std::vector<int64_t> starts;
    };
    // A bad part is dropped alone and the rest of the model stays. Triangles: the 12 from 30 would
    // end at 42, past the model's 36. Node parts: a count of 9 runs past the three parts, so node
    // 1 loses its own as well. Child link: nodes 1 and 2 are reached through the root's first
    // child, so both go with it and the root remains.
    const Case cases[] = {
        {"material", [](Model& m) { m.parts[1].materialIndex = 7; }, {0, 72}},
        {"triangles", [](Model& m) { m.parts[2].firstTriangle = 30; }, {0, 36}},
        {"vertices", [](Model& m) { m.parts[0].lastVertex = 1000; }, {36, 72}},
        {"node parts", [](Model& m) { m.nodes[1].partCount = 9; }, {0, 72}},
        {"child link", [](Model& m) { m.nodes[0].firstChild = 40; }, {0}},
    };
    for (const Case& c : cases) {
        // A fresh model for each case, so damage does not add up and the check runs again.
        ResetModelStateForTesting();
        const int32_t slot = ThreeNodeModel();
        // Must come before the first draw, because a model already checked is not looked at again.
        c.damage(*ModelAt(slot));
        log.clear();
        Draw(slot, At(0.0f, 100.0f, 0.0f));
        EXPECT_EQ(StartIndices(Draws()), c.starts) << c.what;
        EXPECT_FALSE(log.empty()) << c.what;
        log.clear();
        // The bad data was already dealt with in the first draw, so the second one has nothing to
        // report; otherwise the log would fill with the same lines at every draw.
        Draw(slot, At(0.0f, 100.0f, 0.0f));
        EXPECT_TRUE(log.empty()) << c.what << ": checked once";
    }
    // Model numbers outside the table draw nothing.
    for (const int32_t slot : {-1, kModelSlotCount}) {
        Draw(slot, At(0.0f, 100.0f, 0.0f));
        EXPECT_TRUE(Draws().empty()) << slot;
    }
    SetLogObserver(nullptr);
}

}  // namespace
}  // namespace bm
