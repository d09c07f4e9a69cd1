#pragma once
// Device resources and the resource registry. Every object that holds a
// backend object (buffers, textures, surfaces, render targets, shaders,
// vertex declarations, state objects) is a DeviceResource: it is listed in
// its device's registry so that RenderDevice::Reset can tell it to release
// its backend objects before the device is reset and to make them again
// afterwards.
//
// Threads: loading threads create and release resources while the main
// thread renders, so the registry is guarded by the device's one lock. A
// resource joins the registry only once it is completely built (its creator
// calls Publish as the last step), and leaves it at the start of its
// destruction, under the lock, after releasing its backend objects; so the
// reset walks never see a half-built or half-destroyed resource.

#include <cstdint>
#include <mutex>

#include "platform/ref_counted.h"

namespace bm {

class RenderDevice;
class DeviceResource;

// The kind with which a buffer or texture is made.
enum class ResourceUsage : uint32_t {
    None = 0,            // state objects, shaders, declarations, sRGB views
    SurfaceWrapper = 1,  // the back buffer and the automatic depth surface
    Immutable = 2,       // initial data required, written once
    RenderTarget = 3,    // also a stand-alone depth surface
    Dynamic = 4,         // rewritten by its owner, contents lost on reset
    Managed = 5,         // optional initial data, may be locked
    DepthTexture = 6,
    ManagedWithData = 7,  // vertex buffer that holds on to its data block
    PointSprites = 8,     // dynamic vertex buffer for point sprites
};

struct DeviceResourceLink {
    DeviceResource* owner = nullptr;
    RenderDevice* device = nullptr;
    DeviceResourceLink* next = nullptr;
    DeviceResourceLink* previous = nullptr;
    bool registered = false;
};

// Appends the link to the device's list under the lock; null is ignored.
DeviceResourceLink* RegisterResource(RenderDevice* device, DeviceResourceLink* link);
// Unlinks it under the lock; null and links not in the list are ignored.
DeviceResourceLink* UnregisterResource(RenderDevice* device, DeviceResourceLink* link);

class DeviceResource : public RefCounted {
public:
    explicit DeviceResource(RenderDevice* device);
    ~DeviceResource() override;

    // Releases the backend objects that do not survive a device reset.
    virtual void OnDeviceLost() {}
    // Makes them again; true when the resource is usable.
    [[nodiscard]] virtual bool OnDeviceReset() { return true; }

    RenderDevice* device() const { return device_; }
    ResourceUsage kind() const { return kind_; }
    const DeviceResourceLink& link() const { return link_; }

protected:
    void set_kind(ResourceUsage kind) { kind_ = kind; }

    // Lists the finished resource in the registry.
    void Publish();

    // The lock under which a final class releases its backend objects and
    // leaves the registry (Unpublish) at the start of its destructor. Holds
    // nothing when the device is gone.
    std::unique_lock<std::recursive_mutex> LockRegistry();
    void Unpublish();

private:
    friend class RenderDevice;
    RenderDevice* device_;
    DeviceResourceLink link_;
    ResourceUsage kind_ = ResourceUsage::None;
};

}  // namespace bm
