// The data pack's sounds as the race loads them: every sample the race's
// loading asks for (the race's own, each car's, the scenario's emitters and
// objects) is in the pack and sounds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/sound_system.h"
#include "tests/support/log_capture.h"
#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"
#include "tools/race_run/race_run.h"

namespace bm::race_run {
namespace {

// The sample bank right after the load.
class BankAfterLoad final : public RaceRunObserver {
public:
    void AfterFrame(int32_t frame) override {
        if (frame != 0) return;
        const RaceSamples& race = CurrentRaceSamples();
        for (int32_t k = 0; k < kRaceSampleCount; ++k) {
            if (race.samples[k] < 0) missingRaceSamples.push_back(k);
        }
        const SoundState& s = SoundSystem::State();
        for (int32_t i = 0; i < s.sampleCount; ++i) {
            const SoundSample& e = s.samples[i];
            if (!e.inUse) continue;
            ++loaded;
            // The loudest value of the sample's first copy.
            int32_t peak = 0;
            for (int32_t f = 0; f < e.frames; ++f) {
                const int32_t v =
                    e.eightBit != 0 ? e.pcm8[static_cast<size_t>(f)] * 256 : e.pcm16[static_cast<size_t>(f)];
                peak = std::max(peak, std::abs(v));
            }
            if (peak < 3000) quiet.push_back(e.name);
        }
    }
    std::vector<int32_t> missingRaceSamples;
    std::vector<std::string> quiet;
    int32_t loaded = 0;
};

std::string Join(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += name + " ";
    return text;
}

// Both pack cars (the second with its trailer) with opponents: no sample
// the load asks for is missing, and none of those loaded is (nearly) silent.
TEST(PackSounds, EverySampleTheRaceAsksForIsInThePackAndSounds) {
    test::TempDir dir;
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    for (const int32_t car : {1, 2}) {
        BankAfterLoad bank;
        RaceRunOptions options;
        options.gameFolder = dir.path();
        options.car = car;
        options.opponents = 2;
        options.frames = 1;
        options.noTrace = true;
        options.observer = &bank;
        test::LogCapture log;
        const RaceRunResult run = RunHeadlessRace(options);
        ASSERT_TRUE(run.loaded) << run.error;
        std::vector<std::string> missing;
        for (const std::string& line : log.lines()) {
            if (line.find("cannot load sample") != std::string::npos) missing.push_back(line);
        }
        EXPECT_TRUE(missing.empty()) << "car " << car << ": " << Join(missing);
        EXPECT_TRUE(bank.missingRaceSamples.empty())
            << "car " << car << ": race sample " << bank.missingRaceSamples.front();
        EXPECT_GT(bank.loaded, kRaceSampleCount / 2);
        EXPECT_TRUE(bank.quiet.empty()) << "car " << car << ": " << Join(bank.quiet);
    }
}

}  // namespace
}  // namespace bm::race_run
