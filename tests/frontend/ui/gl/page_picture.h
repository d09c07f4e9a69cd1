/*
 * Builds a complete FrontEnd for one call, lets the caller's open function create the page in it,
 * then advances the widgets by fixed steps and draws the result. A fixed step of 1/30 s, taken 60
 * times, keeps the picture independent of real time.
 */
#pragma once
// One front-end page of a fresh career, drawn on OpenGL after two seconds
// of its animations and compared with its reference picture.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "control/race_load.h"
#include "frontend/front_end.h"
#include "frontend/ui/ui_root.h"
#include "tests/frontend/ui/gl/ui_picture.h"
#include "tests/passes/gl/picture_files.h"
#include "tests/support/fake_window_system.h"

namespace bm::test {

inline void CheckPagePicture(FakeWindowSystem& windows, const std::string& saves, const char* name,
                             int32_t language, int width, int height,
                             const std::function<Widget*(FrontEnd&)>& open) {
    SCOPED_TRACE(name);
    FrontEnd frontEnd(windows);
    frontEnd.Language = language;
    frontEnd.Database.SelectLanguage(language);
    frontEnd.Saves = SaveFolder{saves};
    frontEnd.Ui->screenAspect = static_cast<float>(width) / static_cast<float>(height);
    ResetGameState(frontEnd, "Racer");
    ASSERT_NE(open(frontEnd), nullptr);
    for (int frame = 0; frame < 60; ++frame)
        frontEnd.StepWidgets(1.0f / 30.0f);
    Picture p;
    // A fatal assertion returns from this helper and not from the calling test, which goes on with
    // its next page.
    ASSERT_TRUE(DrawUiPicture(*frontEnd.Ui, width, height, &p));
    (void)CompareWithReferenceIn(p, "tests/frontend/ui/gl/reference", name);
    // The session is reached through frontEnd, so it is unloaded while that object still lives.
    UnloadRace(SessionOf(frontEnd), false);
    CloseLoaderHandle();
}

}  // namespace bm::test
