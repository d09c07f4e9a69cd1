#pragma once
// The lists of the free ride's start locations and of the free race's
// tracks: the entries of a data table grouped by scenery, one scenery shown
// at a time with its entries as the rows of the page's list.
//
// Thread rule: main thread only.

#include <array>
#include <cstdint>
#include <vector>

#include "frontend/ui/frame_box.h"

namespace bm {

class TextDatabase;

// One entry (a location, a track).
struct ListedEntry {
    int32_t Id = 0;
    // The sort keys, the scenery first; the first ones of them make the
    // groups (see SceneryListing::Build).
    std::array<int32_t, 3> Keys{};
    bool Choosable = false;
    bool Released = false;
    int32_t Last = 0;  // the last sort key, after the released entries first

    [[nodiscard]] int32_t Scenery() const { return Keys[0]; }
};

// One scenery of the list: its entries follow each other in the records.
struct SceneryGroup {
    std::array<int32_t, 3> Keys{};  // the keys its entries share (unused ones 0)
    int32_t Count = 0;
    int32_t FirstRecord = 0;
    int32_t Current = 0;  // the focused entry within the group

    [[nodiscard]] int32_t Scenery() const { return Keys[0]; }
};

struct SceneryListing {
    // Sorts the entries (choosable first, then by the keys in order, then
    // released first, then by the last key; equal ones keep their order) and
    // groups the choosable ones: a new group starts wherever one of the
    // first groupKeys keys (1 to 3) changes. The group holding the selected
    // id is shown, at that entry; else the first group at its first entry.
    void Build(std::vector<ListedEntry> entries, int32_t groupKeys, int32_t selectedId);

    // The shown group; null without groups.
    [[nodiscard]] const SceneryGroup* ShownGroup() const;
    // The shown group's entry k; null outside the group.
    [[nodiscard]] const ListedEntry* EntryAt(int32_t k) const;
    // The focus on row k of the shown group: it becomes the group's current
    // entry; the entry, or null (nothing changed) outside the group.
    const ListedEntry* Focus(int32_t k);
    // Left or Right: the previous or next scenery, wrapping; false (nothing
    // changed) without groups.
    bool Step(bool previous);

    std::vector<ListedEntry> Records;
    std::vector<SceneryGroup> Sceneries;
    int32_t Shown = 0;
};

// The rows of the shown scenery: each entry's name (the text of the name
// row in the entry's column of the table, references resolved), locked
// ones with the lock glyph.
class ListingItemSource final : public FrameBoxItemSource {
public:
    Widget* CreateItem(FrameBox* box, float x, float y, float width, float height, int32_t index) override;

    const SceneryListing* listing = nullptr;
    const TextDatabase* database = nullptr;
    int32_t table = 0;
    int32_t nameRow = 0;
};

}  // namespace bm
