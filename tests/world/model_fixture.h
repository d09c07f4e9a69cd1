#pragma once
// Models on the recording backend: a render device, a temporary game folder
// as the current folder, the model table in its start state, and checks
// that every test gives back each texture and device resource it made.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gfx/render_device.h"
#include "gfx/texture_limits.h"
#include "gfx/texture_loader.h"
#include "platform/config.h"
#include "render/render_targets.h"
#include "tests/gfx/recording_fixture.h"
#include "tests/support/model_writers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/texture_writers.h"
#include "world/model_table.h"
#include "world/model_trees.h"
#include "world/obj_values.h"

namespace bm::test {

class ModelTest : public RecordingDeviceTest {
protected:
    void SetUp() override {
        RecordingDeviceTest::SetUp();
        CurrentRenderDevice = device_;
        ClearTexLimits();
        ResetModelStateForTesting();
        FreeObjValues();
        ObjValues.loaded = true;  // no script unless a test asks for one
        particleDetail_ = Config.ParticleDetail;
        texturesAtStart_ = LoadedTextureCount();
        resourcesAtStart_ = device_->registered_count();
        currentDir_ = std::make_unique<ScopedCurrentDir>(dir.path());
    }
    void TearDown() override {
        ResetModelStateForTesting();
        TreeModels = TreeModelTable{};
        ReleaseMirrorTarget();
        FreeObjValues();
        Config.ParticleDetail = particleDetail_;
        EXPECT_EQ(LoadedTextureCount(), texturesAtStart_) << "every loaded texture was released";
        EXPECT_EQ(device_->registered_count(), resourcesAtStart_) << "every device resource was released";
        ClearTexLimits();
        currentDir_.reset();
        CurrentRenderDevice = nullptr;
        RecordingDeviceTest::TearDown();
    }

    // A 4 x 4 texture file "<folder>/<name>.PTX" ("/" separated).
    void WriteTexture(const std::string& folder, const std::string& stem, uint32_t size = 4) const {
        dir.Write(folder + "/" + stem + ".PTX", MakePtx(32, false, size, size, 1));
    }

    // The model file and its material file.
    void WriteModel(const std::string& path, const MoxData& mox, const std::string& mtl = {}) const {
        dir.Write(path + ".mox", WriteMox(mox));
        if (!mtl.empty()) dir.Write(path + ".MTL", mtl);
    }

    // "a/b" as the game path "a\b".
    static std::string GamePath(std::string path) {
        for (char& c : path)
            if (c == '/') c = '\\';
        return path;
    }

    int32_t Load(const std::string& path, const char* folder = nullptr, bool keepRestCopy = false,
                 VehicleTextureProvider* provider = nullptr, const WheelSize* wheel = nullptr) {
        return LoadModel(GamePath(path + ".mox").c_str(), folder, keepRestCopy, provider, wheel);
    }

    int32_t TexturesLoaded() const { return LoadedTextureCount() - texturesAtStart_; }
    int32_t ResourcesMade() { return device_->registered_count() - resourcesAtStart_; }

    TempDir dir;

private:
    std::unique_ptr<ScopedCurrentDir> currentDir_;
    int32_t texturesAtStart_ = 0;
    int32_t resourcesAtStart_ = 0;
    int32_t particleDetail_ = 0;
};

// One material of a given id per quad, each quad its own node-less part.
inline MoxData QuadModel(int quads = 1, uint32_t materials = 1) {
    MoxData mox;
    for (int q = 0; q < quads; ++q)
        mox.AddRectXY(static_cast<float>(q), 0.0f, static_cast<float>(q) + 1.0f, 1.0f, 0.0f,
                      static_cast<uint32_t>(q) % materials);
    for (uint32_t m = 0; m < materials; ++m)
        mox.materialIds.push_back(m + 1);
    return mox;
}

}  // namespace bm::test
