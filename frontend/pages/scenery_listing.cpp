/*
 * Sorts a flat list of entries into runs that share their leading keys and keeps one run as the
 * shown one. Build makes the groups as index ranges into Records; ShownGroup, EntryAt, Focus and
 * Step then work on those ranges, and ListingItemSource turns them into rows. Records must not be
 * reordered after Build, or the ranges no longer fit.
 */
#include "frontend/pages/scenery_listing.h"

#include <algorithm>
#include <utility>

#include "frontend/pages/selection_rows.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/image_widgets.h"
#include "platform/text/text_database.h"

namespace bm {

void SceneryListing::Build(std::vector<ListedEntry> entries, int32_t groupKeys, int32_t selectedId) {
    Records = std::move(entries);
    Sceneries.clear();
    Shown = 0;
    const auto keys = static_cast<size_t>(std::clamp(groupKeys, 1, 3));
    // All three keys take part in the order, even those that do not form groups.
    std::stable_sort(Records.begin(), Records.end(), [](const ListedEntry& a, const ListedEntry& b) {
        if (a.Choosable != b.Choosable) return a.Choosable;
        if (a.Keys != b.Keys) return a.Keys < b.Keys;
        if (a.Released != b.Released) return a.Released;
        return a.Last < b.Last;
    });
    for (int32_t i = 0; i < static_cast<int32_t>(Records.size()); ++i) {
        const ListedEntry& r = Records[static_cast<size_t>(i)];
        // Choosable entries come first, so the first other one ends the list.
        if (!r.Choosable) break;
        std::array<int32_t, 3> groupKey{};
        // Unused keys stay 0: with one group key, {2, 0, 0} and {2, 1, 0} both give {2, 0, 0} and
        // share a group.
        std::copy_n(r.Keys.begin(), keys, groupKey.begin());
        if (Sceneries.empty() || Sceneries.back().Keys != groupKey) Sceneries.push_back({groupKey, 0, i, 0});
        SceneryGroup& group = Sceneries.back();
        if (r.Id == selectedId) {
            Shown = static_cast<int32_t>(Sceneries.size()) - 1;
            // Count is still the number of entries before this one, hence its row.
            group.Current = group.Count;
        }
        ++group.Count;
    }
}

const SceneryGroup* SceneryListing::ShownGroup() const {
    if (Shown < 0 || static_cast<size_t>(Shown) >= Sceneries.size()) return nullptr;
    return &Sceneries[static_cast<size_t>(Shown)];
}

const ListedEntry* SceneryListing::EntryAt(int32_t k) const {
    const SceneryGroup* group = ShownGroup();
    if (group == nullptr || k < 0 || k >= group->Count) return nullptr;
    const auto index = static_cast<size_t>(group->FirstRecord + k);
    return index < Records.size() ? &Records[index] : nullptr;
}

const ListedEntry* SceneryListing::Focus(int32_t k) {
    const ListedEntry* entry = EntryAt(k);
    // Stored per group, so a scenery reopens at its last row after Step.
    if (entry != nullptr) Sceneries[static_cast<size_t>(Shown)].Current = k;
    return entry;
}

bool SceneryListing::Step(bool previous) {
    if (Sceneries.empty()) return false;
    Shown = WrapStep(Shown, static_cast<int32_t>(Sceneries.size()), previous);
    return true;
}

Widget* ListingItemSource::CreateItem(FrameBox* box, float x, float y, float width, float height,
                                      int32_t index) {
    // The row's index counts within the shown group, not within all records.
    if (listing == nullptr || database == nullptr) return nullptr;
    const ListedEntry* entry = listing->EntryAt(index);
    if (entry == nullptr) return nullptr;
    return CreateSelectionRow(box, x, y, width, height, database->ResolveText(table, nameRow, entry->Id),
                              entry->Released);
}

}  // namespace bm
