/*
 * Keeps two maps of the same positions in step: one from folder and name to an ordered set, which
 * answers lookups, and one from model to its own entries, which lets a model move or leave without
 * a search through the names. A change to one map must reach the other.
 */
#include "world/material_share_index.h"

#include "platform/strings.h"
#include "world/model_records.h"

namespace bm {

std::string TextureShareIndex::Key(std::string_view folder, std::string_view name) {
    std::string key = ToLowerAscii(folder);
    // The zero byte keeps folder "a" with name "bc" apart from folder "ab" with name "c".
    key += '\0';
    key += ToLowerAscii(name);
    return key;
}

void TextureShareIndex::AddMaterial(const Model* model, int32_t slot, bool alternative, int32_t materialIndex,
                                    const Material& material) {
    auto& entries = byModel_[model];
    for (int32_t t = 0; t < kMaterialTextureSlots; ++t) {
        if (material.texNames[t].empty()) continue;
        const SharePosition position{slot, alternative, materialIndex, t};
        std::string key = Key(material.texturesFolder, material.texNames[t]);
        byName_[key].insert(position);
        entries.emplace_back(std::move(key), position);
    }
}

void TextureShareIndex::MoveModel(const Model* model, int32_t slot, bool alternative) {
    const auto it = byModel_.find(model);
    if (it == byModel_.end()) return;
    for (auto& [key, position] : it->second) {
        std::set<SharePosition>& positions = byName_[key];
        // The old position is the set's key, so it is erased before its fields change and then
        // inserted again in its new order.
        positions.erase(position);
        position.slot = slot;
        position.alternative = alternative;
        positions.insert(position);
    }
}

void TextureShareIndex::RemoveModel(const Model* model) {
    const auto it = byModel_.find(model);
    if (it == byModel_.end()) return;
    for (const auto& [key, position] : it->second) {
        const auto names = byName_.find(key);
        if (names == byName_.end()) continue;
        names->second.erase(position);
        // Dropping emptied sets makes Candidates return null, not an empty set.
        if (names->second.empty()) byName_.erase(names);
    }
    byModel_.erase(it);
}

void TextureShareIndex::Clear() {
    byName_.clear();
    byModel_.clear();
}

const std::set<SharePosition>* TextureShareIndex::Candidates(std::string_view folder,
                                                             std::string_view name) const {
    const auto it = byName_.find(Key(folder, name));
    return it != byName_.end() ? &it->second : nullptr;
}

}  // namespace bm
