/*
 * Creates and releases the objects of a shader table on the current device. CreateShaders goes
 * through declarations, vertex programs and pixel programs in that order, stores each object
 * through its entry and stops at the first required one that fails. Objects made before such a
 * stop stay in their places, and ReleaseShaders, which walks the same groups, is what frees them.
 */
#include "gfx/shader_table.h"

namespace bm {

int32_t CreateShaders(const ShaderTable& table) {
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) return kShadersFailed;
    // A null group pointer counts as an empty group.
    for (const VertexDeclarationEntry* e = table.declarations; e != nullptr && e->source != nullptr; ++e) {
        if (e->result == nullptr) continue;
        *e->result = device->CreateVertexDeclaration(e->source);
        // An optional entry that fails leaves null in its place and the pass goes on.
        if (*e->result == nullptr && e->required) return kShadersFailed;
    }
    for (const VertexShaderEntry* e = table.vertexShaders; e != nullptr && e->source != nullptr; ++e) {
        if (e->result == nullptr) continue;
        *e->result = device->CreateVertexShader(*e->source);
        if (*e->result == nullptr && e->required) return kShadersFailed;
    }
    for (const PixelShaderEntry* e = table.pixelShaders; e != nullptr && e->source != nullptr; ++e) {
        if (e->result == nullptr) continue;
        *e->result = device->CreatePixelShader(*e->source);
        if (*e->result == nullptr && e->required) return kShadersFailed;
    }
    return kShadersOk;
}

void ReleaseShaders(const ShaderTable& table) {
    for (const VertexDeclarationEntry* e = table.declarations; e != nullptr && e->source != nullptr; ++e) {
        if (e->result != nullptr) ReleaseAndClear(*e->result);
    }
    for (const VertexShaderEntry* e = table.vertexShaders; e != nullptr && e->source != nullptr; ++e) {
        if (e->result != nullptr) ReleaseAndClear(*e->result);
    }
    for (const PixelShaderEntry* e = table.pixelShaders; e != nullptr && e->source != nullptr; ++e) {
        if (e->result != nullptr) ReleaseAndClear(*e->result);
    }
}

}  // namespace bm
