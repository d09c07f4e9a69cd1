#include "control/race_traffic.h"

#include "control/race_frame_context.h"
#include "race/race_info.h"
#include "race/race_state.h"
#include "race/replay_state.h"
#include "traffic/traffic_record.h"
#include "traffic/traffic_step.h"
#include "vehicles/car_limits.h"

namespace bm {

namespace {

TrafficStepContext StepContext(float frameTime, CarTriggers* triggers) {
    TrafficStepContext step;
    step.FrameTime = frameTime;
    step.ReplayClock = CurrentReplayState().RaceClock;
    step.TrafficDensity = RaceInfo.TrafficDensity;
    step.State = &CurrentRaceState();
    step.Cars = &Cars();
    // No rule hands every car to the computer drivers at the race's end
    // yet: only the players' cars count for the near test.
    step.RaceOver = false;
    step.Triggers = triggers;
    step.Frame = RaceFrameContextOf(frameTime).VehiclesNow();
    return step;
}

}  // namespace

TrafficRecord& RaceTraffic() {
    // Never destroyed: the program's end frees nothing of a race.
    static TrafficRecord* const record = new TrafficRecord;
    return *record;
}

ScriptVehicleLists RaceVehicleLists() {
    TrafficRecord& traffic = RaceTraffic();
    traffic.ScriptCars.clear();
    for (int32_t i = 0; i < traffic.ActiveTrafficCount; ++i)
        if (TrafficCar* car = traffic.CarAt(i)) traffic.ScriptCars.push_back(car);
    ScriptVehicleLists lists;
    lists.traffic = traffic.ScriptCars;
    return lists;
}

void UpdateRaceTraffic(float frameTime, CarTriggers* triggers) {
    UpdateTraffic(RaceTraffic(), StepContext(frameTime, triggers));
}

void StepRaceTrafficPhysics(float frameTime) {
    StepTrafficPhysics(RaceTraffic(), StepContext(frameTime, nullptr));
}

}  // namespace bm
