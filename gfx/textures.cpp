/*
 * Creates textures, cube textures and their surfaces over backend objects, and restores them after
 * a device reset. A texture is checked, described, made, filled where it has data and published
 * last; if making it fails, it is released and the caller gets null. Surfaces got from a texture
 * hold a use of it, so it outlives them. Kinds in the default pool drop their backend objects when
 * the device is lost and get new ones from the stored description. A multisampled target is drawn
 * on a separate surface, which ResolveRenderTargetSurface copies into the texture.
 */
#include "gfx/textures.h"

#include <algorithm>
#include <cstring>

#include "gfx/render_device.h"

namespace bm {
namespace {

// The usage flags and pool of a texture's backend object by its kind; false
// for the kinds that make no texture.
bool BackendUsageOf(ResourceUsage kind, bool srgb, uint32_t* usageFlags, Pool* pool) {
    const uint32_t hint = srgb ? usage::kSrgbHint : 0;
    switch (kind) {
        case ResourceUsage::RenderTarget:
            *usageFlags = usage::kRenderTarget | hint;
            *pool = Pool::Default;
            return true;
        case ResourceUsage::Dynamic:
            *usageFlags = usage::kDynamic | hint;
            *pool = Pool::Default;
            return true;
        // The sRGB hint is left out here, so a depth texture is created the same way with or
        // without it.
        case ResourceUsage::DepthTexture:
            *usageFlags = usage::kDepthStencil;
            *pool = Pool::Default;
            return true;
        case ResourceUsage::Immutable:
            *usageFlags = usage::kImmutable | hint;
            *pool = Pool::Managed;
            return true;
        case ResourceUsage::Managed:
            *usageFlags = hint;
            *pool = Pool::Managed;
            return true;
        default:
            return false;
    }
}

// Clears the ignored format bit and lifts a level count below 1 to 1; false
// for a size, level count or format that no texture takes.
bool CheckTextureArguments(uint32_t width, uint32_t height, int32_t* levels, uint32_t* formatCode) {
    *formatCode &= ~kFormatIgnoredBit;
    // Zero or a negative count means a single level here, not a full mip chain.
    if (*levels < 1) *levels = 1;
    // Sizes are stored as int32_t, so anything above 0x7FFFFFFF would turn negative. The zero
    // tests come first, so FullLevelCount is not called with an empty size.
    return width != 0 && height != 0 && width <= 0x7FFFFFFFu && height <= 0x7FFFFFFFu &&
           static_cast<uint32_t>(*levels) <= FullLevelCount(width, height) &&
           LookupD3DFormat(*formatCode) != D3DFormat::Unknown;
}

// These are the kinds that BackendUsageOf puts in the default pool. Direct3D 9 refuses to reset
// while such objects exist, whereas managed ones survive, so the two lists have to stay in step.
bool LostWithDevice(ResourceUsage kind) {
    return kind == ResourceUsage::RenderTarget || kind == ResourceUsage::Dynamic ||
           kind == ResourceUsage::DepthTexture;
}

}  // namespace

// ---------------------------------------------------------------------------
// TextureBase

void TextureBase::ReleaseBackendObjects() {
    // Only the backend objects go; size, format, levels and kind stay, which is what lets
    // MakeBackendObjects build them again.
    base_.reset();
    multisampled_.reset();
    resolve_.reset();
}

uint32_t TextureBase::face_count() const {
    return type_ == TextureType::Cube ? kCubeFaceCount : 1;
}

void TextureBase::Describe(ResourceUsage kind, uint32_t formatCode, uint32_t width, uint32_t height,
                           int32_t levels, uint32_t multisampleIndex) {
    // Has to run before Make, which works from these fields alone. CheckTextureArguments has
    // limited the sizes by then, so the casts keep their values.
    set_kind(kind);
    srgb_ = (formatCode & kFormatSrgbBit) != 0;
    width_ = static_cast<int32_t>(width);
    height_ = static_cast<int32_t>(height);
    levels_ = levels;
    format_ = formatCode;
    multisampleIndex_ = static_cast<int32_t>(multisampleIndex);
}

// Serves both creation and reset. The result tells only whether base_ exists; a missing
// multisampled surface is judged by the caller: Make refuses it, OnDeviceReset accepts it.
bool TextureBase::MakeBackendObjects() {
    uint32_t usageFlags = 0;
    Pool pool = Pool::Managed;
    if (!BackendUsageOf(kind(), srgb_, &usageFlags, &pool)) return false;
    RenderBackend* backend = device()->backend();
    const D3DFormat format = LookupD3DFormat(format_);
    const auto w = static_cast<uint32_t>(width_);
    const auto h = static_cast<uint32_t>(height_);
    const auto levels = static_cast<uint32_t>(levels_);
    if (type_ == TextureType::Cube) {
        // A cube has one edge length, so the height is not passed on.
        base_ = backend->CreateCubeTexture(w, levels, usageFlags, format, pool);
    } else {
        base_ = backend->CreateTexture(w, h, levels, usageFlags, format, pool);
        if (base_ && kind() == ResourceUsage::RenderTarget && multisampleIndex_ != 0) {
            multisampled_ = backend->CreateRenderTarget(
                w, h, format, MultisampleSamples(static_cast<uint32_t>(multisampleIndex_)));
        }
    }
    return base_ != nullptr;
}

// Immutable textures must come with level data, since Lock refuses them later. Dynamic and managed
// ones may start without it, and render targets and depth textures ignore it. On false, objects
// already made stay in place until the creator releases the texture.
bool TextureBase::Make(const TextureLevelData* levelData) {
    switch (kind()) {
        case ResourceUsage::Immutable:
            if (levelData == nullptr) return false;
            [[fallthrough]];
        case ResourceUsage::Dynamic:
        case ResourceUsage::Managed:
            return MakeBackendObjects() && (levelData == nullptr || FillLevels(levelData));
        case ResourceUsage::RenderTarget:
            // A multisampled target needs its multisampled surface.
            return MakeBackendObjects() && (multisampleIndex_ == 0 || multisampled_ != nullptr);
        case ResourceUsage::DepthTexture:
            // A cube is turned down before any backend object is made.
            return type_ == TextureType::Texture2D && MakeBackendObjects();
        default:
            return false;
    }
}

// The caller's array must hold face_count() times levels_ entries; its length cannot be checked
// here.
bool TextureBase::FillLevels(const TextureLevelData* data) {
    RenderBackend* backend = device()->backend();
    const D3DFormat format = LookupD3DFormat(format_);
    for (uint32_t face = 0; face < face_count(); ++face) {
        for (uint32_t level = 0; level < static_cast<uint32_t>(levels_); ++level) {
            LockedRect locked = backend->LockRect(base_.get(), face, level, 0);
            if (locked.bits == nullptr) return false;
            // Every row of the level as the device lays it out: a level of a
            // block format narrower or lower than 4 pixels still holds one
            // block, and a level only one pixel high still has its row.
            const LevelLayout layout = ComputeLevelLayout(format, static_cast<uint32_t>(width_),
                                                          static_cast<uint32_t>(height_), level);
            const uint32_t levelRows = layout.rows;
            const uint32_t levelBytes = layout.pitch;
            // A level with no rows or bytes is just locked and unlocked. The test also keeps
            // levelRows - 1 below from wrapping around.
            if (levelRows != 0 && levelBytes != 0) {
                // Entries run face by face, each with all its levels: with 3 levels, face 2 level
                // 1 is entry 2 * 3 + 1 = 7.
                const TextureLevelData& source = data[face * static_cast<uint32_t>(levels_) + level];
                // The last row needs only its own bytes, not a full pitch: 4 rows of 64 bytes at a
                // pitch of 100 need 3 * 100 + 64 = 364 bytes. The sum is done in 64 bits so that
                // large pitches cannot overflow it, and a negative pitch counts as 0 until the
                // next test refuses it.
                const uint64_t needed = static_cast<uint64_t>(levelRows - 1) *
                                            static_cast<uint64_t>(std::max(source.rowPitch, 0)) +
                                        levelBytes;
                if (source.data == nullptr || source.rowPitch < 0 || needed > source.size) {
                    // The level is still locked here, so it must be unlocked before giving up.
                    backend->UnlockRect(base_.get(), face, level);
                    return false;
                }
                const auto* from = static_cast<const uint8_t*>(source.data);
                auto* to = static_cast<uint8_t*>(locked.bits);
                // Copied row by row because the locked pitch may differ from the source pitch;
                // padding at the end of a row is left alone.
                for (uint32_t row = 0; row < levelRows; ++row) {
                    std::memcpy(to, from, levelBytes);
                    from += source.rowPitch;
                    to += locked.pitch;
                }
            }
            backend->UnlockRect(base_.get(), face, level);
        }
    }
    return true;
}

SurfaceRef TextureBase::TargetSurface(uint32_t face, uint32_t level) {
    RenderBackend* backend = device()->backend();
    // Drawing goes to the multisampled surface, while resolve_ remembers the face and level that
    // the resolve will fill. There is one resolve_ per texture, so it follows the latest call.
    if (multisampled_) {
        resolve_ = backend->GetSurfaceLevel(base_, face, level);
        return multisampled_;
    }
    return backend->GetSurfaceLevel(base_, face, level);
}

void TextureBase::OnDeviceLost() {
    if (LostWithDevice(kind())) ReleaseBackendObjects();
}

bool TextureBase::OnDeviceReset() {
    // Managed and immutable textures kept their objects, so there is nothing to do. The others
    // come back without their contents: FillLevels does not run here, and a dynamic texture has to
    // be written again.
    if (!LostWithDevice(kind())) return true;
    // A multisampled surface that cannot be made again is not a failure.
    return base_ != nullptr || MakeBackendObjects();
}

// ---------------------------------------------------------------------------
// Texture

Texture::~Texture() {
    // The lock spans both steps, so whoever else holds it does not meet a published texture whose
    // objects are being dropped. This also runs for a texture whose Make failed and which was
    // never published.
    auto lock = LockRegistry();
    ReleaseBackendObjects();
    Unpublish();
}

Texture* RenderDevice::CreateTexture(uint32_t width, uint32_t height, int32_t levels, uint32_t formatCode,
                                     ResourceUsage kind, const TextureLevelData* levelData,
                                     uint32_t multisampleIndex) {
    // Other kinds refuse a multisample index outright instead of ignoring it.
    if (multisampleIndex != 0 && kind != ResourceUsage::RenderTarget && kind != ResourceUsage::DepthTexture) {
        return nullptr;
    }
    if (multisampleIndex >= kMultisampleIndexCount) return nullptr;
    if (!CheckTextureArguments(width, height, &levels, &formatCode)) return nullptr;
    auto* texture = new Texture(this);
    texture->Describe(kind, formatCode, width, height, levels, multisampleIndex);
    if (!texture->Make(levelData)) {
        RefCounted::Release(texture);
        return nullptr;
    }
    // Published only when complete, so the registry never lists a texture that is still being
    // made.
    texture->Publish();
    return texture;
}

LockedRect Texture::Lock() {
    // Only level 0 can be locked. A dynamic texture has no base_ between device loss and reset,
    // and then the result is an empty LockedRect, which the caller has to check for.
    if ((kind() != ResourceUsage::Dynamic && kind() != ResourceUsage::Managed) || !base_) return {};
    return device()->backend()->LockRect(base_.get(), 0, 0, 0);
}

void Texture::Unlock() {
    // The same test as in Lock, so an Unlock after a refused Lock does nothing.
    if ((kind() != ResourceUsage::Dynamic && kind() != ResourceUsage::Managed) || !base_) return;
    device()->backend()->UnlockRect(base_.get(), 0, 0);
}

// Each successful call makes a new RenderTarget, whose first use belongs to the caller.
RenderTarget* Texture::GetRenderTargetSurface(uint32_t level) {
    if (kind() != ResourceUsage::RenderTarget || !base_ || level >= static_cast<uint32_t>(levels_))
        return nullptr;
    SurfaceRef surface = TargetSurface(0, level);
    if (!surface) return nullptr;
    auto* target = new RenderTarget(device());
    target->PublishViewOf(this, 0, level, std::move(surface));
    return target;
}

DepthSurface* Texture::GetDepthSurface() {
    if (kind() != ResourceUsage::DepthTexture || !base_) return nullptr;
    SurfaceRef surface = device()->backend()->GetSurfaceLevel(base_, 0, 0);
    if (!surface) return nullptr;
    auto* depth = new DepthSurface(device());
    depth->PublishViewOf(this, 0, 0, std::move(surface));
    return depth;
}

// ---------------------------------------------------------------------------
// CubeTexture

CubeTexture::~CubeTexture() {
    auto lock = LockRegistry();
    ReleaseBackendObjects();
    Unpublish();
}

CubeTexture* RenderDevice::CreateCubeTexture(uint32_t edge, int32_t levels, uint32_t formatCode,
                                             ResourceUsage kind, const TextureLevelData* levelData) {
    // The edge stands for both width and height. Describe below gets multisample index 0, so a
    // cube has no multisampled surface.
    if (!CheckTextureArguments(edge, edge, &levels, &formatCode)) return nullptr;
    auto* cube = new CubeTexture(this);
    cube->Describe(kind, formatCode, edge, edge, levels, 0);
    if (!cube->Make(levelData)) {
        RefCounted::Release(cube);
        return nullptr;
    }
    cube->Publish();
    return cube;
}

RenderTarget* CubeTexture::GetFaceRenderTarget(uint32_t face) {
    if (kind() != ResourceUsage::RenderTarget || !base_ || face >= kCubeFaceCount) return nullptr;
    SurfaceRef surface = TargetSurface(face, 0);
    if (!surface) return nullptr;
    auto* target = new RenderTarget(device());
    target->PublishViewOf(this, face, 0, std::move(surface));
    return target;
}

// ---------------------------------------------------------------------------
// Surfaces

void Surface::PublishViewOf(TextureBase* owner, uint32_t face, uint32_t level, SurfaceRef surface) {
    set_kind(owner->kind());
    // Each level halves the size, but not below 1: a 256 x 16 texture at level 6 gives 4 x 1, as
    // 16 >> 6 is 0.
    width_ = std::max(1, owner->width() >> level);
    height_ = std::max(1, owner->height() >> level);
    format_ = owner->format();
    multisampleIndex_ = owner->multisample_index();
    surface_ = std::move(surface);
    // This use keeps the texture alive as long as the view; the destructors of RenderTarget and
    // DepthSurface give it back.
    owner->AddRef();
    owner_ = owner;
    level_ = static_cast<int32_t>(level);
    face_ = static_cast<int32_t>(face);
    srgb_ = owner->srgb();
    Publish();
}

RenderTarget::~RenderTarget() {
    {
        auto lock = LockRegistry();
        // Twins point at each other without holding a use, so the one that goes first must clear
        // the other's pointer.
        if (twin_ != nullptr) twin_->twin_ = nullptr;
        twin_ = nullptr;
        surface_.reset();
        Unpublish();
    }
    // Done after the block has dropped the lock: this may be the texture's last use, and its
    // destructor takes the registry lock itself.
    ReleaseAndClear(owner_);
}

void RenderTarget::OnDeviceLost() {
    surface_.reset();
}

bool RenderTarget::OnDeviceReset() {
    // Nothing here can make a wrapper's surface again, so a missing one is not reported as a
    // failure.
    if (kind() == ResourceUsage::SurfaceWrapper) return true;
    if (surface_) return true;
    // The owner must have been reset first: while its base_ is missing no surface can be fetched,
    // and this target reports failure.
    if (owner_ != nullptr && owner_->kind() == ResourceUsage::RenderTarget && owner_->base_) {
        surface_ = owner_->TargetSurface(static_cast<uint32_t>(face_), static_cast<uint32_t>(level_));
    }
    return surface_ != nullptr;
}

// Every path gives the caller one use to release, whether the result is this target, its existing
// twin or a new view.
RenderTarget* RenderTarget::GetSrgbView() {
    if (srgb_) {
        AddRef();
        return this;
    }
    if (twin_ != nullptr) {
        twin_->AddRef();
        return twin_;
    }
    auto* view = new RenderTarget(device());
    // Both targets share one backend surface; the view differs in being marked sRGB.
    view->surface_ = surface_;
    view->width_ = width_;
    view->height_ = height_;
    view->level_ = level_;
    view->face_ = face_;
    // The view needs its own use of the texture, since its destructor releases one.
    if (owner_ != nullptr) owner_->AddRef();
    view->owner_ = owner_;
    view->srgb_ = true;
    // Linked both ways, so the next call on this target finds the view instead of making another.
    view->twin_ = this;
    twin_ = view;
    view->Publish();
    return view;
}

DepthSurface::~DepthSurface() {
    {
        auto lock = LockRegistry();
        surface_.reset();
        Unpublish();
    }
    // Outside the lock for the same reason as in the RenderTarget destructor.
    ReleaseAndClear(owner_);
}

void DepthSurface::OnDeviceLost() {
    surface_.reset();
}

bool DepthSurface::OnDeviceReset() {
    // A surface comes back in one of two ways: fetched from its texture, or created anew if
    // CreateDepthSurface made it. A texture that has not been reset yet makes this fail.
    if (surface_) return true;
    if (owner_ != nullptr) {
        if (owner_->base_) {
            // Face 0 is enough, as Make refuses depth textures that are cubes.
            surface_ = device()->backend()->GetSurfaceLevel(owner_->base_, 0, static_cast<uint32_t>(level_));
        }
    } else if (kind() == ResourceUsage::SurfaceWrapper) {
        return true;
    } else if (kind() == ResourceUsage::RenderTarget) {
        surface_ = device()->backend()->CreateDepthStencilSurface(
            static_cast<uint32_t>(width_), static_cast<uint32_t>(height_), LookupD3DFormat(format_),
            MultisampleSamples(static_cast<uint32_t>(multisampleIndex_)), discard_);
    }
    return surface_ != nullptr;
}

DepthSurface* RenderDevice::CreateDepthSurface(uint32_t width, uint32_t height, uint32_t multisampleIndex) {
    auto* depth = new DepthSurface(this);
    // This kind is how OnDeviceReset recognises a surface it has to create itself. It does so from
    // the fields set here, so they must match the creation call below.
    depth->set_kind(ResourceUsage::RenderTarget);
    depth->width_ = static_cast<int32_t>(width);
    depth->height_ = static_cast<int32_t>(height);
    depth->format_ = kFormatD24S8;
    depth->multisampleIndex_ = static_cast<int32_t>(multisampleIndex);
    depth->discard_ = true;
    // Returned even without a backend surface: it then binds as no depth
    // surface and is tried again at the next reset.
    if (multisampleIndex < kMultisampleIndexCount) {
        depth->surface_ = backend_->CreateDepthStencilSurface(width, height, D3DFormat::D24S8,
                                                              MultisampleSamples(multisampleIndex), true);
    }
    depth->Publish();
    return depth;
}

// ---------------------------------------------------------------------------

void ResolveRenderTargetSurface(RenderTarget* target, const Viewport& viewport) {
    if (target == nullptr) return;
    RenderDevice* device = target->device();
    if (device == nullptr) return;
    TextureBase* owner = target->owner();
    // A copy is needed only if something was drawn since the flag was last cleared and the target
    // has both a multisampled surface and a place to resolve to.
    if (device->renderTargetWritten_ != 0 && owner != nullptr && owner->multisampled_ && owner->resolve_) {
        int32_t width = static_cast<int32_t>(viewport.width);
        int32_t height = static_cast<int32_t>(viewport.height);
        bool whole = false;
        // A viewport at the origin resolves the whole target, whatever its own size. Elsewhere
        // only its rectangle is copied: 200 x 100 at (100, 50) covers (100, 50) to (300, 150).
        // Source and destination use the same rectangle, so nothing is scaled.
        if (viewport.x == 0 && viewport.y == 0) {
            width = target->width();
            height = target->height();
            whole = width != 0 && height != 0;
        }
        const Rect rect{static_cast<int32_t>(viewport.x), static_cast<int32_t>(viewport.y),
                        static_cast<int32_t>(viewport.x) + width, static_cast<int32_t>(viewport.y) + height};
        // A refused resolve leaves the previous picture in the resolve
        // texture; the next one tries again.
        static_cast<void>(device->backend()->StretchRect(owner->multisampled_.get(), whole ? nullptr : &rect,
                                                         owner->resolve_.get(), whole ? nullptr : &rect));
    }
    // Cleared also when nothing was copied, for instance for a target without multisampling.
    device->renderTargetWritten_ = 0;
}

Size2 GetTextureSize(const TextureBase* texture) {
    return texture != nullptr ? Size2{texture->width(), texture->height()} : Size2{};
}

Size2 GetSurfaceSize(const Surface* surface) {
    return surface != nullptr ? Size2{surface->width(), surface->height()} : Size2{};
}

// Returns the stored code, in which CheckTextureArguments has cleared kFormatIgnoredBit, so it can
// differ from the code passed at creation. Null gives 0.
uint32_t GetTextureFormat(const TextureBase* texture) {
    return texture != nullptr ? texture->format() : 0;
}

}  // namespace bm
