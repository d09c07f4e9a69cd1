// The physics debug boxes on OpenGL: one box body seen from a corner,
// against the reference picture reference/physics_debug_box.bmp (99.5 % of
// the pixels within 3/255 on every colour channel). After an intended change
// of the picture remake it with
//
//   BM_UPDATE_REFERENCES=1 SDL_VIDEODRIVER=offscreen
//     build/test/tests/passes/gl/test_passes_gl --gtest_filter='PhysicsDebugGlTest.*'
//
// (one command line) and look at the new picture before committing it.

#include <gtest/gtest.h>

#include "camera/render_view.h"
#include "passes/physics_debug.h"
#include "physics/collision_shape.h"
#include "physics/rigid_body.h"
#include "render/frame_constants.h"
#include "render/shared_states.h"
#include "tests/passes/gl/passes_gl_fixture.h"

namespace bm {
namespace {

using test::Picture;

constexpr int32_t kDebugPictureWidth = 128;
constexpr int32_t kDebugPictureHeight = 96;

class PhysicsDebugGlTest : public test::PassesGlTest {};

TEST_F(PhysicsDebugGlTest, ABoxSeenFromACornerShowsThreeFaces) {
    if (!StartGraphics(kDebugPictureWidth, kDebugPictureHeight)) GTEST_SKIP() << "no OpenGL";
    // A body of 2 x 1 x 3 m at (0, 1, 0) m, turned -30 degrees about y.
    ConvexShape box;
    box.SetBox({2.0f, 1.0f, 3.0f});
    FinishShapeList(&box);
    RigidBody body;
    body.shapes = &box;
    body.position = {0.0f, 1.0f, 0.0f};
    body.orientation[1] = -0.25881904f;
    body.orientation[3] = 0.96592583f;
    body.UpdateDerived();
    body.UpdateWorldShapes();

    // Seen from above its +x, +y, -z corner.
    RenderView& view = RaceViews[0];
    test::PlaceCamera(view, 9.0f, 38.0f, -34.0f, -0.2f, -0.62f, 0.75f, kDebugPictureWidth,
                      kDebugPictureHeight);
    PushTarget(kDebugPictureWidth, kDebugPictureHeight);
    RenderDevice* device = CurrentRenderDevice;
    device->ClearViewport(kClearTarget | kClearZBuffer, 0xFF202020u, 1.0f);
    device->SetDepthStencilState(SharedStates.DepthTestWrite);
    device->SetRasterizerState(SharedStates.CullNone);
    SetFrameConstants(view);
    const RigidBody* bodies[] = {&body, nullptr};
    DrawPhysicsDebugBoxes(bodies);
    const Picture actual = ReadTarget(target_);

    // Three faces show: +x red, +y green and -z dark blue; the rest is the
    // clear colour.
    int red = 0, green = 0, blue = 0;
    for (size_t i = 0; i < actual.bgra.size(); i += 4) {
        const uint8_t b = actual.bgra[i], g = actual.bgra[i + 1], r = actual.bgra[i + 2];
        red += r > 200 && g < 30 && b < 30 ? 1 : 0;
        green += g > 200 && r < 30 && b < 30 ? 1 : 0;
        blue += b > 100 && b < 150 && r < 30 && g < 30 ? 1 : 0;
    }
    EXPECT_GT(red, 100);
    EXPECT_GT(green, 100);
    EXPECT_GT(blue, 100);

    if (!test::CompareWithReference(actual, "physics_debug_box"))
        GTEST_SKIP() << "wrote the reference picture";
}

}  // namespace
}  // namespace bm
