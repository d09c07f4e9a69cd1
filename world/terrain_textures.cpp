/*
 * Loads the scenario's terrain textures into consecutive slots, sets flag bytes by name and
 * rewrites the chunks' texture numbers as slots. LoadScenarioTextures releases the previous set
 * first, then makes three passes over the shared Scenario state: load, flags, chunks. The chunk
 * pass replaces numbers in place, so it must run only once on a freshly read set of chunks.
 */
#include "world/terrain_textures.h"

#include <vector>

#include "gfx/texture_loader.h"
#include "platform/file_utils.h"
#include "platform/strings.h"
#include "world/scenario.h"

namespace bm {
namespace {

constexpr std::string_view kForestNames[] = {
    "Busch2",      "Wald1",       "Wald2",       "Wald8",       "Wald10",      "Wald_Baum01",
    "Wald_Baum02", "Wald_Baum03", "Wald_Baum04", "Wald_Baum05", "Wald_Baum06", "Wald_Baum07",
};

bool StartsWithNoCase(std::string_view name, std::string_view prefix) {
    return name.size() >= prefix.size() && EqualsNoCase(name.substr(0, prefix.size()), prefix);
}

}  // namespace

uint8_t TextureFlagsOfName(std::string_view name) {
    for (std::string_view forest : kForestNames)
        if (EqualsNoCase(name, forest)) return TexFlagForest;
    if (EqualsNoCase(name, "Feld_Bremse")) return TexFlagFeldBremse;
    uint8_t flags = 0;
    if (StartsWithNoCase(name, "BSteig")) flags |= TexFlagBSteig;
    if (StartsWithNoCase(name, "Leitpl")) flags |= TexFlagLeitpl;
    return flags;
}

void LoadScenarioTextures(const char* folder) {
    ScenarioState& s = Scenario;
    ReleaseScenarioTextures();
    const size_t count = s.QadTextureNames.size();
    // Maps a name's number to its slot, with 0 for a name that does not load. If the middle one of
    // three names fails, this holds 0, 0, 1: chunk number 2 becomes slot 1, and number 5 becomes
    // slot 0.
    std::vector<int16_t> slotOf(count, 0);
    for (size_t i = 0; i < count; ++i) {
        const std::string& name = s.QadTextureNames[i];
        // A failed load leaves this unchanged for the next name, so the slots have no gaps.
        const size_t next = s.ScenarioTextures.size();
        char path[kPathSize];
        Texture* texture = nullptr;
        if (FormatBounded(path, sizeof path, "%s\\%s.tga", folder, name.c_str()) &&
            ReplaceExtension(path, sizeof path, "PTX")) {
            texture = LoadPtxTexture(path, &s.TextureAttributes[next], true);
        }
        if (texture != nullptr) {
            slotOf[i] = static_cast<int16_t>(next);
            s.ScenarioTextures.push_back(texture);
        }
    }
    for (size_t i = 0; i < count; ++i)
        s.TextureFlags[slotOf[i]] = TextureFlagsOfName(s.QadTextureNames[i]);
    for (TexChunk& chunk : s.TexChunks) {
        for (int16_t& number : chunk.textures) {
            if (number < 0) continue;
            number = static_cast<size_t>(number) < count ? slotOf[static_cast<size_t>(number)] : 0;
        }
    }
}

void ReleaseScenarioTextures() {
    ScenarioState& s = Scenario;
    for (Texture* texture : s.ScenarioTextures)
        ReleaseLoadedTexture(texture);
    // Swapping with an empty vector also gives the memory back, which clear() need not do.
    std::vector<Texture*>().swap(s.ScenarioTextures);
}

}  // namespace bm
