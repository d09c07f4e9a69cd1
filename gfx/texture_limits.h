#pragma once
// Texture size limits: per textures folder, a "TexLimits.lua" script (read
// from its "lc" file) assigns to texture names two-element tables of width
// limits, one per texture-resolution setting (TexRes 0 and 1), for instance
//     Tires = { 256, 512 }
// The loader drops the largest mip levels of a texture wider than its limit.
//
// One process-wide map holds the limits of the folder that was used last; it
// is reloaded whenever the folder of the texture being loaded changes, so a
// run of textures from one folder runs its script once. Like the file
// reader, the map is used by one loading thread at a time.

#include <cstdint>
#include <string_view>

namespace bm {

// The largest allowed width of the texture at path (a game path whose last
// component is the texture's file name), 0 for none. The path splits at its
// last separator into folder and name (no separator: folder "." and no
// name); the name is looked up without its extension and without regard to
// case. When the folder differs from the one the map holds, the folder's
// "TexLimits.lua" is loaded first. The texture-resolution setting (TexRes of
// "Config.ini") selects the column.
uint32_t GetTextureSizeLimit(std::string_view path);

// The same with the column given (0 or 1).
uint32_t GetTextureSizeLimit(std::string_view path, int texRes);

// Empties the map and fills it from a limits script (its "lc" file). A
// missing script leaves the map empty; load and run errors go to the log
// sink, and what a script assigned before a run error is kept.
void LoadTexLimits(std::string_view scriptPath);

// Empties the map; the next lookup in any folder loads that folder's script
// again.
void ClearTexLimits();

// The number of names in the map (for tests and the log).
size_t TexLimitCount();

}  // namespace bm
