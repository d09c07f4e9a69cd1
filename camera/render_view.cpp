#include "camera/render_view.h"

namespace bm {

RenderView RaceViews[kRaceViewCount];
RenderView MapView;
RenderView* CurrentView = &RaceViews[0];
int32_t ViewCount = 1;
int32_t LastCameraMode[5] = {-1, -1, -1, -1, -1};

}  // namespace bm
