// Copying views and their HUD screen parts: the destination's elements are
// deleted (each unlinks itself), the settings come from the source, and the
// source keeps its own elements.
#include <gtest/gtest.h>

#include "camera/render_view.h"

namespace bm {
namespace {

// Each destruction adds one to a counter owned by the test, so the tests can count deletions
// without touching a deleted element. The counter must outlive the elements, which is why it is
// declared first in both tests.
struct CountedElement final : HudElementLink {
    explicit CountedElement(int* deleted) : deleted_(deleted) {}
    ~CountedElement() override { ++*deleted_; }

private:
    int* deleted_;
};

TEST(HudScreenCopy, AssignDeletesEveryElementOfTheDestinationAndCopiesTheSettings) {
    int deleted = 0;
    HudScreen destination;
    for (int i = 0; i < 3; ++i)
        (new CountedElement(&deleted))->AttachTo(destination.elements);
    ASSERT_EQ(destination.elements.Count(), 3);

    HudScreen source;
    source.viewWidth = 256.0f;
    source.layoutHeight = 600.0f;
    source.unitScaleX = 0.5f;
    // This element lives on the stack and is declared after the source. It is therefore destroyed
    // first and can unlink itself while the list still exists. Had the assignment taken it over,
    // the destination would hold an object it must not delete.
    CountedElement kept(&deleted);
    kept.AttachTo(source.elements);

    AssignHudScreen(destination, source);
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(destination.elements.Count(), 0);
    EXPECT_EQ(destination.elements.first, nullptr);
    EXPECT_EQ(destination.viewWidth, 256.0f);
    EXPECT_EQ(destination.layoutHeight, 600.0f);
    EXPECT_EQ(destination.unitScaleX, 0.5f);
    EXPECT_EQ(source.elements.Count(), 1) << "the source keeps its element";
    EXPECT_EQ(kept.list(), &source.elements);

    HudScreen fresh;
    CopyHudScreen(fresh, source);
    EXPECT_EQ(fresh.elements.Count(), 0);
    EXPECT_EQ(fresh.viewWidth, 256.0f);
}

TEST(HudScreenCopy, CopyCameraCopiesTheViewAndLeavesItsListEmpty) {
    int deleted = 0;
    RenderView source;
    source.position[1] = 12.0f;
    source.followedCar = 5;
    source.mirrored = true;
    source.deviceViewport.width = 128;
    source.hud.viewHeight = 96.0f;
    (new CountedElement(&deleted))->AttachTo(source.hud.elements);
    {
        // The copy lives in an inner block so that it is destroyed before the last two checks.
        // They show that its destruction does not reach the source's element.
        RenderView copy;
        (new CountedElement(&deleted))->AttachTo(copy.hud.elements);
        RenderView& result = CopyCamera(source, copy);
        EXPECT_EQ(&result, &copy);
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(copy.position[1], 12.0f);
        EXPECT_EQ(copy.followedCar, 5);
        EXPECT_TRUE(copy.mirrored);
        EXPECT_EQ(copy.deviceViewport.width, 128);
        EXPECT_EQ(copy.hud.viewHeight, 96.0f);
        EXPECT_EQ(copy.hud.elements.Count(), 0);
        // The list is already empty here, so this covers the settings, not the elements.
        CopyCamera(copy, copy);
        EXPECT_EQ(copy.followedCar, 5) << "a view copied onto itself stays";
    }
    EXPECT_EQ(source.hud.elements.Count(), 1);
    EXPECT_EQ(deleted, 1);
}

}  // namespace
}  // namespace bm
