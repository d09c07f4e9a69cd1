/*
 * Keeps each device's doubly linked list of resources, with the links embedded in the resources so
 * that joining and leaving allocate nothing. Both list functions test the registered flag under
 * the device's mutex, so repeating a call has no effect. A resource joins through Publish and
 * leaves through Unpublish. The mutex is recursive because a destructor may hold LockRegistry
 * while Unpublish locks it again.
 */
#include "gfx/device_resource.h"

#include "gfx/render_device.h"

namespace bm {

DeviceResourceLink* RegisterResource(RenderDevice* device, DeviceResourceLink* link) {
    if (device == nullptr || link == nullptr) return link;
    std::lock_guard lock(device->registryMutex_);
    if (link->registered) return link;
    ++device->registeredCount_;
    if (device->lastLink_ == nullptr) {
        device->firstLink_ = link;
        device->lastLink_ = link;
        link->next = nullptr;
        link->previous = nullptr;
    } else {
        device->lastLink_->next = link;
        link->previous = device->lastLink_;
        device->lastLink_ = link;
        link->next = nullptr;
    }
    link->registered = true;
    return link;
}

DeviceResourceLink* UnregisterResource(RenderDevice* device, DeviceResourceLink* link) {
    if (device == nullptr || link == nullptr) return link;
    std::lock_guard lock(device->registryMutex_);
    if (!link->registered) return link;
    --device->registeredCount_;
    // The neighbours are joined to each other before the list ends move. For a sole link both ends
    // become null, which the next registration takes as an empty list.
    if (link->next != nullptr) link->next->previous = link->previous;
    if (link->previous != nullptr) link->previous->next = link->next;
    if (device->lastLink_ == link) device->lastLink_ = link->previous;
    if (device->firstLink_ == link) device->firstLink_ = link->next;
    link->next = nullptr;
    link->previous = nullptr;
    link->registered = false;
    return link;
}

DeviceResource::DeviceResource(RenderDevice* device) : device_(device) {
    link_.owner = this;
    link_.device = device;
}

DeviceResource::~DeviceResource() {
    // Final classes leave the registry at the start of their destructors;
    // this only catches a resource that never did.
    if (link_.registered) UnregisterResource(device_, &link_);
}

void DeviceResource::Publish() {
    RegisterResource(device_, &link_);
}

std::unique_lock<std::recursive_mutex> DeviceResource::LockRegistry() {
    if (device_ == nullptr) return {};
    return std::unique_lock<std::recursive_mutex>(device_->registryMutex_);
}

void DeviceResource::Unpublish() {
    UnregisterResource(device_, &link_);
}

}  // namespace bm
