/*
 * Provides the shared tuning record and copies the camera projection values into it from the
 * configuration settings.
 */
#include "race/race_tunables.h"

#include "platform/config.h"

namespace bm {

RaceTunables::RaceTunables() {
    // Default-constructed settings supply the projection defaults, replacing the zeros of the
    // member initialisers until the configuration is taken.
    TakeProjection(ConfigSettings{});
}

void RaceTunables::TakeProjection(const ConfigSettings& config) {
    BaseProjVal = config.StartProj;
    BaseProjSpeed = config.StartSpeed;
    EndProjVal = config.EndProj;
    EndProjSpeed = config.EndSpeed;
    BaseProjValH = config.StartProjH;
    BaseProjSpeedH = config.StartSpeedH;
    EndProjValH = config.EndProjH;
    EndProjSpeedH = config.EndSpeedH;
}

RaceTunables& Tunables() {
    static RaceTunables tunables;
    return tunables;
}

}  // namespace bm
