// Script sounds: clips loaded through the resolver by loader threads, the
// speakers, and the clip values' destruction.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "script/script_sounds.h"
#include "tests/script/script_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_writer.h"

namespace bm {
namespace {

class ScriptSoundsTest : public test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        const std::vector<int16_t> tone = test::SineTone(2000, 440.0, 22050, 0.5);
        dir.Write("Sounds/Tone.wav", test::MonoWav16(tone, 22050));
        dir.Write("Sounds/Text.wav", std::string("not a wave file at all"));
        // A file over the size limit (sparse: its bytes are never written).
        const std::string big = dir.Write("Sounds/Big.wav", std::string("RIFF\0\0\0\0WAVE", 12));
        std::filesystem::resize_file(big, kScriptClipMaxBytes + 1);
        clipsBefore = LiveScriptClips();
    }
    void TearDown() override {
        StopAllSpeakers();
        system.Clear(false, false);  // the collector destroys the clips
        EXPECT_EQ(LiveScriptClips(), clipsBefore);
    }
    test::TempDir dir;
    test::ScopedCurrentDir cwd{dir.path()};
    int32_t clipsBefore = 0;
};

TEST_F(ScriptSoundsTest, LoadGivesASoundWithOrWithoutData) {
    const std::string longName = "Sounds\\" + std::string(260, 'a') + ".wav";
    struct Case {
        std::string name;
        bool data;
    };
    const Case cases[] = {
        {"Sounds\\tone.WAV", true},  {"Sounds\\Text.wav", false},    {"Sounds\\Big.wav", false},
        {"Sounds\\None.wav", false}, {"..\\..\\etc\\passwd", false}, {"/etc/passwd", false},
        {longName, false},
    };
    for (const Case& c : cases) {
        lua_pushstring(L(), c.name.c_str());
        lua_setglobal(L(), "name");
        ASSERT_TRUE(
            Run("s = Engine.Sound.Load(name)\nt = s:Type()\ns:Play()\ns:Play()\ns:Stop()\ns:SetVolume(3)"))
            << c.name << log.Text();
        EXPECT_EQ(Global("t"), "Sound");
        lua_getglobal(L(), "s");
        auto* clip = static_cast<ScriptSound*>(TestObjectOf(L(), -1, SoundClass()));
        lua_pop(L(), 1);
        ASSERT_NE(clip, nullptr);
        EXPECT_FALSE(clip->Loading()) << c.name;  // Load returns a loaded clip
        // Without a sound output the first play keeps the data (no buffer).
        EXPECT_EQ(clip->HasData(), c.data) << c.name;
    }
    ASSERT_TRUE(Run("a = Engine.Sound.Load()\nb = Engine.Sound.Load(1)\nc = Engine.Sound.Load('x', 'y')"));
    EXPECT_EQ(Global("a") + Global("b") + Global("c"), "nilnilnil");
}

TEST_F(ScriptSoundsTest, OnlyTheCollectorDestroysASoundAndOnlyOnce) {
    ASSERT_TRUE(Run("s = Engine.Sound.Load('Sounds\\\\Tone.wav')"));
    EXPECT_EQ(LiveScriptClips(), clipsBefore + 1);
    EXPECT_FALSE(Run("s:__delete()"));
    EXPECT_FALSE(Run("getmetatable(s).__gc(s)"));
    EXPECT_FALSE(Run("s:SetVolume('x')"));
    EXPECT_NE(log.lines().back().find("Missions\\t.lua:1: Required Parameter for SetVolume is a number!"),
              std::string::npos);
    EXPECT_FALSE(Run("s.Play(RaceInfos)"));
    EXPECT_EQ(LiveScriptClips(), clipsBefore + 1);
    ASSERT_TRUE(Run("s = nil\ncollectgarbage()\ncollectgarbage()"));
    EXPECT_EQ(LiveScriptClips(), clipsBefore);
}

