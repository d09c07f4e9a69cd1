#pragma once
// Loading of 2D textures from PTX files (gfx/ptx_file.h) into immutable
// textures of the render device, with the folder size limits
// (gfx/texture_limits.h), and the textures shared by textures folder and
// file name.
//
// Loads run one at a time (main thread, race loading thread or car-preview
// loader, taking turns): the size limits and the shared textures are not
// locked.

#include <cstdint>
#include <string_view>

namespace bm {

class Texture;

// Loads "%s\%s" of folder and name (the name alone without a folder) with
// its extension replaced by "PTX". headerValue, when not null, receives the
// 24-bit value of the file's level word. sRGB asks for sRGB reads.
Texture* LoadTexture(const char* folder, std::string_view name, uint32_t* headerValue, bool srgb);

// Loads a PTX file into an immutable texture of CurrentRenderDevice, its
// largest levels dropped for the folder's size limit; null (and nothing
// left allocated) for a missing or damaged file or when the device makes no
// texture.
Texture* LoadPtxTexture(std::string_view path, uint32_t* headerValue, bool srgb);

// The number of textures loaded from PTX files and not yet released.
int32_t LoadedTextureCount();

// Releases one use of a texture that LoadPtxTexture made; when that was its
// last use, the loaded-texture count goes down. Null is ignored.
void ReleaseLoadedTexture(Texture* texture);

// --- Textures shared by folder and file name ------------------------------

// The texture of a folder and name (both compared without regard to case),
// with one use for the caller: the texture loaded before for the same
// folder, name and sRGB choice, or a new one from LoadTexture. Null when the
// file cannot be loaded (nothing is remembered then).
Texture* AcquireSharedTexture(const char* folder, std::string_view name, bool srgb);

// Gives back a use of a shared texture; the texture is freed when no user is
// left. Null is ignored.
void ReleaseSharedTexture(Texture* texture);

// Frees the shared textures that no user holds any more (a user that
// released its use directly instead of through ReleaseSharedTexture).
void ReleaseUnusedSharedTextures();

// The number of shared textures held.
size_t SharedTextureCount();

}  // namespace bm
