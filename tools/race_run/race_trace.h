#pragma once
// The trace of a headless race: one block of lines per frame, every line
// "<frame> <subject> <field>=<value> ...". Subjects are "race" (the phase
// machine, the clocks and both random states), "car<i>" (each active car)
// and "event" (front-end events, mission callbacks and car messages of the
// frame, in order); the block ends with "<frame> hash <hex>", an FNV-1a hash
// of the block's other lines. Floats are written in hexadecimal with a
// decimal copy in brackets ("0x1.8p+0(1.5)"), so a comparison is exact and a
// reader still sees the value.
//
// The comparison walks two traces line by line and reports the first frame
// that differs: the frame, the subject, the field, both values, and how many
// frames differ in all. With a tolerance, numbers compare by their decimal
// copies within a relative tolerance (for builds with other compilers or
// flags than the one that wrote the golden file).

#include <cstdint>
#include <string>
#include <vector>

namespace bm::race_run {

class TraceWriter {
public:
    // Starts the block of a frame.
    void BeginFrame(int32_t frame);
    // Starts a line of the subject in the current frame.
    void BeginLine(const char* subject);
    void Int(const char* field, int64_t value);
    void Hex(const char* field, uint32_t value);
    void Float(const char* field, float value);
    void Floats(const char* field, const float* values, int32_t count);
    void Text(const char* field, const std::string& value);
    void EndLine();
    // An event line ("<frame> event <text>").
    void Event(const std::string& text);
    // Ends the frame's block with its hash line.
    void EndFrame();

    // The whole trace so far, and the header line.
    const std::string& Text() const { return text_; }
    void Header(const std::string& line);
    void Clear();

private:
    void Append(const std::string& s);
    std::string text_;
    std::string line_;
    std::string block_;
    int32_t frame_ = 0;
};

// A float as the trace writes it.
std::string TraceFloat(float value);

struct TraceDifference {
    bool same = true;
    int32_t frame = -1;    // the first differing frame
    std::string subject;   // "car0", "race", "event", "hash" ...
    std::string field;     // the field name, or the whole line for events
    std::string expected;  // the golden file's value
    std::string actual;
    int32_t differingFrames = 0;
    std::string error;  // a trace could not be read
};

// Compares a trace with a golden one; tolerance 0 compares exactly.
TraceDifference CompareTraces(const std::string& golden, const std::string& actual, double tolerance);
// The one-line summary of a comparison.
std::string DescribeDifference(const TraceDifference& difference);

}  // namespace bm::race_run
