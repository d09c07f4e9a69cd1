// The OpenGL backend: device states, bindings, and what happens right before
// each draw and clear (the states applied as a difference against a shadow
// of the GL state).

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "gfx/gl/gl_internal.h"
#include "platform/log.h"

namespace bm::gl {
namespace {

// Sorts each render state into the one group of GL calls that has to be redone when it changes.
// SetRenderState ORs the result into dirty_, and PrepareDraw tests the same bits under their
// kDirty names, so the two numberings must agree. A state that lands in the default case is still
// stored but marks nothing, so changing it causes no GL work.
uint32_t GroupOf(RenderState state) {
    switch (state) {
        case RenderState::FillMode:
        case RenderState::CullMode:
        case RenderState::ScissorTestEnable:
        case RenderState::MultisampleAntialias:
        case RenderState::AntialiasedLineEnable:
        case RenderState::DepthBias:
            return 1u << 0;
        case RenderState::ZEnable:
        case RenderState::ZWriteEnable:
        case RenderState::ZFunc:
            return 1u << 1;
        case RenderState::StencilEnable:
        case RenderState::TwoSidedStencilMode:
        case RenderState::StencilFunc:
        case RenderState::StencilFail:
        case RenderState::StencilZFail:
        case RenderState::StencilPass:
        case RenderState::CcwStencilFunc:
        case RenderState::CcwStencilFail:
        case RenderState::CcwStencilZFail:
        case RenderState::CcwStencilPass:
        case RenderState::StencilMask:
        case RenderState::StencilWriteMask:
        case RenderState::StencilRef:
            return 1u << 2;
        case RenderState::AlphaBlendEnable:
        case RenderState::SrcBlend:
        case RenderState::DestBlend:
        case RenderState::BlendOp:
        case RenderState::SrcBlendAlpha:
        case RenderState::DestBlendAlpha:
        case RenderState::BlendOpAlpha:
        case RenderState::SeparateAlphaBlendEnable:
        case RenderState::BlendFactor:
            return 1u << 3;
        case RenderState::AlphaTestEnable:
        case RenderState::AlphaFunc:
        case RenderState::AlphaRef:
        case RenderState::PointSpriteEnable:
            return 1u << 4;
        case RenderState::ColorWriteEnable:
            return 1u << 5;
        case RenderState::SrgbWriteEnable:
            return 1u << 6;
        default:
            return 0;
    }
}

// Serves the depth test and both stencil faces. The default case covers Always and also any number
// outside the enum, so an unknown value lets everything pass.
GLenum CompareToGl(uint32_t value) {
    switch (static_cast<CompareFunc>(value)) {
        case CompareFunc::Never:
            return GL_NEVER;
        case CompareFunc::Less:
            return GL_LESS;
        case CompareFunc::Equal:
            return GL_EQUAL;
        case CompareFunc::LessEqual:
            return GL_LEQUAL;
        case CompareFunc::Greater:
            return GL_GREATER;
        case CompareFunc::NotEqual:
            return GL_NOTEQUAL;
        case CompareFunc::GreaterEqual:
            return GL_GEQUAL;
        default:
            return GL_ALWAYS;
    }
}

// The saturating and wrapping steps differ only at the ends of the stencil range: incrementing 255
// in an 8-bit buffer stays at 255 with GL_INCR and becomes 0 with GL_INCR_WRAP. Keep and any
// unlisted value fall to the default.
GLenum StencilOpToGl(uint32_t value) {
    switch (static_cast<StencilOp>(value)) {
        case StencilOp::Zero:
            return GL_ZERO;
        case StencilOp::Replace:
            return GL_REPLACE;
        case StencilOp::IncrSat:
            return GL_INCR;
        case StencilOp::DecrSat:
            return GL_DECR;
        case StencilOp::Invert:
            return GL_INVERT;
        case StencilOp::Incr:
            return GL_INCR_WRAP;
        case StencilOp::Decr:
            return GL_DECR_WRAP;
        default:
            return GL_KEEP;
    }
}

// The two BlendFactor cases read the constant colour that ApplyBlendState hands to glBlendColor.
// One shares the default with every value not listed here.
GLenum BlendFactorToGl(uint32_t value) {
    switch (static_cast<BlendFactor>(value)) {
        case BlendFactor::Zero:
            return GL_ZERO;
        case BlendFactor::SrcColor:
            return GL_SRC_COLOR;
        case BlendFactor::InvSrcColor:
            return GL_ONE_MINUS_SRC_COLOR;
        case BlendFactor::SrcAlpha:
            return GL_SRC_ALPHA;
        case BlendFactor::InvSrcAlpha:
            return GL_ONE_MINUS_SRC_ALPHA;
        case BlendFactor::DestColor:
            return GL_DST_COLOR;
        case BlendFactor::InvDestColor:
            return GL_ONE_MINUS_DST_COLOR;
        case BlendFactor::DestAlpha:
            return GL_DST_ALPHA;
        case BlendFactor::InvDestAlpha:
            return GL_ONE_MINUS_DST_ALPHA;
        case BlendFactor::BlendFactor:
            return GL_CONSTANT_COLOR;
        case BlendFactor::InvBlendFactor:
            return GL_ONE_MINUS_CONSTANT_COLOR;
        case BlendFactor::SrcAlphaSat:
            return GL_SRC_ALPHA_SATURATE;
        default:
            return GL_ONE;
    }
}

// Subtract is source minus destination and RevSubtract the reverse, as in GL. With Min and Max, GL
// leaves the blend factors out of the result. Add and unlisted values take the default.
GLenum BlendOpToGl(uint32_t value) {
    switch (static_cast<BlendOp>(value)) {
        case BlendOp::Subtract:
            return GL_FUNC_SUBTRACT;
        case BlendOp::RevSubtract:
            return GL_FUNC_REVERSE_SUBTRACT;
        case BlendOp::Min:
            return GL_MIN;
        case BlendOp::Max:
            return GL_MAX;
        default:
            return GL_FUNC_ADD;
    }
}

// There is no default case, so a compiler that warns about unhandled enum values points here when
// a primitive type is added. Triangle lists leave the switch and share the final return with
// values outside the enum.
GLenum PrimitiveToGl(PrimitiveType type) {
    switch (type) {
        case PrimitiveType::PointList:
            return GL_POINTS;
        case PrimitiveType::LineList:
            return GL_LINES;
        case PrimitiveType::LineStrip:
            return GL_LINE_STRIP;
        case PrimitiveType::TriangleStrip:
            return GL_TRIANGLE_STRIP;
        case PrimitiveType::TriangleFan:
            return GL_TRIANGLE_FAN;
        case PrimitiveType::TriangleList:
            break;
    }
    return GL_TRIANGLES;
}

}  // namespace

// Switches a GL capability only when the shadow disagrees. A shadow holding neither 0 nor 1
// matches no request, so the next call always reaches GL. Any code that toggles one of these
// capabilities directly must update the shadow too, or later calls here will be dropped wrongly.
void Backend::SetEnabled(GLenum cap, bool on, int8_t* shadow) {
    const int8_t value = on ? 1 : 0;
    if (*shadow == value) return;
    if (on) {
        glEnable(cap);
    } else {
        glDisable(cap);
    }
    *shadow = value;
}

// ---------------------------------------------------------------------------
// States and bindings

void Backend::SetRenderState(RenderState state, uint32_t value) {
    // While a state block is being recorded the change goes into the block alone: neither rs_ nor
    // the dirty bits move, so the draws made meanwhile still use the old value.
    if (recording_) {
        recording_->entries.push_back({false, 0, static_cast<uint32_t>(state), value});
        return;
    }
    const auto index = static_cast<size_t>(state);
    // An out-of-range state is ignored, and setting the value already held costs nothing later
    // because no dirty bit is raised. This only works if rs_ is never written without raising the
    // matching bit.
    if (index >= rs_.size() || rs_[index] == value) return;
    rs_[index] = value;
    dirty_ |= GroupOf(state);
}

// Works like SetRenderState, but dirtiness is kept per stage in samplerDirty_, one bit for each of
// the 16 stages, so ApplySamplers visits only the stages that changed. While recording, the stage
// is stored unchecked; the range check happens when the block is applied.
void Backend::SetSamplerState(uint32_t stage, SamplerStateType type, uint32_t value) {
    if (recording_) {
        recording_->entries.push_back({true, stage, static_cast<uint32_t>(type), value});
        return;
    }
    const auto index = static_cast<size_t>(type);
    if (stage >= 16 || index >= kSamplerStateTypeCount || ss_[stage][index] == value) return;
    ss_[stage][index] = value;
    samplerDirty_ |= 1u << stage;
}

// From here until EndStateBlock, render and sampler states are recorded instead of set. Textures,
// shaders, constants and the other bindings are not recorded and take effect at once. Beginning
// again without an end drops the entries recorded so far.
void Backend::BeginStateBlock() {
    recording_ = std::make_shared<StateBlock>();
}

// Hands the recorded block to the caller and ends recording, so the next state change is live
// again. Without a BeginStateBlock before it the result is null, which ApplyStateBlock accepts and
// ignores.
StateBlockRef Backend::EndStateBlock() {
    StateBlockRef block = std::move(recording_);
    recording_.reset();
    return block;
}

// Replays the entries in the order they were recorded, so a state recorded twice ends with its
// last value. Going through the ordinary setters keeps their range checks, their skipping of equal
// values and their dirty bits; it also means that a block applied during a recording is copied
// into the new block.
void Backend::ApplyStateBlock(BackendStateBlock* block) {
    auto* b = static_cast<StateBlock*>(block);
    if (b == nullptr) return;
    for (const BlockEntry& e : b->entries) {
        if (e.sampler) {
            SetSamplerState(e.stage, static_cast<SamplerStateType>(e.type), e.value);
        } else {
            SetRenderState(static_cast<RenderState>(e.type), e.value);
        }
    }
}

// The binding is only noted here; ApplyTextures makes the GL object and binds it before the next
// draw. Setting the same texture again is skipped even if its contents changed, since PrepareDraw
// looks for written textures itself.
void Backend::SetTexture(uint32_t stage, const TextureRef& texture) {
    if (stage >= 16 || textures_[stage] == texture) return;
    textures_[stage] = texture;
    textureDirty_ |= 1u << stage;
}

// The GL attribute pointers hold buffer, offset and stride together, so a change to any of them
// means pointing the attributes again. Nothing is compared here: every call marks the vertex
// input.
void Backend::SetStreamSource(uint32_t stream, const BufferRef& buffer, uint32_t offset, uint32_t stride) {
    if (stream >= 16) return;
    streams_[stream] = Stream{buffer, offset, stride};
    dirty_ |= kDirtyVertexInput;
}

void Backend::SetIndices(const BufferRef& buffer) {
    indices_ = buffer;
    dirty_ |= kDirtyIndices;
}

void Backend::SetVertexDeclaration(const DeclarationRef& declaration) {
    declaration_ = declaration;
    dirty_ |= kDirtyVertexInput;
}

// Only marks the program as out of date. The vertex and pixel program are looked up as a pair in
// PrepareDraw, so setting both between two draws costs one lookup, not two.
void Backend::SetVertexShader(const ShaderRef& shader) {
    vertexShader_ = shader;
    dirty_ |= kDirtyProgram;
}

void Backend::SetPixelShader(const ShaderRef& shader) {
    pixelShader_ = shader;
    dirty_ |= kDirtyProgram;
}

// Copies registers of four floats (16 bytes each) into system memory and widens the range that
// UploadConstants sends later. The count is cut to the end of the register file: starting two
// registers before the end with a count of 5 keeps the first two and drops three.
void Backend::StoreFloats(float (*registers)[4], Range* range, uint32_t dirtyBit, uint32_t start,
                          const float* data, uint32_t count) {
    if (data == nullptr || start >= kFloatRegisterCount) return;
    count = std::min(count, kFloatRegisterCount - start);
    std::memcpy(registers[start], data, static_cast<size_t>(count) * 16);
    range->Add(start, start + count);
    dirty_ |= dirtyBit;
}

// Has the same bounds rules as StoreFloats, but with one value per register. Anything non-zero is
// stored as 1, so 7 and 1 mean the same switch setting.
void Backend::StoreBools(int32_t* registers, Range* range, uint32_t dirtyBit, uint32_t start,
                         const uint32_t* data, uint32_t count) {
    if (data == nullptr || start >= kBoolRegisterCount) return;
    count = std::min(count, kBoolRegisterCount - start);
    for (uint32_t i = 0; i < count; ++i)
        registers[start + i] = data[i] != 0 ? 1 : 0;
    range->Add(start, start + count);
    dirty_ |= dirtyBit;
}

void Backend::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) {
    StoreFloats(vertexFloats_, &vertexFloatRange_, kDirtyVertexFloats, start, data, count);
}

