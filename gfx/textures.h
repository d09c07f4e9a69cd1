#pragma once
// Image resources: 2D and cube textures, the surfaces drawn into (render
// targets and depth surfaces, including the wrappers of the back buffer), the
// sRGB view of a render target and the resolve of a multisampled target into
// its texture.

#include <cstdint>

#include "gfx/backend.h"
#include "gfx/device_resource.h"
#include "gfx/formats.h"

namespace bm {

// Initial data of one face and mip level, in an array indexed by
// face x level count + level (a 2D texture has face 0 only): the pixels (or
// 4x4 blocks) with their row pitch in bytes, and the number of bytes
// readable at `data` (a level whose rows do not fit in it fails the
// creation, so a fill never reads past what it was given).
struct TextureLevelData {
    const void* data = nullptr;
    int32_t rowPitch = 0;
    uint32_t size = 0;
};

enum class TextureType : int32_t { Texture2D = 1, Cube = 2 };

// Faces of a cube texture: +X, -X, +Y, -Y, +Z, -Z.
inline constexpr uint32_t kCubeFaceCount = 6;

class TextureBase : public DeviceResource {
public:
    TextureType type() const { return type_; }
    bool srgb() const { return srgb_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t levels() const { return levels_; }
    uint32_t format() const { return format_; }
    int32_t multisample_index() const { return multisampleIndex_; }
    const TextureRef& base_texture() const { return base_; }
    const SurfaceRef& multisampled_surface() const { return multisampled_; }
    const SurfaceRef& resolve_surface() const { return resolve_; }

    // Render targets, dynamic and depth textures lose their backend objects
    // with the device and make them again after a reset.
    void OnDeviceLost() override;
    [[nodiscard]] bool OnDeviceReset() override;

protected:
    TextureBase(RenderDevice* device, TextureType type) : DeviceResource(device), type_(type) {}
    void ReleaseBackendObjects();
    // Records what a new texture is; the creators checked the values.
    void Describe(ResourceUsage kind, uint32_t formatCode, uint32_t width, uint32_t height, int32_t levels,
                  uint32_t multisampleIndex);
    // Makes the backend objects of a new texture by its kind and fills the
    // loaded kinds from the level data (data required for kind 2); false
    // when anything fails.
    [[nodiscard]] bool Make(const TextureLevelData* levelData);
    // Makes the backend texture by kind, and for a multisampled 2D target the
    // multisampled surface when it can be made; true when the texture exists.
    [[nodiscard]] bool MakeBackendObjects();
    // Fills every level of every face from the level data; false when a lock
    // fails or a level's data is too short.
    [[nodiscard]] bool FillLevels(const TextureLevelData* data);
    // The surface that a level of a face is drawn into: the multisampled
    // surface (which then resolves into that level, the texture's one
    // resolve level) or the level itself.
    SurfaceRef TargetSurface(uint32_t face, uint32_t level);
    uint32_t face_count() const;

    TextureRef base_;
    SurfaceRef multisampled_;
    SurfaceRef resolve_;
    TextureType type_;
    bool srgb_ = false;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t levels_ = 0;
    uint32_t format_ = 0;
    int32_t multisampleIndex_ = 0;

    friend class RenderDevice;
    friend class RenderTarget;
    friend class DepthSurface;
    friend void ResolveRenderTargetSurface(class RenderTarget* target, const Viewport& viewport);
};

class RenderTarget;
class DepthSurface;

class Texture final : public TextureBase {
public:
    ~Texture() override;

    // Level 0 of kinds 4 and 5; {0, null} otherwise or when the lock fails.
    LockedRect Lock();
    void Unlock();

    // A new render target for a level (kind 3 only). With a multisampled
    // surface it draws into that and resolves into this level; a texture has
    // one resolve level at a time, the most recent one.
    RenderTarget* GetRenderTargetSurface(uint32_t level);
    // A new depth surface for level 0 (kind 6 only).
    DepthSurface* GetDepthSurface();

private:
    friend class RenderDevice;
    explicit Texture(RenderDevice* device) : TextureBase(device, TextureType::Texture2D) {}
};

class CubeTexture final : public TextureBase {
public:
    ~CubeTexture() override;

    // A new render target for level 0 of a face (kind 3 only).
    RenderTarget* GetFaceRenderTarget(uint32_t face);

private:
    friend class RenderDevice;
    explicit CubeTexture(RenderDevice* device) : TextureBase(device, TextureType::Cube) {}
};

class Surface : public DeviceResource {
public:
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    uint32_t format() const { return format_; }
    int32_t multisample_index() const { return multisampleIndex_; }
    TextureBase* owner() const { return owner_; }
    int32_t level() const { return level_; }
    int32_t face() const { return face_; }
    bool srgb() const { return srgb_; }
    const SurfaceRef& backend_surface() const { return surface_; }

protected:
    explicit Surface(RenderDevice* device) : DeviceResource(device) {}
    // Makes this the view of a level of a face of `owner` (of the owner's
    // kind, holding a use of it) drawn through `surface`, and publishes it.
    void PublishViewOf(TextureBase* owner, uint32_t face, uint32_t level, SurfaceRef surface);

    SurfaceRef surface_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    uint32_t format_ = 0;
    int32_t multisampleIndex_ = 0;
    TextureBase* owner_ = nullptr;  // holds one use
    int32_t level_ = 0;
    int32_t face_ = 0;
    bool srgb_ = false;

    friend class RenderDevice;
    friend class Texture;
    friend class CubeTexture;
};

class RenderTarget final : public Surface {
public:
    ~RenderTarget() override;
    void OnDeviceLost() override;
    [[nodiscard]] bool OnDeviceReset() override;

    // The target written with sRGB conversion, with a use for the caller: the
    // target itself when it is sRGB, else its twin (made on the first call).
    RenderTarget* GetSrgbView();
    RenderTarget* twin() const { return twin_; }

private:
    friend class RenderDevice;
    friend class Texture;
    friend class CubeTexture;
    explicit RenderTarget(RenderDevice* device) : Surface(device) {}
    RenderTarget* twin_ = nullptr;  // no use held
};

class DepthSurface final : public Surface {
public:
    ~DepthSurface() override;
    void OnDeviceLost() override;
    [[nodiscard]] bool OnDeviceReset() override;
    bool discard() const { return discard_; }

private:
    friend class RenderDevice;
    friend class Texture;
    explicit DepthSurface(RenderDevice* device) : Surface(device) {}
    bool discard_ = false;
};

// Copies a multisampled target into its texture when the device's
// render-target written flag is set, then clears the flag. With the
// viewport at (0, 0) the target's own size counts, which means the whole
// surface.
void ResolveRenderTargetSurface(RenderTarget* target, const Viewport& viewport);

// Width and height of a texture or surface ({0, 0} for null); format code of
// a texture (0 for null).
struct Size2 {
    int32_t width = 0;
    int32_t height = 0;
};
Size2 GetTextureSize(const TextureBase* texture);
Size2 GetSurfaceSize(const Surface* surface);
uint32_t GetTextureFormat(const TextureBase* texture);

}  // namespace bm
