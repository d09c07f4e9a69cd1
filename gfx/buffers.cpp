/*
 * Creates vertex and index buffers on the render backend and carries them through a device loss.
 * RenderDevice's create functions build the wrapper object, check kind, data and size, make the
 * backend buffer, copy any initial data and publish the object last. The kind set at construction
 * then steers the rest: BufferUsage derives flags and pool from it, Lockable gates the locks, and
 * the loss and reset handlers drop and remake the buffers of the default pool. Between a loss and
 * a successful reset such a buffer has no backend object, so locking it returns null.
 */
#include "gfx/buffers.h"

#include <cstdlib>
#include <cstring>

#include "gfx/render_device.h"

namespace bm {
namespace {

bool VertexKindAvailable(ResourceUsage kind) {
    switch (kind) {
        case ResourceUsage::Immutable:
        case ResourceUsage::Dynamic:
        case ResourceUsage::Managed:
        case ResourceUsage::ManagedWithData:
        case ResourceUsage::PointSprites:
            return true;
        default:
            return false;
    }
}

bool IndexKindAvailable(ResourceUsage kind) {
    return kind == ResourceUsage::Immutable || kind == ResourceUsage::Dynamic ||
           kind == ResourceUsage::Managed;
}

// Managed is missing here but listed in KindCopiesData: its data is optional, and with null data
// the new buffer is simply left unfilled.
bool KindNeedsData(ResourceUsage kind) {
    return kind == ResourceUsage::Immutable || kind == ResourceUsage::ManagedWithData;
}

bool KindCopiesData(ResourceUsage kind) {
    return kind == ResourceUsage::Immutable || kind == ResourceUsage::Managed ||
           kind == ResourceUsage::ManagedWithData;
}

// OnDeviceLost and OnDeviceReset test for the kinds that get Pool::Default here, so moving a kind
// to another pool means changing those handlers too.
void BufferUsage(ResourceUsage kind, uint32_t* usageFlags, Pool* pool) {
    switch (kind) {
        case ResourceUsage::Immutable:
            *usageFlags = usage::kWriteOnly | usage::kImmutable;
            *pool = Pool::Managed;
            return;
        case ResourceUsage::Dynamic:
            *usageFlags = usage::kDynamic | usage::kWriteOnly;
            *pool = Pool::Default;
            return;
        case ResourceUsage::ManagedWithData:
            *usageFlags = usage::kImmutable;
            *pool = Pool::Managed;
            return;
        case ResourceUsage::PointSprites:
            *usageFlags = usage::kDynamic | usage::kWriteOnly | usage::kPoints;
            *pool = Pool::Default;
            return;
        // Managed lands here and needs no flags. So would an unsupported kind, which is why the
        // create functions check the kind before MakeBuffer.
        default:
            *usageFlags = 0;
            *pool = Pool::Managed;
            return;
    }
}

// Copies a new buffer's initial data in when its kind takes data; false
// when the lock fails.
bool CopyInitialData(RenderBackend* backend, BackendBuffer* buffer, ResourceUsage kind, const void* data,
                     uint32_t size) {
    // Absent or ignored data counts as success: a Dynamic buffer given data is still created, only
    // not filled.
    if (data == nullptr || !KindCopiesData(kind)) return true;
    // Goes straight to the backend, because the Lock methods refuse Immutable and ManagedWithData
    // buffers, which also have to be filled here.
    void* bits = backend->LockBuffer(buffer, 0, 0, 0);
    if (bits == nullptr) return false;
    std::memcpy(bits, data, size);
    backend->UnlockBuffer(buffer);
    return true;
}

// Modes outside the two cases, kLockModeNone among them, give a plain lock without flags.
uint32_t LockFlags(uint32_t mode) {
    switch (mode) {
        case kLockModeNoOverwrite:
            return kLockNoOverwrite;
        case kLockModeDiscard:
            return kLockDiscard;
        default:
            return 0;
    }
}

}  // namespace

// ---------------------------------------------------------------------------

VertexBuffer::VertexBuffer(RenderDevice* device, ResourceUsage kind, uint32_t size)
    : DeviceResource(device), size_(size) {
    set_kind(kind);
}

VertexBuffer::~VertexBuffer() {
    // Held to the end of the destructor, so dropping the backend buffer and Unpublish happen under
    // one hold of the lock.
    auto lock = LockRegistry();
    buffer_.reset();
    // Set only for a ManagedWithData buffer whose creation succeeded; std::free accepts the null
    // of the others.
    std::free(data_);
    data_ = nullptr;
    Unpublish();
}

bool VertexBuffer::Lockable() const {
    return kind() == ResourceUsage::Dynamic || kind() == ResourceUsage::Managed ||
           kind() == ResourceUsage::PointSprites;
}

bool VertexBuffer::MakeBuffer() {
    uint32_t flags = 0;
    Pool pool = Pool::Managed;
    BufferUsage(kind(), &flags, &pool);
    buffer_ = device()->backend()->CreateVertexBuffer(size_, flags, pool);
    return buffer_ != nullptr;
}

void VertexBuffer::OnDeviceLost() {
    if (kind() == ResourceUsage::Dynamic || kind() == ResourceUsage::PointSprites) buffer_.reset();
}

// Remakes a dropped buffer with its old size and kind but not its contents, so the user must fill
// it again. A buffer that still exists is kept, so a repeated call makes nothing new.
bool VertexBuffer::OnDeviceReset() {
    if (kind() != ResourceUsage::Dynamic && kind() != ResourceUsage::PointSprites) return true;
    return buffer_ != nullptr || MakeBuffer();
}

void* VertexBuffer::Lock(uint32_t mode) {
    if (!Lockable() || !buffer_) return nullptr;
    return device()->backend()->LockBuffer(buffer_.get(), 0, 0, LockFlags(mode));
}

void* VertexBuffer::LockRange(uint32_t offset, uint32_t size) {
    if (!Lockable() || !buffer_) return nullptr;
    // Subtracting avoids overflow: with size_ 100 and offset 90, 10 bytes remain and a size of 20
    // is refused, while offset + size could wrap and pass. The first test keeps the subtraction
    // itself from wrapping.
    if (offset > size_ || size > size_ - offset) return nullptr;
    return device()->backend()->LockBuffer(buffer_.get(), offset, size, kLockNoOverwrite);
}

void VertexBuffer::Unlock() {
    if (!Lockable() || !buffer_) return;
    device()->backend()->UnlockBuffer(buffer_.get());
}

VertexBuffer* RenderDevice::CreateVertexBuffer(ResourceUsage kind, const void* data, uint32_t size) {
    auto* buffer = new VertexBuffer(this, kind, size);
    // The order of the chain matters: bad arguments stop it before the backend is called, and the
    // copy runs only once MakeBuffer has set buffer_.
    const bool made = VertexKindAvailable(kind) && !(KindNeedsData(kind) && data == nullptr) && size > 0 &&
                      buffer->MakeBuffer() &&
                      CopyInitialData(backend_.get(), buffer->buffer_.get(), kind, data, size);
    if (!made) {
        // A kind-7 block belongs to the creator from the call on.
        if (kind == ResourceUsage::ManagedWithData) std::free(const_cast<void*>(data));
        RefCounted::Release(buffer);
        return nullptr;
    }
    // Ownership is recorded only on success. On the failure path data_ is still null, so the
    // destructor cannot free the block a second time.
    if (kind == ResourceUsage::ManagedWithData) buffer->data_ = const_cast<void*>(data);
    buffer->Publish();
    return buffer;
}

// ---------------------------------------------------------------------------

IndexBuffer::IndexBuffer(RenderDevice* device, ResourceUsage kind, uint32_t size, bool index32)
    : DeviceResource(device), size_(size), index32_(index32) {
    set_kind(kind);
}

IndexBuffer::~IndexBuffer() {
    auto lock = LockRegistry();
    buffer_.reset();
    Unpublish();
}

bool IndexBuffer::Lockable() const {
    return kind() == ResourceUsage::Dynamic || kind() == ResourceUsage::Managed;
}

bool IndexBuffer::MakeBuffer() {
    uint32_t flags = 0;
    Pool pool = Pool::Managed;
    BufferUsage(kind(), &flags, &pool);
    buffer_ = device()->backend()->CreateIndexBuffer(size_, flags, pool, index32_);
    return buffer_ != nullptr;
}

// Dynamic is the only index buffer kind in the default pool, since IndexKindAvailable refuses
// PointSprites.
void IndexBuffer::OnDeviceLost() {
    if (kind() == ResourceUsage::Dynamic) buffer_.reset();
}

bool IndexBuffer::OnDeviceReset() {
    if (kind() != ResourceUsage::Dynamic) return true;
    return buffer_ != nullptr || MakeBuffer();
}

void* IndexBuffer::Lock(uint32_t mode) {
    if (!Lockable() || !buffer_) return nullptr;
    return device()->backend()->LockBuffer(buffer_.get(), 0, 0, LockFlags(mode));
}

void IndexBuffer::Unlock() {
    if (!Lockable() || !buffer_) return;
    device()->backend()->UnlockBuffer(buffer_.get());
}

// Follows the steps of CreateVertexBuffer but never takes over the data: ManagedWithData is
// refused, so the block stays the caller's whether or not creation succeeds.
IndexBuffer* RenderDevice::CreateIndexBuffer(bool index32, ResourceUsage kind, const void* data,
                                             uint32_t size) {
    auto* buffer = new IndexBuffer(this, kind, size, index32);
    const bool made = IndexKindAvailable(kind) && !(KindNeedsData(kind) && data == nullptr) && size > 0 &&
                      buffer->MakeBuffer() &&
                      CopyInitialData(backend_.get(), buffer->buffer_.get(), kind, data, size);
    if (!made) {
        RefCounted::Release(buffer);
        return nullptr;
    }
    buffer->Publish();
    return buffer;
}

}  // namespace bm
