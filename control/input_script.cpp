/*
 * Turns a text script into frame ranges carrying input, typed text and pictures, and answers what
 * applies in a given frame. ParseInputScript builds the list once; the per-frame queries then
 * resolve each range through RangeFrames, which asks ScriptEvents for ranges counted from an
 * event. The queries keep no state and work everything out anew from ranges, frame and events, so
 * an event has to be marked before ranges tied to it take effect. HoldInput finally writes a state
 * into the players' inputs.
 */
#include "control/input_script.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "platform/input/input.h"

namespace bm {
namespace {

bool ReadFloat(const std::string& text, float& out) {
    char* end = nullptr;
    out = std::strtof(text.c_str(), &end);
    // The whole text must be one finite number: empty text, "1.5x", "inf" and values too large for
    // a float all fail. The output is written even then.
    return end != text.c_str() && *end == '\0' && std::isfinite(out);
}

// The menu keys of a value ("up+confirm"); false for an unknown name.
bool ReadMenuKeys(const std::string& text, uint32_t& out) {
    static constexpr struct {
        const char* name;
        uint32_t bit;
    } kKeys[] = {{"confirm", kMenuKeyConfirm}, {"cancel", kMenuKeyCancel},
                 {"left", kMenuKeyLeft},       {"right", kMenuKeyRight},
                 {"up", kMenuKeyUp},           {"down", kMenuKeyDown},
                 {"pageup", kMenuKeyPageUp},   {"pagedown", kMenuKeyPageDown}};
    out = 0;
    size_t start = 0;
    // The "<=" allows one more pass at the very end, so an empty text or a trailing plus as in
    // "up+" yields an empty name and is refused.
    while (start <= text.size()) {
        const size_t plus = text.find('+', start);
        const std::string name =
            text.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        bool known = false;
        for (const auto& k : kKeys) {
            if (name == k.name) {
                out |= k.bit;
                known = true;
            }
        }
        if (!known) return false;
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    return true;
}

// n for the field "pad<n>" of a virtual controller (1 ... kScriptPads), else 0.
int PadOfKey(const std::string& key) {
    // Length 4 leaves room for a single digit: "pad2" gives 2, while "pad" and "pad12" give 0 and
    // are then treated as ordinary field names.
    if (key.size() != 4 || key.compare(0, 3, "pad") != 0) return 0;
    const int n = key[3] - '0';
    return n >= 1 && n <= kScriptPads ? n : 0;
}

// The event a range's word names before its "+" ("ready2", "left1"), or
// None with an empty error for a word that starts with a frame number.
ScriptEvent ReadEvent(const std::string& word, size_t& at, int32_t& occurrence, std::string& error) {
    static constexpr struct {
        const char* name;
        ScriptEvent event;
    } kEvents[] = {{"ready", ScriptEvent::Ready}, {"left", ScriptEvent::Left}};
    at = 0;
    // The cast matters because isalpha is undefined for negative char values.
    while (at < word.size() && std::isalpha(static_cast<unsigned char>(word[at])) != 0)
        ++at;
    if (at == 0) return ScriptEvent::None;
    const std::string name = word.substr(0, at);
    ScriptEvent event = ScriptEvent::None;
    for (const auto& e : kEvents)
        if (name == e.name) event = e.event;
    if (event == ScriptEvent::None) {
        error = "unknown event " + name;
        return event;
    }
    char* end = nullptr;
    const long n = std::strtol(word.c_str() + at, &end, 10);
    // "left+30" fails here: strtol takes "+30" as the count and finds no plus behind it. The upper
    // bound also makes the cast to 32 bits below exact.
    if (end == word.c_str() + at || n < 1 || n > 1000000 || *end != '+') {
        error = "no count and \"+\" after " + name;
        return ScriptEvent::None;
    }
    occurrence = static_cast<int32_t>(n);
    // Steps over the plus: in "left2+30-60" the letters end at 4, the plus is at 5 and the caller
    // goes on at 6 with "30-60".
    at = static_cast<size_t>(end - word.c_str()) + 1;
    return event;
}

}  // namespace

void ScriptEvents::Mark(ScriptEvent event, int32_t frame) {
    if (event == ScriptEvent::Ready) raceReady.push_back(frame);
    if (event == ScriptEvent::Left) raceLeft.push_back(frame);
}

int32_t ScriptEvents::FrameOf(ScriptEvent event, int32_t occurrence) const {
    const std::vector<int32_t>* frames = event == ScriptEvent::Ready  ? &raceReady
                                         : event == ScriptEvent::Left ? &raceLeft
                                                                      : nullptr;
    // Occurrences count from 1 in the order of marking. One that has not happened yet gives -1,
    // which RangeFrames takes as not yet resolvable.
    if (frames == nullptr || occurrence < 1 || static_cast<size_t>(occurrence) > frames->size()) return -1;
    return (*frames)[static_cast<size_t>(occurrence - 1)];
}

bool ParseInputScript(const std::string& text, std::vector<InputRange>& ranges, std::string& error) {
    std::istringstream in(text);
    std::string line;
    int32_t number = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so the number in an error matches the line in the
        // text.
        ++number;
        const size_t hash = line.find('#');
        // The cut is made wherever the sign stands, and words split at white space, so a typed
        // text or file name can hold neither "#" nor blanks.
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string range;
        if (!(words >> range)) continue;
        const std::string where = "input line " + std::to_string(number) + ": ";
        InputRange r;
        size_t digitsAt = 0;
        std::string eventError;
        r.event = ReadEvent(range, digitsAt, r.occurrence, eventError);
        // The error text decides, not the event, because None is also the proper result for a
        // range that starts with a frame number.
        if (!eventError.empty()) {
            error = where + eventError;
            return false;
        }
        const char* const digits = range.c_str() + digitsAt;
        char* end = nullptr;
        r.first = static_cast<int32_t>(std::strtol(digits, &end, 10));
        // The digit test refuses a leading sign, which strtol alone would accept.
        if (end == digits || !std::isdigit(static_cast<unsigned char>(*digits)) || r.first < 0) {
            error = where + "no frame range";
            return false;
        }
        if (r.event != ScriptEvent::None && r.first < 1) {
            error = where + "a range after an event starts a frame after it or later";
            return false;
        }
        // A lone number is a range of one frame. For "30-60" the second strtol moves the end
        // pointer on, so the check after it catches stray text behind either form.
        r.last = r.first;
        if (*end == '-') {
            const char* from = end + 1;
            r.last = static_cast<int32_t>(std::strtol(from, &end, 10));
            if (end == from) {
                error = where + "no end of the range";
                return false;
            }
        }
        if (*end != '\0' || r.last < r.first) {
            error = where + "a bad frame range";
            return false;
        }
        std::string word;
        while (words >> word) {
            const size_t eq = word.find('=');
            // Without "=" the key is the whole word and the value is empty, which every field
            // refuses.
            const std::string key = word.substr(0, eq);
            const std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
            float v = 0.0f;
            const int pad = PadOfKey(key);
            if (key == "menu" || pad > 0) {
                // ReadMenuKeys starts from 0, so a second "menu=" on the line replaces the first
                // instead of adding to it.
                uint32_t& keys = pad > 0 ? r.state.padKeys[pad - 1] : r.state.menuKeys;
                if (!ReadMenuKeys(value, keys)) {
                    error = where + "unknown menu keys " + value;
                    return false;
                }
            } else if (key == "picture") {
                if (value.empty()) {
                    error = where + "no picture file";
                    return false;
                }
                r.picture = value;
            } else if (key == "type") {
                if (value.empty()) {
                    error = where + "nothing to type";
                    return false;
                }
                r.typed = value;
            } else if (key == "actions") {
                char* stop = nullptr;
                // Base 16, with or without "0x": "1f" gives 31.
                r.state.actions = static_cast<uint32_t>(std::strtoul(value.c_str(), &stop, 16));
                if (value.empty() || *stop != '\0') {
                    error = where + "bad action bits";
                    return false;
                }
            } else if (!ReadFloat(value, v)) {
                // The number is read before the name is known, so "speed=fast" ends here and only
                // "speed=3" is reported as an unknown field.
                error = where + "a bad value of " + key;
                return false;
            } else if (key == "steer") {
                r.state.steering = std::clamp(v, -1.0f, 1.0f);
            } else if (key == "throttle") {
                r.state.throttle = std::clamp(v, 0.0f, 1.0f);
            } else if (key == "brake") {
                r.state.brake = std::clamp(v, 0.0f, 1.0f);
            } else {
                error = where + "unknown field " + key;
                return false;
            }
        }
        // Reached only when the entire line was good. After a failure the list still holds the
        // ranges of the lines before it.
        ranges.push_back(r);
    }
    return true;
}

bool RangeFrames(const InputRange& range, const ScriptEvents& events, int32_t& first, int32_t& last) {
    int64_t from = 0;
    if (range.event != ScriptEvent::None) {
        from = events.FrameOf(range.event, range.occurrence);
        // The event has not come yet; first and last stay untouched, so callers must test the
        // result before using them.
        if (from < 0) return false;
    }
    constexpr int64_t kLatest = INT32_MAX;
    // Summed in 64 bits and capped, so a late event cannot wrap the frame. An event marked at 500
    // with the range 10-20 gives 510 to 520.
    first = static_cast<int32_t>(std::min(from + range.first, kLatest));
    last = static_cast<int32_t>(std::min(from + range.last, kLatest));
    return true;
}

InputState ScriptedInput(const std::vector<InputRange>& ranges, int32_t frame, const ScriptEvents& events) {
    InputState state;
    for (const InputRange& r : ranges) {
        int32_t first = 0;
        int32_t last = 0;
        // The last matching range wins as a whole; states are not merged. With throttle on 0-100
        // and a later line steering on 50-60, the throttle is back at its default during 50-60.
        if (RangeFrames(r, events, first, last) && frame >= first && frame <= last) state = r.state;
    }
    return state;
}

std::string ScriptedTyping(const std::vector<InputRange>& ranges, int32_t frame, const ScriptEvents& events) {
    std::string typed;
    for (const InputRange& r : ranges) {
        int32_t first = 0;
        int32_t last = 0;
        // Text is typed once, on the first frame of its range, however long the range lasts.
        if (RangeFrames(r, events, first, last) && first == frame) typed += r.typed;
    }
    const uint32_t held = ScriptedInput(ranges, frame, events).menuKeys;
    const uint32_t before = frame > 0 ? ScriptedInput(ranges, frame - 1, events).menuKeys : 0;
    // Only keys that were up a frame earlier count: confirm held over 10-12 gives one return at
    // frame 10, and a range 13-15 joined to it gives no second one. Frame 0 compares with nothing
    // held.
    const uint32_t pressed = held & ~before;
    if ((pressed & kMenuKeyConfirm) != 0) typed.push_back('\r');
    if ((pressed & kMenuKeyCancel) != 0) typed.push_back('\x1b');
    return typed;
}

int ScriptedPadCount(const std::vector<InputRange>& ranges) {
    int count = 0;
    for (const InputRange& r : ranges) {
        // The highest pad used sets the count, so a script with only "pad3" needs three. All
        // ranges are looked at, whether or not their event has come.
        for (int pad = 0; pad < kScriptPads; ++pad)
            if (r.state.padKeys[pad] != 0) count = std::max(count, pad + 1);
    }
    return count;
}

std::vector<std::string> ScriptedPictures(const std::vector<InputRange>& ranges, int32_t frame,
                                          const ScriptEvents& events) {
    std::vector<std::string> pictures;
    for (const InputRange& r : ranges) {
        int32_t first = 0;
        int32_t last = 0;
        if (RangeFrames(r, events, first, last) && first == frame && !r.picture.empty())
            pictures.push_back(r.picture);
    }
    return pictures;
}

bool PictureAhead(const std::vector<InputRange>& ranges, int32_t frame, int32_t ahead,
                  const ScriptEvents& events) {
    for (const InputRange& r : ranges) {
        int32_t first = 0;
        int32_t last = 0;
        // With frame 100 and ahead 5, starts from 100 to 105 count. A picture tied to an event not
        // yet marked is not seen as ahead.
        if (!r.picture.empty() && RangeFrames(r, events, first, last) && first >= frame &&
            first - frame <= ahead)
            return true;
    }
    return false;
}

void HoldInput(const InputState& state) {
    for (PlayerInput& input : PlayerInputs) {
        input.steering = state.steering;
        input.throttle = state.throttle;
        input.brake = state.brake;
        // Must be taken before actionBits is overwritten: old 011 and new 110 give 101. A second
        // call with the same state clears the changes. Every controller gets the same state, and
        // menu and pad keys are not written here.
        input.changedActionBits = input.actionBits ^ state.actions;
        input.actionBits = state.actions;
    }
}

}  // namespace bm
