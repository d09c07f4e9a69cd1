/*
 * Fills and empties the per-class candidate lists, and queues the objects around an explosion by
 * walking the level chunks near it and testing each object's bounds against a box.
 */
#include "physics/kickables.h"

namespace bm {

KickCandidateTable KickCandidates;

bool KickCandidateTable::Append(int32_t candidateClass, const KickCandidate& candidate) {
    if (candidateClass < 0 || candidateClass >= kKickCandidateClasses) return false;
    int32_t& count = KickCandidateCounts[candidateClass];
    // Refusing a negative count as well keeps the index inside the class's row.
    if (count < 0 || count >= kMaxKickCandidates) return false;
    KickCandidateLists[candidateClass][count++] = candidate;
    return true;
}

void KickCandidateTable::Clear() {
    // Only the counts are reset; the old entries stay in memory and must not be read beyond the
    // count.
    for (int32_t& count : KickCandidateCounts)
        count = 0;
}

void WakeKickablesInSphere(const LevelGeometry& level, KickCandidateTable& candidates, const Vec3& centre,
                           float radius) {
    // The chunk search goes 25 m beyond the box, so objects of chunks just outside it are tested
    // too: radius 10 searches 35 m each way.
    const float reach = radius + 25.0f;
    int32_t c0, c1, r0, r1;
    if (!level.ChunkSpanX(centre.x - reach, centre.x + reach, c0, c1) ||
        !level.ChunkSpanZ(centre.z - reach, centre.z + reach, r0, r1))
        return;
    const Vec3 lo{centre.x - radius, centre.y - radius, centre.z - radius};
    const Vec3 hi{centre.x + radius, centre.y + radius, centre.z + radius};
    for (int32_t row = r0; row <= r1; ++row) {
        for (int32_t column = c0; column <= c1; ++column) {
            const LevelChunk* chunk = level.Chunk(column, row);
            level.ForEachObjectInChunk(chunk, [&](PlacementList list, int32_t index, LevelPlacement& object) {
                const LevelObjectDef* def = level.ObjectDef(object.def);
                if (def == nullptr || def->model < 0 || def->looseClass < 0 || object.gone != 0) return true;
                // The comparisons are strict, so bounds that merely touch a face of the box do not
                // count.
                if (!(object.boundsMin.x < hi.x && lo.x < object.boundsMax.x && object.boundsMin.y < hi.y &&
                      lo.y < object.boundsMax.y && object.boundsMin.z < hi.z && lo.z < object.boundsMax.z))
                    return true;
                // A full list drops the candidate: the zone kicks the ones it holds.
                if (level.ShapeList(*def, object.scale) != nullptr)
                    static_cast<void>(candidates.Append(kKickByTrafficOrExplosion,
                                                        {nullptr, static_cast<int32_t>(list), index}));
                return true;
            });
        }
    }
}

void WakeKickablesInSphere(const Vec3& centre, float radius) {
    WakeKickablesInSphere(RaceLevel, KickCandidates, centre, radius);
}

}  // namespace bm
