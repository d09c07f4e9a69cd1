/*
 * Checks how two recorded samples are blended at a fraction between them, first for whole
 * snapshots, then for frames of loose objects. The tests overwrite the fields of interest in both
 * samples and read the result from a third object. The argument orders differ: InterpolateSnapshot
 * takes earlier, later, output, while InterpolateLooseProps takes output, current, previous.
 */
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "replay/replay_blend.h"
#include "tests/support/replay_world.h"

namespace bm {
namespace {

constexpr float kTurn = 6.28318530717958647692f;

struct BlendWorld {
    BlendWorld() : layout(test::SmallReplayLayout()) {
        test::FillReplaySnapshot(layout, 0.0f, *a);
        test::FillReplaySnapshot(layout, 1.0f, *b);
    }
    ReplayLayout layout;
    std::unique_ptr<ReplaySnapshot> a = std::make_unique<ReplaySnapshot>();
    std::unique_ptr<ReplaySnapshot> b = std::make_unique<ReplaySnapshot>();
    std::unique_ptr<ReplaySnapshot> out = std::make_unique<ReplaySnapshot>();
};

TEST(ReplayBlend, AFastCarWheelKeepsTurningForward) {
    BlendWorld w;
    // 100 rad/s for 0.2 s: over three turns between the samples.
    ReplayWheelSample& wa = w.a->Cars[0].Wheels[0];
    ReplayWheelSample& wb = w.b->Cars[0].Wheels[0];
    wa.Angle = 0.0f;
    wa.Spin = wb.Spin = 100.0f;
    // The stored angle is wrapped: 20 rad less three turns is about 1.15. The blend has to recover
    // the lost turns from the spin, 100 x 0.2 = 20 rad.
    wb.Angle = std::fmod(20.0f, kTurn);
    struct Case {
        float t;
        float angle;  // unwrapped: 20 x t
    };
    for (const Case c : {Case{0.25f, 5.0f}, Case{0.5f, 10.0f}, Case{0.75f, 15.0f}}) {
        InterpolateSnapshot(*w.a, *w.b, *w.out, c.t, false, 0.2f, w.layout);
        const ReplayWheelSample& wheel = w.out->Cars[0].Wheels[0];
        EXPECT_NEAR(wheel.Angle, std::fmod(c.angle, kTurn), 1e-4f) << c.t;
        // 4 rad in the last 0.04 s: the wheel passed 0 once.
        const float v = (100.0f * 0.04f - wheel.Angle) / kTurn;
        // At 5 rad v is about -0.16, giving 0 turns; at 10 rad (3.72 wrapped) it is 0.05 and at 15
        // rad (2.43 wrapped) 0.25, both giving 1.
        EXPECT_EQ(wheel.Turns, static_cast<int32_t>(std::floor(v)) + 1) << c.t;
    }
    // Playback turns through the whole turns the frame carries.
    wa.Angle = 0.5f;
    wb.Angle = 1.0f;
    wb.Turns = 1;
    // The end angle counts as one turn plus 1, about 7.28, so halfway from 0.5 is 3.89.
    InterpolateSnapshot(*w.a, *w.b, *w.out, 0.5f, true, 0.04f, w.layout);
    EXPECT_NEAR(w.out->Cars[0].Wheels[0].Angle, (kTurn + 1.0f) * 0.5f + 0.25f, 1e-5f);
}

TEST(ReplayBlend, NearestValuesSwitchAtHalfAndTrafficThatJumpedIsNotContinuous) {
    BlendWorld w;
    w.a->Cars[0].DisplayFlags = 1;
    w.b->Cars[0].DisplayFlags = 2;
    w.a->Traffic[0].DisplayFlags = 0x4000;
    w.b->Traffic[0].DisplayFlags = 0x4000;
    struct Case {
        float t;
        float bJump;
        uint16_t flags;
        uint8_t continuous;
    };
    const Case cases[] = {
        {0.49f, 0.0f, 1, 1},  {0.5f, 0.0f, 2, 1}, {0.5f, 49.0f, 2, 1},  // 49.x units: still the same car
        {0.5f, 51.0f, 2, 0},   // moved back into the traffic far away
        {0.1f, 100.0f, 1, 0},  // hidden at every fraction between the two
    };
    for (const Case& c : cases) {
        // Only x differs, so bJump is the whole distance; it is judged between the samples,
        // whatever the fraction.
        w.b->Traffic[0].Position[0] = w.a->Traffic[0].Position[0] + c.bJump;
        w.b->Traffic[0].Position[1] = w.a->Traffic[0].Position[1];
        w.b->Traffic[0].Position[2] = w.a->Traffic[0].Position[2];
        InterpolateSnapshot(*w.a, *w.b, *w.out, c.t, false, 0.04f, w.layout);
        EXPECT_EQ(w.out->Cars[0].DisplayFlags, c.flags) << c.t;
        EXPECT_EQ(w.out->Traffic[0].Continuous, c.continuous) << c.bJump;
    }
    // The cyclic phase wraps forward; the state counter rounds half up.
    w.a->Traffic[0].Phase = 0.9f;
    // Forward from 0.9 to 0.1 is 0.2 through the wrap at 1: at 0.75 that gives 0.9 + 0.15 = 1.05,
    // wrapped to 0.05.
    w.b->Traffic[0].Phase = 0.1f;
    // The word packs two numbers, one in the low six bits and one above, so each is blended alone.
    // Blending the whole word, 643 to 708, would give 659 at 0.25, which unpacks to 19 and 10.
    w.a->Traffic[0].LightWord = static_cast<uint16_t>(3 | 10 << 6);
    w.b->Traffic[0].LightWord = static_cast<uint16_t>(4 | 11 << 6);
    InterpolateSnapshot(*w.a, *w.b, *w.out, 0.75f, false, 0.04f, w.layout);
    EXPECT_NEAR(w.out->Traffic[0].Phase, 0.05f, 1e-6f);
    InterpolateSnapshot(*w.a, *w.b, *w.out, 0.5f, false, 0.04f, w.layout);
    EXPECT_EQ(w.out->Traffic[0].LightWord, 4 | 11 << 6);
    InterpolateSnapshot(*w.a, *w.b, *w.out, 0.25f, false, 0.04f, w.layout);
    EXPECT_NEAR(w.out->Traffic[0].Phase, 0.95f, 1e-6f);
    EXPECT_EQ(w.out->Traffic[0].LightWord, 3 | 10 << 6);
}

TEST(ReplayBlend, TrailerExtensionsBlendOnlyWhenOutInBoth) {
    BlendWorld w;
    ReplayTrailerSample& a = w.a->Trailers[1];
    ReplayTrailerSample& b = w.b->Trailers[1];
    a.Extension[0] = 0.0f;
    b.Extension[0] = 0.8f;
    a.Extension[1] = 0.4f;
    b.Extension[1] = 0.8f;
    // Extension 0 starts from 0, so it stays 0 at halfway instead of showing 0.4; extension 1 is
    // above 0 in both samples and gives 0.6.
    InterpolateSnapshot(*w.a, *w.b, *w.out, 0.5f, false, 0.04f, w.layout);
    EXPECT_EQ(w.out->Trailers[1].Extension[0], 0.0f);
    EXPECT_NEAR(w.out->Trailers[1].Extension[1], 0.6f, 1e-6f);
}

class FixedRestPoses final : public LoosePropRestPoses {
public:
    void RestPose(LoosePropSample& sample) override {
        sample.Position[0] = 500.0f;
        sample.Position[1] = 0.0f;
        sample.Position[2] = 0.0f;
        ++calls;
    }
    int calls = 0;
};

TEST(ReplayBlend, AnObjectKnockedLooseMovesAwayFromItsPlace) {
    auto a = std::make_unique<LoosePropFrame>();
    auto b = std::make_unique<LoosePropFrame>();
    auto out = std::make_unique<LoosePropFrame>();
    test::FillLoosePropFrame(0, 0, 0.0f, *a);
    test::FillLoosePropFrame(3, 1, 0.0f, *b);
    b->Props[3].Position[0] = 520.0f;
    a->FrameTag = 7;
    FixedRestPoses poses;
    // The object was not loose in a, so the blend starts from its rest pose: halfway from 500 to
    // 520 is 510. The previous frame is modified too, its FrameTag becoming -1, so a is filled
    // again before reuse.
    InterpolateLooseProps(*out, *b, *a, 0.5f, &poses);
    EXPECT_EQ(poses.calls, 1);
    EXPECT_EQ(out->Props[3].State, 1);
    EXPECT_EQ(out->Props[3].Position[0], 510.0f);
    EXPECT_EQ(a->FrameTag, -1);
    EXPECT_EQ(out->Props[4].State, 0);
    // Freed between the samples: shown as the current sample says.
    test::FillLoosePropFrame(0, 0, 0.0f, *a);
    // a is now the current frame and b the previous one. No rest pose is asked for, as the total
    // of 2 below confirms.
    InterpolateLooseProps(*out, *a, *b, 0.5f, &poses);
    EXPECT_EQ(out->Props[3].State, 0);
    // Another object in the same slot starts from its own place.
    test::FillLoosePropFrame(3, 1, 0.0f, *a);
    a->Props[3].Object = 9;
    // Blending two different objects would slide one into the other's place, so the rest pose is
    // asked for again.
    InterpolateLooseProps(*out, *b, *a, 0.5f, &poses);
    EXPECT_EQ(poses.calls, 2);
    EXPECT_EQ(out->Props[3].Object, b->Props[3].Object);
}

}  // namespace
}  // namespace bm