void Backend::SetVertexShaderConstantB(uint32_t start, const uint32_t* data, uint32_t count) {
    StoreBools(vertexBools_, &vertexBoolRange_, kDirtyVertexBools, start, data, count);
}

void Backend::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) {
    StoreFloats(pixelFloats_, &pixelFloatRange_, kDirtyPixelFloats, start, data, count);
}

void Backend::SetPixelShaderConstantB(uint32_t start, const uint32_t* data, uint32_t count) {
    StoreBools(pixelBools_, &pixelBoolRange_, kDirtyPixelBools, start, data, count);
}

// The system block is marked along with the viewport because its half-pixel shift is derived from
// the viewport's width and height.
void Backend::SetViewport(const Viewport& viewport) {
    viewport_ = viewport;
    dirty_ |= kDirtyViewport | kDirtySystem;
}

// Setting target 0 also resets the viewport to the whole surface with depth range 0 to 1, even if
// the same surface is set again. A caller that wants a smaller viewport therefore has to set it
// after the target. The other slots leave the viewport alone and may be set to null.
void Backend::SetRenderTarget(uint32_t slot, const SurfaceRef& surface) {
    if (slot >= 4) return;
    if (slot == 0 && !surface) return;  // target 0 cannot be unset
    targets_[slot] = surface;
    dirty_ |= kDirtyFramebuffer;
    if (slot == 0) {
        viewport_ = Viewport{0, 0, surface->desc().width, surface->desc().height, 0.0f, 1.0f};
        dirty_ |= kDirtyViewport | kDirtySystem;
    }
}

// Null is allowed and means drawing without depth or stencil; Clear then refuses calls that ask
// for either of them.
void Backend::SetDepthStencilSurface(const SurfaceRef& surface) {
    depth_ = surface;
    dirty_ |= kDirtyFramebuffer;
}

// ---------------------------------------------------------------------------
// Applying

