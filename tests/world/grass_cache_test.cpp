// The grass cell cache: priorities, candidates, the far cell, eviction and
// the order of the entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "camera/render_view.h"
#include "tests/world/planting_fixture.h"

namespace bm {
namespace {

using test::GrassTest;
using test::PlgFile;

// A grid of w x h cells, each planted (a flat square of two triangles with
// one full one-map layer) unless `bare` says otherwise.
PlgFile GridPlanting(uint32_t w, uint32_t h, const std::function<bool(uint32_t, uint32_t)>& bare = nullptr) {
    PlgFile f;
    f.names = {"g.tga"};
    f.kinds = {test::PlgKind{}};
    f.groups = {{0, 1}};
    f.maps = {f.SolidMap(0xFFFFFFFFu, 1.0f)};
    f.gridWidth = w;
    f.gridHeight = h;
    f.cells.resize(static_cast<size_t>(w) * h);
    test::PlgLayer layer;
    layer.density = 100;
    for (uint32_t j = 0; j < h; ++j) {
        for (uint32_t i = 0; i < w; ++i) {
            if (bare && bare(i, j)) continue;
            f.AddFlatCell(i, j, 1, 0.0f, {layer}, 1000 + j * w + i);
        }
    }
    return f;
}

// A view at the centre of cell (i, j) of a grid of w x h, looking along
// (fx, 0, fz) (not necessarily of length 1).
RenderView ViewAt(uint32_t w, uint32_t h, int64_t i, int64_t j, float fx = 0.0f, float fz = 1.0f) {
    RenderView view;
    view.position[0] = static_cast<float>((i - static_cast<int64_t>(w / 2)) * 512 + 256);
    view.position[1] = 20.0f;
    view.position[2] = static_cast<float>((j - static_cast<int64_t>(h / 2)) * 512 + 256);
    // Columns right, up, forward.
    view.orientation[0] = fz;
    view.orientation[2] = fx;
    view.orientation[6] = -fx;
    view.orientation[8] = fz;
    return view;
}

uint32_t CellAt(uint32_t w, uint32_t i, uint32_t j) {
    return j * w + i;
}

class GrassCacheTest : public GrassTest {
protected:
    void Cull(std::initializer_list<const RenderView*> views, float range = 1536.0f) {
        const std::vector<const RenderView*> list(views);
        CullPlanting(list.data(), static_cast<int32_t>(list.size()), range);
        ExpectConsistent();
    }

    static int32_t Used() {
        int32_t used = 0;
        while (used < kGrassCacheSize && Grass.Cache[used].Cell >= 0)
            ++used;
        return used;
    }

