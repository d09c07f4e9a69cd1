#pragma once
// Shared set-up of the input tests: a fake backend, the host the poll needs
// (frame time, front-end key words, no real sleeping, a quit flag), and a
// data folder and working folder of their own for the mapping files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/data_folder.h"
#include "platform/input/control_bindings.h"
#include "platform/input/input.h"
#include "platform/window/window_state.h"
#include "tests/support/fake_input_backend.h"
#include "tests/support/temp_dir.h"

namespace bm::test {

// The input host of the tests: its answers and what it was told are static
// so that the cases can set and read them directly.
struct InputTestLinks final : InputHost {
    float FrameTime() override { return frameTime; }
    bool FreeCameraMode() override { return freeCamera; }
    bool MenuOverRace() override { return menuOverRace; }
    void WriteFrontEndKeyWord(int slot, uint32_t word) override {
        keyWords[slot] = word;
        ++keyWordWrites;
    }
    void PumpMessages() override {}
    void SleepMilliseconds(uint32_t) override { ++sleeps; }

    static inline InputTestLinks& Host() {
        static InputTestLinks host;
        return host;
    }

    static inline float frameTime = 1.0f / 64.0f;
    static inline bool freeCamera = false;
    static inline bool menuOverRace = false;
    static inline uint32_t keyWords[4] = {};
    static inline int keyWordWrites = 0;
    static inline int sleeps = 0;

    static void Install() {
        frameTime = 1.0f / 64.0f;
        freeCamera = menuOverRace = false;
        QuitRequested = false;
        for (uint32_t& w : keyWords)
            w = 0xDEADu;
        keyWordWrites = 0;
        sleeps = 0;
    }
};

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_DATA_HOME");
        oldDataHome_ = old ? old : "";
        hadDataHome_ = old != nullptr;
        ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
        dir_.MakeDir("data");
        dir_.MakeDir("game");
        ResetDataFolderForTesting();
        cwd_ = std::make_unique<ScopedCurrentDir>(dir_ / "game");
        InputTestLinks::Install();
        fake_ = new FakeInputBackend();
        backend_.reset(fake_);
    }

    void TearDown() override {
        ShutdownInput();
        QuitRequested = false;
        SetBindingTextDatabase(nullptr);
        cwd_.reset();
        if (hadDataHome_) {
            ::setenv("XDG_DATA_HOME", oldDataHome_.c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
        ResetDataFolderForTesting();
    }

    // Hands the fake backend to the input system and polls until the ports
    // are filled.
    void Start(int polls = 2) {
        InitInput(std::move(backend_), InputTestLinks::Host());
        for (int i = 0; i < polls; ++i)
            PollInput(false);
    }

    void Poll(int frames = 1) {
        for (int i = 0; i < frames; ++i)
            PollInput(false);
    }

    FakeInputBackend::JoystickModel ListedPad() const {
        FakeInputBackend::JoystickModel model;
        model.name = "Listed Pad";
        model.vendorId = 0x045E;
        model.productId = 0x028E;
        model.axisMask = 0x1F;
        model.buttons = 10;
        model.listedPadNames = true;
        return model;
    }

    FakeInputBackend::JoystickModel Wheel(uint32_t subtype, uint32_t axisMask, bool ff = true) const {
        FakeInputBackend::JoystickModel model;
        model.name = "Wheel";
        model.vendorId = 0x046D;
        model.productId = 0xC24F;
        model.deviceType = MakeDeviceType(kDeviceTypeDriving, subtype);
        model.axisMask = axisMask;
        model.buttons = 16;
        model.forceFeedback = ff;
        return model;
    }

    std::string DataPath(const std::string& name) const {
        return dir_ / ("data/Korvane/BrindleMarch/" + name);
    }
    std::string GamePath(const std::string& name) const { return dir_ / ("game/" + name); }

    TempDir dir_;
    FakeInputBackend* fake_ = nullptr;
    std::unique_ptr<InputBackend> backend_;

private:
    std::unique_ptr<ScopedCurrentDir> cwd_;
    std::string oldDataHome_;
    bool hadDataHome_ = false;
};

}  // namespace bm::test