bool Backend::PrepareFramebuffer() {
    // An unchanged set of surfaces reuses the last answer, including a negative one: an incomplete
    // framebuffer keeps failing here without asking GL again until a target or the depth surface
    // changes. UINT32_MAX in the shadow stands for no known binding and forces the full path.
    if ((dirty_ & kDirtyFramebuffer) == 0 && gl_.framebuffer != UINT32_MAX) return gl_.framebufferComplete;
    FramebufferKey key;
    bool any = false;
    for (int slot = 0; slot < 4; ++slot) {
        auto* surface = static_cast<Surface*>(targets_[slot].get());
        // Plain surfaces and depth surfaces cannot be colour attachments, so such a slot is
        // treated as empty.
        if (surface == nullptr || surface->kind == Surface::Kind::Plain || surface->depth) continue;
        // The surface must have its GL storage before AttachmentOf describes it, because the key
        // is what the framebuffer is then looked up by.
        RealizeSurface(surface);
        key.color[slot] = AttachmentOf(surface);
        any = true;
    }
    if (auto* depth = static_cast<Surface*>(depth_.get()); depth != nullptr && depth->depth) {
        RealizeSurface(depth);
        key.depth = AttachmentOf(depth);
        key.depthHasStencil = depth->stencil;
        any = true;
    }
    // With nothing to attach, the call fails and leaves the dirty bit set, so the next draw or
    // clear tries again.
    if (!any) return false;
    bool complete = false;
    const GLuint fbo = FramebufferFor(key, &complete);
    BindFramebuffer(fbo);
    gl_.framebufferKey = key;
    gl_.framebufferComplete = complete;
    dirty_ &= ~static_cast<uint32_t>(kDirtyFramebuffer);
    return complete;
}

// Runs when any state of the raster group changed, and also after each clear that reached GL,
// because Clear turns the scissor test on. Each setting is compared with its shadow, so a visit
// for one changed state normally makes one GL call.
void Backend::ApplyRasterState() {
    auto rs = [this](RenderState s) { return rs_[static_cast<size_t>(s)]; };
    const auto fill = static_cast<FillMode>(rs(RenderState::FillMode));
    const GLenum mode = fill == FillMode::Wireframe ? GL_LINE : fill == FillMode::Point ? GL_POINT : GL_FILL;
    if (gl_.polygonMode != mode) {
        glPolygonMode(GL_FRONT_AND_BACK, mode);
        gl_.polygonMode = mode;
    }
    // Clockwise on screen is the front (see Init): culling clockwise culls
    // the GL front faces.
    const auto cull = static_cast<CullMode>(rs(RenderState::CullMode));
    // Any mode other than the two windings means no culling. The face in the shadow is then left
    // as it was, so switching culling off and on with the same winding does not call glCullFace
    // again.
    const bool culling = cull == CullMode::Clockwise || cull == CullMode::CounterClockwise;
    SetEnabled(GL_CULL_FACE, culling, &gl_.cull);
    if (culling) {
        const GLenum face = cull == CullMode::Clockwise ? GL_FRONT : GL_BACK;
        if (gl_.cullFace != face) {
            glCullFace(face);
            gl_.cullFace = face;
        }
    }
    // There is no scissor rectangle in this device model: the device's
    // rectangle is the whole target, so scissoring never cuts a draw.
    SetEnabled(GL_SCISSOR_TEST, false, &gl_.scissor);
    SetEnabled(GL_MULTISAMPLE, rs(RenderState::MultisampleAntialias) != 0, &gl_.multisample);
    SetEnabled(GL_LINE_SMOOTH, rs(RenderState::AntialiasedLineEnable) != 0, &gl_.lineSmooth);
    // The bias is in depth-buffer units of [0, 1]; GL counts steps of the
    // 24-bit buffer.
    const float bias = std::bit_cast<float>(rs(RenderState::DepthBias));
    // 16777216 is 2 to the power 24. A bias of 0.0001 becomes about 1678 units. The state holds
    // the float's bits in an integer, so it could also hold an infinity or a NaN; these count as
    // no bias.
    const float units = std::isfinite(bias) ? bias * 16777216.0f : 0.0f;
    SetEnabled(GL_POLYGON_OFFSET_FILL, units != 0.0f, &gl_.polygonOffset);
    // The units are left alone while the offset is off, since GL ignores them then. Returning to
    // the former bias only needs the enable.
    if (units != 0.0f && gl_.polygonOffsetUnits != units) {
        glPolygonOffset(0.0f, units);
        gl_.polygonOffsetUnits = units;
    }
}

// With the depth test off GL writes no depth either, whatever the mask says. The mask is still
// kept in step here, because Clear forces it on and relies on this method to restore it.
void Backend::ApplyDepthState() {
    auto rs = [this](RenderState s) { return rs_[static_cast<size_t>(s)]; };
    SetEnabled(GL_DEPTH_TEST, rs(RenderState::ZEnable) != 0, &gl_.depthTest);
    const GLboolean mask = rs(RenderState::ZWriteEnable) != 0 ? GL_TRUE : GL_FALSE;
    if (gl_.depthMask != mask) {
        glDepthMask(mask);
        gl_.depthMask = mask;
    }
    const GLenum func = CompareToGl(rs(RenderState::ZFunc));
    if (gl_.depthFunc != func) {
        glDepthFunc(func);
        gl_.depthFunc = func;
    }
}

// Sets both faces every time. With two-sided stencil off, the back face gets the same settings as
// the front, so turning the mode off undoes the separate back-face settings without a special
// case. Reference and masks are shared by both faces and cut to 8 bits, so a reference of 0x1FF
// becomes 0xFF.
void Backend::ApplyStencilState() {
    auto rs = [this](RenderState s) { return rs_[static_cast<size_t>(s)]; };
    SetEnabled(GL_STENCIL_TEST, rs(RenderState::StencilEnable) != 0, &gl_.stencilTest);
    const bool twoSided = rs(RenderState::TwoSidedStencilMode) != 0;
    const GLint ref = static_cast<GLint>(rs(RenderState::StencilRef) & 0xFFu);
    const GLuint readMask = rs(RenderState::StencilMask) & 0xFFu;
    // GL front faces are the device's clockwise faces; the counter-clockwise
    // settings serve the back faces when two-sided stencil is on.
    const RenderState funcs[2] = {RenderState::StencilFunc,
                                  twoSided ? RenderState::CcwStencilFunc : RenderState::StencilFunc};
    const RenderState ops[2][3] = {
        {RenderState::StencilFail, RenderState::StencilZFail, RenderState::StencilPass},
        {twoSided ? RenderState::CcwStencilFail : RenderState::StencilFail,
         twoSided ? RenderState::CcwStencilZFail : RenderState::StencilZFail,
         twoSided ? RenderState::CcwStencilPass : RenderState::StencilPass}};
    const GLenum faces[2] = {GL_FRONT, GL_BACK};
    for (int f = 0; f < 2; ++f) {
        const GLenum func = CompareToGl(rs(funcs[f]));
        // One GL call sets function, reference and read mask together, so a change to any of the
        // three sends all of them.
        if (gl_.stencilFunc[f] != func || gl_.stencilRef[f] != ref || gl_.stencilReadMask[f] != readMask) {
            glStencilFuncSeparate(faces[f], func, ref, readMask);
            gl_.stencilFunc[f] = func;
            gl_.stencilRef[f] = ref;
            gl_.stencilReadMask[f] = readMask;
        }
        const GLenum fail = StencilOpToGl(rs(ops[f][0]));
        const GLenum depthFail = StencilOpToGl(rs(ops[f][1]));
        const GLenum pass = StencilOpToGl(rs(ops[f][2]));
        if (gl_.stencilOps[f][0] != fail || gl_.stencilOps[f][1] != depthFail ||
            gl_.stencilOps[f][2] != pass) {
            glStencilOpSeparate(faces[f], fail, depthFail, pass);
            gl_.stencilOps[f][0] = fail;
            gl_.stencilOps[f][1] = depthFail;
            gl_.stencilOps[f][2] = pass;
        }
    }
    const GLuint writeMask = rs(RenderState::StencilWriteMask) & 0xFFu;
    if (gl_.stencilWriteMask != writeMask) {
        glStencilMask(writeMask);
        gl_.stencilWriteMask = writeMask;
    }
}

