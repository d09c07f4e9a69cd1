#pragma once
// The scenario's own sounds: the two one-shot sounds each scene object type
// may name (the crash handlers play them when such objects are hit), and the
// ambient emitters of the level: points that loop a sound or repeat a
// one-shot at random intervals, heard within a range of the camera of the
// view the race sound names.
//
// An emitter's range R (level file) decides both when it sounds and how the
// mixer fades it: the estimate here, (2.66 R / (d + 2.66 R))^2 x volume, starts
// and stops the voice; the mixer's reference distance is 10 R metres. An
// emitter with a range of 0 or less stays silent.
//
// Thread rule: the loads on the race loading thread while the main thread
// shows the loading page; the update on the main thread.

namespace bm {

// Every object type's two sample ids -1; a type of sound class (its loose
// class) above 1 loads its non-empty names as "Sounds\<name>.wav", one-shots.
void LoadObjectTypeSounds();
// Every emitter with a name loads "Sounds\<name>.wav": looped, or a one-shot
// for an emitter of repeated one-shots (flags bit 0).
void LoadAmbientEmitterSounds();
// One frame of the emitters, from the race sound, heard from the camera at
// camera (game units).
void UpdateAmbientSounds(float frameTime, const float camera[3]);

}  // namespace bm