    // The invariants after a call: a sorted prefix of generated entries
    // whose cells point back at them, every other planted cell uncached.
    static void ExpectConsistent() {
        const int32_t used = Used();
        std::set<int32_t> cells;
        for (int32_t e = 0; e < used; ++e) {
            const GrassCacheEntry& entry = Grass.Cache[e];
            if (e > 0) {
                EXPECT_LE(Grass.Cache[e - 1].Key, entry.Key) << e;
            }
            EXPECT_EQ(Grass.CellStates[static_cast<size_t>(entry.Cell)], e);
            EXPECT_GT(entry.BatchCount, 0) << "generated in the frame it was admitted";
            EXPECT_TRUE(cells.insert(entry.Cell).second) << "each cell once";
        }
        for (int32_t e = used; e < kGrassCacheSize; ++e) {
            EXPECT_EQ(Grass.Cache[e].Cell, -1);
            EXPECT_EQ(Grass.Cache[e].Batches, nullptr);
        }
        for (size_t c = 0; c < Grass.CellStates.size(); ++c) {
            const int32_t state = Grass.CellStates[c];
            if (state >= 0) {
                EXPECT_TRUE(cells.count(static_cast<int32_t>(c)));
            }
            EXPECT_EQ(state == kGrassCellEmpty, Planting.Cells[c].LayerCount == 0);
        }
    }
};

TEST_F(GrassCacheTest, NearCellsAreCandidatesAndTheFarCellWaits) {
    // Only three cells of a 5 x 5 grid are planted around the view's cell
    // (2, 2): two rows ahead, one row behind, one column to the side.
    const std::set<uint32_t> planted = {CellAt(5, 2, 4), CellAt(5, 2, 1), CellAt(5, 3, 2)};
    SetUpGrass(
        GridPlanting(5, 5, [&](uint32_t i, uint32_t j) { return planted.count(CellAt(5, i, j)) == 0; }), 1);
    const RenderView view = ViewAt(5, 5, 2, 2);
    EXPECT_FLOAT_EQ(GrassCellPriority(CellAt(5, 2, 4), view), 409.6f);
    EXPECT_EQ(GrassCellPriority(CellAt(5, 2, 1), view), 512.0f) << "exactly: a far cell";
    EXPECT_FLOAT_EQ(GrassCellPriority(CellAt(5, 3, 2), view), 358.4f);

    Cull({&view});
    ASSERT_EQ(Used(), 2);
    EXPECT_EQ(Grass.Cache[0].Cell, static_cast<int32_t>(CellAt(5, 3, 2)));
    EXPECT_EQ(Grass.Cache[1].Cell, static_cast<int32_t>(CellAt(5, 2, 4)));
    EXPECT_EQ(Grass.CellStates[CellAt(5, 2, 1)], kGrassCellUncached)
        << "nothing far while near cells are missing";
    EXPECT_EQ(Grass.CellStates[CellAt(5, 2, 2)], kGrassCellEmpty);
    // The next frame has no near candidate: the far cell comes in.
    Cull({&view});
    ASSERT_EQ(Used(), 3);
    EXPECT_EQ(Grass.Cache[2].Cell, static_cast<int32_t>(CellAt(5, 2, 1)));
    EXPECT_EQ(Grass.Cache[2].Key, 512.0f);
    // Budget and range for the drawing.
    EXPECT_EQ(Grass.InstanceBudget, 16384);
    EXPECT_EQ(Grass.Range, 1536.0f);
}

TEST_F(GrassCacheTest, TwoViewsProposingOneCellMakeOneEntryWithTheBetterPriority) {
    SetUpGrass(GridPlanting(5, 5, [](uint32_t i, uint32_t j) { return !(i == 3 && j == 2); }), 1);
    const RenderView a = ViewAt(5, 5, 2, 2);               // the cell to its side: 358.4
    const RenderView b = ViewAt(5, 5, 4, 2, -1.0f, 0.0f);  // the cell ahead: 204.8
    Cull({&a, &b});
    ASSERT_EQ(Used(), 1);
    EXPECT_FLOAT_EQ(Grass.Cache[0].Key, 204.8f);
    EXPECT_EQ(Grass.InstanceBudget, 8192);
    Cull({&b, &a, &a});
    EXPECT_EQ(Grass.InstanceBudget, 5461) << "16384 / 3";
    EXPECT_FLOAT_EQ(Grass.Cache[0].Key, 204.8f);
}

TEST_F(GrassCacheTest, OneFarCellPerFrameUntilFullThenEqualKeysStayOut) {
    // 11 x 11 planted cells but the view's own: the 64th and 65th best cells
    // are a mirrored pair of equal priority.
    SetUpGrass(GridPlanting(11, 11, [](uint32_t i, uint32_t j) { return i == 5 && j == 5; }), 1);
    const RenderView view = ViewAt(11, 11, 5, 5);
    std::vector<float> priorities;
    for (uint32_t c = 0; c < 121; ++c) {
        if (c != CellAt(11, 5, 5)) priorities.push_back(GrassCellPriority(c, view));
    }
    std::sort(priorities.begin(), priorities.end());
    ASSERT_EQ(priorities[63], priorities[64]) << "the test's premise";

    Cull({&view});
    const int32_t near = Used();
    EXPECT_EQ(near, 8) << "the cells of priority below 512";
    for (int frame = 1; near + frame <= 64; ++frame) {
        Cull({&view});
        EXPECT_EQ(Used(), near + frame) << "one far cell a frame";
    }
    ASSERT_EQ(Used(), 64);
    const float worst = Grass.Cache[63].Key;
    EXPECT_EQ(worst, priorities[63]);
    const int32_t twin = static_cast<int32_t>(CellAt(11, 9, 10));  // (+4, +5) from the view
    const int32_t kept = static_cast<int32_t>(CellAt(11, 1, 10));  // (-4, +5): visited first
    EXPECT_EQ(GrassCellPriority(static_cast<uint32_t>(twin), view), worst);
    EXPECT_GE(Grass.CellStates[static_cast<size_t>(kept)], 0) << "the first of the pair came in";
    // The same cells from then on (entries of equal keys may swap places).
    auto cachedCells = [] {
        std::set<int32_t> cells;
        for (const GrassCacheEntry& e : Grass.Cache)
            cells.insert(e.Cell);
        return cells;
    };
    const std::set<int32_t> cells = cachedCells();
    for (int frame = 0; frame < 5; ++frame) {
        Cull({&view});
        EXPECT_EQ(Grass.CellStates[static_cast<size_t>(twin)], kGrassCellUncached)
            << "a candidate as good as the worst entry is dropped";
        EXPECT_EQ(cachedCells(), cells);
    }
    EXPECT_EQ(Grass.CellStates[CellAt(11, 5, 5)], kGrassCellEmpty)
        << "a cell without planting is never proposed";
}

TEST_F(GrassCacheTest, FourViewsFillACandidateListOf256) {
    // Forward axes of length 20 make nearly every cell ahead a near cell, so
    // each view proposes its full 64.
    SetUpGrass(GridPlanting(37, 37), 1);
    const RenderView ahead = ViewAt(37, 37, 18, 18, 0.0f, 20.0f);
    const RenderView behind = ViewAt(37, 37, 18, 18, 0.0f, -20.0f);
    const RenderView right = ViewAt(37, 37, 18, 18, 20.0f, 0.0f);
    const RenderView left = ViewAt(37, 37, 18, 18, -20.0f, 0.0f);
    Cull({&ahead, &behind, &right, &left}, 8192.0f);
    EXPECT_EQ(Grass.Candidates.size(), 256u);
    ASSERT_EQ(Used(), 64);
    // Each entry's key is the priority its best proposer gave it; the cells
    // left out rank no better than the worst entry.
    for (int32_t e = 0; e < 64; ++e) {
        bool proposed = false;
        for (const RenderView* v : {&ahead, &behind, &right, &left})
            proposed = proposed || GrassCellPriority(static_cast<uint32_t>(Grass.Cache[e].Cell), *v) ==
                                       Grass.Cache[e].Key;
        EXPECT_TRUE(proposed) << e;
    }
    for (const FloatKeyPair& candidate : Grass.Candidates) {
        if (Grass.CellStates[static_cast<size_t>(candidate.value)] < 0) {
            EXPECT_GE(candidate.key, Grass.Cache[63].Key);
        }
    }
}

TEST_F(GrassCacheTest, AnEvictedCellComesBackWithTheSamePlants) {
    SetUpGrass(GridPlanting(30, 30), 2);
    const RenderView home = ViewAt(30, 30, 3, 3);
    const RenderView away = ViewAt(30, 30, 26, 26);
    const int32_t watched = static_cast<int32_t>(CellAt(30, 3, 4));
    for (int frame = 0; frame < 70; ++frame)
        Cull({&home});
    ASSERT_GE(Grass.CellStates[static_cast<size_t>(watched)], 0);
    const uint64_t before = test::HashEntry(Grass.Cache[Grass.CellStates[static_cast<size_t>(watched)]]);
    for (int frame = 0; frame < 70; ++frame)
        Cull({&away});
    EXPECT_EQ(Grass.CellStates[static_cast<size_t>(watched)], kGrassCellUncached) << "evicted";
    Cull({&home});
    ASSERT_GE(Grass.CellStates[static_cast<size_t>(watched)], 0) << "a near cell comes back at once";
    EXPECT_EQ(test::HashEntry(Grass.Cache[Grass.CellStates[static_cast<size_t>(watched)]]), before);
}

TEST_F(GrassCacheTest, NoViewsOrNoGrassDoNothing) {
    SetUpGrass(GridPlanting(5, 5), 1);
    const RenderView view = ViewAt(5, 5, 2, 2);
    CullPlanting(nullptr, 0, 1536.0f);
    const RenderView* views[] = {&view};
    CullPlanting(views, 0, 1536.0f);  // would divide the budget by zero
    EXPECT_EQ(Used(), 0);
    EXPECT_EQ(Grass.InstanceBudget, 16384);
    // A camera whose position is not a number proposes nothing.
    RenderView lost = view;
    lost.position[0] = std::nanf("");
    Cull({&lost});
    EXPECT_EQ(Used(), 0);
    ReleaseGrass();
    CullPlanting(views, 1, 1536.0f);
    EXPECT_EQ(Grass.InstanceBudget, 0);
}

TEST(SortGrassCacheEntriesTest, AscendingByKey) {
    GrassCacheEntry entries[5];
    const float keys[5] = {3.0f, -1.0f, 7.5f, 0.0f, 3.0f};
    for (int i = 0; i < 5; ++i) {
        entries[i].Key = keys[i];
        entries[i].Cell = i;
    }
    SortGrassCacheEntries(entries, 5);
    for (int i = 1; i < 5; ++i)
        EXPECT_LE(entries[i - 1].Key, entries[i].Key);
    EXPECT_EQ(entries[0].Cell, 1);
    EXPECT_EQ(entries[4].Cell, 2);
}

}  // namespace
}  // namespace bm