// Factors and equations are kept up to date even while blending is off, so enabling it later needs
// no further work. Without separate alpha blending the colour settings are repeated for alpha,
// because the GL calls used here always take both.
void Backend::ApplyBlendState() {
    auto rs = [this](RenderState s) { return rs_[static_cast<size_t>(s)]; };
    SetEnabled(GL_BLEND, rs(RenderState::AlphaBlendEnable) != 0, &gl_.blend);
    const GLenum src = BlendFactorToGl(rs(RenderState::SrcBlend));
    const GLenum dst = BlendFactorToGl(rs(RenderState::DestBlend));
    const GLenum eq = BlendOpToGl(rs(RenderState::BlendOp));
    // The alpha factors act only with separate alpha blending, which the
    // device never switches on.
    const bool separate = rs(RenderState::SeparateAlphaBlendEnable) != 0;
    const GLenum srcA = separate ? BlendFactorToGl(rs(RenderState::SrcBlendAlpha)) : src;
    const GLenum dstA = separate ? BlendFactorToGl(rs(RenderState::DestBlendAlpha)) : dst;
    const GLenum eqA = separate ? BlendOpToGl(rs(RenderState::BlendOpAlpha)) : eq;
    if (gl_.blendSrc != src || gl_.blendDst != dst || gl_.blendSrcAlpha != srcA ||
        gl_.blendDstAlpha != dstA) {
        glBlendFuncSeparate(src, dst, srcA, dstA);
        gl_.blendSrc = src;
        gl_.blendDst = dst;
        gl_.blendSrcAlpha = srcA;
        gl_.blendDstAlpha = dstA;
    }
    if (gl_.blendEq != eq || gl_.blendEqAlpha != eqA) {
        glBlendEquationSeparate(eq, eqA);
        gl_.blendEq = eq;
        gl_.blendEqAlpha = eqA;
    }
    // Used only by the two constant-colour factors, but tracked regardless of whether one of them
    // is selected. The shadow compares the packed colour, which avoids unpacking it to floats on
    // each visit.
    const uint32_t factor = rs(RenderState::BlendFactor);
    if (gl_.blendColor != factor) {
        float c[4];
        ColorToFloats(factor, c);
        glBlendColor(c[0], c[1], c[2], c[3]);
        gl_.blendColor = factor;
    }
}

// Gathers the values the programs need that GL has no fixed state for: the half-pixel shift, the
// depth remap, the alpha test and the point sprite switch. The order of the slots is a contract
// with the uniform block declared in the programs. Slots not assigned here stay 0.
void Backend::ApplySystemBlock() {
    auto rs = [this](RenderState s) { return rs_[static_cast<size_t>(s)]; };
    float values[12] = {};
    // Half a pixel right and down, so that pixel centres fall where the
    // device puts them.
    values[0] = viewport_.width > 0 ? 1.0f / static_cast<float>(viewport_.width) : 0.0f;
    // Clip space is 2 units wide, so a pixel is 2 / width and half a pixel 1 / width: 0.00078125
    // for a viewport 1280 wide. The vertical shift is negative because y points up in clip space.
    // An empty viewport gives 0 instead of dividing by zero.
    values[1] = viewport_.height > 0 ? -1.0f / static_cast<float>(viewport_.height) : 0.0f;
    values[2] = -1.0f;
    // 1 asks for the depth remap to GL's -1 to 1 range; with clip control the driver takes 0 to 1
    // directly.
    values[3] = info_.clipControl ? 0.0f : 1.0f;
    values[4] = rs(RenderState::AlphaTestEnable) != 0 ? 1.0f : 0.0f;
    // The reference is passed on in its 0 to 255 scale, not as a fraction, and the comparison
    // function as its plain enum number.
    values[5] = static_cast<float>(rs(RenderState::AlphaRef) & 0xFFu);
    values[6] = static_cast<float>(rs(RenderState::AlphaFunc));
    values[8] = rs(RenderState::PointSpriteEnable) != 0 ? 1.0f : 0.0f;
    // Several states lead here, and often they end in the same twelve values; comparing the whole
    // block saves the buffer update in that case.
    if (std::memcmp(values, gl_.system, sizeof(values)) == 0) return;
    std::memcpy(gl_.system, values, sizeof(values));
    glBindBuffer(GL_UNIFORM_BUFFER, systemUbo_);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(values), values);
}

// Sends each dirty register file as one contiguous span. Float registers 4 up to but not including
// 10 go out as 96 bytes at offset 64, since a float register takes 16 bytes; a bool takes 4.
// Writes to distant registers between two draws also upload what lies between them, which is
// harmless because the system memory copy holds the current values.
void Backend::UploadConstants() {
    struct Upload {
        uint32_t bit;
        Range* range;
        GLuint ubo;
        const void* data;
        uint32_t stride;
    };
    const Upload uploads[4] = {{kDirtyVertexFloats, &vertexFloatRange_, vertexFloatUbo_, vertexFloats_, 16},
                               {kDirtyVertexBools, &vertexBoolRange_, vertexBoolUbo_, vertexBools_, 4},
                               {kDirtyPixelFloats, &pixelFloatRange_, pixelFloatUbo_, pixelFloats_, 16},
                               {kDirtyPixelBools, &pixelBoolRange_, pixelBoolUbo_, pixelBools_, 4}};
    for (const Upload& u : uploads) {
        if ((dirty_ & u.bit) == 0) continue;
        if (!u.range->Empty()) {
            glBindBuffer(GL_UNIFORM_BUFFER, u.ubo);
            glBufferSubData(
                GL_UNIFORM_BUFFER, static_cast<GLintptr>(u.range->begin) * u.stride,
                static_cast<GLsizeiptr>(u.range->end - u.range->begin) * u.stride,
                static_cast<const uint8_t*>(u.data) + static_cast<size_t>(u.range->begin) * u.stride);
            // The range is emptied together with the dirty bit. If it stayed, every later upload
            // would grow to cover all the registers touched so far.
            u.range->Clear();
        }
        dirty_ &= ~u.bit;
    }
}

// Visits the marked stages from the lowest bit up and makes, updates and binds their textures. It
// must run before ApplySamplers, because it may mark samplers as changed.
void Backend::ApplyTextures() {
    uint32_t stages = textureDirty_;
    textureDirty_ = 0;
    while (stages != 0) {
        const auto stage = static_cast<uint32_t>(std::countr_zero(stages));
        stages &= stages - 1;
        auto* texture = static_cast<Texture*>(textures_[stage].get());
        GLuint name = 0;
        // For an empty stage the target last used there is kept, so that binding name 0 releases
        // the texture that is really bound. A stage never used falls back to the 2D target.
        GLenum target = gl_.textureTargets[stage] != 0 ? gl_.textureTargets[stage] : GL_TEXTURE_2D;
        if (texture != nullptr) {
            RealizeTexture(texture);
            name = texture->name;
            target = texture->target;
        }
        const uint32_t bit = 1u << stage;
        const uint32_t singleLevel = texture != nullptr && texture->levels <= 1 ? bit : 0u;
        // Whether a texture has just one level decides in ApplySamplers if it may be filtered
        // anisotropically. Swapping a mipmapped texture for a single-level one therefore has to
        // refresh the sampler, although no sampler state was set.
        if ((singleLevelStages_ & bit) != singleLevel) {
            singleLevelStages_ = (singleLevelStages_ & ~bit) | singleLevel;
            samplerDirty_ |= bit;
        }
        if (gl_.textures[stage] == name && gl_.textureTargets[stage] == target) continue;
        if (activeUnit_ != stage) {
            glActiveTexture(GL_TEXTURE0 + stage);
            activeUnit_ = stage;
        }
        // A GL texture unit has a separate binding for each target. When a stage changes from one
        // kind of texture to another, the old binding is cleared so the unit does not keep both.
        if (gl_.textureTargets[stage] != 0 && gl_.textureTargets[stage] != target &&
            gl_.textures[stage] != 0) {
            glBindTexture(gl_.textureTargets[stage], 0);
        }
        glBindTexture(target, name);
        gl_.textures[stage] = name;
        gl_.textureTargets[stage] = target;
    }
}