TEST_F(ScriptSoundsTest, SpeakersLoadOnThreadsAndGoWhenDone) {
    // More speakers than loader threads: the rest are read at once.
    ASSERT_TRUE(
        Run("for i = 1, 10 do Engine.Sound.PlaySpeaker('Sounds\\\\Tone.wav') end\n"
            "Engine.Sound.PlaySpeaker('Sounds\\\\Missing.wav')\nEngine.Sound.PlaySpeaker(5)"));
    EXPECT_EQ(SpeakerCount(), 11u);
    EXPECT_EQ(LiveScriptClips(), clipsBefore + 11);
    ApplySpeakerVolume();
    // Without a sound output nothing plays: each speaker goes once loaded.
    WaitForSpeakerLoaders();
    UpdateSpeakers();
    EXPECT_EQ(SpeakerCount(), 0u);
    EXPECT_EQ(LiveScriptClips(), clipsBefore);
    // StopSpeaker waits for loaders that still run.
    ASSERT_TRUE(Run("Engine.Sound.PlaySpeaker('Sounds\\\\Tone.wav')\nEngine.Sound.StopSpeaker()"));
    EXPECT_EQ(SpeakerCount(), 0u);
    ASSERT_TRUE(Run("Engine.Sound.PlaySpeaker('Sounds\\\\Tone.wav')\nEngine.CancelDialogs()"));
    EXPECT_EQ(SpeakerCount(), 0u);
}

// The clips' file bytes have a budget: four clips of the largest size fill
// it, a fifth gets no data (one log line says why), and a clip given back
// makes room again.
TEST_F(ScriptSoundsTest, ClipBytesBeyondTheBudgetAreRefused) {
    ASSERT_EQ(kScriptClipBudgetBytes, 4 * kScriptClipMaxBytes);
    // A sparse file of the largest size: its bytes are never written.
    const std::string full = dir.Write("Sounds/Full.wav", std::string("RIFF\0\0\0\0WAVE", 12));
    std::filesystem::resize_file(full, kScriptClipMaxBytes);
    const uint64_t bytesBefore = ScriptClipBytes();
    ASSERT_TRUE(Run("s = {}\nfor i = 1, 5 do s[i] = Engine.Sound.Load('Sounds\\\\Full.wav') end"));
    EXPECT_EQ(ScriptClipBytes(), bytesBefore + kScriptClipBudgetBytes);
    for (int i = 1; i <= 5; ++i) {
        lua_getglobal(L(), "s");
        lua_rawgeti(L(), -1, i);
        const auto* clip = static_cast<ScriptSound*>(TestObjectOf(L(), -1, SoundClass()));
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->HasData(), i <= 4) << i;
        lua_pop(L(), 2);
    }
    EXPECT_NE(log.Text().find("Script sound: Sounds\\Full.wav refused: no room for its bytes"),
              std::string::npos)
        << log.Text();
    // Giving one back makes room for the next.
    ASSERT_TRUE(
        Run("s[1] = nil\ncollectgarbage()\ncollectgarbage()\nt = Engine.Sound.Load('Sounds\\\\Full.wav')"));
    lua_getglobal(L(), "t");
    const auto* clip = static_cast<ScriptSound*>(TestObjectOf(L(), -1, SoundClass()));
    lua_pop(L(), 1);
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->HasData());
    ASSERT_TRUE(Run("s = nil\nt = nil\ncollectgarbage()\ncollectgarbage()"));
    EXPECT_EQ(ScriptClipBytes(), bytesBefore);
}

// Beyond the count budget no clip is made: Load gives nil, PlaySpeaker
// does nothing.
TEST_F(ScriptSoundsTest, ClipsBeyondTheCountBudgetAreNotMade) {
    ASSERT_TRUE(
        Run("s = {}\nfor i = 1, 300 do s[i] = Engine.Sound.Load('Sounds\\\\Tone.wav') end\n"
            "Engine.Sound.PlaySpeaker('Sounds\\\\Tone.wav')\nlast = s[300]\nmade = #s"));
    EXPECT_EQ(LiveScriptClips(), kScriptClipBudgetCount);
    EXPECT_EQ(Global("made"), std::to_string(kScriptClipBudgetCount - clipsBefore));
    EXPECT_EQ(Global("last"), "nil");
    EXPECT_EQ(SpeakerCount(), 0u);
    EXPECT_NE(log.Text().find("Script sound: Sounds\\Tone.wav refused: too many clips"), std::string::npos);
    ASSERT_TRUE(Run("s = nil\ncollectgarbage()\ncollectgarbage()"));
}

}  // namespace
}  // namespace bm
