/*
 * Turns the command line into a SceneViewOptions. ParseSceneViewOptions walks the arguments once;
 * every option except help takes the following argument as its value, and the Read helpers check
 * numbers, sizes and cameras. The first bad argument ends the walk with a message, but values read
 * before it stay written, so options should be used only after a true result. When an option is
 * repeated, the last one wins.
 */
#include "tools/scene_view/scene_view_options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace bm::sceneview {
namespace {

// Limits for each side, both inclusive. The usage text and the --size error spell them out as
// plain text, so a change here has to be made there too.
constexpr int32_t kMinSize = 64;
constexpr int32_t kMaxSize = 8192;

// A whole decimal number that fills the text, within [low, high].
bool ReadNumber(std::string_view text, int64_t low, int64_t high, int64_t& value) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    // The end check refuses trailing text such as "12x", and ec catches overflow. The value may
    // already be written when the range test fails, so callers use it only on true.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && value >= low && value <= high;
}

bool ReadSize(std::string_view text, int32_t& width, int32_t& height) {
    // Splits at the first x: "1024x768" gives "1024" and "768", while "1024x768x2" leaves "768x2",
    // which ReadNumber refuses.
    const size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return false;
    int64_t w = 0;
    int64_t h = 0;
    if (!ReadNumber(text.substr(0, x), kMinSize, kMaxSize, w) ||
        !ReadNumber(text.substr(x + 1), kMinSize, kMaxSize, h))
        return false;
    // Written only after both sides have passed, so a bad size leaves the caller's width and
    // height as they were.
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
}

// Six finite numbers separated by commas.
bool ReadCamera(const std::string& text, std::array<float, 6>& out) {
    const char* p = text.c_str();
    for (size_t k = 0; k < out.size(); ++k) {
        if (k > 0) {
            if (*p != ',') return false;
            ++p;
        }
        // strtod skips leading blanks by itself, so "1, 2" would get through without this test for
        // a space.
        if (*p == '\0' || *p == ' ') return false;
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        // strtod also accepts "inf" and "nan", which isfinite turns away together with overflow.
        // Magnitudes up to and including 1e6 pass.
        if (end == p || !std::isfinite(v) || std::fabs(v) > 1e6) return false;
        out[k] = static_cast<float>(v);
        p = end;
    }
    // A seventh number leaves a comma here and fails.
    return *p == '\0';
}

}  // namespace

const char* SceneViewUsage() {
    return "usage: bm_scene_view [--variant 1|2|3] [--frames N] [--screenshot FILE.bmp] [--size WxH]\n"
           "Shows the \"Demo\" scenario of the game data in the current folder (or the\n"
           "executable's folder) from a camera circling the scene. Escape or closing the\n"
           "window ends it; Left and Right turn the camera, Up and Down raise and lower it.\n"
           "  --variant N          scenario variant (1 by day, the default; 2 by night)\n"
           "  --frames N           stop after N frames\n"
           "  --screenshot FILE    write the last frame as a 32-bit bitmap\n"
           "  --size WxH           window size in pixels (64 to 8192 each; default 1024x768)\n"
           "  --camera X,Y,Z,TX,TY,TZ\n"
           "                       a fixed camera at X, Y, Z looking at TX, TY, TZ (game units,\n"
           "                       ten to the metre) in place of the circle\n";
}

bool ParseSceneViewOptions(const std::vector<std::string>& args, SceneViewOptions& options,
                           std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (name == "--help" || name == "-h") {
            // Help does not end the walk: a bad argument after it still makes the result false,
            // and main tests that before it looks at help.
            options.help = true;
            continue;
        }
        // Checked before the value, so an unknown last argument is reported as unknown rather than
        // as lacking a value. It also lets the final else below stand for --size alone; a new
        // option needs an entry here and its own branch.
        if (name != "--variant" && name != "--frames" && name != "--screenshot" && name != "--size" &&
            name != "--camera") {
            error = "unknown option \"" + name + "\"";
            return false;
        }
        if (i + 1 >= args.size()) {
            error = name + " needs a value";
            return false;
        }
        // The next argument is taken whatever it looks like: "--screenshot --frames" names a file
        // "--frames".
        const std::string& value = args[++i];
        int64_t number = 0;
        if (name == "--variant") {
            if (!ReadNumber(value, 1, 3, number)) {
                error = "--variant takes 1, 2 or 3, not \"" + value + "\"";
                return false;
            }
            options.variant = static_cast<int32_t>(number);
        } else if (name == "--frames") {
            // The lower bound is 1 because 0 in options.frames means no limit.
            if (!ReadNumber(value, 1, INT64_MAX, number)) {
                error = "--frames takes a positive number, not \"" + value + "\"";
                return false;
            }
            options.frames = number;
        } else if (name == "--screenshot") {
            if (value.empty()) {
                error = "--screenshot needs a file name";
                return false;
            }
            options.screenshot = value;
        } else if (name == "--camera") {
            // Read into a local first, since ReadCamera fills its output number by number and may
            // fail halfway.
            std::array<float, 6> camera{};
            if (!ReadCamera(value, camera)) {
                error = "--camera takes six numbers X,Y,Z,TX,TY,TZ, not \"" + value + "\"";
                return false;
            }
            options.camera = camera;
        } else if (!ReadSize(value, options.width, options.height)) {
            error = "--size takes WxH with each side from 64 to 8192, not \"" + value + "\"";
            return false;
        }
    }
    return true;
}

}  // namespace bm::sceneview