// Turns comparison on or off for the samplers that differ between the last program and the new
// one. The mask comes from the program, not from a device state, so PrepareDraw calls this when
// the program changes and not through samplerDirty_. With stages 0 and 2 on before and 2 and 3
// wanted, only 0 and 3 are touched.
void Backend::ApplyComparison(uint32_t stages) {
    // A comparison sampler reads a depth texture the way the device's depth
    // textures sample: each texel read gives 1 where the reference is at most
    // its depth, and the sampler's filter blends those results (a linear
    // filter gives the 2 x 2 percentage-closer share).
    for (uint32_t changed = gl_.compareStages ^ stages; changed != 0; changed &= changed - 1) {
        const auto stage = static_cast<uint32_t>(std::countr_zero(changed));
        const bool compare = (stages & (1u << stage)) != 0;
        glSamplerParameteri(samplers_[stage], GL_TEXTURE_COMPARE_MODE,
                            compare ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE);
        if (compare) glSamplerParameteri(samplers_[stage], GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
    gl_.compareStages = stages;
}

// Translates the states of each marked stage into its sampler object, parameter by parameter
// against the shadow. Sampler objects are separate from textures, so one texture can be read with
// different filters on two stages.
void Backend::ApplySamplers() {
    uint32_t stages = samplerDirty_;
    samplerDirty_ = 0;
    while (stages != 0) {
        const auto stage = static_cast<uint32_t>(std::countr_zero(stages));
        stages &= stages - 1;
        const auto& s = ss_[stage];
        auto value = [&s](SamplerStateType t) { return s[static_cast<size_t>(t)]; };
        auto& shadow = gl_.samplers[stage];
        const GLuint sampler = samplers_[stage];
        const auto minFilter = static_cast<TextureFilter>(value(SamplerStateType::MinFilter));
        const auto magFilter = static_cast<TextureFilter>(value(SamplerStateType::MagFilter));
        const auto mipFilter = static_cast<TextureFilter>(value(SamplerStateType::MipFilter));
        const bool minLinear = minFilter == TextureFilter::Linear || minFilter == TextureFilter::Anisotropic;
        // GL packs the minifying filter and the mip filter into one value. Without a mip filter
        // the plain form is used, which reads the base level only; a linear filter with point mips
        // gives GL_LINEAR_MIPMAP_NEAREST. Anisotropic counts as linear here, and the degree is set
        // separately below.
        GLint min = minLinear ? GL_LINEAR : GL_NEAREST;
        if (mipFilter == TextureFilter::Point)
            min = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        if (mipFilter == TextureFilter::Linear || mipFilter == TextureFilter::Anisotropic) {
            min = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        }
        const GLint mag = magFilter == TextureFilter::Linear || magFilter == TextureFilter::Anisotropic
                              ? GL_LINEAR
                              : GL_NEAREST;
        if (shadow.minFilter != min) {
            glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, min);
            shadow.minFilter = min;
        }
        if (shadow.magFilter != mag) {
            glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, mag);
            shadow.magFilter = mag;
        }
        const SamplerStateType address[3] = {SamplerStateType::AddressU, SamplerStateType::AddressV,
                                             SamplerStateType::AddressW};
        const GLenum wrapNames[3] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R};
        for (int i = 0; i < 3; ++i) {
            GLint wrap = GL_REPEAT;
            switch (static_cast<AddressMode>(value(address[i]))) {
                case AddressMode::Mirror:
                    wrap = GL_MIRRORED_REPEAT;
                    break;
                case AddressMode::Clamp:
                    wrap = GL_CLAMP_TO_EDGE;
                    break;
                case AddressMode::Border:
                    wrap = GL_CLAMP_TO_BORDER;
                    break;
                case AddressMode::MirrorOnce:
                    wrap = mirrorClamp_ ? GL_MIRROR_CLAMP_TO_EDGE : GL_MIRRORED_REPEAT;
                    break;
                default:
                    break;
            }
            if (shadow.wrap[i] != wrap) {
                glSamplerParameteri(sampler, wrapNames[i], wrap);
                shadow.wrap[i] = wrap;
            }
        }
        const uint32_t border = value(SamplerStateType::BorderColor);
        if (shadow.border != border) {
            float c[4];
            ColorToFloats(border, c);
            glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, c);
            shadow.border = border;
        }
        const float bias = std::bit_cast<float>(value(SamplerStateType::MipMapLodBias));
        // The bias arrives as the bits of a float. An infinity or NaN is not sent, and the sampler
        // keeps its previous bias.
        if (shadow.lodBias != bias && std::isfinite(bias)) {
            glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, bias);
            shadow.lodBias = bias;
        }
        // GL filters anisotropically under any filter once the maximum is
        // above 1; the device only with the anisotropic filter, and only
        // textures with mip levels: without a smaller level to read from, a
        // software renderer's anisotropic filter visits every texel under a
        // far pixel's footprint (seconds for one draw of a distant ground).
        if (info_.anisotropic) {
            const bool anisotropic =
                (minFilter == TextureFilter::Anisotropic || magFilter == TextureFilter::Anisotropic) &&
                (singleLevelStages_ & (1u << stage)) == 0;
            float amount = 1.0f;
            if (anisotropic) {
                // The degree is an integer state kept between 1 and the driver's limit: 0 becomes
                // 1, and 16 on a driver that allows 8 becomes 8. An amount of 1 turns the
                // anisotropic filter off again.
                amount = std::clamp(static_cast<float>(value(SamplerStateType::MaxAnisotropy)), 1.0f,
                                    info_.maxAnisotropy);
            }
            if (shadow.anisotropy != amount) {
                glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY, amount);
                shadow.anisotropy = amount;
            }
        }
        if (info_.srgbDecode) {
            const GLint decode =
                value(SamplerStateType::SrgbTexture) != 0 ? GL_DECODE_EXT : GL_SKIP_DECODE_EXT;
            if (shadow.decode != decode) {
                glSamplerParameteri(sampler, GL_TEXTURE_SRGB_DECODE_EXT, decode);
                shadow.decode = decode;
            }
        }
    }
}

