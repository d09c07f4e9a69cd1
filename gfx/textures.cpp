#include "gfx/textures.h"

#include <algorithm>
#include <cstring>

#include "gfx/render_device.h"

namespace bm {
namespace {

constexpr uint32_t kCubeFaces = 6;

}  // namespace

// ---------------------------------------------------------------------------
// TextureBase

void TextureBase::ReleaseBackendObjects() {
    base_.reset();
    multisampled_.reset();
    resolve_.reset();
}

bool TextureBase::FillLevels(uint32_t faces, const TextureLevelData* data) {
    RenderBackend* backend = device()->backend();
    const D3DFormat format = LookupD3DFormat(format_);
    uint32_t columns = static_cast<uint32_t>(width_);
    uint32_t rows = static_cast<uint32_t>(height_);
    if (IsBlockFormat(format)) {
        columns /= 4;
        rows /= 4;
    }
    const uint32_t pitch = BytesPerElement(format_) * columns;
    for (uint32_t face = 0; face < faces; ++face) {
        for (uint32_t level = 0; level < static_cast<uint32_t>(levels_); ++level) {
            LockedRect locked = backend->LockRect(base_.get(), face, level, 0);
            if (locked.bits == nullptr) return false;
            // Never more than the level holds, whatever its size.
            const LevelLayout layout = ComputeLevelLayout(format, static_cast<uint32_t>(width_),
                                                          static_cast<uint32_t>(height_), level);
            const uint32_t levelRows = std::min(level < 32 ? rows >> level : 0, layout.rows);
            const uint32_t levelBytes = std::min(level < 32 ? pitch >> level : 0, layout.pitch);
            if (levelRows != 0 && levelBytes != 0) {
                const TextureLevelData& source = data[face * static_cast<uint32_t>(levels_) + level];
                const uint64_t needed = static_cast<uint64_t>(levelRows - 1) *
                                            static_cast<uint64_t>(std::max(source.rowPitch, 0)) +
                                        levelBytes;
                if (source.data == nullptr || source.rowPitch < 0 || needed > source.size) {
                    backend->UnlockRect(base_.get(), face, level);
                    return false;
                }
                const auto* from = static_cast<const uint8_t*>(source.data);
                auto* to = static_cast<uint8_t*>(locked.bits);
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

// ---------------------------------------------------------------------------
// Texture

Texture::~Texture() {
    auto lock = LockRegistry();
    ReleaseBackendObjects();
    Unpublish();
}

bool Texture::MakeByKind(bool withMultisampledSurface) {
    RenderBackend* backend = device()->backend();
    const D3DFormat format = LookupD3DFormat(format_);
    const auto w = static_cast<uint32_t>(width_);
    const auto h = static_cast<uint32_t>(height_);
    const auto levels = static_cast<uint32_t>(levels_);
    const uint32_t hint = srgb_ ? usage::kSrgbHint : 0;
    switch (kind()) {
        case ResourceUsage::RenderTarget:
            base_ = backend->CreateTexture(w, h, levels, usage::kRenderTarget | hint, format, Pool::Default);
            if (base_ && withMultisampledSurface && multisampleIndex_ != 0) {
                multisampled_ = backend->CreateRenderTarget(
                    w, h, format, MultisampleSamples(static_cast<uint32_t>(multisampleIndex_)));
            }
            break;
        case ResourceUsage::Dynamic:
            base_ = backend->CreateTexture(w, h, levels, usage::kDynamic | hint, format, Pool::Default);
            break;
        case ResourceUsage::DepthTexture:
            base_ = backend->CreateTexture(w, h, levels, usage::kDepthStencil, format, Pool::Default);
            break;
        case ResourceUsage::Immutable:
            base_ = backend->CreateTexture(w, h, levels, usage::kImmutable | hint, format, Pool::Managed);
            break;
        case ResourceUsage::Managed:
            base_ = backend->CreateTexture(w, h, levels, hint, format, Pool::Managed);
            break;
        default:
            break;
    }
    return base_ != nullptr;
}

Texture* RenderDevice::CreateTexture(uint32_t width, uint32_t height, int32_t levels, uint32_t formatCode,
                                     ResourceUsage kind, const TextureLevelData* levelData,
                                     uint32_t multisampleIndex) {
    if (multisampleIndex != 0 && kind != ResourceUsage::RenderTarget && kind != ResourceUsage::DepthTexture) {
        return nullptr;
    }
    if (multisampleIndex >= kMultisampleIndexCount) return nullptr;
    formatCode &= ~kFormatIgnoredBit;
    if (levels < 1) levels = 1;
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu ||
        static_cast<uint32_t>(levels) > FullLevelCount(width, height) ||
        LookupD3DFormat(formatCode) == D3DFormat::Unknown) {
        return nullptr;
    }

    auto* texture = new Texture(this);
    texture->set_kind(kind);
    texture->srgb_ = (formatCode & kFormatSrgbBit) != 0;
    texture->width_ = static_cast<int32_t>(width);
    texture->height_ = static_cast<int32_t>(height);
    texture->levels_ = levels;
    texture->format_ = formatCode;
    texture->multisampleIndex_ = static_cast<int32_t>(multisampleIndex);

    bool made = false;
    switch (kind) {
        case ResourceUsage::Immutable:
        case ResourceUsage::Dynamic:
        case ResourceUsage::Managed:
            if (kind == ResourceUsage::Immutable && levelData == nullptr) break;
            made = texture->MakeByKind(false) && (levelData == nullptr || texture->FillLevels(1, levelData));
            break;
        case ResourceUsage::RenderTarget:
            made = texture->MakeByKind(true) && (multisampleIndex == 0 || texture->multisampled_ != nullptr);
            break;
        case ResourceUsage::DepthTexture:
            made = texture->MakeByKind(false);
            break;
        default:
            break;
    }
    if (!made) {
        RefCounted::Release(texture);
        return nullptr;
    }
    texture->Publish();
    return texture;
}

void Texture::OnDeviceLost() {
    if (kind() == ResourceUsage::RenderTarget || kind() == ResourceUsage::Dynamic ||
        kind() == ResourceUsage::DepthTexture) {
        ReleaseBackendObjects();
    }
}

bool Texture::OnDeviceReset() {
    if (kind() != ResourceUsage::RenderTarget && kind() != ResourceUsage::Dynamic &&
        kind() != ResourceUsage::DepthTexture) {
        return true;
    }
    // A multisampled surface that cannot be made again is not a failure.
    if (!base_) MakeByKind(true);
    return base_ != nullptr;
}

LockedRect Texture::Lock() {
    if ((kind() != ResourceUsage::Dynamic && kind() != ResourceUsage::Managed) || !base_) return {};
    return device()->backend()->LockRect(base_.get(), 0, 0, 0);
}

void Texture::Unlock() {
    if ((kind() != ResourceUsage::Dynamic && kind() != ResourceUsage::Managed) || !base_) return;
    device()->backend()->UnlockRect(base_.get(), 0, 0);
}

RenderTarget* Texture::GetRenderTargetSurface(uint32_t level) {
    if (kind() != ResourceUsage::RenderTarget || !base_ || level >= static_cast<uint32_t>(levels_))
        return nullptr;
    RenderBackend* backend = device()->backend();
    SurfaceRef surface;
    if (multisampled_) {
        resolve_ = backend->GetSurfaceLevel(base_, 0, level);
        surface = multisampled_;
    } else {
        surface = backend->GetSurfaceLevel(base_, 0, level);
        if (!surface) return nullptr;
    }
    auto* target = new RenderTarget(device());
    target->set_kind(ResourceUsage::RenderTarget);
    target->width_ = std::max(1, width_ >> level);
    target->height_ = std::max(1, height_ >> level);
    target->format_ = format_;
    target->multisampleIndex_ = multisampleIndex_;
    target->surface_ = std::move(surface);
    AddRef();
    target->owner_ = this;
    target->level_ = static_cast<int32_t>(level);
    target->face_ = 0;
    target->srgb_ = srgb_;
    target->Publish();
    return target;
}

DepthSurface* Texture::GetDepthSurface() {
    if (kind() != ResourceUsage::DepthTexture || !base_) return nullptr;
    SurfaceRef surface = device()->backend()->GetSurfaceLevel(base_, 0, 0);
    if (!surface) return nullptr;
    auto* depth = new DepthSurface(device());
    depth->set_kind(ResourceUsage::DepthTexture);
    depth->width_ = width_;
    depth->height_ = height_;
    depth->format_ = format_;
    depth->multisampleIndex_ = multisampleIndex_;
    depth->surface_ = std::move(surface);
    AddRef();
    depth->owner_ = this;
    depth->level_ = 0;
    depth->face_ = 0;
    depth->srgb_ = srgb_;
    depth->discard_ = false;
    depth->Publish();
    return depth;
}

// ---------------------------------------------------------------------------
// CubeTexture

CubeTexture::~CubeTexture() {
    auto lock = LockRegistry();
    ReleaseBackendObjects();
    Unpublish();
}

bool CubeTexture::MakeByKind() {
    RenderBackend* backend = device()->backend();
    const D3DFormat format = LookupD3DFormat(format_);
    const auto edge = static_cast<uint32_t>(width_);
    const auto levels = static_cast<uint32_t>(levels_);
    const uint32_t hint = srgb_ ? usage::kSrgbHint : 0;
    switch (kind()) {
        case ResourceUsage::RenderTarget:
            base_ =
                backend->CreateCubeTexture(edge, levels, usage::kRenderTarget | hint, format, Pool::Default);
            break;
        case ResourceUsage::Dynamic:
            base_ = backend->CreateCubeTexture(edge, levels, usage::kDynamic | hint, format, Pool::Default);
            break;
        case ResourceUsage::Immutable:
            base_ = backend->CreateCubeTexture(edge, levels, usage::kImmutable | hint, format, Pool::Managed);
            break;
        case ResourceUsage::Managed:
            base_ = backend->CreateCubeTexture(edge, levels, hint, format, Pool::Managed);
            break;
        default:
            break;
    }
    return base_ != nullptr;
}

CubeTexture* RenderDevice::CreateCubeTexture(uint32_t edge, int32_t levels, uint32_t formatCode,
                                             ResourceUsage kind, const TextureLevelData* levelData) {
    formatCode &= ~kFormatIgnoredBit;
    if (levels < 1) levels = 1;
    if (edge == 0 || edge > 0x7FFFFFFFu || static_cast<uint32_t>(levels) > FullLevelCount(edge, edge) ||
        LookupD3DFormat(formatCode) == D3DFormat::Unknown) {
        return nullptr;
    }
    auto* cube = new CubeTexture(this);
    cube->set_kind(kind);
    cube->srgb_ = (formatCode & kFormatSrgbBit) != 0;
    cube->width_ = static_cast<int32_t>(edge);
    cube->height_ = static_cast<int32_t>(edge);
    cube->levels_ = levels;
    cube->format_ = formatCode;
    cube->multisampleIndex_ = 0;

    bool made = false;
    switch (kind) {
        case ResourceUsage::Immutable:
        case ResourceUsage::Dynamic:
        case ResourceUsage::Managed:
            if (kind == ResourceUsage::Immutable && levelData == nullptr) break;
            made = cube->MakeByKind() && (levelData == nullptr || cube->FillLevels(kCubeFaces, levelData));
            break;
        case ResourceUsage::RenderTarget:
            made = cube->MakeByKind();
            break;
        default:
            break;
    }
    if (!made) {
        RefCounted::Release(cube);
        return nullptr;
    }
    cube->Publish();
    return cube;
}

void CubeTexture::OnDeviceLost() {
    if (kind() == ResourceUsage::RenderTarget || kind() == ResourceUsage::Dynamic) ReleaseBackendObjects();
}

bool CubeTexture::OnDeviceReset() {
    if (kind() != ResourceUsage::RenderTarget && kind() != ResourceUsage::Dynamic) return true;
    if (!base_) MakeByKind();
    return base_ != nullptr;
}

RenderTarget* CubeTexture::GetFaceRenderTarget(uint32_t face) {
    if (kind() != ResourceUsage::RenderTarget || !base_ || face >= kCubeFaces) return nullptr;
    SurfaceRef surface = device()->backend()->GetSurfaceLevel(base_, face, 0);
    if (!surface) return nullptr;
    auto* target = new RenderTarget(device());
    target->set_kind(ResourceUsage::RenderTarget);
    target->width_ = width_;
    target->height_ = height_;
    target->format_ = format_;
    target->multisampleIndex_ = multisampleIndex_;
    target->surface_ = std::move(surface);
    AddRef();
    target->owner_ = this;
    target->level_ = 0;
    target->face_ = static_cast<int32_t>(face);
    target->srgb_ = srgb_;
    target->Publish();
    return target;
}

// ---------------------------------------------------------------------------
// Surfaces

RenderTarget::~RenderTarget() {
    {
        auto lock = LockRegistry();
        if (twin_ != nullptr) twin_->twin_ = nullptr;
        twin_ = nullptr;
        surface_.reset();
        Unpublish();
    }
    ReleaseAndClear(owner_);
}

void RenderTarget::OnDeviceLost() {
    surface_.reset();
}

bool RenderTarget::OnDeviceReset() {
    if (kind() == ResourceUsage::SurfaceWrapper) return true;
    if (surface_) return true;
    if (owner_ != nullptr && owner_->kind() == ResourceUsage::RenderTarget && owner_->base_) {
        RenderBackend* backend = device()->backend();
        if (owner_->type() == TextureType::Texture2D && owner_->multisampled_) {
            owner_->resolve_ = backend->GetSurfaceLevel(owner_->base_, 0, static_cast<uint32_t>(level_));
            surface_ = owner_->multisampled_;
        } else if (owner_->type() == TextureType::Texture2D) {
            surface_ = backend->GetSurfaceLevel(owner_->base_, 0, static_cast<uint32_t>(level_));
        } else {
            surface_ = backend->GetSurfaceLevel(owner_->base_, static_cast<uint32_t>(face_),
                                                static_cast<uint32_t>(level_));
        }
    }
    return surface_ != nullptr;
}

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
    view->surface_ = surface_;
    view->width_ = width_;
    view->height_ = height_;
    view->level_ = level_;
    view->face_ = face_;
    if (owner_ != nullptr) owner_->AddRef();
    view->owner_ = owner_;
    view->srgb_ = true;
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
    ReleaseAndClear(owner_);
}

void DepthSurface::OnDeviceLost() {
    surface_.reset();
}

bool DepthSurface::OnDeviceReset() {
    if (surface_) return true;
    if (owner_ != nullptr) {
        if (owner_->base_) {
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
    if (device->renderTargetWritten_ != 0 && owner != nullptr && owner->multisampled_ && owner->resolve_) {
        int32_t width = static_cast<int32_t>(viewport.width);
        int32_t height = static_cast<int32_t>(viewport.height);
        bool whole = false;
        if (viewport.x == 0 && viewport.y == 0) {
            width = target->width();
            height = target->height();
            whole = width != 0 && height != 0;
        }
        const Rect rect{static_cast<int32_t>(viewport.x), static_cast<int32_t>(viewport.y),
                        static_cast<int32_t>(viewport.x) + width, static_cast<int32_t>(viewport.y) + height};
        device->backend()->StretchRect(owner->multisampled_.get(), whole ? nullptr : &rect,
                                       owner->resolve_.get(), whole ? nullptr : &rect);
    }
    device->renderTargetWritten_ = 0;
}

Size2 GetTextureSize(const TextureBase* texture) {
    return texture != nullptr ? Size2{texture->width(), texture->height()} : Size2{};
}

Size2 GetSurfaceSize(const Surface* surface) {
    return surface != nullptr ? Size2{surface->width(), surface->height()} : Size2{};
}

uint32_t GetTextureFormat(const TextureBase* texture) {
    return texture != nullptr ? texture->format() : 0;
}

}  // namespace bm
