/*
 * Builds the text trace of a run line by line and compares two such traces. The writer collects
 * fields into an open line; finished lines and events go both into the whole text and into the
 * current frame's block, whose hash closes the frame. BeginFrame therefore comes before the
 * frame's lines and EndFrame after them. The comparison parses both texts back into lines, pairs
 * them by position and checks them field by field, with a tolerance for numbers. It keeps the
 * first difference in full and counts the frames that differ.
 */
#include "tools/race_run/race_trace.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

namespace bm::race_run {
namespace {

// 32-bit FNV-1a; the multiplication wraps modulo 2^32. The cast keeps bytes above 0x7f from being
// sign-extended where char is signed, so the hash is the same on either kind of platform.
uint32_t Fnv1a(const std::string& text) {
    uint32_t hash = 2166136261u;
    for (const char c : text) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 16777619u;
    }
    return hash;
}

struct Line {
    int32_t frame = -1;
    std::string subject;
    std::string rest;
    std::string whole;
};

// Appends the comparable lines of a trace. On a malformed line it stops with a message, and the
// lines read before it stay in the vector.
bool ParseLines(const std::string& text, std::vector<Line>& lines, std::string& error) {
    std::istringstream in(text);
    std::string s;
    int32_t number = 0;
    while (std::getline(in, s)) {
        // Counted before blank and "#" lines are skipped, so a message gives the line's real place
        // in the text.
        ++number;
        if (s.empty() || s[0] == '#') continue;
        Line line;
        line.whole = s;
        const size_t a = s.find(' ');
        const size_t b = a == std::string::npos ? std::string::npos : s.find(' ', a + 1);
        if (a == std::string::npos) {
            error = "line " + std::to_string(number) + " is not a trace line";
            return false;
        }
        char* end = nullptr;
        line.frame = static_cast<int32_t>(std::strtol(s.c_str(), &end, 10));
        // The number must end exactly at the first space: "12 car" passes, "12x car" does not.
        if (end != s.c_str() + a) {
            error = "line " + std::to_string(number) + " has no frame number";
            return false;
        }
        line.subject = s.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
        line.rest = b == std::string::npos ? std::string() : s.substr(b + 1);
        // Hash lines are dropped because a difference within the tolerance still changes the hash.
        if (line.subject == "hash") continue;
        lines.push_back(line);
    }
    return true;
}

// "name=value" tokens of a line.
std::vector<std::pair<std::string, std::string>> Fields(const std::string& rest) {
    std::vector<std::pair<std::string, std::string>> fields;
    std::istringstream in(rest);
    std::string token;
    while (in >> token) {
        // Splits at the first "=" only, so "a=b=c" gives "a" and "b=c".
        const size_t eq = token.find('=');
        if (eq == std::string::npos)
            fields.emplace_back(token, "");
        else
            fields.emplace_back(token.substr(0, eq), token.substr(eq + 1));
    }
    return fields;
}

// The numbers of a value: the decimal copies of hexadecimal floats, or the
// plain numbers, comma separated.
bool Numbers(const std::string& value, std::vector<double>& out) {
    std::istringstream in(value);
    std::string part;
    while (std::getline(in, part, ',')) {
        // For a part such as "0x1p-1(0.5)" only the text between the brackets is kept; the 2 takes
        // off both brackets.
        const size_t open = part.find('(');
        const std::string number =
            open != std::string::npos ? part.substr(open + 1, part.size() - open - 2) : part;
        char* end = nullptr;
        const double v = std::strtod(number.c_str(), &end);
        if (end == number.c_str() || *end != '\0') return false;
        out.push_back(v);
    }
    return true;
}

// Equal text passes at once; without a tolerance nothing else does. The scale never falls below 1,
// so the tolerance is absolute for small numbers: at 0.01, 200 and 201 are near (2.01 allowed), 0
// and 0.02 are not (0.01 allowed).
bool Near(const std::string& a, const std::string& b, double tolerance) {
    if (a == b) return true;
    if (tolerance <= 0.0) return false;
    std::vector<double> x;
    std::vector<double> y;
    if (!Numbers(a, x) || !Numbers(b, y) || x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i) {
        const double scale = std::max({std::fabs(x[i]), std::fabs(y[i]), 1.0});
        if (std::fabs(x[i] - y[i]) > tolerance * scale) return false;
    }
    return true;
}

}  // namespace

// The hexadecimal form is exact; nine significant digits are enough to tell any two floats apart,
// and the tolerant comparison reads that decimal copy.
std::string TraceFloat(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%a(%.9g)", static_cast<double>(value), static_cast<double>(value));
    return text;
}

void TraceWriter::Header(const std::string& line) {
    text_ += "# " + line + "\n";
}

void TraceWriter::Clear() {
    text_.clear();
    line_.clear();
    block_.clear();
}

