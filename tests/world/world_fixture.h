#pragma once
// A scenario world on the recording backend: a render device, a temporary
// game folder as the current folder, the world's records in their start
// state, and the file checks in place of the road and track readers.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "camera/render_view.h"
#include "gfx/cube_maps.h"
#include "gfx/texture_limits.h"
#include "gfx/texture_loader.h"
#include "platform/log.h"
#include "race/race_info.h"
#include "tests/gfx/recording_fixture.h"
#include "tests/support/file_check_roads.h"
#include "tests/support/log_capture.h"
#include "tests/support/scenario_writers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terrain_writers.h"
#include "world/light_params.h"
#include "world/race_environment.h"
#include "world/scenario.h"
#include "world/scenario_files.h"
#include "world/scenario_loader.h"
#include "world/view_distances.h"

namespace bm::test {

// Every record of the world in its start state.
inline void ResetWorldRecords() {
    ResetScenarioStateForTesting();
    ResetLightParamsForTesting();
    FreeViewDistances();
    ClearRaceInfo(RaceInfo);
    RaceEnvironment = RaceEnvironmentState{};
    RaceViews[0] = RenderView{};
    ViewCount = 1;
}

class WorldTest : public RecordingDeviceTest {
protected:
    void SetUp() override {
        RecordingDeviceTest::SetUp();
        CurrentRenderDevice = device_;
        ClearTexLimits();
        ResetWorldRecords();
        loadedAtStart_ = LoadedTextureCount();
        currentDir_ = std::make_unique<ScopedCurrentDir>(dir.path());
        SetLogObserver(&logCapture_);
    }
    void TearDown() override {
        SetLogObserver(nullptr);
        UnloadScenario(false, roads);
        ReleaseColorMasks();
        ReleaseCrossCubeMap();
        EXPECT_EQ(LoadedTextureCount(), loadedAtStart_) << "every loaded texture was released";
        ResetWorldRecords();
        ClearTexLimits();
        currentDir_.reset();
        CurrentRenderDevice = nullptr;
        RecordingDeviceTest::TearDown();
    }

    // "Scenarios\<name>\V<variant>\" as a relative path of the temporary
    // folder, "/" separated.
    static std::string VariantFolder(const std::string& name, int variant) {
        return "Scenarios/" + name + "/V" + std::to_string(variant) + "/";
    }

    // The road network and the files of track 0.
    void WriteRoadFiles(const std::string& name, int variant, int track = 0) const {
        const std::string folder = VariantFolder(name, variant);
        char trackName[16];
        std::snprintf(trackName, sizeof trackName, "_%02d", track);
        dir.Write(folder + "Tracks/Roads.net", std::string("net"));
        dir.Write(folder + "Tracks/" + name + trackName + ".tob", std::string("tob"));
        dir.Write(folder + "Tracks/" + name + trackName + ".trk", std::string("trk"));
    }

    // The terrain mesh and tables of a scenario.
    void WriteTerrainFiles(const std::string& name, int variant, const GeoFileData& geo,
                           const QadFileData& qad) const {
        const std::string base = VariantFolder(name, variant) + name;
        dir.Write(base + ".geo", WriteGeo(geo));
        dir.Write(base + ".qad", WriteQad(qad));
    }

    // The least a scenario needs: a level file, an empty terrain and the road
    // files.
    void WriteMinimalScenario(const std::string& name, int variant, const LevelFileData& level = {}) const {
        dir.Write(VariantFolder(name, variant) + name + ".lvl", WriteLevelFile(level));
        WriteTerrainFiles(name, variant, GeoFileData{}, QadFileData{});
        WriteRoadFiles(name, variant);
    }

    bool Load(const char* name, int32_t track = 0, StepObserver* observer = nullptr) {
        return LoadScenario(name, track, roads, observer);
    }

    bool Logged(const std::string& part) const {
        for (const std::string& line : log)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    TempDir dir;
    FileCheckRoads roads;
    std::vector<std::string> log;

private:
    LogToVector logCapture_{log};
    std::unique_ptr<ScopedCurrentDir> currentDir_;
    int32_t loadedAtStart_ = 0;
};

}  // namespace bm::test
