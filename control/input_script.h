#pragma once
// Scripted input: what the player's controller holds in each frame of a
// race, from a text file of frame ranges (the headless race run and the
// game's scripted run read it).
//
// The file has one range per line ("#" starts a comment):
//
//   <first>-<last> [steer=<-1..1>] [throttle=<0..1>] [brake=<0..1>] [actions=<hex bits>]
//                  [menu=<keys>] [type=<text>] [pad1=<keys>] [pad2=<keys>] [pad3=<keys>]
//                  [picture=<file>]
//   <frame> ...                      (a single frame)
//
// Frames outside every range hold nothing; a later line wins over an
// earlier one. The action bits are those of the input records (shift up 0x1,
// shift down 0x2, camera 0x4, look back 0x8, set back 0x10, horn 0x20, nitro
// 0x40 ...).
//
// The menu run (the game's --menu-run) counts every frame the game shows,
// menus and race alike, and adds the menu's keyboard: menu= holds menu keys
// (up, down, left, right, confirm, cancel, pageup, pagedown, joined by "+")
// as the keyboard's arrows, Return, Escape, Page Up and Page Down do, and type= types its text in the range's
// first frame. Pressing confirm or cancel also types Return or Escape, as
// the keys do on a keyboard; cancel in a race is the race's Escape.
//
// The menu run can play several players: pad<n>= holds the same menu keys
// on the run's virtual controller n (platform/input/virtual_pads.h), which
// takes the controller slot n after the keyboard's; the run plugs in as many
// pads as the highest one its file names. Their steering, throttle and brake
// in a race are those of the range, as for every player. picture= writes the
// picture of the range's first frame once it is shown (a 32-bit bitmap;
// the name has no blanks).
//
// In the menu run a range can count its frames from an event of the run
// instead of from its start, so that its keys keep their place when a load
// takes a few frames more or a race ends a few frames later:
//
//   ready<n>+<first>[-<last>] ...    after the frame the run's n-th race was
//                                    ready in (n counts from 1)
//   left<n>+<first>[-<last>] ...     after the frame the n-th race was left in
//                                    (its end, or a quit from its menus)
//
// "left2+30-32 menu=confirm" holds confirm from the 30th to the 32nd frame
// after the second race was left. Such a range starts at least one frame
// after its event and holds nothing until the event has come.

#include <cstdint>
#include <string>
#include <vector>

namespace bm {

inline constexpr int kScriptPads = 3;  // the menu run's virtual controllers

struct InputState {
    float steering = 0.0f;
    float throttle = 0.0f;
    float brake = 0.0f;
    uint32_t actions = 0;
    uint32_t menuKeys = 0;               // bit n: the front end's key code n (kMenuKey...)
    uint32_t padKeys[kScriptPads] = {};  // the same for the virtual controllers 1 to 3
    bool operator==(const InputState&) const = default;
};

// The menu keys' bits: the front end's key codes.
inline constexpr uint32_t kMenuKeyConfirm = 1u << 1;
inline constexpr uint32_t kMenuKeyCancel = 1u << 2;
inline constexpr uint32_t kMenuKeyLeft = 1u << 3;
inline constexpr uint32_t kMenuKeyRight = 1u << 4;
inline constexpr uint32_t kMenuKeyUp = 1u << 5;
inline constexpr uint32_t kMenuKeyDown = 1u << 6;
inline constexpr uint32_t kMenuKeyPageUp = 1u << 12;
inline constexpr uint32_t kMenuKeyPageDown = 1u << 13;

// The events of a run that a range can count its frames from.
enum class ScriptEvent : uint8_t { None, Ready, Left };

struct InputRange {
    int32_t first = 0;  // frames after the event when there is one
    int32_t last = 0;
    ScriptEvent event = ScriptEvent::None;
    int32_t occurrence = 0;  // the event's n-th time, from 1
    InputState state;
    std::string typed;    // typed in the first frame
    std::string picture;  // written once the first frame is shown
};

// The frames a run has seen its events in, in order (the menu run marks
// them as they come).
struct ScriptEvents {
    std::vector<int32_t> raceReady;
    std::vector<int32_t> raceLeft;
    void Mark(ScriptEvent event, int32_t frame);
    // The frame of the event's n-th time (from 1); -1 before it came.
    int32_t FrameOf(ScriptEvent event, int32_t occurrence) const;
};

// Reads an input file's text; false with a message naming the line.
[[nodiscard]] bool ParseInputScript(const std::string& text, std::vector<InputRange>& ranges,
                                    std::string& error);

// The frames a range holds once the events so far are known; false while
// its event has not come.
bool RangeFrames(const InputRange& range, const ScriptEvents& events, int32_t& first, int32_t& last);

// What the script holds in a frame.
InputState ScriptedInput(const std::vector<InputRange>& ranges, int32_t frame,
                         const ScriptEvents& events = ScriptEvents{});

// What is typed in a frame: the texts of the ranges that start there, then
// Return for a confirm and Escape for a cancel pressed there (held in this
// frame but not in the one before).
std::string ScriptedTyping(const std::vector<InputRange>& ranges, int32_t frame,
                           const ScriptEvents& events = ScriptEvents{});

// The virtual controllers the ranges name: the highest n of their pad<n>=
// (0 without any).
int ScriptedPadCount(const std::vector<InputRange>& ranges);

// The pictures to write once a frame is shown: those of the ranges that
// start there, in file order.
std::vector<std::string> ScriptedPictures(const std::vector<InputRange>& ranges, int32_t frame,
                                          const ScriptEvents& events = ScriptEvents{});

// Whether a picture is written in the frame or one of the `ahead` frames
// after it, as far as the events so far tell.
bool PictureAhead(const std::vector<InputRange>& ranges, int32_t frame, int32_t ahead,
                  const ScriptEvents& events = ScriptEvents{});

// Writes a state into every input record as the input poll does (the
// action bits that changed since the record's last state marked).
void HoldInput(const InputState& state);

}  // namespace bm
