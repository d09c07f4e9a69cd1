#pragma once
// Base of objects shared through use counts: device resources, loaded
// textures and many game objects. A new object carries one use; the last
// Release deletes it through the virtual destructor.
//
// The count is atomic because objects cross threads: the loading threads
// create textures and buffers that the main thread binds and releases.

#include <atomic>
#include <cstdint>

namespace bm {

class RefCounted {
public:
    RefCounted() = default;
    virtual ~RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    // Adds one use.
    void AddRef() { useCount_.fetch_add(1, std::memory_order_relaxed); }

    // Drops one use of the object and deletes it when that was the last;
    // null is ignored.
    static void Release(RefCounted* object) {
        if (object == nullptr) return;
        if (object->useCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete object;
    }

    int32_t UseCount() const { return useCount_.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> useCount_{1};
};

// Releases the object a pointer holds and clears the pointer.
template <typename T>
void ReleaseAndClear(T*& object) {
    T* old = object;
    object = nullptr;
    RefCounted::Release(old);
}

}  // namespace bm
