/*
 * Test doubles that stand in for the interfaces race control calls. Each override appends its
 * arguments to a public container or bumps a counter, and a test reads those members afterwards.
 * Where the interface wants an answer, the double gives a fixed or simply derived one, so no real
 * script or display is needed. Separate containers share no common clock: order is known within
 * one list, not between two. Nothing here empties a container, so records last as long as the
 * object.
 */
#pragma once
// Recording implementations of what race control reaches above itself
// (race/race_interfaces.h): the front end's event queue, the mission script
// and the HUD. Each keeps every call, in order, for the tests to compare.
// Header-only.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "race/objective_panels.h"
#include "race/race_interfaces.h"

namespace bm::test {

class RecordingRaceEvents final : public RaceEventSink {
public:
    struct Event {
        std::string name;
        int32_t argument = 0;
        bool operator==(const Event&) const = default;
    };
    // The name is copied into a std::string, so the caller's buffer may change afterwards; it must
    // not be null.
    void PostEvent(const char* name, int32_t argument) override { events.push_back({name, argument}); }
    void ApplyOptions(bool skipSound) override { optionsApplied.push_back(skipSound); }
    std::vector<Event> events;
    std::vector<bool> optionsApplied;  // the skipSound argument of each call
};

// A script that defines the functions named in `defined`; every call is
// recorded, defined or not.
class RecordingMissionScript final : public MissionScript {
public:
    struct Arg {
        ScriptArg::Kind kind;
        int32_t integer;
        float number;
        std::string text;
        // Memberwise and exact, floats included: a number that went through different arithmetic
        // may compare unequal.
        bool operator==(const Arg&) const = default;
    };
    struct CallRecord {
        std::string name;
        std::vector<Arg> args;
        bool called = false;  // the script defines the function
    };
    using MissionScript::Call;
    bool Call(const char* name, std::span<const ScriptArg> args) override {
        // The answer comes from `defined` alone: with "A" in the set, a call of "A" returns true
        // and "B" returns false, yet both are recorded.
        CallRecord record{name, {}, defined.count(name) != 0};
        for (const ScriptArg& a : args)
            record.args.push_back({a.kind, a.integer, a.number, a.text});
        calls.push_back(record);
        return record.called;
    }
    // Only counted; the recorded calls and `defined` stay as they are.
    void ClearAndPrepare() override { ++clears; }
    // Recorded as a call of "ObjectiveCallback" (reference, state, result
    // code, name); it counts as defined.
    void CallObjectiveCallback(int32_t reference, int32_t state, int32_t resultCode,
                               const char* name) override {
        // Recorded before the hook runs, so script calls made inside the hook follow this entry in
        // `calls`. `defined` is not consulted.
        calls.push_back({"ObjectiveCallback",
                         {{ScriptArg::Kind::Integer, reference, 0.0f, ""},
                          {ScriptArg::Kind::Integer, state, 0.0f, ""},
                          {ScriptArg::Kind::Integer, resultCode, 0.0f, ""},
                          {ScriptArg::Kind::Text, 0, 0.0f, name}},
                         true});
        // Invoking an empty std::function would throw, hence the test.
        if (onObjectiveCallback) onObjectiveCallback(name, state);
    }
    void ReleaseObjectiveCallback(int32_t reference) override { released.push_back(reference); }

    std::set<std::string> defined;
    // Runs inside each objective callback (a test's script body); may be
    // empty.
    std::function<void(const std::string& name, int32_t state)> onObjectiveCallback;
    std::vector<int32_t> released;
    std::vector<CallRecord> calls;
    int clears = 0;
};

// The objectives' calls on the info box's panels, one line each.
class RecordingObjectivePanels final : public ObjectivePanels {
public:
    bool ShowComboMode(int32_t car, ComboMode mode, int32_t target, bool stars) override {
        // Enums are logged as their numbers: car 0, mode 2, target 5 with stars gives "show 0 2 5
        // stars".
        Log("show " + std::to_string(car) + " " + std::to_string(static_cast<int32_t>(mode)) + " " +
            std::to_string(target) + (stars ? " stars" : ""));
        return true;
    }
    void HideComboMode(int32_t car, ComboMode mode) override {
        Log("hide " + std::to_string(car) + " " + std::to_string(static_cast<int32_t>(mode)));
    }
    void SetComboStars(int32_t car, ComboMode mode, int32_t count) override {
        Log("combo stars " + std::to_string(car) + " " + std::to_string(static_cast<int32_t>(mode)) + " " +
            std::to_string(count));
    }
    int32_t AddOwnPanel(OwnPanel kind, int32_t car, bool stars) override {
        Log("own " + std::to_string(static_cast<int32_t>(kind)) + " " + std::to_string(car) +
            (stars ? " stars" : ""));
        // The first own panel gets 1000, the next 1001. The "own" line omits the id, so later
        // lines such as "stars 1000 3" are matched by creation order.
        return nextId++;
    }
    int32_t UseStandardPanel(int32_t id) override {
        Log("use " + std::to_string(id));
        return id;
    }
    void SetPanelStars(int32_t id, int32_t count) override {
        Log("stars " + std::to_string(id) + " " + std::to_string(count));
    }
    // Not logged: only the latest value for each id survives, and closing a panel leaves its
    // entry.
    void SetPanelValue(int32_t id, float value) override { values[id] = value; }
    void SetDistanceLimits(int32_t id, float minimum, float maximum) override {
        // The casts drop the fraction, so 99.9 is logged as 99.
        Log("limits " + std::to_string(id) + " " + std::to_string(static_cast<int32_t>(minimum)) + " " +
            std::to_string(static_cast<int32_t>(maximum)));
    }
    bool CloseInfoPanel(int32_t id) override {
        Log("close " + std::to_string(id));
        return true;
    }
    void Log(std::string line) { calls.push_back(std::move(line)); }
    std::vector<std::string> calls;
    std::map<int32_t, float> values;
    int32_t nextId = 1000;
};

class RecordingRaceHud final : public RaceHud {
public:
    // Points at the member below, so it is never null and is valid only while this HUD lives.
    ObjectivePanels* InfoPanels() override { return &panels; }
    RecordingObjectivePanels panels;
    struct Text {
        int32_t car = 0;
        std::string text;
        bool operator==(const Text&) const = default;
    };
    void ShowCarEventText(int32_t car, const char* text) override { eventTexts.push_back({car, text}); }
    void AppendCarMessage(int32_t car, const char* text) override { messages.push_back({car, text}); }
    void ShowObjectiveMessage(const char* text) override { objectiveMessages.push_back(text); }
    void ResetHudState() override { ++resets; }
    std::vector<Text> eventTexts;
    std::vector<std::string> objectiveMessages;
    std::vector<Text> messages;
    int32_t resets = 0;
};

}  // namespace bm::test
