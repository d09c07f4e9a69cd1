// The flare pool: the four lists, what a full pool gives up, directional
// flares and the release of a frame.

#include <gtest/gtest.h>

#include "tests/effects/effects_fixture.h"

namespace bm {
namespace {

using test::EffectsTest;

constexpr float kCamera[3] = {0.0f, 0.0f, 0.0f};
constexpr float kUp[3] = {0.0f, 1.0f, 0.0f};

void Queue(float x, int32_t list, int16_t owner = -1, float size = 1.0f, const float* direction = kUp) {
    const float p[3] = {x, 0.0f, 10.0f};
    AddLightFlare(p, direction, size, 0xFF808080u, owner, list, kCamera);
}

// The x positions of a list's flares, head first.
std::vector<float> Positions(int32_t list) {
    std::vector<float> out;
    for (int32_t i = LightFlares.lists[list].head; i >= 0 && out.size() <= kFlareCapacity;
         i = LightFlares.flares[i].next)
        out.push_back(LightFlares.flares[i].position[0]);
    return out;
}

int32_t TotalRecords() {
    int32_t n = 0;
    for (int32_t l = 0; l < kFlareLists; ++l)
        n += FlareListLength(l);
    return n;
}

using LightFlareTest = EffectsTest;

TEST_F(LightFlareTest, TheLoadLeavesEveryRecordFreeInOrder) {
    EXPECT_EQ(LightFlares.lists[0].head, 0);
    EXPECT_EQ(LightFlares.lists[0].tail, kFlareCapacity - 1);
    EXPECT_EQ(FlareListLength(0), kFlareCapacity);
    for (int32_t l = 1; l < kFlareLists; ++l)
        EXPECT_EQ(LightFlares.lists[l].head, -1);
}

TEST_F(LightFlareTest, SizesOfZeroOrLessAndListsOutsideOneToThreeQueueNothing) {
    Queue(1.0f, 3, -1, 0.0f);
    Queue(1.0f, 3, -1, -2.0f);
    Queue(1.0f, 0);
    Queue(1.0f, 4);
    EXPECT_EQ(FlareListLength(0), kFlareCapacity);
    Queue(1.0f, 2);
    EXPECT_EQ(Positions(2), std::vector<float>{1.0f});
}

// With 1024 flares on list 3 a further list-3 flare is dropped, while a
// list-1 flare takes the oldest list-3 flare.
TEST_F(LightFlareTest, AFullPoolGivesTheOldestLessImportantFlareToAMoreImportantOne) {
    for (int32_t i = 0; i < kFlareCapacity; ++i)
        Queue(static_cast<float>(i), 3);
    EXPECT_EQ(FlareListLength(0), 0);
    Queue(5000.0f, 3);
    EXPECT_EQ(FlareListLength(3), kFlareCapacity);
    EXPECT_EQ(Positions(3).back(), 1023.0f);
    Queue(6000.0f, 1);
    EXPECT_EQ(Positions(1), std::vector<float>{6000.0f});
    EXPECT_EQ(Positions(3).front(), 1.0f);  // flare 0 was taken
    Queue(7000.0f, 2);
    EXPECT_EQ(Positions(2), std::vector<float>{7000.0f});
    EXPECT_EQ(Positions(3).front(), 2.0f);
    EXPECT_EQ(TotalRecords(), kFlareCapacity);
}

// A list-2 flare takes from list 3 only, never from list 1.
TEST_F(LightFlareTest, AFullPoolNeverTakesFromAMoreImportantList) {
    for (int32_t i = 0; i < kFlareCapacity; ++i)
        Queue(static_cast<float>(i), 1);
    Queue(9000.0f, 2);
    EXPECT_EQ(FlareListLength(2), 0);
    EXPECT_EQ(FlareListLength(1), kFlareCapacity);
}

// A directional flare is queued only when the camera is on its lit side:
// not from behind, not at exactly 90 degrees.
TEST_F(LightFlareTest, DirectionalFlaresNeedTheCameraOnTheirLitSide) {
    struct Case {
        float direction[3];
        bool queued;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, -1.0f}, true},  // towards the camera
        {{0.0f, 0.0f, 1.0f}, false},  // away from it
        {{1.0f, 0.0f, 0.0f}, false},  // at 90 degrees
        {{0.0f, 0.6f, -0.8f}, true},
    };
    for (const Case& c : cases) {
        ResetFlarePool();
        Queue(0.0f, 3, kDirectionalFlareOwner, 1.0f, c.direction);
        EXPECT_EQ(FlareListLength(3), c.queued ? 1 : 0)
            << c.direction[0] << " " << c.direction[1] << " " << c.direction[2];
        // A plain flare of the same lamp is queued whichever way it points.
        Queue(0.0f, 3, -1, 1.0f, c.direction);
        EXPECT_EQ(FlareListLength(3), c.queued ? 2 : 1);
    }
}

TEST_F(LightFlareTest, ReleasingTakesOnlyDirectionalFlaresOffTheQueues) {
    const float towards[3] = {0.0f, 0.0f, -1.0f};
    Queue(1.0f, 1, 3);
    Queue(2.0f, 1, kDirectionalFlareOwner, 1.0f, towards);
    Queue(3.0f, 1, -1);
    Queue(4.0f, 3, kDirectionalFlareOwner, 1.0f, towards);
    Queue(5.0f, 3, kDirectionalFlareOwner, 1.0f, towards);
    Queue(6.0f, 2, 0x401);
    ReleaseDirectionalFlares();
    EXPECT_EQ(Positions(1), (std::vector<float>{1.0f, 3.0f}));
    EXPECT_EQ(Positions(2), std::vector<float>{6.0f});
    EXPECT_TRUE(Positions(3).empty());
    EXPECT_EQ(LightFlares.lists[3].tail, -1);
    EXPECT_EQ(LightFlares.flares[LightFlares.lists[1].tail].position[0], 3.0f);
    EXPECT_EQ(FlareListLength(0), kFlareCapacity - 3);
    // The released records went to the end of the free list.
    EXPECT_EQ(LightFlares.flares[LightFlares.lists[0].tail].position[0], 5.0f);
    EXPECT_EQ(TotalRecords(), kFlareCapacity);
}

TEST_F(LightFlareTest, TheFrameStartAppendsTheQueuesToTheFreeListInOrder) {
    Queue(3.0f, 3);
    Queue(1.0f, 1);
    Queue(2.0f, 2);
    Queue(4.0f, 1);
    ClearFlareLists();
    for (int32_t l = 1; l < kFlareLists; ++l)
        EXPECT_EQ(FlareListLength(l), 0);
    const std::vector<float> free = Positions(0);
    ASSERT_EQ(free.size(), static_cast<size_t>(kFlareCapacity));
    EXPECT_EQ(std::vector<float>(free.end() - 4, free.end()), (std::vector<float>{1.0f, 4.0f, 2.0f, 3.0f}));
}

}  // namespace
}  // namespace bm
