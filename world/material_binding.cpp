/*
 * Fills the texture slots of a model's materials, either by name from a provider or by sharing and
 * loading. In the second case the materials are taken in order of their first names, and each slot
 * tries the mirror target, a matching slot of a loaded model, a tree material and at last the
 * file. A shared texture gets one more use, except the mirror target, which is marked by a bit in
 * mirrorSlots instead; ReleaseMaterialTextures goes by the same bits. A finished material is
 * entered in the share index, where later ones can find it.
 */
#include "world/material_binding.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "gfx/ptx_file.h"
#include "gfx/render_device.h"
#include "gfx/texture_loader.h"
#include "platform/file_utils.h"
#include "platform/strings.h"
#include "render/render_targets.h"
#include "world/model_table.h"
#include "world/model_trees.h"

namespace bm {
namespace {

constexpr char kMirrorName[] = "__mirror.tga";
constexpr char kGlassName[] = "Shattglass.tga";

// The material slot found to share from.
struct Candidate {
    // Null means that nothing was found. A slot that was found can still hold no texture, and
    // BindSlot treats the two cases differently.
    Material* material = nullptr;
    int32_t texSlot = 0;
};

// Case-insensitive order of texts, as the binding sorts the first names.
bool LessNoCase(const std::string& a, const std::string& b) {
    // The bytes are compared unsigned, so characters above 127 come after ASCII. When one text
    // begins the other, the shorter comes first: "car" before "car2".
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(AsciiLower(a[i]));
        const auto cb = static_cast<unsigned char>(AsciiLower(b[i]));
        if (ca != cb) return ca < cb;
    }
    return a.size() < b.size();
}

// Such a name is loaded from the current vehicle texture folder instead of the material's folder,
// so both searches share it only within the model being loaded.
bool IsPipeName(std::string_view name) {
    return !name.empty() && name[0] == '|';
}

// A slot qualifies when it is not the first slot of an untextured material.
bool Qualifies(const Material& material, int32_t texSlot) {
    return texSlot > 0 || material.textured();
}

Model* ModelAtPosition(const SharePosition& position) {
    return position.alternative ? Models.AltModelTable[position.slot] : Models.ModelTable[position.slot];
}

// The first qualifying slot through the share index.
Candidate FindByIndex(const Model& loading, std::string_view folder, std::string_view name) {
    // No list of bound materials is needed here, unlike in FindByWalk: BindFromFiles enters a
    // material only after its slots are bound.
    const std::set<SharePosition>* positions = Models.ShareIndex.Candidates(folder, name);
    if (positions == nullptr) return {};
    const bool pipe = IsPipeName(name);
    for (const SharePosition& position : *positions) {
        Model* model = ModelAtPosition(position);
        if (model == nullptr) continue;
        if (pipe && model != &loading) continue;
        Material& material = model->materials[static_cast<size_t>(position.material)];
        if (Qualifies(material, position.texSlot)) return {&material, position.texSlot};
    }
    return {};
}

// The first qualifying slot by walking every loaded material; bound tells
// which materials of the model being loaded are bound already.
Candidate FindByWalk(const Model& loading, const std::vector<uint8_t>& bound, std::string_view folder,
                     std::string_view name) {
    const bool pipe = IsPipeName(name);
    for (int32_t slot = 0; slot < Models.UsedSlots; ++slot) {
        for (Model* model : {Models.ModelTable[slot], Models.AltModelTable[slot]}) {
            if (model == nullptr) continue;
            const bool self = model == &loading;
            if (pipe && !self) continue;
            for (size_t j = 0; j < model->materials.size(); ++j) {
                // A material not yet bound has its names but not its textures. As the first match
                // ends the search, taking it would leave the asking slot empty. The list is
                // numbered by the materials of the model being loaded, so it is asked for that
                // model alone.
                if (self && bound[j] == 0) continue;
                Material& material = model->materials[j];
                if (!EqualsNoCase(material.texturesFolder, folder)) continue;
                for (int32_t s = 0; s < kMaterialTextureSlots; ++s) {
                    if (Qualifies(material, s) && EqualsNoCase(material.texNames[s], name))
                        return {&material, s};
                }
            }
        }
    }
    return {};
}

// The first texture of a tree material of the folder and name.
Texture* FindTreeTexture(std::string_view folder, std::string_view name) {
    for (int32_t slot = 0; slot < TreeModels.usedSlots; ++slot) {
        const TreeModel* tree = TreeModels.slots[slot];
        if (tree == nullptr) continue;
        for (const Material& material : tree->materials) {
            // A tree material without a texture is passed over, so the search can go on to the
            // file.
            if (material.textures[0] != nullptr && EqualsNoCase(material.texturesFolder, folder) &&
                EqualsNoCase(material.texNames[0], name))
                return material.textures[0];
        }
    }
    return nullptr;
}

const char* FolderOrNull(const std::string& folder) {
    return folder.empty() ? nullptr : folder.c_str();
}

// The mirror target, made on first need at the size of the folder's
// "__mirror.tga".
Texture* MirrorTarget(const std::string& folder) {
    RenderTargetSet& targets = RenderTargets;
    // There is one target for all: once it exists, the folder and the size of its picture no
    // longer matter.
    if (targets.MirrorTexture != nullptr) return targets.MirrorTexture;
    uint32_t width = 0;
    uint32_t height = 0;
    if (!GetMirrorTextureSize(FolderOrNull(folder), &width, &height)) return nullptr;
    ReleaseMirrorTarget();
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr || width == 0 || height == 0) return nullptr;
    targets.MirrorTexture =
        device->CreateTexture(width, height, 1, kFormatA8R8G8B8, ResourceUsage::RenderTarget, nullptr, 0);
    if (targets.MirrorTexture != nullptr) {
        targets.MirrorSurface = targets.MirrorTexture->GetRenderTargetSurface(0);
        targets.MirrorDepthSurface = device->CreateDepthSurface(width, height, 0);
    }
    // The mirror view needs all three.
    if (targets.MirrorSurface == nullptr || targets.MirrorDepthSurface == nullptr) ReleaseMirrorTarget();
    // Read from the set again, so the result follows the check above.
    return targets.MirrorTexture;
}

