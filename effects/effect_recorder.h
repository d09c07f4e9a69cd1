#pragma once
// The replay recorder as the effects see it: every cloud spawned and every
// skid mark stored is handed to it. The replay implements it and decides
// whether to keep what it is given (it keeps nothing while it plays back,
// while recording is off and once its frames are full); the race hands it to
// every spawn in the spawn's EffectMoment (effects/effect_step.h). Without
// one nothing is recorded.
//
// Main thread only.

namespace bm {

struct Cloud;
struct SkidMark;

class EffectRecorder {
public:
    // A cloud as SpawnCloud made it (EncodeCloudRecord turns it into the
    // replay's record).
    virtual void RecordCloud(const Cloud& cloud) = 0;
    // A mark stored in the skid ring at storedTime, started at startTime
    // (BuildSkidRecord turns it into the replay's record).
    virtual void RecordSkid(const SkidMark& mark, float storedTime, float startTime) = 0;

protected:
    ~EffectRecorder() = default;
};

}  // namespace bm
