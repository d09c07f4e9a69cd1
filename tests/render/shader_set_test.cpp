/*
 * Checks the shader programs against the constant registry, the listed program pairs against each
 * other, and the vertex layouts against written-out attribute lists. The registry tests read
 * static tables and need no device, while the layout and failure tests start graphics on the
 * recording backend. The last group makes a chosen creation fail and looks at which programs exist
 * afterwards.
 */
#include "render/shader_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "render/shader_constants.h"
#include "tests/render/graphics_fixture.h"
#include "tests/support/log_capture.h"

namespace bm {
namespace {

using test::GraphicsTest;

// ---- The registry and the programs' tables -------------------------------------

std::vector<std::pair<std::string, const ShaderCode*>> AllPrograms() {
    std::vector<std::pair<std::string, const ShaderCode*>> programs;
    // Both tables end at an entry without a source. Entries without a result pointer are passed
    // over, and the label keeps the slot number in the table, not the position in the returned
    // list. A program used by two slots is returned twice.
    for (const VertexShaderEntry* e = ShaderSet.vertexShaders; e->source != nullptr; ++e) {
        if (e->result != nullptr)
            programs.emplace_back("vertex program " + std::to_string(e - ShaderSet.vertexShaders), e->source);
    }
    for (const PixelShaderEntry* e = ShaderSet.pixelShaders; e->source != nullptr; ++e) {
        if (e->result != nullptr)
            programs.emplace_back("pixel program " + std::to_string(e - ShaderSet.pixelShaders), e->source);
    }
    return programs;
}

// Works in both directions: what a program declares must be in the registry with a matching kind
// and size, and what the registry marks as declared must be found in some program.
TEST(ShaderRegistry, EveryProgramDeclaresRegisteredConstantsOfTheirSizeAndStage) {
    std::set<std::string> used;
    for (const auto& [what, code] : AllPrograms()) {
        for (uint32_t i = 0; i < code->constantCount; ++i) {
            const ShaderConstantDesc& d = code->constants[i];
            // The stage is part of the lookup, because a name can be registered for one stage and
            // unknown in the other.
            const ShaderConstantInfo* info = FindShaderConstant(d.name, code->stage);
            ASSERT_NE(info, nullptr) << what << ": " << d.name;
            EXPECT_TRUE(info->declared) << what << ": " << d.name;
            used.insert(std::string(code->stage == ShaderStage::Vertex ? "v:" : "p:") + d.name);
            if (info->form == ConstantForm::Sampler) {
                EXPECT_EQ(d.registerSet, ConstantRegisterSet::Sampler) << what << ": " << d.name;
                // The stages field is a bit mask of the sampler registers the name may use:
                // register 5 needs bit 5, the value 32.
                EXPECT_NE(info->stages & (1u << d.registerIndex), 0u) << what << ": " << d.name;
            } else if (info->form == ConstantForm::Bool) {
                EXPECT_EQ(d.registerSet, ConstantRegisterSet::Bool) << what << ": " << d.name;
            } else {
                std::vector<ShaderConstantTable::Record> records;
                // A shallow copy narrowed to this one constant, so that Collect returns a single
                // record and its register count can be compared with the registered rows. The copy
                // points at d and is used just within this block.
                ShaderCode one = *code;
                one.constants = &d;
                one.constantCount = 1;
                ASSERT_TRUE(ShaderConstantTable::Collect(one, &records)) << what << ": " << d.name;
                ASSERT_EQ(records.size(), 1u);
                EXPECT_EQ(records[0].registerCount, info->rows) << what << ": " << d.name;
            }
        }
    }
    // And every name the registry says a program reads is read by one.
    for (const ShaderConstantInfo& info : kShaderConstants) {
        const std::string key = std::string(info.stage == ShaderStage::Vertex ? "v:" : "p:") + info.name;
        // Fails on a registered name marked as declared that no program reads, and equally on one
        // that is read but not marked.
        EXPECT_EQ(used.count(key) != 0, info.declared) << key;
    }
}

// Two slots that need the same program name one program: a program written
// out twice would be kept in step by hand.
TEST(ShaderRegistry, NoProgramIsWrittenOutTwice) {
    std::set<const ShaderCode*> programs;
    std::map<std::string, std::string> firstSlotOf;
    for (const auto& [what, code] : AllPrograms()) {
        // The same pointer in another slot is the sharing that is wanted, so it is skipped before
        // texts are compared.
        if (!programs.insert(code).second) continue;  // one program in a second slot
        // Two programs count as the same when stage, model, source text and the constants with
        // their registers all agree. A difference in any one of them makes them separate programs.
        std::string key = std::to_string(static_cast<int>(code->stage)) + ":" +
                          std::to_string(static_cast<int>(code->model)) + ":" + code->source;
        for (uint32_t i = 0; i < code->constantCount; ++i) {
            const ShaderConstantDesc& d = code->constants[i];
            key += std::string("|") + d.name + "@" + std::to_string(static_cast<int>(d.registerSet)) + "." +
                   std::to_string(d.registerIndex);
        }
        // emplace keeps the first entry when the key is already there, so the message can name the
        // earlier slot that holds the same program.
        const auto [first, fresh] = firstSlotOf.emplace(key, what);
        EXPECT_TRUE(fresh) << what << " repeats " << first->second;
    }
}

// The constants some programs declare, as their passes list them.
TEST(ShaderRegistry, ProgramsDeclareExactlyTheListedConstants) {
    struct Case {
        bool pixel;
        int slot;
        // An empty list means the program declares no constants at all.
        std::vector<std::string> names;  // "name" or "name@stage" for samplers
    };
    const std::vector<Case> cases = {
        {false,
         17,
         {"CameraPos", "RangeFog", "ShadowMtx", "TruemmerMats", "TunnelLight", "TunnelLightCol",
          "ViewProjMtx"}},
        {false, 16, {"SkyBallMtx"}},
        {false, 44, {}},
        {false, 43, {"HudMatMask", "HudMulOffs", "MatHUD"}},
        {true,
         85,
         {"Bloom1@5", "BloomVal", "ColBlendMul", "ColorMask@1", "Compress", "ExposeTex@2", "Exposure",
          "FinalBright", "Flares@4", "SceneTex@0", "Streaks@3", "ColorMaskFlag", "GammaHalfFlag"}},
        {true, 84, {"ExposeTex@1", "Exposure", "Tex0@0", "po"}},
        {true,
         58,
         {"AmbObjH", "AmbObjL", "EnvMapTex@9", "FogColor", "LightVec", "SunColor", "RsoDiffColors",
          "ShadowMap@7", "ShadowMats", "SelCascade", "ShadowsFlag", "LightConeEnable", "LightConeMap@11",
          "LightConeMat", "LightConePos", "EmissiveColor", "ShadowShade"}},
        {true, 65, {"AmbObjH",       "AmbObjL",         "EnvMapTex@9",     "FogColor",     "LightVec",
                    "SunColor",      "RsoDiffColors",   "ShadowMap@7",     "ShadowMats",   "SelCascade",
                    "ShadowsFlag",   "LightConeEnable", "LightConeMap@11", "LightConeMat", "LightConePos",
                    "EmissiveColor", "ShadowShade",     "BodyTex_@0",      "Exposure",     "BodyTex2_@2"}},
        {true,
         27,
         {"DiffuseTex1@0", "LightVec", "SunColor", "FogColor", "ShadowMap@7", "ShadowMats", "SelCascade",
          "ShadowsFlag", "WaterAnim", "EnvMapTex@9"}},
        {true,
         14,
         {"DiffuseTex1@0", "LightVec", "SunColor", "FogColor", "ShadowMap@7", "ShadowMats", "SelCascade",
          "ShadowsFlag", "Exposure", "LightConeEnable", "LightConeMap@11", "LightConeMat", "LightConePos",
          "IllumColor"}},
        {true, 89, {"Halo@8", "Mask@7", "Tex1@0", "Tex2@1", "Tex3@2", "Tex4@3", "Tex5@4", "po"}},
        {true, 94, {"InitExpValue"}},
        {true, 34, {}},
        {true, 57, {"DiffuseTex@0", "MaskTex@1"}},
    };
    for (const Case& c : cases) {
        const ShaderCode* code =
            c.pixel ? ShaderSet.pixelShaders[c.slot].source : ShaderSet.vertexShaders[c.slot].source;
        std::vector<std::string> declared;
        for (uint32_t i = 0; i < code->constantCount; ++i) {
            const ShaderConstantDesc& d = code->constants[i];
            std::string name = d.name;
            // Samplers carry their register in the name, as in "Bloom1@5", so a texture moved to
            // another register fails the check. Other constants are compared by name alone.
            if (d.registerSet == ConstantRegisterSet::Sampler) name += "@" + std::to_string(d.registerIndex);
            declared.push_back(name);
        }
        std::vector<std::string> expected = c.names;
        // Both lists are sorted because the order of declaration does not matter. Duplicates
        // remain, so a name declared twice would still be noticed.
        std::sort(declared.begin(), declared.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(declared, expected) << (c.pixel ? "pixel " : "vertex ") << c.slot;
    }
}

TEST(ShaderRegistry, ShadowMtxHoldsThreeRowsAndTheUnreadNamesAreListed) {
    const ShaderConstantInfo* shadow = FindShaderConstant("ShadowMtx", ShaderStage::Vertex);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->rows, 3);
    // These names are registered, so setting them is allowed, but no program reads them.
    for (const char* name : {"ScreenRes", "TexUVMod2", "InvDepthMAD"}) {
        const ShaderConstantInfo* info = FindShaderConstant(name, ShaderStage::Pixel);
        ASSERT_NE(info, nullptr) << name;
        EXPECT_FALSE(info->declared) << name;
    }
    // The name belongs to the vertex stage, so the same lookup for the pixel stage finds nothing.
    EXPECT_EQ(FindShaderConstant("ShadowMtx", ShaderStage::Pixel), nullptr);
}

// A set is accepted when name, stage and kind match and the rows fit. ScreenRes passes although no
// program reads it, while a sampler such as SceneTex is refused as a vector, and ShadowsFlag is
// accepted as a Bool but not as a vector.
TEST(ShaderRegistry, TheCheckKnowsNamesKindsAndRows) {
    struct Case {
        const char* name;
        ShaderStage stage;
        ConstantForm kind;
        uint32_t rows;
        bool ok;
    };
    const Case cases[] = {
        {"ShadowMtx", ShaderStage::Vertex, ConstantForm::Vector, 3, true},
        {"ShadowMtx", ShaderStage::Vertex, ConstantForm::Vector, 4, false},  // a fourth row is refused
        {"ScreenRes", ShaderStage::Pixel, ConstantForm::Vector, 1, true},
        {"ScreenRes", ShaderStage::Vertex, ConstantForm::Vector, 1, false},
        {"NoSuchName", ShaderStage::Pixel, ConstantForm::Vector, 1, false},
        {"ShadowsFlag", ShaderStage::Pixel, ConstantForm::Bool, 1, true},
        {"ShadowsFlag", ShaderStage::Pixel, ConstantForm::Vector, 1, false},
        {"Exposure", ShaderStage::Pixel, ConstantForm::Bool, 1, false},
        {"SceneTex", ShaderStage::Pixel, ConstantForm::Vector, 1, false},
        {"TruemmerMats", ShaderStage::Vertex, ConstantForm::Vector, 192, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckConstantSet(c.name, c.stage, c.kind, c.rows), c.ok) << c.name << " " << c.rows;
}

#if defined(BM_DEBUG_CHECKS)
TEST(ShaderRegistryDeathTest, DebugBuildsStopAtASetOutsideTheRegistry) {
    // The threadsafe style runs the test program anew for the dying child instead of continuing
    // from a plain fork, which matters if other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Room for four rows of four floats, so the array covers the four-row call as well and the
    // stop comes from the check on rows.
    const float rows[16] = {};
    EXPECT_DEATH(SetPixelConstant("NoSuchName", rows, 1), "not a constant of this stage");
    EXPECT_DEATH(SetVertexConstant("ShadowMtx", rows, 4), "more rows than the constant holds");
}
#endif

// The values a program passes on ("out") or takes ("in"), by name and type.
std::map<std::string, std::string> Varyings(const char* source, const std::string& direction) {
    // Reads the source line by line and takes the first three words. "out vec4 bm_Color;" with
    // direction "out" is stored as bm_Color with type vec4. Names without the bm_ prefix are
    // ignored, and so is a third word that does not end in a semicolon.
    std::map<std::string, std::string> found;
    std::istringstream lines(source);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string first, type, name;
        if (!(words >> first >> type >> name) || first != direction) continue;
        if (name.rfind("bm_", 0) != 0 || name.back() != ';') continue;
        // Drops the semicolon, so that names from both stages compare equal.
        name.pop_back();
        found[name] = type;
    }
    return found;
}

TEST(ShaderRegistry, EveryPairPassesWhatItsPixelProgramTakes) {
    // The driver need not refuse a pixel program that reads a value its
    // vertex program never writes; this check does.
    for (size_t i = 0; i < kProgramPairCount; ++i) {
        const ProgramPair p = kProgramPairs[i];
        const ShaderCode* vertex = ShaderSet.vertexShaders[p.vertex].source;
        const ShaderCode* pixel = ShaderSet.pixelShaders[p.pixel].source;
        const auto written = Varyings(vertex->source, "out");
        // The check goes one way: the vertex program may write values that the pixel program does
        // not take, but not the reverse.
        for (const auto& [name, type] : Varyings(pixel->source, "in")) {
            const auto it = written.find(name);
            // Has to end the test when the name is missing, since the next check reads through the
            // iterator.
            ASSERT_NE(it, written.end()) << "vertex program " << int(p.vertex) << " does not write " << name
                                         << " for pixel program " << int(p.pixel);
            EXPECT_EQ(it->second, type) << name << " of pair " << int(p.vertex) << ", " << int(p.pixel);
        }
    }
}

// ---- Vertex layouts -------------------------------------------------------------------

struct Element {
    uint8_t stream;
    uint16_t offset;
    DeclType type;
    DeclUsage usage;
    uint8_t index;
    bool operator==(const Element&) const = default;
};

// Lets a failed comparison print readable lists. The uint8_t fields are cast because a stream
// would otherwise write them as characters.
std::ostream& operator<<(std::ostream& out, const Element& e) {
    return out << "{" << int(e.stream) << "," << e.offset << "," << int(e.type) << "," << int(e.usage) << ","
               << int(e.index) << "}";
}

TEST_F(GraphicsTest, LayoutsGiveTheirAttributeLists) {
    Start();
    using enum DeclType;
    using enum DeclUsage;
    // The entry that opens every list below: three floats at the start of stream 0, so the next
    // element there can begin at byte 12.
    const Element pos{0, 0, Float3, Position, 0};
    struct Case {
        int layout;
        std::vector<Element> elements;
    };
    // Offsets need not be contiguous. In layout 13 the normal ends at byte 24 and the texture
    // coordinate starts at 32, and in layout 24 the colour ends at 16 and the next element starts
    // at 20. Elements on streams 1 and 2 count their offsets from 0 again.
    const std::vector<Case> cases = {
        {2, {pos, {0, 12, D3DColor, Color, 0}}},
        {3,
         {pos,
          {0, 12, D3DColor, Normal, 0},
          {0, 16, Float2, TexCoord, 0},
          {0, 24, Float2, TexCoord, 1},
          {0, 32, UByte4N, Color, 0},
          {0, 36, D3DColor, Color, 1}}},
        {5, {pos, {0, 12, Float1, TexCoord, 0}}},
        {6, {pos, {0, 12, Float2, TexCoord, 0}}},
        {7, {pos, {0, 12, Float3, Normal, 0}, {0, 24, Float2, TexCoord, 0}, {0, 32, Float2, TexCoord, 1}}},
        {8, {pos, {0, 12, Float3, Normal, 0}, {0, 24, Float2, TexCoord, 0}}},
        {9,
         {pos,
          {0, 12, Float3, Normal, 0},
          {0, 24, Float2, TexCoord, 0},
          {0, 32, UByte4, TexCoord, 1},
          {0, 36, UByte4N, TexCoord, 2}}},
        {10, {pos, {0, 12, Float2, TexCoord, 0}, {0, 20, Float2, TexCoord, 1}, {0, 28, D3DColor, Color, 0}}},
        {11, {pos, {0, 12, Float1, TexCoord, 0}, {0, 16, D3DColor, Color, 0}}},
        {13, {pos, {0, 12, Float3, Normal, 0}, {0, 32, Float2, TexCoord, 0}, {1, 0, Float1, TexCoord, 1}}},
        {14,
         {pos,
          {0, 12, Float3, Normal, 0},
          {0, 24, Float2, TexCoord, 0},
          {0, 32, Float2, TexCoord, 1},
          {2, 0, Float3, TexCoord, 2},
          {2, 12, Float3, TexCoord, 3}}},
        {20,
         {pos,
          {0, 12, Float3, Normal, 0},
          {0, 24, Float2, TexCoord, 0},
          {0, 32, Float3, TexCoord, 3},
          {0, 44, D3DColor, Color, 0}}},
        {23,
         {pos,
          {0, 12, D3DColor, Color, 0},
          {0, 16, D3DColor, Color, 1},
          {0, 20, Float2, TexCoord, 0},
          {0, 28, Float3, TexCoord, 1},
          {0, 40, UByte4N, TexCoord, 2},
          {0, 44, UByte4N, TexCoord, 3}}},
        {24, {pos, {0, 12, D3DColor, Color, 0}, {0, 20, Float2, TexCoord, 0}}},
        {26,
         {pos,
          {0, 12, UByte4N, Normal, 0},
          {0, 16, Float1, TexCoord, 0},
          {0, 20, D3DColor, Color, 0},
          {0, 24, D3DColor, Color, 1},
          {0, 28, UByte4, TexCoord, 1}}},
        {29, {pos, {0, 12, D3DColor, Color, 0}, {0, 16, Float2, TexCoord, 0}, {0, 24, Float2, TexCoord, 1}}},
        {30, {pos, {0, 12, Float2, TexCoord, 0}}},
    };
    for (const Case& c : cases) {
        const VertexDeclaration* layout = Shaders.VertexLayouts[c.layout];
        ASSERT_NE(layout, nullptr) << c.layout;
        std::vector<Element> got;
        for (const DeclElement& e : layout->elements())
            got.push_back({e.stream, e.offset, e.type, e.usage, e.usageIndex});
        // The order of elements counts too, as the lists are compared entry by entry.
        EXPECT_EQ(got, c.elements) << "layout " << c.layout;
    }
    // Layouts that repeat another.
    for (const auto& [a, b] :
         {std::pair{3, 4}, std::pair{7, 18}, std::pair{8, 19}, std::pair{20, 21}, std::pair{28, 29}}) {
        // The lists of layouts 3, 7, 8, 20 and 29 are checked in full above; their counterparts
        // are compared with them by number of elements.
        EXPECT_EQ(Shaders.VertexLayouts[a]->elements().size(), Shaders.VertexLayouts[b]->elements().size());
    }
    // Slots no pass binds stay empty.
    for (const int empty : {0, 1, 12, 15, 16, 17, 25, 27})
        EXPECT_EQ(Shaders.VertexLayouts[empty], nullptr) << empty;
}

// ---- Creation failures ------------------------------------------------------------------

TEST_F(GraphicsTest, AFailingRequiredVertexProgramStopsTheSetAndTheStartUp) {
    // On a running device: E_FAIL, and nothing after the failing program.
    Start();
    // Start has already made a full set. It is released so that the planted failure meets a fresh
    // creation and the empty slots checked below were really never filled.
    ReleaseShaderSet();
    // The last argument is how many calls succeed first. Slot 7 being the fourth creation means
    // that some lower slots make no program.
    backend_->FailNext(Call::CreateVertexShader, 1, 3);  // the fourth made: slot 7
    EXPECT_EQ(CreateShaderSet(), kShadersFailed);
    // Vertex programs are made before pixel programs, so a failure among them must leave the pixel
    // stage untouched.
    EXPECT_EQ(backend_->Count(Call::CreatePixelShader), 0u);
    // Programs made before the failure stay in their slots until the set is released.
    EXPECT_NE(Shaders.VertexPrograms[6], nullptr);
    for (int slot = 7; slot < kVertexProgramCount; ++slot)
        EXPECT_EQ(Shaders.VertexPrograms[slot], nullptr) << slot;
    for (PixelShader* program : Shaders.PixelPrograms)
        EXPECT_EQ(program, nullptr);
    // Ends the running device, so that the second half goes through a start-up of its own.
    ShutdownGraphics();

    // At start-up: the start fails, names the program and leaves nothing.
    std::vector<std::string> log;
    test::LogToVector capture(log);
    SetLogObserver(&capture);
    auto backend = MakeBackend();
    // Planted before the backend is handed over, because the programs are created inside
    // LoadStdTextures.
    backend_->FailNext(Call::CreateVertexShader, 1, 3);
    EXPECT_FALSE(LoadStdTextures(std::move(backend), windows_));
    SetLogObserver(nullptr);
    // A failed start must not leave a half-initialised device behind for other code to find.
    EXPECT_EQ(CurrentRenderDevice, nullptr);
    std::string text;
    for (const std::string& line : log)
        text += line;
    EXPECT_NE(text.find("vertex program 7 cannot be made"), std::string::npos) << text;
}

TEST_F(GraphicsTest, TheFormerlyOptionalProgramsAreRequiredToo) {
    // Pixel programs 24 and 83 to 96 stop the set like every other.
    Start();
    ReleaseShaderSet();
    // Clears the record so that the count below covers this one creation of the set and nothing
    // from before.
    backend_->ClearCalls();
    ASSERT_EQ(CreateShaderSet(), kShadersOk);
    const size_t made = backend_->Count(Call::CreatePixelShader);
    // Guards the subtraction below: with no creations counted, the number of calls to let through
    // would be negative.
    ASSERT_GT(made, 10u);
    ReleaseShaderSet();
    // Lets all but the last pixel program through. The count is measured and not written out, so
    // it follows when programs are added or removed.
    backend_->FailNext(Call::CreatePixelShader, 1, static_cast<int>(made) - 1);  // the last: 96
    EXPECT_EQ(CreateShaderSet(), kShadersFailed);
    // The neighbouring slot is filled, which shows that the failure hit the last program and not
    // an earlier one.
    EXPECT_NE(Shaders.PixelPrograms[95], nullptr);
    EXPECT_EQ(Shaders.PixelPrograms[96], nullptr);
}

// The second call meets pointers that the first has already set to null, so release can be called
// from several paths without tracking whether it has run.
TEST_F(GraphicsTest, ReleasingTheSetTwiceIsHarmless) {
    Start();
    ReleaseShaderSet();
    ReleaseShaderSet();
    for (VertexShader* program : Shaders.VertexPrograms)
        EXPECT_EQ(program, nullptr);
}

}  // namespace
}  // namespace bm
