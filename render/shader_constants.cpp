/*
 * Passes constant writes by name to CurrentRenderDevice, with a registry check in front. Each
 * setter calls Check before the device sees the write. CheckConstantSet holds the rules and only
 * reports, while Check turns a refusal into a stderr line and an abort; without BM_DEBUG_CHECKS it
 * does nothing.
 */
#include "render/shader_constants.h"

#include <cstdio>
#include <cstdlib>

#include "gfx/render_device.h"

namespace bm {

bool CheckConstantSet(const char* name, ShaderStage stage, ConstantForm kind, uint32_t rowCount,
                      const char** message) {
    const char* fault = nullptr;
    // A null name must not reach the lookup, whose string_view parameter cannot be built from
    // null; it gets the same fault as an unlisted name.
    const ShaderConstantInfo* info = name != nullptr ? FindShaderConstant(name, stage) : nullptr;
    if (info == nullptr) {
        fault = "the name is not a constant of this stage";
    } else if (info->form == ConstantForm::Sampler) {
        fault = "the name is a sampler";
    } else if ((kind == ConstantForm::Bool) != (info->form == ConstantForm::Bool)) {
        // Only boolean against float is told apart, so the float setters can pass Vector for
        // matrices and arrays too.
        fault = kind == ConstantForm::Bool ? "the name is not a boolean" : "the name is a boolean";
    } else if (rowCount > info->rows) {
        // Fewer rows pass: ShadowMtx holds 3, so 2 is accepted and 4 is not.
        fault = "more rows than the constant holds";
    }
    if (message != nullptr) *message = fault;
    return fault == nullptr;
}

namespace {

#if defined(BM_DEBUG_CHECKS)
void Check(const char* name, ShaderStage stage, ConstantForm kind, uint32_t rowCount) {
    const char* fault = nullptr;
    if (CheckConstantSet(name, stage, kind, rowCount, &fault)) return;
    std::fprintf(stderr, "Shader constants: %s constant \"%s\" (%u rows): %s\n",
                 stage == ShaderStage::Vertex ? "vertex" : "pixel", name != nullptr ? name : "(null)",
                 rowCount, fault);
    std::abort();
}
#else
void Check(const char*, ShaderStage, ConstantForm, uint32_t) {}
#endif

}  // namespace

void SetVertexConstant(const char* name, const float* rows, uint32_t rowCount) {
    Check(name, ShaderStage::Vertex, ConstantForm::Vector, rowCount);
    SetVertexShaderConstant(CurrentRenderDevice, name, rows, rowCount);
}

void SetPixelConstant(const char* name, const float* rows, uint32_t rowCount) {
    Check(name, ShaderStage::Pixel, ConstantForm::Vector, rowCount);
    SetPixelShaderConstant(CurrentRenderDevice, name, rows, rowCount);
}

void SetPixelBool(const char* name, bool value) {
    Check(name, ShaderStage::Pixel, ConstantForm::Bool, 1);
    SetPixelShaderBoolConstant(CurrentRenderDevice, name, value ? 1u : 0u);
}

}  // namespace bm
