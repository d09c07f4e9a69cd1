// Material files and texture binding: the keywords, colour sets, the id
// line in both forms, sharing by folder and name, the mirror target, the
// vinyl, vehicle providers, and the share index against the walk over
// every loaded material.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/random.h"
#include "tests/world/model_fixture.h"
#include "world/material_binding.h"
#include "world/material_file.h"

namespace bm::test {
namespace {

// Materials with the given ids and the defaults of a load.
std::vector<Material> Materials(std::initializer_list<int32_t> ids) {
    // Only the id is set here. The other fields keep Material's own initial values, which is why
    // later tests can expect 79 in specProps[0] when the file said nothing.
    std::vector<Material> materials;
    for (const int32_t id : ids) {
        Material m;
        m.id = id;
        materials.push_back(m);
    }
    return materials;
}

// Runs the material reader on its own, without a model or textures. ReadLines writes the file into
// the fixture's temporary folder, which is the current folder, so the reader finds it by its bare
// name.
class MaterialFileTest : public ModelTest {
protected:
    // Reads a material file of the given lines into materials 1 and 2.
    std::vector<Material> ReadLines(std::initializer_list<std::string_view> lines, int32_t colourSet = 0,
                                    bool random = false, int32_t* chosen = nullptr) {
        // The reader is handed the model's name, m.mox, and has to find m.MTL beside it. Each call
        // overwrites the file, so one test can read many variants.
        dir.Write("m.MTL", MtlText(lines));
        std::vector<Material> materials = Materials({1, 2});
        // The return value is the colour set in force after the read, which may differ from the
        // requested one through clamping or a ColSetInf line.
        const int32_t set = ReadMaterials("m.mox", materials, colourSet, random);
        if (chosen != nullptr) *chosen = set;
        return materials;
    }
};

// One file exercises the keywords in mixed case and the lines that must have no effect: a comment,
// an unknown keyword, a value before the first "#" line. Material 1 receives nearly everything;
// material 2 shows what short or empty lines do.
TEST_F(MaterialFileTest, Keywords) {
    const std::vector<Material> m = ReadLines({
        "; a comment",
        "Diffuse 0x111111",  // no material selected yet: ignored
        "# 1",
        "MatClass 1 0x1FF 4 9",
        "diffuse 0xFF0000 0x00FF00",
        "AMBIENT 0x010203",
        "Specular 0x0A0B0C",
        "Reflect2 0x202020",
        "Specular2 0x303030",
        "XDiffuse 0x404040",
        "XSpecular 0x505050",
        "Transparency 0.5",
        "Alpha 30",
        "Tex1Name AVeryLongTextureNameOfMoreThan32Chars.tga",
        "TexFlags 1 2 3 0x104",
        "TexOffset 0.25 -0.5",
        "TexScale 2 3",
        "TexAngle 1.5",
        "SpecProps 1 2 3",
        "Tex2Name second.tga",
        "Tex3Name \"third name.tga\"",
        "Fresnel 4 5 6",
        "FallOff 7 8",
        "Unknown 1 2 3",
        "#2",
        "MatClass 1 2",  // missing fields read 0
        "Diffuse",       // no values: unchanged
        "Transparency 0.25",
    });
    const Material& a = m[0];
    EXPECT_EQ(a.MatClass[0], 1);
    // 0x1FF does not fit the field and reads back as 0xFF. TexFlags below shows the same narrowing
    // with 0x104, which becomes 4 and not 255, so its upper bits are dropped rather than clamped.
    EXPECT_EQ(a.MatClass[1], 0xFF);
    EXPECT_EQ(a.MatClass[2], 4);
    EXPECT_EQ(a.MatClass[3], 9);
    EXPECT_EQ(a.Diffuse, 0xFF0000u) << "colour set 0 takes the first value";
    EXPECT_EQ(a.Ambient, 0x010203u);
    EXPECT_EQ(a.Specular, 0x0A0B0Cu);
    EXPECT_EQ(a.Reflect2, 0x202020u);
    EXPECT_EQ(a.Specular2, 0x303030u);
    EXPECT_EQ(a.XDiffuse, 0x404040u);
    EXPECT_EQ(a.XSpecular, 0x505050u);
    EXPECT_EQ(a.transparency, 0.5f);
    // Transparency 0.5 alone would give 50 percent, as 0.25 gives 25 for material 2. The later
    // Alpha line replaces the percentage and leaves the float at 0.5, so the order of the two
    // lines matters.
    EXPECT_EQ(a.transparencyPercent, 30) << "Alpha after Transparency";
    // The name has 41 characters and must arrive whole, so no fixed 32-character field may cut it.
    EXPECT_EQ(a.texNames[0], "AVeryLongTextureNameOfMoreThan32Chars.tga");
    EXPECT_EQ(a.texNames[1], "second.tga");
    // The quotes hold a name with a space together as one value and are not part of the stored
    // name.
    EXPECT_EQ(a.texNames[2], "third name.tga");
    EXPECT_EQ(a.TexFlags[3], 4);
    EXPECT_EQ(a.texOffset[0], 0.25f);
    EXPECT_EQ(a.texOffset[1], -0.5f);
    EXPECT_EQ(a.texScale[1], 3.0f);
    EXPECT_EQ(a.texAngle, 1.5f);
    EXPECT_EQ(a.specProps[2], 3);
    EXPECT_EQ(a.fresnel[1], 5);
    EXPECT_EQ(a.fallOff[1], 8);
    const Material& b = m[1];
    EXPECT_EQ(b.MatClass[1], 2);
    EXPECT_EQ(b.MatClass[2], 0);
    // Zero proves two things: the bare "Diffuse" wrote nothing, and 0x111111 from before the first
    // "#" line did not reach this material. Material 1 could not show the latter, since its own
    // diffuse line overwrites the field.
    EXPECT_EQ(b.Diffuse, 0u);
    EXPECT_EQ(b.transparencyPercent, 25);
    // Defaults stay where nothing was read.
    EXPECT_EQ(b.specProps[0], 79);
    EXPECT_EQ(b.specProps[1], 10);
    EXPECT_EQ(b.fresnel[0], 97);
    EXPECT_EQ(b.fresnel[2], 80);
}

// The number may follow "#" directly, after a space or after a tab, and may be hexadecimal. A "#"
// with no number, or with an id no material has, selects nothing.
TEST_F(MaterialFileTest, TheIdLineInBothForms) {
    struct Case {
        const char* line;
        int selected;  // 0 none, else the id
    } cases[] = {
        {"# 1", 1},  {"#1", 1}, {"#2", 2},  {"# 2", 2}, {"#\t2", 2},
        {"#0x2", 2}, {"#7", 0}, {"# 7", 0}, {"#", 0},
    };
    for (const Case& c : cases) {
        const std::vector<Material> m = ReadLines({c.line, "Diffuse 0x123456"});
        // Both materials are checked for each form, so a colour that lands on the wrong one fails
        // as well as a colour that is lost.
        EXPECT_EQ(m[0].Diffuse, c.selected == 1 ? 0x123456u : 0u) << c.line;
        EXPECT_EQ(m[1].Diffuse, c.selected == 2 ? 0x123456u : 0u) << c.line;
    }
    // An id that matches nothing ignores its lines until the next "#" line.
    const std::vector<Material> m = ReadLines({"#1", "Alpha 5", "#9", "Alpha 6", "#2", "Alpha 7"});
    // Alpha 6 stands under "#9", which matches nothing. If the earlier selection survived that
    // line, material 1 would read 6 here instead of 5.
    EXPECT_EQ(m[0].transparencyPercent, 5);
    EXPECT_EQ(m[1].transparencyPercent, 7);
}

// The list has two colours, so a requested set past its end takes the last one: set 3 still reads
// 0x00FF00 and is reported as 3. Clamping the set number is a separate step, seen in 20 becoming 6
// and -1 becoming 0.
TEST_F(MaterialFileTest, ColourSets) {
    struct Case {
        int32_t requested;
        uint32_t diffuse;
        int32_t chosen;
    } cases[] = {
        {0, 0xFF0000, 0},  {1, 0x00FF00, 1},  {3, 0x00FF00, 3},
        {20, 0x00FF00, 6}, {-1, 0xFF0000, 0}, {14, 0x00FF00, 14},
    };
    for (const Case& c : cases) {
        int32_t chosen = -1;
        const std::vector<Material> m =
            ReadLines({"#1", "Diffuse 0xFF0000 0x00FF00"}, c.requested, false, &chosen);
        EXPECT_EQ(m[0].Diffuse, c.diffuse) << c.requested;
        EXPECT_EQ(chosen, c.chosen) << c.requested;
    }
    // 14 is accepted in the table above but 15 is not, and a number that is too high falls back to
    // 6 rather than to the upper limit.
    EXPECT_EQ(ClampColourSet(15), 6);
    EXPECT_EQ(ClampColourSet(-100), 0);
}

TEST_F(MaterialFileTest, ColSetInfPicksAColourSetAtRandom) {
    const uint32_t start = 0x12345;
    // Repeats the generator's arithmetic to predict the draw. For 0x12345 the 32-bit product is
    // 3887595405, shifted right by 8 it is 15185919, so three names give set 0 and five names give
    // set 4.
    auto pick = [&](uint32_t state, uint32_t n) { return static_cast<int32_t>(((state * 52137u) >> 8) % n); };
    struct Case {
        // The number of names after the keyword is the number of sets to draw from. With one name
        // there is nothing to choose, so set 0 is taken and the random state stays as it was.
        const char* line;
        bool random;
        // Decides whether a material is already selected when ColSetInf is reached. "#1" selects
        // one and disables the line, while "#9" matches nothing and leaves it effective.
        const char* before;  // a line before it
        int32_t chosen;
        bool draws;
    } cases[] = {
        {"ColSetInf a b c", true, "; none", pick(start, 3), true},
        {"ColSetInf only", true, "; none", 0, false},
        {"colsetinf a b c d e", true, "; none", pick(start, 5), true},
        {"ColSetInf a b c", false, "; none", 2, false},         // not asked for: the requested set stays
        {"ColSetInf a b c", true, "#1", 2, false},              // after a selected material: ignored
        {"ColSetInf a b c", true, "#9", pick(start, 3), true},  // a "#" that selected nothing
    };
    for (const Case& c : cases) {
        // The state is shared by the whole program, so it is put back before each case; otherwise
        // a draw in one case would change the prediction for the next.
        SimpleRandomState().store(start);
        int32_t chosen = -1;
        // Set 2 is requested because the predicted draws are 0 and 4, so a result of 2 can only
        // mean that the line was passed over.
        ReadLines({c.before, c.line, "#2", "Diffuse 0 1 2 3 4"}, 2, c.random, &chosen);
        EXPECT_EQ(chosen, c.chosen) << c.line << " after " << c.before;
        // Comparing the state tells a real draw from a fixed answer, which the chosen set alone
        // cannot do: both "a b c" and "only" end at set 0.
        EXPECT_EQ(SimpleRandomState().load() != start, c.draws) << c.line;
    }
    // The picked set applies to the colour lists read after the line.
    SimpleRandomState().store(start);
    const std::vector<Material> m = ReadLines({"ColSetInf a b c", "#1", "Diffuse 10 11 12"}, 0, true);
    // The colours are numbered from 10 so that value minus 10 is the set. With the draw of 0
    // worked out above, the diffuse colour is 10.
    EXPECT_EQ(m[0].Diffuse, 10u + static_cast<uint32_t>(pick(start, 3)));
}

// Reflect acts in two independent ways. A value other than 0 turns Reflect2 white whatever the
// class is; the fresnel values change when the fourth MatClass value is 8 and stay at 97 and 80
// when it is 0.
TEST_F(MaterialFileTest, Reflect) {
    struct Case {
        const char* matClass;
        const char* reflect;
        uint32_t reflect2;
        uint16_t fresnel0, fresnel2;
    } cases[] = {
        {"MatClass 0 0 0 8", "Reflect 255", 0xFFFFFF, 0, 100},
        {"MatClass 0 0 0 8", "Reflect 128", 0xFFFFFF, 0, 50},
        {"MatClass 0 0 0 8", "Reflect 0x1FF", 0xFFFFFF, 0, 100},
        {"MatClass 0 0 0 0", "Reflect 255", 0xFFFFFF, 97, 80},
        {"MatClass 0 0 0 8", "Reflect 0", 0x000001, 97, 0},
    };
    for (const Case& c : cases) {
        // Reflect2 is first given the odd value 1, so white can only come from the Reflect line.
        // fresnel[2] becomes a percentage of 255 cut to a whole number: 128 * 100 / 255 is 50.2
        // and gives 50. Reflect 0 gives 0 there, but leaves fresnel[0] and Reflect2 alone.
        const std::vector<Material> m = ReadLines({"#1", "Reflect2 0x000001", c.matClass, c.reflect});
        EXPECT_EQ(m[0].Reflect2, c.reflect2) << c.matClass << " " << c.reflect;
        EXPECT_EQ(m[0].fresnel[0], c.fresnel0) << c.matClass << " " << c.reflect;
        EXPECT_EQ(m[0].fresnel[2], c.fresnel2) << c.matClass << " " << c.reflect;
    }
}

TEST_F(MaterialFileTest, AMissingFileLeavesTheDefaults) {
    std::vector<Material> materials = Materials({1});
    // The requested set is clamped even when there is no file to read, and asking for a random set
    // changes nothing because no ColSetInf line is found.
    EXPECT_EQ(ReadMaterials("nothing.mox", materials, 20, true), 6);
    EXPECT_EQ(materials[0].specProps[0], 79);
    EXPECT_TRUE(materials[0].texNames[0].empty());
}

// ---- Binding ----------------------------------------------------------------

std::string Mtl(const std::string& first, const std::string& matClass = "MatClass 0 1 0 0") {
    // The second MatClass value of 1 is what makes the first slot textured. Tests that want an
    // untextured first slot pass or write a 0 there.
    return MtlText({"#1", matClass, "Tex1Name " + first});
}

// The share key is the textures folder plus the texture name, both compared without regard to
// case. The model's own name plays no part, which the third load shows by using model "a" again
// with another folder.
TEST_F(ModelTest, ModelsOfOneFolderShareATexture) {
    WriteTexture("Tex", "wall");
    WriteTexture("Other", "wall");
    WriteModel("a", QuadModel(), Mtl("wall.tga"));
    WriteModel("b", QuadModel(), Mtl("WALL.TGA"));
    const int32_t a = Load("a", "Tex");
    const int32_t b = Load("b", "tex");
    Texture* texture = ModelAt(a)->materials[0].textures[0];
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(ModelAt(b)->materials[0].textures[0], texture);
    // Two uses but one loaded texture: the second model took a reference instead of reading the
    // file again.
    EXPECT_EQ(texture->UseCount(), 2);
    EXPECT_EQ(TexturesLoaded(), 1);
    // Another folder loads its own.
    const int32_t c = Load("a", "Other");
    EXPECT_NE(ModelAt(c)->materials[0].textures[0], texture);
    EXPECT_EQ(TexturesLoaded(), 2);
    // Each model gives back one use. The shared texture outlives its first owner and goes when the
    // second is freed, so the pointer must not be read after that point.
    FreeModel(a, false);
    EXPECT_EQ(texture->UseCount(), 1);
    EXPECT_EQ(TexturesLoaded(), 2);
    FreeModel(b, false);
    EXPECT_EQ(TexturesLoaded(), 1);
    FreeModel(c, false);
    EXPECT_EQ(TexturesLoaded(), 0);
}

// A 0 in the second MatClass value suppresses the first slot alone; the second and third names
// still load.
TEST_F(ModelTest, UntexturedFirstSlotsBindNoFirstTextureButTheOthers) {
    for (const char* stem : {"base", "detail", "light"})
        WriteTexture("Tex", stem);
    WriteModel("a", QuadModel(),
               MtlText({"#1", "MatClass 0 0 0 0", "Tex1Name base.tga", "Tex2Name detail.tga",
                        "Tex3Name light.tga"}));
    // The reference is read again after the second load, so this model has to stay in its slot
    // until the end of the test.
    const Material& m = ModelAt(Load("a", "Tex"))->materials[0];
    EXPECT_EQ(m.textures[0], nullptr);
    EXPECT_NE(m.textures[1], nullptr);
    EXPECT_NE(m.textures[2], nullptr);
    // Two, not three: base.tga was named but not loaded.
    EXPECT_EQ(TexturesLoaded(), 2);
    // An untextured first slot is no candidate, a later slot is: the next
    // model's first slot shares "detail" and loads "base".
    WriteModel("b", QuadModel(),
               MtlText({"#1", "MatClass 0 1 0 0", "Tex1Name detail.tga", "Tex2Name base.tga"}));
    const Material& n = ModelAt(Load("b", "Tex"))->materials[0];
    EXPECT_EQ(n.textures[0], m.textures[1]);
    EXPECT_NE(n.textures[1], nullptr);
    // One more than before: detail was shared, base had to be read from its file.
    EXPECT_EQ(TexturesLoaded(), 3);
}

// The search for a texture to share ends at the first material whose folder and name match, even
// if that material holds no texture. The new material then gets nothing, and both lose their
// textured state.
TEST_F(ModelTest, AnEmptyCandidateGivesNothingAndMarksItsMaterial) {
    WriteTexture("Tex", "wall");
    WriteModel("a", QuadModel(), Mtl("wall.tga"));
    const int32_t a = Load("a", "Tex");
    // A textured material whose first slot is empty (as the draw code may
    // leave it).
    Material& first = ModelAt(a)->materials[0];
    // Empties the slots but leaves the material marked textured, which is exactly the state the
    // search has to cope with.
    ReleaseMaterialTextures(first);
    ASSERT_TRUE(first.textured());
    // Taken after the release, so the later comparison measures the second load alone.
    const int32_t loaded = TexturesLoaded();
    const int32_t b = Load("a", "Tex");
    EXPECT_EQ(ModelAt(b)->materials[0].textures[0], nullptr);
    EXPECT_FALSE(ModelAt(b)->materials[0].textured());
    EXPECT_FALSE(first.textured()) << "the candidate is marked untextured";
    EXPECT_EQ(TexturesLoaded(), loaded) << "nothing loaded";
    // Now untextured, its first slot is no candidate: the next load reads the
    // file.
    const int32_t c = Load("a", "Tex");
    EXPECT_NE(ModelAt(c)->materials[0].textures[0], nullptr);
}

// A leading "|" sends the lookup to VehicleTextureFolder instead of the model's textures folder.
// That folder can change between loads, so an equal name in another model need not mean the same
// picture.
TEST_F(ModelTest, PipeNamesShareOnlyWithinTheModel) {
    dir.Write("AddOns/Vinyls/Flames/decal.PTX", MakePtx(32, false, 4, 4, 1));
    Models.LoadOptions.VehicleTextureFolder = "AddOns\\Vinyls\\Flames";
    WriteModel("car", QuadModel(2, 2),
               MtlText({"#1", "MatClass 0 1 0 0", "Tex1Name |decal.tga", "#2", "MatClass 0 1 0 0",
                        "Tex1Name |DECAL.tga"}));
    const int32_t a = Load("car", "Tex");
    const Model& m = *ModelAt(a);
    ASSERT_NE(m.materials[0].textures[0], nullptr);
    // Within one model the two names differ only in case and yield one texture.
    EXPECT_EQ(m.materials[0].textures[0], m.materials[1].textures[0]);
    EXPECT_EQ(TexturesLoaded(), 1);
    const int32_t b = Load("car", "Tex");
    EXPECT_NE(ModelAt(b)->materials[0].textures[0], m.materials[0].textures[0]);
    // The count shows that the second model's slot holds a texture of its own; the inequality
    // above would also hold for an empty slot.
    EXPECT_EQ(TexturesLoaded(), 2);
}

TEST_F(ModelTest, NamesThatLeaveTheFoldersLoadNothing) {
    // Files that a path with ".." would reach.
    WriteTexture("", "x");
    // With the textures folder Tex\Sub, both "..\x.tga" and "~..\x.tga" would arrive at this file.
    // As it exists, an empty slot means the name was refused and not that the file was missing.
    WriteTexture("Tex", "x");
    dir.Write("AddOns/x.PTX", MakePtx(32, false, 4, 4, 1));
    Models.LoadOptions.VehicleTextureFolder = "AddOns\\Vinyls";
    for (const char* name : {"|..\\x.tga", "~..\\x.tga", "..\\x.tga", "..\\Tex\\x.tga", "|..\\..\\x.tga"}) {
        WriteModel("a", QuadModel(), Mtl(name));
        const int32_t slot = Load("a", "Tex\\Sub");
        // A refused texture name must not fail the model; it loads with an empty slot.
        ASSERT_GE(slot, 0) << name;
        EXPECT_EQ(ModelAt(slot)->materials[0].textures[0], nullptr) << name;
        EXPECT_EQ(TexturesLoaded(), 0) << name;
        FreeModel(slot, false);
    }
}

// A leading "~" allows a subfolder below the textures folder. The extension in the name is not the
// one on disk: Flames.TGA is read from Flames.PTX.
TEST_F(ModelTest, TildeNamesLoadFromTheTexturesFolder) {
    dir.Write("Tex/Vinyls/Flames.PTX", MakePtx(32, false, 4, 4, 1));
    WriteModel("a", QuadModel(), Mtl("~Vinyls\\Flames.TGA"));
    EXPECT_NE(ModelAt(Load("a", "Tex"))->materials[0].textures[0], nullptr);
}

TEST_F(ModelTest, TreeMaterialsShareTheirFirstTexture) {
    WriteTexture("Tex", "leaf");
    // The test holds this first use itself and has to give it back at the end.
    Texture* leaf = LoadTexture("Tex", "leaf.tga", nullptr, true);
    ASSERT_NE(leaf, nullptr);
    auto tree = std::make_unique<TreeModel>();
    tree->materials[1].texNames[0] = "Leaf.tga";
    tree->materials[1].texturesFolder = "TEX";
    tree->materials[1].textures[0] = leaf;
    // The table stores a plain pointer while the test keeps ownership of the tree, so the entry
    // must be cleared before the tree goes out of scope.
    TreeModels.slots[0] = tree.get();
    TreeModels.usedSlots = 1;
    WriteModel("a", QuadModel(), Mtl("leaf.tga"));
    const int32_t slot = Load("a", "Tex");
    EXPECT_EQ(ModelAt(slot)->materials[0].textures[0], leaf);
    // One use is the test's, the other the model's. The match was found although folder and name
    // were written in other cases.
    EXPECT_EQ(leaf->UseCount(), 2);
    EXPECT_EQ(TexturesLoaded(), 1);
    FreeModel(slot, false);
    // Emptied here because the fixture's teardown resets the model state after the local tree has
    // been destroyed. The last use of the leaf is released next, or the teardown's texture count
    // would not balance.
    TreeModels = TreeModelTable{};
    ReleaseLoadedTexture(leaf);
}

// The name __mirror.tga binds the shared render target in any slot, without regard to case. The
// target takes its 16 x 8 size from the file in the textures folder.
TEST_F(ModelTest, MirrorMaterialsTakeTheMirrorTarget) {
    dir.Write("Car/__mirror.PTX", MakePtx(32, false, 16, 8, 1));
    WriteModel("car", QuadModel(2, 2),
               MtlText({"#1", "MatClass 0 1 0 0", "Tex1Name body.tga", "#2", "MatClass 0 1 0 0",
                        "Tex1Name __Mirror.tga", "Tex2Name __mirror.tga"}));
    const int32_t a = Load("car", "Car");
    Texture* mirror = RenderTargets.MirrorTexture;
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(mirror->width(), 16);
    EXPECT_EQ(mirror->height(), 8);
    EXPECT_NE(RenderTargets.MirrorSurface, nullptr);
    EXPECT_NE(RenderTargets.MirrorDepthSurface, nullptr);
    const Material& m = ModelAt(a)->materials[1];
    EXPECT_EQ(m.textures[0], mirror);
    EXPECT_EQ(m.textures[1], mirror);
    // The index is the material's position in the model and not its id, so the material "#2" gives
    // 1.
    EXPECT_EQ(Models.MirrorMaterialIndex, 1);
    // Two slots point at the target, yet neither adds a use. Models therefore must not release it
    // when they are freed, which the end of the test checks.
    EXPECT_EQ(mirror->UseCount(), 2) << "the target's own use and its surface's";
    // A second model takes the same target; the index names its material.
    const int32_t b = Load("car", "Car");
    EXPECT_EQ(ModelAt(b)->materials[1].textures[0], mirror);
    EXPECT_EQ(RenderTargets.MirrorTexture, mirror);
    EXPECT_EQ(Models.MirrorMaterialIndex, 1);
    FreeModel(a, false);
    FreeModel(b, false);
    EXPECT_EQ(RenderTargets.MirrorTexture, mirror) << "models never release the target";
    EXPECT_EQ(mirror->UseCount(), 2);
}

// The file is what turns the name into the mirror. Without it the ordinary lookup runs, finds
// nothing and leaves the material untextured, and no target is made.
TEST_F(ModelTest, WithoutAMirrorFileTheNameBindsAsATexture) {
    WriteModel("car", QuadModel(), Mtl("__mirror.tga"));
    const int32_t slot = Load("car", "Car");
    EXPECT_EQ(RenderTargets.MirrorTexture, nullptr);
    EXPECT_EQ(ModelAt(slot)->materials[0].textures[0], nullptr);
    EXPECT_FALSE(ModelAt(slot)->materials[0].textured());
    EXPECT_EQ(Models.MirrorMaterialIndex, -1);
}

// The flag follows from the first texture name alone: no texture file exists here and the first
// material is untextured, yet it is flagged.
TEST_F(ModelTest, BreakableGlassFlag) {
    WriteModel("car", QuadModel(2, 2),
               MtlText({"#1", "MatClass 0 0 0 0", "Tex1Name SHATTGLASS.TGA", "#2", "Tex1Name glass.tga"}));
    const Model& m = *ModelAt(Load("car", "Car"));
    EXPECT_EQ(m.materials[0].flags & kMaterialBreakableGlass, kMaterialBreakableGlass);
    EXPECT_EQ(m.materials[1].flags & kMaterialBreakableGlass, 0);
}

// A vehicle archive: the textures of its folder, loaded anew for every
// request.
class FakeProvider final : public VehicleTextureProvider {
public:
    explicit FakeProvider(std::string folder) : folder_(std::move(folder)) {}
    Texture* TextureByName(std::string_view name) override {
        // Names arrive without their extension, so they are recorded as "body" and get ".tga" back
        // for the loader.
        asked.emplace_back(name);
        return LoadTexture(folder_.c_str(), std::string(name) + ".tga", nullptr, true);
    }
    std::vector<std::string> asked;

private:
    std::string folder_;
};

// With a provider, the first slot of a textured material is asked for by name and nothing else is.
// Material 3 has an untextured first slot, so its "body" is not requested.
TEST_F(ModelTest, ProviderTexturesAreNeitherSharedNorLoaded) {
    WriteTexture("Tex", "body");
    WriteTexture("Archive", "body");
    WriteModel(
        "car", QuadModel(3, 3),
        MtlText({"#1", "MatClass 0 1 0 0", "Tex1Name body.tga", "Tex2Name detail.tga", "#2",
                 "MatClass 0 1 0 0", "Tex1Name missing.tga", "#3", "MatClass 0 0 0 0", "Tex1Name body.tga"}));
    FakeProvider provider("Archive");
    const int32_t slot = Load("car", "Tex", false, &provider);
    const Model& m = *ModelAt(slot);
    EXPECT_EQ(provider.asked, (std::vector<std::string>{"body", "missing"}));
    ASSERT_NE(m.materials[0].textures[0], nullptr);
    EXPECT_EQ(m.materials[0].textures[1], nullptr) << "slots 1 and 2 stay empty";
    // A provider that returns null makes the material untextured; there is no second attempt in
    // the textures folder.
    EXPECT_FALSE(m.materials[1].textured());
    EXPECT_EQ(m.materials[2].textures[0], nullptr);
    EXPECT_EQ(TexturesLoaded(), 1) << "the provider's; nothing from the textures folder";
    // A second model asks the provider again instead of sharing.
    const int32_t second = Load("car", "Tex", false, &provider);
    EXPECT_NE(ModelAt(second)->materials[0].textures[0], m.materials[0].textures[0]);
    EXPECT_EQ(TexturesLoaded(), 2);
}

// The fourth MatClass value of 1 marks the first material as paintable. Its texture name is then
// replaced wherever it occurs in the model, so the second material changes too although it is not
// marked, while wheel.tga stays.
TEST_F(ModelTest, TheVinylReplacesThePaintableTexture) {
    dir.Write("Car/Vinyls/Flames.PTX", MakePtx(32, false, 4, 4, 1));
    dir.Write("AddOns/Vinyls/Stripes/Beetle.PTX", MakePtx(32, false, 4, 4, 1));
    const std::string mtl = MtlText({"#1", "MatClass 0 1 0 1", "Tex1Name body.tga", "#2", "MatClass 0 1 0 0",
                                     "Tex1Name BODY.TGA", "#3", "MatClass 0 1 0 0", "Tex1Name wheel.tga"});
    WriteModel("car", QuadModel(3, 3), mtl);
    // Number 2 writes a "~" name below the car's own folder; number 1, used further down, writes a
    // "|" name resolved through VehicleTextureFolder.
    Models.LoadOptions.VinylNumber = 2;
    Models.LoadOptions.VinylName = "Flames";
    const int32_t a = Load("car", "Car");
    const Model& m = *ModelAt(a);
    EXPECT_EQ(m.materials[0].texNames[0], "~Vinyls\\Flames.TGA");
    EXPECT_EQ(m.materials[1].texNames[0], "~Vinyls\\Flames.TGA");
    EXPECT_EQ(m.materials[2].texNames[0], "wheel.tga");
    EXPECT_NE(m.materials[0].textures[0], nullptr);
    EXPECT_EQ(Models.LoadOptions.VinylNumber, 0) << "reset after the load";
    EXPECT_EQ(Models.LoadOptions.VinylName, "Flames") << "kept";

    Models.LoadOptions.VinylNumber = 1;
    Models.LoadOptions.VinylName = "Beetle";
    Models.LoadOptions.VehicleTextureFolder = "AddOns\\Vinyls\\Stripes";
    const int32_t b = Load("car", "Car");
    EXPECT_EQ(ModelAt(b)->materials[0].texNames[0], "|Beetle.TGA");
    EXPECT_NE(ModelAt(b)->materials[0].textures[0], nullptr);

    // A first name without a three-letter extension keeps its texture.
    WriteModel("odd", QuadModel(), MtlText({"#1", "MatClass 0 1 0 1", "Tex1Name body.tg"}));
    // The number has to be set again because each load resets it. The name is still "Beetle", so a
    // replacement was available and the short extension is the reason it did not happen.
    Models.LoadOptions.VinylNumber = 1;
    EXPECT_EQ(ModelAt(Load("odd", "Car"))->materials[0].texNames[0], "body.tg");
}

// Each of the three quads has its own material, with third MatClass values 4, 2 and 0. The two
// counts add up to the three parts, and node 0 carries both flags because it holds parts of both
// kinds.
TEST_F(ModelTest, PartClassCountsAndNodeClassFlags) {
    MoxData mox = QuadModel(3, 3);
    WriteModel("c", mox,
               MtlText({"#1", "MatClass 0 0 4 0", "#2", "MatClass 0 0 2 0", "#3", "MatClass 0 0 0 0"}));
    const Model& m = *ModelAt(Load("c"));
    EXPECT_EQ(m.class04Parts, 2);
    EXPECT_EQ(m.otherClassParts, 1);
    EXPECT_EQ(m.nodes[0].classFlags, kNodeHasClass04 | kNodeHasOtherClass);
    EXPECT_EQ(Models.ChosenColourSet, 0);
}

// ---- The share index against the walk --------------------------------------

// One step of a sequence of loads and frees.
struct Step {
    // LoadIn takes the next free slot and Free empties one. LoadAlt adds an alternative model to
    // an occupied slot, and Unbind empties its main model's texture slots while the materials
    // remain.
    enum Kind { LoadIn, Free, LoadAlt, Unbind } kind;
    std::string model;   // file stem
    std::string folder;  // textures folder
    int32_t slot = -1;   // for Free, LoadAlt (main slot) and Unbind
};

// What the bound textures look like: per loaded model and material slot the
// number of the texture (in order of first appearance; -1 none), the
// textured flags, and the loaded-texture count.
std::vector<int32_t> Picture(int32_t loadedTextures) {
    // Pointers differ from run to run, so textures are numbered as they are met: the sequence A,
    // B, A becomes 0, 1, 0. Two runs with the same sharing then give equal lists.
    std::map<const Texture*, int32_t> numbers;
    std::vector<int32_t> picture;
    for (int32_t slot = 0; slot < Models.UsedSlots; ++slot) {
        for (const Model* model : {Models.ModelTable[slot], Models.AltModelTable[slot]}) {
            // An empty slot or a missing alternative is written as -100, which cannot be mistaken
            // for a slot number, so the lists stay aligned.
            picture.push_back(model != nullptr ? slot : -100);
            if (model == nullptr) continue;
            for (const Material& m : model->materials) {
                picture.push_back(m.textured() ? 1 : 0);
                for (const Texture* t : m.textures) {
                    if (t == nullptr) {
                        picture.push_back(-1);
                        continue;
                    }
                    // emplace keeps the existing entry for a texture already seen. For a new one
                    // the size is read before the insertion and is therefore the next unused
                    // number.
                    const auto it = numbers.emplace(t, static_cast<int32_t>(numbers.size())).first;
                    picture.push_back(it->second);
                }
            }
        }
    }
    picture.push_back(loadedTextures);
    return picture;
}

// Replays each sequence twice from an empty table, once per search method, and requires the same
// picture. The walk is the reference; the index has to reproduce its choice among several
// candidates, including empty ones.
TEST_F(ModelTest, TheShareIndexPicksWhatTheWalkPicks) {
    for (const char* stem : {"a", "b", "c", "d"}) {
        WriteTexture("F1", stem);
        WriteTexture("F2", stem);
    }
    dir.Write("V/p.PTX", MakePtx(32, false, 4, 4, 1));
    Models.LoadOptions.VehicleTextureFolder = "V";
    // Models of three materials with first, second and third names.
    WriteModel("m1", QuadModel(3, 3),
               MtlText({"#1", "MatClass 0 1 0 0", "Tex1Name b.tga", "Tex2Name a.tga", "#2",
                        "MatClass 0 0 0 0", "Tex1Name a.tga", "Tex3Name c.tga", "#3", "MatClass 0 1 0 0",
                        "Tex1Name missing.tga", "Tex2Name d.tga"}));
    WriteModel(
        "m2", QuadModel(3, 3),
        MtlText({"#1", "MatClass 0 1 0 0", "Tex1Name A.TGA", "#2", "MatClass 0 1 0 0", "Tex1Name missing.tga",
                 "Tex2Name c.tga", "#3", "MatClass 0 1 0 0", "Tex1Name d.tga", "Tex2Name |p.tga"}));
    WriteModel("m3", QuadModel(2, 2),
               MtlText({"#1", "MatClass 0 1 0 0", "Tex1Name |p.tga", "Tex2Name missing.tga", "#2",
                        "MatClass 0 1 0 0", "Tex1Name c.tga", "Tex3Name b.tga"}));
    // Slots are handed out from the lowest free one. In the third sequence the models take slots
    // 0, 1 and 2; after slot 0 is freed the next m2 takes it, and the last m1 goes to slot 3.
    const std::vector<std::vector<Step>> sequences = {
        {{Step::LoadIn, "m1", "F1"}, {Step::LoadIn, "m2", "F1"}, {Step::LoadIn, "m3", "F1"}},
        {{Step::LoadIn, "m2", "F1"},
         {Step::LoadIn, "m1", "f1"},
         {Step::LoadIn, "m2", "F2"},
         {Step::LoadIn, "m3", "F2"}},
        // A freed middle slot is taken again: the new model walks ahead of
        // older ones.
        {{Step::LoadIn, "m1", "F1"},
         {Step::LoadIn, "m3", "F1"},
         {Step::LoadIn, "m2", "F1"},
         {Step::Free, "", "", 0},
         {Step::LoadIn, "m2", "F1"},
         {Step::LoadIn, "m1", "F1"}},
        // Alternatives walk after their main model of the same slot.
        {{Step::LoadIn, "m3", "F1"},
         {Step::LoadIn, "m1", "F2"},
         {Step::LoadAlt, "m2", "F1", 1},
         {Step::LoadIn, "m2", "F1"},
         {Step::LoadAlt, "m1", "F1", 0},
         {Step::LoadIn, "m1", "F1"}},
        // Empty candidates.
        {{Step::LoadIn, "m1", "F1"},
         {Step::Unbind, "", "", 0},
         {Step::LoadIn, "m2", "F1"},
         {Step::LoadIn, "m1", "F1"},
         {Step::Free, "", "", 1},
         {Step::LoadIn, "m3", "F1"}},
    };
    for (size_t s = 0; s < sequences.size(); ++s) {
        std::vector<int32_t> pictures[2];
        for (const TextureShareSearch search : {TextureShareSearch::Walk, TextureShareSearch::Index}) {
            // Drops the models of the previous run, so both methods start from the same state. The
            // folder and the search method are set afterwards, before the first load of the
            // sequence.
            ResetModelStateForTesting();
            Models.LoadOptions.VehicleTextureFolder = "V";
            Models.ShareSearch = search;
            for (const Step& step : sequences[s]) {
                switch (step.kind) {
                    case Step::LoadIn:
                        ASSERT_GE(Load(step.model, step.folder.c_str()), 0);
                        break;
                    case Step::Free:
                        FreeModel(step.slot, false);
                        break;
                    case Step::LoadAlt:
                        LoadAltModel(step.slot, (step.model + ".mox").c_str(), step.folder.c_str(), nullptr);
                        ASSERT_NE(Models.AltModelTable[step.slot], nullptr);
                        break;
                    case Step::Unbind:
                        // Leaves materials that are marked textured but hold nothing, the case in
                        // which a match yields no texture.
                        for (Material& m : ModelAt(step.slot)->materials)
                            ReleaseMaterialTextures(m);
                        break;
                }
            }
            // Taken while the models are still loaded; the next reset would remove what is being
            // compared.
            pictures[search == TextureShareSearch::Index ? 1 : 0] = Picture(TexturesLoaded());
        }
        EXPECT_EQ(pictures[1], pictures[0]) << "sequence " << s;
    }
}

}  // namespace
}  // namespace bm::test
