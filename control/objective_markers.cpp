#include "control/objective_markers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "control/objectives.h"
#include "passes/model_pass.h"
#include "race/marker_targets.h"
#include "world/model_table.h"

namespace bm {

void RefreshMarkerTargets() {
    MarkerTargets& targets = CurrentMarkerTargets();
    targets.Clear();
    for (const auto& [name, objective] : Objectives().Active) {
        int32_t car = -1;
        float size = 0.0f;
        if (objective != nullptr && objective->GetMarkerTarget(car, size)) targets.Add(car, size);
    }
}

int32_t DrawObjectiveTargetMarkers(const RenderView& view, const WorldPassInputs& inputs,
                                   const int32_t (&models)[8], float clock) {
    const float c = std::cos(2.0f * clock);
    const float s = std::sin(2.0f * clock);
    const float turn[9] = {c, 0.0f, -s, 0.0f, 1.0f, 0.0f, s, 0.0f, c};
    const float lift = 50.0f + 25.0f * std::sin(4.0f * clock);
    int32_t drawn = 0;
    for (const auto& [name, objective] : Objectives().Active) {
        ObjectiveTargetPosition target;
        if (objective == nullptr || !objective->GetTargetPosition(target)) continue;
        if ((target.Flags & kTargetMarker) == 0) continue;
        const int32_t model = models[std::clamp<int32_t>(target.Car, 0, 7)];
        if (ModelAt(model) == nullptr) continue;
        if (drawn == 0) BeginObjectPass(view, inputs, false);
        const float* p = target.Position;
        DrawWholeModel(p[0], p[1] + lift, p[2], 5.0f, turn, model, 0.0f, nullptr, 1.0f, -1, false);
        ++drawn;
    }
    if (drawn > 0) EndObjectPass();
    return drawn;
}

}  // namespace bm