// A texture from its file.
Texture* LoadNamedTexture(const std::string& folder, const std::string& name) {
    if (IsPipeName(name)) {
        std::string path = Models.LoadOptions.VehicleTextureFolder;
        path += '\\';
        // With a std::string the 1 is a start position, not a length, so this drops the bar:
        // "|skin.tga" ends up as "skin.PTX" in the vehicle folder.
        path.append(name, 1);
        ReplaceExtension(path, "PTX");
        return LoadPtxTexture(path, nullptr, true);
    }
    // The mark is dropped for loading only. Sharing compares the full name, so "~wood.tga" and
    // "wood.tga" do not share with each other.
    if (!name.empty() && name[0] == '~')
        return LoadTexture(FolderOrNull(folder), std::string_view(name).substr(1), nullptr, true);
    return LoadTexture(FolderOrNull(folder), name, nullptr, true);
}

void BindSlot(Model& model, int32_t materialIndex, int32_t t, const std::vector<uint8_t>& bound,
              TextureShareSearch search) {
    Material& m = model.materials[static_cast<size_t>(materialIndex)];
    const std::string& name = m.texNames[t];

    // The test is on the material's first name, not on that of slot t, so every slot bound for a
    // mirror material shows the mirror. Without a target the slot goes on like an ordinary one.
    if (EqualsNoCase(m.texNames[0], kMirrorName)) {
        if (Texture* mirror = MirrorTarget(m.texturesFolder)) {
            m.textures[t] = mirror;
            m.mirrorSlots |= static_cast<uint8_t>(1u << t);
            // The first mirror material bound keeps this place; the binding order is that of the
            // sorted names, not of the material numbers.
            if (Models.MirrorMaterialIndex < 0) Models.MirrorMaterialIndex = materialIndex;
            return;
        }
    }

    const Candidate found = search == TextureShareSearch::Index
                                ? FindByIndex(model, m.texturesFolder, name)
                                : FindByWalk(model, bound, m.texturesFolder, name);
    if (found.material != nullptr) {
        Texture* texture = found.material->textures[found.texSlot];
        if (texture != nullptr) {
            // A mirror slot shares the target without a use, as it holds it.
            if ((found.material->mirrorSlots & (1u << found.texSlot)) != 0) {
                // The bit must go along with the pointer, or ReleaseMaterialTextures would give
                // back a use that was never taken.
                m.mirrorSlots |= static_cast<uint8_t>(1u << t);
            } else {
                texture->AddRef();
            }
            m.textures[t] = texture;
        } else if (found.texSlot == 0) {
            // A match without a texture ends the search too, and the file is not tried again. The
            // class is cleared on the material found; BindFromFiles does the same for the one
            // being bound.
            found.material->MatClass[1] = 0;
        }
        return;
    }

    if (Texture* tree = FindTreeTexture(m.texturesFolder, name)) {
        // With a use of its own, the slot keeps the texture when the tree material gives it up.
        tree->AddRef();
        m.textures[t] = tree;
        return;
    }
    m.textures[t] = LoadNamedTexture(m.texturesFolder, name);
}

