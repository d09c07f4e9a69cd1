#pragma once
// Vertex and index buffers. Their kind decides the pool, whether initial data
// is copied in, whether they can be locked and whether they survive a device
// reset:
//   kind 2 immutable  data required, not lockable, kept across a reset
//   kind 4 dynamic    data ignored, lockable, made anew (empty) at a reset
//   kind 5 managed    data copied when given, lockable, kept
//   kind 7 (vertex buffers only) managed with data: data required; the buffer
//          takes over the block (allocated with std::malloc) and frees it when
//          destroyed; the creator frees it when creation fails; not lockable
//   kind 8 (vertex buffers only) point sprites: like dynamic
// Other kinds make no buffer.

#include <cstdint>

#include "gfx/backend.h"
#include "gfx/device_resource.h"

namespace bm {

// Lock modes.
constexpr uint32_t kLockModeNone = 0;
constexpr uint32_t kLockModeNoOverwrite = 1;
constexpr uint32_t kLockModeDiscard = 2;

class VertexBuffer final : public DeviceResource {
public:
    ~VertexBuffer() override;
    void OnDeviceLost() override;
    [[nodiscard]] bool OnDeviceReset() override;

    // Pointer to the whole buffer, or null (not lockable, or the lock failed).
    void* Lock(uint32_t mode);
    // Pointer to a range, locked without overwriting what is in use.
    void* LockRange(uint32_t offset, uint32_t size);
    void Unlock();

    uint32_t size() const { return size_; }
    // The data block a kind-7 buffer holds; null for other kinds.
    const void* data() const { return data_; }
    const BufferRef& backend_buffer() const { return buffer_; }

private:
    friend class RenderDevice;
    VertexBuffer(RenderDevice* device, ResourceUsage kind, uint32_t size);
    bool Lockable() const;
    [[nodiscard]] bool MakeBuffer();

    BufferRef buffer_;
    uint32_t size_ = 0;
    void* data_ = nullptr;
};

class IndexBuffer final : public DeviceResource {
public:
    ~IndexBuffer() override;
    void OnDeviceLost() override;
    [[nodiscard]] bool OnDeviceReset() override;

    void* Lock(uint32_t mode);
    void Unlock();

    uint32_t size() const { return size_; }
    bool index32() const { return index32_; }
    const BufferRef& backend_buffer() const { return buffer_; }

private:
    friend class RenderDevice;
    IndexBuffer(RenderDevice* device, ResourceUsage kind, uint32_t size, bool index32);
    bool Lockable() const;
    [[nodiscard]] bool MakeBuffer();

    BufferRef buffer_;
    uint32_t size_ = 0;
    bool index32_ = false;
};

}  // namespace bm
