/*
 * Translates a D3DFormat into the GL internal format, transfer format and type, channel swizzle
 * and capability flags that describe it. Three small builders fill the rows of one constant table,
 * and LookupFormat indexes that table by the format's numeric value. Row 0 is a default FormatInfo
 * with internal 0, which also answers for values past the end.
 */
#include "gfx/gl/gl_internal.h"

namespace bm::gl {
namespace {

FormatInfo Make(GLenum internal, GLenum srgbInternal, GLenum format, GLenum type, bool renderable,
                std::array<GLint, 4> swizzle = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}) {
    FormatInfo info;
    info.internal = internal;
    info.srgbInternal = srgbInternal;
    info.format = format;
    info.type = type;
    info.renderable = renderable;
    // FormatInfo holds a plain C array, which cannot be assigned from a std::array, so the
    // channels are copied singly.
    for (int i = 0; i < 4; ++i)
        info.swizzle[i] = swizzle[static_cast<size_t>(i)];
    return info;
}

// GL's compressed uploads go by the internal format, not by a pixel format and type.
FormatInfo Compressed(GLenum internal, GLenum srgbInternal) {
    FormatInfo info = Make(internal, srgbInternal, GL_BGRA, GL_UNSIGNED_BYTE, false);
    info.compressed = true;
    return info;
}

// Leaves renderable false: the depth flag is what marks these formats.
FormatInfo Depth(GLenum internal, GLenum format, GLenum type, bool stencil) {
    FormatInfo info = Make(internal, 0, format, type, false);
    info.depth = true;
    info.stencil = stencil;
    return info;
}

// Rows must stand in the order of D3DFormat's values. Too few rows still compile, leaving default
// entries at the end.
const std::array<FormatInfo, kFormatCount>& Table() {
    static const std::array<FormatInfo, kFormatCount> table = {
        FormatInfo{},
        // A8R8G8B8 and X8R8G8B8 are stored B, G, R, A in memory.
        Make(GL_RGBA8, GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE, true),
        Make(GL_RGBA8, GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE, true, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}),
        Make(GL_RGB10_A2, 0, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, true),
        Make(GL_RGB8, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, true),
        Make(GL_RGB5_A1, 0, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, true),
        Make(GL_RGB5_A1, 0, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, true,
             {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}),
        // Luminance reads as RRR1, alpha-only as 000A.
        Make(GL_R16, 0, GL_RED, GL_UNSIGNED_SHORT, true, {GL_RED, GL_RED, GL_RED, GL_ONE}),
        Make(GL_R8, 0, GL_RED, GL_UNSIGNED_BYTE, false, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}),
        Make(GL_R8, 0, GL_RED, GL_UNSIGNED_BYTE, true, {GL_RED, GL_RED, GL_RED, GL_ONE}),
        Compressed(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT),
        Compressed(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT),
        Depth(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, false),
        Depth(GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, true),
        Make(GL_RGBA16F, 0, GL_RGBA, GL_HALF_FLOAT, true),
        Make(GL_RGBA32F, 0, GL_RGBA, GL_FLOAT, true),
        // Missing channels of the float formats read as 1.
        Make(GL_RG16F, 0, GL_RG, GL_HALF_FLOAT, true, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}),
        Make(GL_R16F, 0, GL_RED, GL_HALF_FLOAT, true, {GL_RED, GL_ONE, GL_ONE, GL_ONE}),
        Make(GL_R32F, 0, GL_RED, GL_FLOAT, true, {GL_RED, GL_ONE, GL_ONE, GL_ONE}),
    };
    return table;
}

}  // namespace

// The reference points into a static table, so callers may keep its address.
const FormatInfo& LookupFormat(D3DFormat format) {
    const auto index = static_cast<size_t>(format);
    return index < Table().size() ? Table()[index] : Table()[0];
}

}  // namespace bm::gl