void TraceWriter::BeginFrame(int32_t frame) {
    frame_ = frame;
    block_.clear();
}

void TraceWriter::BeginLine(const char* subject) {
    line_ = std::to_string(frame_) + " " + subject;
}

void TraceWriter::Int(const char* field, int64_t value) {
    line_ += " " + std::string(field) + "=" + std::to_string(value);
}

void TraceWriter::Hex(const char* field, uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08" PRIx32, value);
    line_ += " " + std::string(field) + "=" + text;
}

void TraceWriter::Float(const char* field, float value) {
    line_ += " " + std::string(field) + "=" + TraceFloat(value);
}

void TraceWriter::Floats(const char* field, const float* values, int32_t count) {
    line_ += " " + std::string(field) + "=";
    for (int32_t i = 0; i < count; ++i)
        line_ += (i > 0 ? "," : "") + TraceFloat(values[i]);
}

// The value is written unescaped, and Fields splits at white space, so a value with a space would
// be read back as several fields.
void TraceWriter::Text(const char* field, const std::string& value) {
    line_ += " " + std::string(field) + "=" + value;
}

void TraceWriter::EndLine() {
    Append(line_);
    line_.clear();
}

// Does not touch the open line, so an event raised between BeginLine and EndLine lands ahead of
// that line.
void TraceWriter::Event(const std::string& text) {
    Append(std::to_string(frame_) + " event " + text);
}

void TraceWriter::Append(const std::string& s) {
    block_ += s + "\n";
    text_ += s + "\n";
}

// The hash covers the block's lines with their frame numbers and line ends. Its own line goes
// straight into the text, not through Append, so it is not part of the block.
void TraceWriter::EndFrame() {
    char text[32];
    std::snprintf(text, sizeof text, " hash %08" PRIx32 "\n", Fnv1a(block_));
    text_ += std::to_string(frame_) + text;
    block_.clear();
}

// Lines are paired by index without realigning, so one inserted line makes the lines after it
// differ too.
TraceDifference CompareTraces(const std::string& golden, const std::string& actual, double tolerance) {
    TraceDifference d;
    std::vector<Line> g;
    std::vector<Line> a;
    if (!ParseLines(golden, g, d.error) || !ParseLines(actual, a, d.error)) {
        d.same = false;
        return d;
    }
    // A set, so a frame with several differing lines counts once.
    std::set<int32_t> frames;
    const size_t n = std::max(g.size(), a.size());
    for (size_t i = 0; i < n; ++i) {
        if (i >= g.size() || i >= a.size()) {
            const Line& extra = i < g.size() ? g[i] : a[i];
            frames.insert(extra.frame);
            if (d.same) {
                d.same = false;
                d.frame = extra.frame;
                d.subject = extra.subject;
                d.field = "(line)";
                d.expected = i < g.size() ? extra.whole : "(none)";
                d.actual = i < a.size() ? extra.whole : "(none)";
            }
            continue;
        }
        const Line& x = g[i];
        const Line& y = a[i];
        if (x.whole == y.whole) continue;
        std::string field = "(line)";
        std::string expected = x.whole;
        std::string got = y.whole;
        bool differs = x.frame != y.frame || x.subject != y.subject;
        if (!differs) {
            const auto fx = Fields(x.rest);
            const auto fy = Fields(y.rest);
            // Event text is free-form and gets no tolerance. With unequal field counts the fields
            // cannot be paired, so the whole lines are reported.
            if (x.subject == "event" || fx.size() != fy.size()) {
                differs = true;
            } else {
                for (size_t k = 0; k < fx.size(); ++k) {
                    if (fx[k].first != fy[k].first || !Near(fx[k].second, fy[k].second, tolerance)) {
                        differs = true;
                        field = fx[k].first;
                        expected = fx[k].second;
                        got = fy[k].second;
                        break;
                    }
                }
            }
        }
        // The texts differed, but each field was within the tolerance.
        if (!differs) continue;
        frames.insert(x.frame);
        if (d.same) {
            d.same = false;
            d.frame = x.frame;
            d.subject = x.subject;
            d.field = field;
            d.expected = expected;
            d.actual = got;
        }
    }
    d.differingFrames = static_cast<int32_t>(frames.size());
    return d;
}

std::string DescribeDifference(const TraceDifference& d) {
    // Checked first, because a parse error also clears the same flag while no difference has been
    // filled in.
    if (!d.error.empty()) return "compare: " + d.error;
    if (d.same) return "compare: the traces are equal";
    return "compare: first difference at frame " + std::to_string(d.frame) + ", " + d.subject + " " +
           d.field + ": golden " + d.expected + ", now " + d.actual + "; " +
           std::to_string(d.differingFrames) + " frame(s) differ";
}

}  // namespace bm::race_run