void BindFromFiles(Model& model, int32_t slot, TextureShareSearch search) {
    // Numbers are sorted instead of the materials, because the share index and MirrorMaterialIndex
    // refer to a material by its place in the model. The stable sort keeps equal names in that
    // order.
    std::vector<int32_t> order(model.materials.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        return LessNoCase(model.materials[static_cast<size_t>(a)].texNames[0],
                          model.materials[static_cast<size_t>(b)].texNames[0]);
    });
    std::vector<uint8_t> bound(model.materials.size(), 0);
    for (const int32_t index : order) {
        Material& m = model.materials[static_cast<size_t>(index)];
        if (EqualsNoCase(m.texNames[0], kGlassName)) m.flags |= kMaterialBreakableGlass;
        bool firstBound = false;
        for (int32_t t = 0; t < kMaterialTextureSlots; ++t) {
            // An untextured material skips just slot 0; its further named slots are still bound.
            if (m.texNames[t].empty() || (t == 0 && !m.textured())) continue;
            BindSlot(model, index, t, bound, search);
            if (t == 0) firstBound = true;
        }
        if (firstBound && m.textures[0] == nullptr) m.MatClass[1] = 0;
        // Set after the last slot, so a material never finds itself while it is being bound. The
        // index entry follows at once, and both kinds of search see the material from the same
        // moment.
        bound[static_cast<size_t>(index)] = 1;
        Models.ShareIndex.AddMaterial(&model, slot, false, index, m);
    }
}

void BindFromProvider(Model& model, int32_t slot, VehicleTextureProvider& provider) {
    for (size_t i = 0; i < model.materials.size(); ++i) {
        Material& m = model.materials[i];
        if (EqualsNoCase(m.texNames[0], kGlassName)) m.flags |= kMaterialBreakableGlass;
        const std::string& name = m.texNames[0];
        if (m.textured() && !name.empty()) {
            // The last four characters are cut off unseen: "door.tga" asks for "door", and a name
            // shorter than four characters asks for an empty one.
            const std::string_view stem =
                std::string_view(name).substr(0, name.size() >= 4 ? name.size() - 4 : 0);
            // The provider fills the first slot only; further texture names of the material are
            // not looked at.
            m.textures[0] = provider.TextureByName(stem);
            if (m.textures[0] == nullptr) m.MatClass[1] = 0;
        }
        Models.ShareIndex.AddMaterial(&model, slot, false, static_cast<int32_t>(i), m);
    }
}

}  // namespace

void BindMaterialTextures(Model& model, int32_t slot, VehicleTextureProvider* provider,
                          TextureShareSearch search) {
    // With a provider the search kind has no effect, as nothing is shared or loaded from files
    // here.
    if (provider != nullptr) {
        BindFromProvider(model, slot, *provider);
    } else {
        BindFromFiles(model, slot, search);
    }
}

void ReleaseMaterialTextures(Material& material) {
    for (int32_t t = 0; t < kMaterialTextureSlots; ++t) {
        // The mirror target belongs to the render targets and no use was taken for it, so such a
        // slot is only emptied. The bits are cleared after the loop, which still needs them.
        if ((material.mirrorSlots & (1u << t)) == 0) ReleaseLoadedTexture(material.textures[t]);
        material.textures[t] = nullptr;
    }
    material.mirrorSlots = 0;
}

}  // namespace bm
