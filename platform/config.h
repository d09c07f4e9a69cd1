#pragma once
// Runtime settings of "Config.ini": process-wide values named after their
// keys, read directly by every subsystem.

#include <cstdint>

namespace bm {

// Screen resolution in pixels (the window's client size in windowed mode).
extern int32_t Xres;
extern int32_t Yres;

}  // namespace bm