// Points the attributes of the current declaration at their buffers, and enables exactly those
// that found one. A non-zero stream0 replaces the buffer, offset and stride of stream 0, which is
// how DrawFromMemory supplies its copied vertices. The buffers must already have GL names, so
// PrepareStreams comes first.
void Backend::ApplyVertexInput(GLuint stream0, uint32_t stream0Offset, uint32_t stream0Stride) {
    auto* declaration = static_cast<Declaration*>(declaration_.get());
    uint32_t enabled = 0;
    GLuint arrayBuffer = UINT32_MAX;
    if (declaration != nullptr) {
        for (const Declaration::Attrib& a : declaration->attribs) {
            GLuint name = 0;
            uint32_t offset = 0;
            uint32_t stride = 0;
            if (a.stream == 0 && stream0 != 0) {
                name = stream0;
                offset = stream0Offset;
                stride = stream0Stride;
            } else {
                const Stream& s = streams_[a.stream];
                const auto* buffer = static_cast<const Buffer*>(s.buffer.get());
                name = buffer != nullptr ? buffer->name : 0;
                offset = s.offset;
                stride = s.stride;
            }
            // An attribute without a buffer is left out of the enabled set. GL then feeds the
            // vertex program the attribute's constant value instead of reading memory.
            if (name == 0) continue;
            if (arrayBuffer != name) {
                // glVertexAttribPointer remembers the buffer bound at the time of the call, so the
                // right one must be bound before each pointer is set. Attributes that follow each
                // other from the same buffer share one bind.
                glBindBuffer(GL_ARRAY_BUFFER, name);
                arrayBuffer = name;
            }
            glVertexAttribPointer(a.location, a.format.size, a.format.type, a.format.normalized,
                                  static_cast<GLsizei>(stride),
                                  reinterpret_cast<const void*>(static_cast<uintptr_t>(offset + a.offset)));
            enabled |= 1u << a.location;
        }
    }
    // Only attributes whose state differs from the last draw are switched: going from locations 0,
    // 1 and 2 to 0 and 3 disables 1 and 2 and enables 3.
    const uint32_t changed = enabled ^ gl_.enabledAttribs;
    for (uint32_t bits = changed; bits != 0; bits &= bits - 1) {
        const auto location = static_cast<GLuint>(std::countr_zero(bits));
        if ((enabled & (1u << location)) != 0) {
            glEnableVertexAttribArray(location);
        } else {
            glDisableVertexAttribArray(location);
        }
    }
    gl_.enabledAttribs = enabled;
}

// Brings GL in line with everything set since the last draw, apart from the vertex and index
// buffers. When it returns false the draw must be skipped; the dirty bits of the steps not reached
// stay set, so a later draw picks them up once the missing piece is there.
bool Backend::PrepareDraw() {
    // The flag is only a hint, so a relaxed read is enough: an object queued just after it is
    // dealt with at a later draw or clear.
    if (shared_->pending.load(std::memory_order_relaxed)) ProcessDeadObjects();
    if (!PrepareFramebuffer()) return false;
    // Clear and DeferWholeClear note when a back buffer holds a single colour. A draw can put
    // other pixels there, so that note cannot outlive this point.
    ForgetBackBufferColours();
    // Some pixel programs have their bool constants fixed in copies, so a changed bool can mean a
    // different program. This must be decided before UploadConstants, which clears the bit tested
    // here.
    if ((dirty_ & kDirtyPixelBools) != 0 && pixelShader_ != nullptr &&
        !static_cast<Shader*>(pixelShader_.get())->switches.empty()) {
        dirty_ |= kDirtyProgram;
    }
    if ((dirty_ & kDirtyProgram) != 0) {
        auto* vs = static_cast<Shader*>(vertexShader_.get());
        auto* ps = static_cast<Shader*>(pixelShader_.get());
        if (vs == nullptr || ps == nullptr) return false;
        // The constant-colour program used for timing takes precedence over the pixel program that
        // was set. Both the key and the lookup below use the program chosen here, not the one the
        // caller set.
        ps = plainPixels_ != nullptr ? plainPixels_.get() : SwitchVariant(ps);
        // The two ids share one number, the vertex program in the upper half: ids 3 and 7 give
        // 0x0000000300000007.
        const uint64_t key = (static_cast<uint64_t>(vs->id()) << 32) | ps->id();
        Program* program = ProgramFor(vs, ps);
        if (program == nullptr || !program->ok) return false;
        if (gl_.program != program->name) {
            glUseProgram(program->name);
            gl_.program = program->name;
        }
        if (gl_.compareStages != program->compareStages) ApplyComparison(program->compareStages);
        currentProgramKey_ = key;
        dirty_ &= ~static_cast<uint32_t>(kDirtyProgram);
    }
    if ((dirty_ & kDirtyViewport) != 0) {
        // The viewport's y is passed on unflipped. Images keep row 0 at the top, and GL counts its
        // rows from row 0, so both mean the same row.
        const GLint vp[4] = {static_cast<GLint>(viewport_.x), static_cast<GLint>(viewport_.y),
                             static_cast<GLint>(viewport_.width), static_cast<GLint>(viewport_.height)};
        if (std::memcmp(vp, gl_.viewport, sizeof(vp)) != 0) {
            glViewport(vp[0], vp[1], vp[2], vp[3]);
            std::memcpy(gl_.viewport, vp, sizeof(vp));
        }
        if (gl_.depthRange[0] != viewport_.minZ || gl_.depthRange[1] != viewport_.maxZ) {
            glDepthRange(viewport_.minZ, viewport_.maxZ);
            gl_.depthRange[0] = viewport_.minZ;
            gl_.depthRange[1] = viewport_.maxZ;
        }
        dirty_ &= ~static_cast<uint32_t>(kDirtyViewport);
    }
    if ((dirty_ & kDirtyRaster) != 0) ApplyRasterState();
    if ((dirty_ & kDirtyDepth) != 0) ApplyDepthState();
    if ((dirty_ & kDirtyStencil) != 0) ApplyStencilState();
    if ((dirty_ & kDirtyBlend) != 0) ApplyBlendState();
    if ((dirty_ & kDirtySystem) != 0) ApplySystemBlock();
    if ((dirty_ & kDirtyColorMask) != 0) {
        const uint32_t mask = rs_[static_cast<size_t>(RenderState::ColorWriteEnable)] & 0xFu;
        if (gl_.colorMask != mask) {
            glColorMask((mask & kColorWriteRed) != 0, (mask & kColorWriteGreen) != 0,
                        (mask & kColorWriteBlue) != 0, (mask & kColorWriteAlpha) != 0);
            gl_.colorMask = mask;
        }
    }
    // Clear may already have set this capability from the same state; going through the shared
    // shadow keeps the two in agreement.
    if ((dirty_ & kDirtySrgbWrite) != 0) {
        SetEnabled(GL_FRAMEBUFFER_SRGB, rs_[static_cast<size_t>(RenderState::SrgbWriteEnable)] != 0,
                   &gl_.srgb);
    }
    // Cleared together once every step above has run. The bits for the framebuffer, program,
    // viewport and constants are cleared where they are handled, and those for vertex input and
    // indices belong to the draw calls.
    dirty_ &= ~static_cast<uint32_t>(kDirtyRaster | kDirtyDepth | kDirtyStencil | kDirtyBlend | kDirtySystem |
                                     kDirtyColorMask | kDirtySrgbWrite);
    UploadConstants();

    // Textures written since they were bound are uploaded again.
    for (uint32_t stage = 0; stage < 16; ++stage) {
        // A texture can be written or lose its uploaded state without SetTexture being called, so
        // the bound ones are checked at every draw. ApplyTextures skips the bind when only the
        // contents changed.
        auto* texture = static_cast<Texture*>(textures_[stage].get());
        if (texture != nullptr && (texture->anyDirty || texture->name == 0)) textureDirty_ |= 1u << stage;
    }
    if (textureDirty_ != 0) ApplyTextures();
    if (samplerDirty_ != 0) ApplySamplers();
    return true;
}

