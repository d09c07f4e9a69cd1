#pragma once
// The stunt camera of the mission scripts: the library "Engine.StuntCamera"
// (Create makes a camera object from a table of keys, Stop ends the running
// sequence now or after some seconds), the class "StuntCamera" whose method
// Play starts the object's flight, and the calls a running sequence makes
// back into the script: "StuntCamHasSuccessor" when it starts and
// "OnStuntCameraDone" when its path ends.
//
// A key table holds "time" (a number, required) and any of "pos" and
// "pos_rel" ({x, y, z}), "orient" and "orient_rel" ({x, y, z, w}), "stop"
// (any true value), "blend_rel", "blend_orient", "zoom", "tfactor" (numbers),
// "rel_index" and "orient_car" (integers). A key that gives nothing but its
// time is dropped; a table left without keys gives nil.
//
// Thread rule: main thread only.

#include <cstdint>

#include "racecamera/stunt_sequence.h"

namespace bm {

class TriggerSystem;
struct LuaBinding;
struct StuntCameraKey;

// A sequence's calls into the script state of a trigger system; without a
// state each call does nothing (and no successor follows). Every call runs
// as a protected entry of the state: an error goes to the log.
class LuaStuntCameraScript final : public StuntCameraScript {
public:
    explicit LuaStuntCameraScript(TriggerSystem& system) : system_(system) {}
    bool HasSuccessor(int32_t valueRef) override;
    void CallDone(int32_t valueRef) override;
    void Release(int32_t valueRef) override;

private:
    TriggerSystem& system_;
};

// The storage of a "StuntCamera" value: the key count, then the prepared
// keys and one all-zero key that ends the list.
struct StuntCameraValue {
    int32_t keyCount = 0;
    StuntCameraKey* keys();
    const StuntCameraKey* keys() const;
};

// The class "StuntCamera".
LuaBinding* StuntCameraClass();

// The running sequence's value is dropped without a release: the script
// state that held it closes.
void ForgetStuntCameraValue();

}  // namespace bm
