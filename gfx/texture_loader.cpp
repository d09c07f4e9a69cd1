/*
 * Loads PTX files into immutable device textures and lets users share them. A load gets the
 * folder's size limit, reads the file under it and hands the levels to the device. Sharing adds
 * two mirrored maps, key to texture and texture to key, which change together under g_sharedMutex.
 * Because the registry holds a use of its own, a shared texture with a use count of 1 has no user
 * left.
 */
#include "gfx/texture_loader.h"

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "gfx/ptx_file.h"
#include "gfx/render_device.h"
#include "gfx/texture_limits.h"
#include "platform/strings.h"

namespace bm {
namespace {

std::atomic<int32_t> g_loadedTextures{0};

// Shared textures by folder, name and sRGB choice; the registry holds one use
// of each texture besides those of its users.
std::mutex g_sharedMutex;
std::unordered_map<std::string, Texture*> g_shared;
std::unordered_map<Texture*, std::string> g_sharedKeys;

// The zero characters keep the parts apart: folder "a" with name "bc" and folder "ab" with name
// "c" get different keys.
std::string SharedKey(const char* folder, std::string_view name, bool srgb) {
    std::string key = ToLowerAscii(folder != nullptr ? folder : "");
    key += '\0';
    key += ToLowerAscii(name);
    key += '\0';
    key += srgb ? 's' : 'l';
    return key;
}

// Needs g_sharedMutex held and a registered texture, as the lookup is not checked. It drops no
// use; the caller releases the registry's.
void ForgetShared(Texture* texture) {
    const auto it = g_sharedKeys.find(texture);
    g_shared.erase(it->second);
    g_sharedKeys.erase(it);
}

}  // namespace

Texture* LoadPtxTexture(std::string_view path, uint32_t* headerValue, bool srgb) {
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) return nullptr;
    // The limit first: it may run the folder's script, which uses the file
    // reader too.
    const uint32_t limit = GetTextureSizeLimit(path);
    PtxImage image;
    if (!ReadPtxImage(path, srgb, limit, &image)) return nullptr;
    if (headerValue != nullptr) *headerValue = image.headerValue;

    // The entries only point into image, which has to live until CreateTexture has copied the
    // levels.
    std::vector<TextureLevelData> levels(image.levels.size());
    for (size_t k = 0; k < levels.size(); ++k) {
        levels[k].data = image.levels[k].pixels.get();
        levels[k].rowPitch = image.levels[k].rowPitch;
        levels[k].size = image.levels[k].size;
    }
    Texture* texture = device->CreateTexture(image.width, image.height, static_cast<int32_t>(levels.size()),
                                             image.formatCode, ResourceUsage::Immutable, levels.data(), 0);
    // Only a texture that exists counts as loaded; a failed load leaves the
    // count as it was.
    if (texture != nullptr) g_loadedTextures.fetch_add(1, std::memory_order_relaxed);
    return texture;
}

Texture* LoadTexture(const char* folder, std::string_view name, uint32_t* headerValue, bool srgb) {
    return LoadPtxTexture(PtxPathOf(folder, name), headerValue, srgb);
}

int32_t LoadedTextureCount() {
    return g_loadedTextures.load(std::memory_order_relaxed);
}

void ReleaseLoadedTexture(Texture* texture) {
    if (texture == nullptr) return;
    // Tested before the release, after which the texture may be gone.
    if (texture->UseCount() == 1) g_loadedTextures.fetch_sub(1, std::memory_order_relaxed);
    RefCounted::Release(texture);
}

Texture* AcquireSharedTexture(const char* folder, std::string_view name, bool srgb) {
    const std::string key = SharedKey(folder, name, srgb);
    // Held during the load too, so a second caller with the same key waits and then finds the
    // entry.
    std::lock_guard<std::mutex> lock(g_sharedMutex);
    const auto it = g_shared.find(key);
    if (it != g_shared.end()) {
        it->second->AddRef();
        return it->second;
    }
    Texture* texture = LoadTexture(folder, name, nullptr, srgb);
    if (texture == nullptr) return nullptr;
    texture->AddRef();  // the registry's use
    g_shared.emplace(key, texture);
    g_sharedKeys.emplace(texture, key);
    return texture;
}

void ReleaseSharedTexture(Texture* texture) {
    if (texture == nullptr) return;
    std::lock_guard<std::mutex> lock(g_sharedMutex);
    // With one user the count is 2: the registry's release makes it 1, and ReleaseLoadedTexture
    // then lowers the loaded count and frees the texture. At 3 only the caller's use goes.
    if (g_sharedKeys.count(texture) != 0 && texture->UseCount() <= 2) {
        // The last user: the registry lets go as well.
        ForgetShared(texture);
        RefCounted::Release(texture);
    }
    ReleaseLoadedTexture(texture);
}

void ReleaseUnusedSharedTextures() {
    std::lock_guard<std::mutex> lock(g_sharedMutex);
    // Collected first, because ForgetShared erases from the map being walked.
    std::vector<Texture*> unused;
    for (const auto& [texture, key] : g_sharedKeys)
        if (texture->UseCount() == 1) unused.push_back(texture);
    for (Texture* texture : unused) {
        ForgetShared(texture);
        ReleaseLoadedTexture(texture);
    }
}

size_t SharedTextureCount() {
    std::lock_guard<std::mutex> lock(g_sharedMutex);
    return g_shared.size();
}

}  // namespace bm