// Makes or updates the buffers that the declaration reads, then points the attributes at them.
// With userVertices, stream 0 is about to come from the ring, so its buffer is skipped and the
// pointers are left to DrawFromMemory, which knows the offset only after copying. A missing
// declaration fails the draw; a missing buffer does not.
bool Backend::PrepareStreams(bool userVertices) {
    auto* declaration = static_cast<Declaration*>(declaration_.get());
    if (declaration == nullptr) return false;
    for (uint32_t bits = declaration->streamMask; bits != 0; bits &= bits - 1) {
        const auto stream = static_cast<uint32_t>(std::countr_zero(bits));
        if (userVertices && stream == 0) continue;
        auto* buffer = static_cast<Buffer*>(streams_[stream].buffer.get());
        if (buffer == nullptr) continue;
        // A buffer without a GL name has never been pointed at, so the attributes have to be set
        // again once RealizeBuffer has given it one. This has to be tested before that call.
        if (buffer->name == 0) dirty_ |= kDirtyVertexInput;
        RealizeBuffer(buffer);
    }
    if (!userVertices && (dirty_ & kDirtyVertexInput) != 0) {
        ApplyVertexInput(0, 0, 0);
        dirty_ &= ~static_cast<uint32_t>(kDirtyVertexInput);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Clears and draws

void Backend::Clear(uint32_t rectCount, const Rect* rects, uint32_t flags, uint32_t color, float z,
                    uint32_t stencil) {
    if (shared_->pending.load(std::memory_order_relaxed)) ProcessDeadObjects();
    // Tried before PrepareFramebuffer, because that gives the target its storage, and the deferral
    // is only possible while the storage does not exist yet.
    if (DeferWholeClear(rectCount, rects, flags, color)) return;
    if (!PrepareFramebuffer()) return;
    const auto* depth = static_cast<const Surface*>(depth_.get());
    const bool hasDepth = depth != nullptr && depth->depth;
    // Clearing depth or stencil that is not there is an invalid call: nothing
    // is cleared at all.
    if ((flags & kClearZBuffer) != 0 && !hasDepth) return;
    if ((flags & kClearStencil) != 0 && !(hasDepth && depth->stencil)) return;
    GLbitfield bits = 0;
    if ((flags & kClearTarget) != 0) {
        float c[4];
        ColorToFloats(color, c);
        glClearColor(c[0], c[1], c[2], c[3]);
        bits |= GL_COLOR_BUFFER_BIT;
        // The clear ignores the colour write mask.
        if (gl_.colorMask != 0xFu) {
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            gl_.colorMask = 0xFu;
        }
        // glClear obeys the write masks, so each part of the clear forces its mask open. The
        // shadow now differs from what the render states ask for; the dirty bit makes the next
        // draw restore the mask. The depth and stencil parts below do the same.
        dirty_ |= kDirtyColorMask;
    }
    if ((flags & kClearZBuffer) != 0) {
        glClearDepth(z);
        bits |= GL_DEPTH_BUFFER_BIT;
        if (gl_.depthMask != GL_TRUE) {
            glDepthMask(GL_TRUE);
            gl_.depthMask = GL_TRUE;
        }
        dirty_ |= kDirtyDepth;
    }
    if ((flags & kClearStencil) != 0) {
        glClearStencil(static_cast<GLint>(stencil & 0xFFu));
        bits |= GL_STENCIL_BUFFER_BIT;
        if (gl_.stencilWriteMask != 0xFFu) {
            glStencilMask(0xFFu);
            gl_.stencilWriteMask = 0xFFu;
        }
        dirty_ |= kDirtyStencil;
    }
    if (bits == 0) return;
    // With this capability on, GL also converts the clear colour to sRGB on targets stored that
    // way, so it must match the state before the clear and not just before draws.
    SetEnabled(GL_FRAMEBUFFER_SRGB, rs_[static_cast<size_t>(RenderState::SrgbWriteEnable)] != 0, &gl_.srgb);
    // Rectangles are cut to the viewport.
    const Rect viewport{static_cast<int32_t>(viewport_.x), static_cast<int32_t>(viewport_.y),
                        static_cast<int32_t>(viewport_.x + viewport_.width),
                        static_cast<int32_t>(viewport_.y + viewport_.height)};
    // The scissor test limits glClear to a rectangle. Marking the raster group makes the next draw
    // turn it off again; otherwise that draw would be cut to the last rectangle cleared.
    SetEnabled(GL_SCISSOR_TEST, true, &gl_.scissor);
    dirty_ |= kDirtyRaster;
    // A null list stands for one clear of the whole viewport. A list that is present but has a
    // count of 0 clears nothing.
    const uint32_t count = rects != nullptr ? rectCount : 1;
    // Whether one rectangle covered a whole back buffer.
    const Surface* back = backBuffers_[0].get();
    // Without a back buffer the size is set so large that no rectangle can count as covering it.
    const int32_t backWidth = back != nullptr ? static_cast<int32_t>(back->desc().width) : INT32_MAX;
    const int32_t backHeight = back != nullptr ? static_cast<int32_t>(back->desc().height) : INT32_MAX;
    bool whole = false;
    for (uint32_t i = 0; i < count; ++i) {
        const Rect r = rects != nullptr ? rects[i] : viewport;
        const int32_t left = std::max(r.left, viewport.left);
        const int32_t top = std::max(r.top, viewport.top);
        const int32_t right = std::min(r.right, viewport.right);
        const int32_t bottom = std::min(r.bottom, viewport.bottom);
        // A rectangle outside the viewport, or an empty one, leaves no area; glScissor would also
        // reject a negative size.
        if (right <= left || bottom <= top) continue;
        glScissor(left, top, right - left, bottom - top);
        glClear(bits);
        // Each rectangle has to cover the buffer by itself. Two halves that together fill it are
        // not recognised, which only means the single-colour shortcut is not used.
        whole = whole || (left <= 0 && top <= 0 && right >= backWidth && bottom >= backHeight);
    }
    if ((flags & kClearTarget) == 0) return;
    // A back buffer cleared whole holds that colour alone, unless the clear
    // converted it to sRGB.
    const bool toSrgb = rs_[static_cast<size_t>(RenderState::SrgbWriteEnable)] != 0;
    for (int i = 0; i < 2; ++i) {
        const Surface* buffer = backBuffers_[i].get();
        bool bound = false;
        for (const SurfaceRef& target : targets_)
            bound = bound || target.get() == buffer;
        if (!bound) continue;
        // With the conversion the stored value differs from the colour asked for: a linear 0.5 is
        // stored as about 0.735. Noting the original colour would then show a different shade when
        // the window is cleared in place of the copy.
        if (whole && !(toSrgb && buffer->srgbStorage)) {
            backBufferColour_[i] = color;
        } else {
            backBufferColour_[i].reset();
        }
    }
}

// Records a clear without touching GL when it is the only thing a back buffer has seen so far, so
// its storage need not be made for it. True means the clear is taken care of and Clear must do no
// more; false means nothing was changed and the clear has to run normally.
bool Backend::DeferWholeClear(uint32_t rectCount, const Rect* rects, uint32_t flags, uint32_t color) {
    if (flags != kClearTarget) return false;
    auto* target = static_cast<Surface*>(targets_[0].get());
    // Once the renderbuffer exists it may hold earlier pixels and GL can clear it directly, so
    // only a surface still without storage qualifies. Multisampled surfaces always take the
    // ordinary path.
    if (target == nullptr || target->kind != Surface::Kind::Renderbuffer || target->renderbuffer != 0 ||
        target->desc().samples > 0) {
        return false;
    }
    // A clear applies to all bound targets, but only one colour on one surface is recorded here,
    // so any further target rules the deferral out.
    for (int slot = 1; slot < 4; ++slot) {
        if (targets_[slot]) return false;
    }
    const int buffer = target == backBuffers_[0].get() ? 0 : target == backBuffers_[1].get() ? 1 : -1;
    if (buffer < 0) return false;
    if (rs_[static_cast<size_t>(RenderState::SrgbWriteEnable)] != 0 && target->srgbStorage) return false;
    // Rectangles are cut to the viewport, as the clear cuts them.
    const Rect viewport{static_cast<int32_t>(viewport_.x), static_cast<int32_t>(viewport_.y),
                        static_cast<int32_t>(viewport_.x + viewport_.width),
                        static_cast<int32_t>(viewport_.y + viewport_.height)};
    const auto width = static_cast<int32_t>(target->desc().width);
    const auto height = static_cast<int32_t>(target->desc().height);
    const uint32_t count = rects != nullptr ? rectCount : 1;
    bool whole = false;
    for (uint32_t i = 0; i < count && !whole; ++i) {
        const Rect r = rects != nullptr ? rects[i] : viewport;
        // The area left after cutting to the viewport must reach all four edges. On a 1280 by 720
        // buffer a full viewport with no list qualifies, while a viewport 640 wide does not, even
        // with a rectangle of full size.
        whole = std::max(r.left, viewport.left) <= 0 && std::max(r.top, viewport.top) <= 0 &&
                std::min(r.right, viewport.right) >= width && std::min(r.bottom, viewport.bottom) >= height;
    }
    if (!whole) return false;
    // A second whole clear before any draw simply replaces the colour, which is what clearing
    // twice would leave.
    target->pendingClear = color;
    backBufferColour_[buffer] = color;
    return true;
}

void Backend::DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) {
    const uint32_t count = PrimitiveVertexCount(type, primitiveCount);
    // The order matters: a draw of nothing stops before any GL work, and the streams are prepared
    // only after the state has succeeded. Any failure counts as one skipped draw.
    if (count == 0 || !PrepareDraw() || !PrepareStreams(false)) {
        ++stats_.skippedDraws;
        return;
    }
    glDrawArrays(PrimitiveToGl(type), static_cast<GLint>(startVertex), static_cast<GLsizei>(count));
    ++stats_.draws;
}

// The two unnamed parameters are not used, as the GL call made here takes no vertex range. The
// base vertex is added to each index by GL, so drawing another mesh from the same buffers does not
// need the attributes pointed again.
void Backend::DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertex, uint32_t, uint32_t,
                                   uint32_t startIndex, uint32_t primitiveCount) {
    auto* indices = static_cast<Buffer*>(indices_.get());
    const uint32_t count = PrimitiveVertexCount(type, primitiveCount);
    if (count == 0 || indices == nullptr || !PrepareDraw() || !PrepareStreams(false)) {
        ++stats_.skippedDraws;
        return;
    }
    RealizeBuffer(indices);
    // The shadow decides whether to bind, not the dirty bit. It therefore also notices that a draw
    // from memory has put the index ring in place of this buffer.
    if (gl_.elementBuffer != indices->name) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->name);
        gl_.elementBuffer = indices->name;
    }
    dirty_ &= ~static_cast<uint32_t>(kDirtyIndices);
    // GL wants the start as a byte offset: index 300 is byte 600 with 16-bit indices and byte 1200
    // with 32-bit ones.
    const uint32_t indexSize = indices->index32 ? 4 : 2;
    glDrawElementsBaseVertex(PrimitiveToGl(type), static_cast<GLsizei>(count),
                             indices->index32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(static_cast<uintptr_t>(startIndex) * indexSize),
                             baseVertex);
    ++stats_.draws;
}

