#pragma once
// Script states and the data scripts of the game ("TexLimits.lua",
// "ObjValues.lua", "ObjViewDists.lua"): each runs in a fresh state of its own
// with only the libraries it needs, inside an environment table, and the
// caller reads the values the script assigned back out of that table.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

struct lua_State;

namespace bm {

// Libraries a script state may open.
enum ScriptLibrary : uint32_t {
    kScriptLibraryMath = 1u << 0,
    kScriptLibraryString = 1u << 1,
    kScriptLibraryTable = 1u << 2,
};

// Owner of a lua_State: closes it when destroyed.
class LuaState {
public:
    LuaState() = default;
    explicit LuaState(lua_State* state) : state_(state) {}
    ~LuaState();
    LuaState(LuaState&& other) noexcept : state_(other.state_) { other.state_ = nullptr; }
    LuaState& operator=(LuaState&& other) noexcept;
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    lua_State* get() const { return state_; }
    explicit operator bool() const { return state_ != nullptr; }
    void Close();

private:
    lua_State* state_ = nullptr;
};

// A fresh state with the given libraries opened as globals (nothing else, not
// even the base library). Empty when the state cannot be made.
LuaState NewScriptState(uint32_t libraries);

// Limits of a data script while it loads and runs: the memory of its state
// and the virtual-machine instructions it may execute (counted in steps of
// the hook interval). A script that reaches either stops with a run error.
inline constexpr size_t kDataScriptMemoryLimit = size_t{64} << 20;
inline constexpr int64_t kDataScriptInstructionLimit = 50'000'000;
inline constexpr int kDataScriptHookInterval = 1000;

enum class DataScriptResult {
    Done,       // loaded and ran to its end
    Missing,    // no "lc" file: nothing ran
    Refused,    // refused or a syntax error (logged): nothing ran
    RunFailed,  // stopped by a run error (logged): what it assigned before remains
};

// Runs the data script of a ".lua" path (read from its "lc" file, named by
// the path in messages) in a fresh state with the given libraries, within
// the limits above. The chunk runs with a new table as its environment,
// which holds "_G" (the table itself) and each library under its name
// ("math" ...); when environmentName is not empty the table is also
// published as that global. Afterwards, when the chunk ran (completely or up
// to a run error), read is called with the state and the environment table
// on top of its stack; the state is closed on return.
[[nodiscard]] DataScriptResult RunDataScript(std::string_view path, std::string_view environmentName,
                                             uint32_t libraries, const std::function<void(lua_State*)>& read);

// A data script kept open after it ran to its end, for a reader that walks
// its tables afterwards: the state (its limits off from then on) and the
// environment table the chunk assigned into.
class KeptDataScript {
public:
    KeptDataScript();
    ~KeptDataScript();
    KeptDataScript(KeptDataScript&&) noexcept;
    KeptDataScript& operator=(KeptDataScript&&) noexcept;

    lua_State* state() const { return state_.get(); }
    explicit operator bool() const { return static_cast<bool>(state_); }
    // Pushes the environment table onto the state's stack.
    void PushEnvironment() const;
    void Close();

    // The allocator's record of the state's limits (defined by the runtime).
    struct Budget;

private:
    friend DataScriptResult RunDataScriptKept(std::string_view, uint32_t, KeptDataScript*);
    std::unique_ptr<Budget> budget_;  // the allocator's record, kept as long as the state
    LuaState state_;
};

// Runs a data script as RunDataScript does (no global name); only when it
// ran to its end (Done) is the state kept in *kept, else *kept is closed.
[[nodiscard]] DataScriptResult RunDataScriptKept(std::string_view path, uint32_t libraries,
                                                 KeptDataScript* kept);

}  // namespace bm
