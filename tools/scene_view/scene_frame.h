#pragma once
// The viewer's scene: the "Demo" scenario of the game data loaded with its
// road network, race view 0 placed at a camera, and the frames of that view
// drawn as a race draws them: the grass cells and path objects brought up to
// date, the sun's shadow cascades and the world pass into the scene target,
// the post-processing into the back buffer, the present. The viewer, its
// benchmark and the pictures of the pack's tests share it.
//
// Main thread only; the graphics must be started (with the bloom targets of
// one view) and the working folder must hold the game data.

#include <cstdint>
#include <string>

#include "roads/scenario_roads.h"

namespace bm::sceneview {

// The scenario and everything made for drawing it, released in reverse.
class SceneLoad {
public:
    SceneLoad();
    SceneLoad(const SceneLoad&) = delete;
    SceneLoad& operator=(const SceneLoad&) = delete;
    ~SceneLoad();

    // Loads variant 1 (day), 2 (night) or 3 of "Demo"; false when the
    // scenario or its level did not load.
    [[nodiscard]] bool Load(int32_t variant);

private:
    ScenarioRoads roads_;
    bool loaded_ = false;
};

// Race view 0 over a width x height back buffer, at eye, looking at target
// (game units).
void PlaceSceneView(const float eye[3], const float target[3], int32_t width, int32_t height);

// The viewer's camera: a circle round the scenery that it follows slowly;
// held keys turn it faster either way or raise and lower it.
struct OrbitCamera {
    float angle = -1.57f;  // radians about the vertical, 0 towards +z
    float height = 45.0f;  // game units above the centre

    void Advance(float seconds, bool left, bool right, bool up, bool down);
    // Race view 0 at the camera, looking at the centre of the circle.
    void Place(int32_t screenWidth, int32_t screenHeight) const;
};

// The steps of one frame in their order; DrawSceneFrame runs them all.
void PrepareSceneFrame();  // the path objects and the grass cells around the view
void DrawSceneShadows();   // the frame begun, the scene target bound, the sun's cascades
void DrawSceneWorld();     // the world pass of the view into the scene target
void DrawScenePost();      // the post chain of the view into the back buffer
void PresentSceneFrame();
void DrawSceneFrame();

// The last presented frame as a 32-bit bitmap file (native path).
[[nodiscard]] bool SaveLastFrame(const std::string& path);

}  // namespace bm::sceneview
