#pragma once
// Where the textures of loaded materials can be shared from: for every
// textures folder and texture name (both without regard to case), the
// positions of the material slots that name it, in the order in which the
// texture binding walks the loaded models: by model slot, a slot's model
// before its alternative, then by material and texture slot. The binding
// takes the first position that qualifies, as a walk over every loaded
// material would, without walking them.
//
// Owned by the model table (world/model_table.h) and kept with it: a
// material joins when it is bound, a model leaves when it is freed and
// moves when it becomes an alternative model.

#include <compare>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace bm {

struct Material;
struct Model;

struct SharePosition {
    int32_t slot = 0;          // model table slot
    bool alternative = false;  // the slot's alternative model
    int32_t material = 0;      // material index in the model
    int32_t texSlot = 0;       // 0 ... 2
    auto operator<=>(const SharePosition&) const = default;
};

class TextureShareIndex {
public:
    // Adds every named texture slot of a material of a model that sits at
    // (slot, alternative).
    void AddMaterial(const Model* model, int32_t slot, bool alternative, int32_t materialIndex,
                     const Material& material);
    // The model's positions now lie at (slot, alternative).
    void MoveModel(const Model* model, int32_t slot, bool alternative);
    // Forgets every position of the model.
    void RemoveModel(const Model* model);
    void Clear();

    // The positions that name a texture in a folder, in walk order; null when
    // none.
    const std::set<SharePosition>* Candidates(std::string_view folder, std::string_view name) const;

    size_t ModelCount() const { return byModel_.size(); }

private:
    static std::string Key(std::string_view folder, std::string_view name);

    std::unordered_map<std::string, std::set<SharePosition>> byName_;
    // Each model's keys and positions, so that it can leave or move.
    std::unordered_map<const Model*, std::vector<std::pair<std::string, SharePosition>>> byModel_;
};

}  // namespace bm