// Appends data to a streaming buffer and returns the byte offset it was written at. The copy
// target is used for binding so that neither the vertex buffer binding nor the index buffer that
// gl_.elementBuffer tracks is disturbed.
uint32_t Backend::RingWrite(Ring& ring, const void* data, uint32_t size) {
    // Rounds up to a multiple of 16, so a cursor at 20 writes at 32. Offsets are thereby also
    // multiples of both index sizes.
    uint32_t at = (ring.cursor + 15u) & ~15u;
    if (ring.name == 0) glGenBuffers(1, &ring.name);
    glBindBuffer(GL_COPY_WRITE_BUFFER, ring.name);
    if (size > ring.capacity) {
        // Doubles at least, so that slowly growing draws do not reallocate each time: a capacity
        // of 1024 becomes 2048 for 1500 bytes, but 5000 for 5000 bytes. The very first write
        // starts from firstCapacity.
        ring.capacity = std::max(size, ring.capacity == 0 ? ring.firstCapacity : ring.capacity * 2);
        glBufferData(GL_COPY_WRITE_BUFFER, ring.capacity, nullptr, GL_STREAM_DRAW);
        at = 0;
    } else if (at + size > ring.capacity) {
        // Start the ring again on fresh storage; draws in flight keep theirs.
        glBufferData(GL_COPY_WRITE_BUFFER, ring.capacity, nullptr, GL_STREAM_DRAW);
        at = 0;
    }
    glBufferSubData(GL_COPY_WRITE_BUFFER, at, size, data);
    // The cursor is left unaligned and rounded at the next write. With a capacity of 1024 and the
    // cursor at 1000, 100 more bytes would start at 1008 and pass the end, so that write starts
    // again at 0.
    ring.cursor = at + size;
    stats_.uploadBytes += size;
    return at;
}

// Draws vertices, and optionally indices, from the caller's memory by copying them into the two
// rings. The data is copied before the call returns, so the caller may reuse its memory at once.
void Backend::DrawFromMemory(PrimitiveType type, uint32_t vertexCount, const void* vertices, uint32_t stride,
                             const void* indices, uint32_t indexCount, bool index32) {
    if (vertexCount == 0 || vertices == nullptr || stride == 0 || !PrepareDraw() || !PrepareStreams(true)) {
        ++stats_.skippedDraws;
    } else {
        const uint32_t offset = RingWrite(ringVertices_, vertices, vertexCount * stride);
        // Needed for every such draw even when nothing else changed, because the ring offset moves
        // with each write.
        ApplyVertexInput(ringVertices_.name, offset, stride);
        if (indices != nullptr) {
            const uint32_t indexSize = index32 ? 4 : 2;
            const uint32_t indexOffset = RingWrite(ringIndices_, indices, indexCount * indexSize);
            if (gl_.elementBuffer != ringIndices_.name) {
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ringIndices_.name);
                gl_.elementBuffer = ringIndices_.name;
            }
            glDrawElements(PrimitiveToGl(type), static_cast<GLsizei>(indexCount),
                           index32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(static_cast<uintptr_t>(indexOffset)));
        } else {
            glDrawArrays(PrimitiveToGl(type), 0, static_cast<GLsizei>(vertexCount));
        }
        ++stats_.draws;
    }
    // A draw from memory leaves stream 0 (and for indexed draws the index
    // buffer) unset.
    streams_[0] = Stream{};
    dirty_ |= kDirtyVertexInput;
    if (indices != nullptr) {
        indices_.reset();
        dirty_ |= kDirtyIndices;
    }
}

void Backend::DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertexData,
                              uint32_t stride) {
    DrawFromMemory(type, PrimitiveVertexCount(type, primitiveCount), vertexData, stride, nullptr, 0, false);
}

void Backend::DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                     uint32_t primitiveCount, const void* indexData, bool index32,
                                     const void* vertexData, uint32_t stride) {
    const uint32_t indexCount = PrimitiveVertexCount(type, primitiveCount);
    // Checked here because DrawFromMemory takes null indices to mean a draw without indices, and
    // it does not check the index count.
    if (indexData == nullptr || indexCount == 0) {
        ++stats_.skippedDraws;
        return;
    }
    // Indices count from the start of the vertex data, not from minIndex, so the vertices before
    // minIndex are copied too: a minIndex of 100 with 50 vertices uploads 150. That keeps the
    // indices valid without a base vertex.
    DrawFromMemory(type, minIndex + vertexCount, vertexData, stride, indexData, indexCount, index32);
}

}  // namespace bm::gl
