/*
 * Turns the outlines of a type face into triangle meshes in em units and adds them to the pack as
 * vector fonts. AddHudFonts pairs each output path with a face and a character list, and
 * MakeVectorFont opens the face and fills the font's metrics, glyphs and kerning. For each glyph
 * LoadGlyph has FreeType replay the outline through the four callbacks into an Outline, cleans it
 * and hands it to BuildGlyph, which adds fringe vertices and runs the GLU tessellator. Both
 * libraries pass the working state back through a user pointer, so nothing is global. Vertex
 * indices have 16 bits, which limits the size of a glyph.
 */
#include "tools/datapack/pack_fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>

#include "tools/datapack/data_pack.h"

namespace bm::datapack {
namespace {

// Ends in a slash because the face's file name is appended to it directly.
constexpr char kFontFolder[] = "/usr/share/fonts/truetype/dejavu/";
// The largest distance in em between a flattened curve and the curve.
constexpr double kFlatness = 0.0015;
// The fringe's width in pixels and the longest mitre of a sharp corner, in
// units of the bolding direction.
constexpr float kFringePixels = 1.0f;
constexpr double kMaxMitre = 2.0;

struct Point {
    double x = 0.0;
    double y = 0.0;
};

// The contours of a glyph as polylines in em units.
struct Outline {
    std::vector<std::vector<Point>> contours;
    // The last point reached. FreeType passes just the control and end points of a segment, so its
    // start has to be remembered here.
    Point pen;
    double scale = 1.0;  // em per font unit
};

// With 2048 units an em the scale is 1/2048, so a coordinate of 1024 becomes 0.5.
Point ToEm(const FT_Vector* v, double scale) {
    return {static_cast<double>(v->x) * scale, static_cast<double>(v->y) * scale};
}

// Begins a new contour. As in the other three callbacks, the 0 returned tells FreeType to go on;
// another value would abort the decomposition.
int MoveTo(const FT_Vector* to, void* user) {
    auto* o = static_cast<Outline*>(user);
    o->pen = ToEm(to, o->scale);
    o->contours.push_back({o->pen});
    return 0;
}

int LineTo(const FT_Vector* to, void* user) {
    auto* o = static_cast<Outline*>(user);
    o->pen = ToEm(to, o->scale);
    if (!o->contours.empty()) o->contours.back().push_back(o->pen);
    return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* o = static_cast<Outline*>(user);
    const Point p0 = o->pen;
    const Point p1 = ToEm(control, o->scale);
    const Point p2 = ToEm(to, o->scale);
    const double dev = std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y);
    const int n = std::clamp(static_cast<int>(std::ceil(std::sqrt(dev / (8.0 * kFlatness)))), 1, 32);
    // Starts at 1 because the contour already holds p0 as its last point. At i == n the factor u
    // is 0, so the last point is p2 itself.
    for (int i = 1; i <= n && !o->contours.empty(); ++i) {
        const double t = static_cast<double>(i) / n;
        const double u = 1.0 - t;
        o->contours.back().push_back(
            {u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x, u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
    }
    o->pen = p2;
    return 0;
}

// Flattens a cubic curve into n pieces of equal parameter length and appends their ends. The bend
// is measured at both control points and the larger one decides n.
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* o = static_cast<Outline*>(user);
    const Point p0 = o->pen;
    const Point p1 = ToEm(c1, o->scale);
    const Point p2 = ToEm(c2, o->scale);
    const Point p3 = ToEm(to, o->scale);
    const double dev = std::max(std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y),
                                std::hypot(p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y));
    // A bend of 0.1 em gives 0.3 / 0.006 = 50, whose root 7.07 is rounded up to 8 pieces. A
    // straight curve gives 0 and is raised to one piece, so its end point is still added.
    const int n = std::clamp(static_cast<int>(std::ceil(std::sqrt(3.0 * dev / (4.0 * kFlatness)))), 1, 32);
    for (int i = 1; i <= n && !o->contours.empty(); ++i) {
        const double t = static_cast<double>(i) / n;
        const double u = 1.0 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        o->contours.back().push_back(
            {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
    }
    o->pen = p3;
    return 0;
}

// Drops repeated points and the closing point that repeats the first, and
// contours of fewer than three points.
void CleanContours(Outline& o) {
    std::vector<std::vector<Point>> kept;
    for (std::vector<Point>& c : o.contours) {
        std::vector<Point> out;
        for (const Point& p : c) {
            // Compares with the last point kept, so a run of equal points shrinks to one. A
            // repeated point would make an edge of no length, which has no normal in BuildGlyph.
            if (!out.empty() && std::abs(out.back().x - p.x) < 1e-9 && std::abs(out.back().y - p.y) < 1e-9)
                continue;
            out.push_back(p);
        }
        // FreeType returns to the start of a contour when it closes it. BuildGlyph joins the last
        // point to the first by itself, so the copy has to go.
        while (out.size() > 1 && std::abs(out.front().x - out.back().x) < 1e-9 &&
               std::abs(out.front().y - out.back().y) < 1e-9)
            out.pop_back();
        // One or two points enclose no area. A glyph may lose all its contours this way and then
        // gets an empty mesh.
        if (out.size() >= 3) kept.push_back(std::move(out));
    }
    o.contours = std::move(kept);
}

// ---- Triangulation

struct TessVertex {
    // GLU takes three coordinates; z stays 0 for the contour points.
    double xyz[3] = {};
    uint16_t index = 0;  // the glyph's inner vertex
};

// The state of one gluTess run, handed to the callbacks as the polygon data.
struct Tessellation {
    test::VtfGlyph* glyph = nullptr;
    // A deque, because GLU holds pointers to these vertices and emplace_back on a deque leaves the
    // existing elements where they are; a vector could move them.
    std::deque<TessVertex> extra;  // vertices the tessellator made where contours cross
    // The corners of the triangle being collected, written out and emptied at the third.
    std::vector<uint16_t> pending;
    bool failed = false;
};

void TessBegin(GLenum, void*) {}
void TessEdgeFlag(GLboolean, void*) {}  // registered so that only triangles come

// Corners come one at a time and each three make a triangle. This holds only while the edge flag
// callback is registered, since GLU could otherwise send fans and strips.
void TessVertexCallback(void* vertex, void* user) {
    auto* t = static_cast<Tessellation*>(user);
    t->pending.push_back(static_cast<TessVertex*>(vertex)->index);
    if (t->pending.size() == 3) {
        t->glyph->indices.insert(t->glyph->indices.end(), t->pending.begin(), t->pending.end());
        t->pending.clear();
    }
}

// Drops an unfinished triangle, so that the next batch starts on a triangle's first corner.
void TessEnd(void* user) {
    static_cast<Tessellation*>(user)->pending.clear();
}

// GLU calls this where it needs a vertex the contours don't have, such as at a crossing, and uses
// the returned pointer in later triangles. The new vertex gets a position but no fringe partner,
// because the fringe follows the contour points alone.
void TessCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* user) {
    auto* t = static_cast<Tessellation*>(user);
    TessVertex& v = t->extra.emplace_back();
    std::copy_n(coords, 3, v.xyz);
    test::VtfVertex inner;
    inner.x = static_cast<float>(coords[0]);
    inner.y = static_cast<float>(coords[1]);
    // The index is the size before the push. Past 65535 it would wrap, but BuildGlyph then rejects
    // the whole glyph by its vertex count.
    v.index = static_cast<uint16_t>(t->glyph->vertices.size());
    t->glyph->vertices.push_back(inner);
    *out = &v;
}

// GLU reports errors only through this callback, so the flag carries them to BuildGlyph, which
// tests it after the run.
void TessError(GLenum, void* user) {
    static_cast<Tessellation*>(user)->failed = true;
}

// GLU registers callbacks of every kind through one generic pointer type. The cast switches off
// the compiler's signature check, so each function must match the parameters GLU documents for its
// _DATA callback.
template <typename Fn>
_GLUfuncptr Callback(Fn* fn) {
    return reinterpret_cast<_GLUfuncptr>(fn);
}

// The glyph of an outline: the contours' points as inner vertices, each with
// its fringe vertex; the inside triangulated (non-zero winding, as the face
// fills), and along every contour edge the fringe's two triangles.
bool BuildGlyph(const Outline& o, bool outerClockwise, test::VtfGlyph& glyph) {
    // Clears the mesh but leaves the advance alone, which LoadGlyph has set before. A glyph
    // without contours, such as the space, succeeds with an empty mesh.
    glyph.vertices.clear();
    glyph.indices.clear();
    if (o.contours.empty()) return true;
    // Inner vertices, with the outward direction of the ink at each point.
    std::vector<std::vector<uint16_t>> innerOf(o.contours.size());
    // innerOf[k][i] and fringeOf[k][i] are the vertex indices of point i of contour k; the
    // tessellation and the fringe loop find the vertices through them.
    std::vector<std::vector<uint16_t>> fringeOf(o.contours.size());
    for (size_t k = 0; k < o.contours.size(); ++k) {
        const std::vector<Point>& c = o.contours[k];
        const size_t n = c.size();
        for (size_t i = 0; i < n; ++i) {
            const Point& prev = c[(i + n - 1) % n];
            const Point& p = c[i];
            const Point& next = c[(i + 1) % n];
            auto normal = [outerClockwise](const Point& a, const Point& b) {
                // The left side of a clockwise box runs upwards, (0, 0) to (0, 1), and gets (-1,
                // 0), away from the ink. A hole runs the other way round, so the same rule points
                // into the hole.
                double dx = b.x - a.x, dy = b.y - a.y;
                const double len = std::hypot(dx, dy);
                if (len <= 0.0) return Point{};
                dx /= len;
                dy /= len;
                // Left of travel is outside for a clockwise outer contour.
                return outerClockwise ? Point{-dy, dx} : Point{dy, -dx};
            };
            const Point n1 = normal(prev, p);
            const Point n2 = normal(p, next);
            Point m{n1.x + n2.x, n1.y + n2.y};
            // Dividing the sum of the normals by this moves both edges out by exactly one unit. At
            // a square corner (-1, 0) and (0, 1) add up to (-1, 1) and the divisor is 1, so the
            // corner moves by 1.41.
            const double dot = 1.0 + n1.x * n2.x + n1.y * n2.y;
            if (dot > 1e-6) {
                m.x /= dot;
                m.y /= dot;
            } else {
                // The path doubles back on itself here: the normals cancel and the division would
                // blow up, so the next edge's normal is taken.
                m = n2;
            }
            const double mitre = std::hypot(m.x, m.y);
            // The mitre grows as the corner sharpens and reaches the limit of 2 where the path
            // turns by 120 degrees. Longer ones keep their direction and are shortened, so thin
            // tips don't grow spikes.
            if (mitre > kMaxMitre) {
                m.x *= kMaxMitre / mitre;
                m.y *= kMaxMitre / mitre;
            }
            test::VtfVertex inner;
            inner.x = static_cast<float>(p.x);
            inner.y = static_cast<float>(p.y);
            inner.a = test::VtfFixed(static_cast<float>(m.x));
            inner.b = test::VtfFixed(static_cast<float>(m.y));
            // The fringe vertex shares position and bolding direction with its inner vertex and
            // differs only in c and d, the offset in pixels.
            test::VtfVertex fringe = inner;
            fringe.c = test::VtfFixed(static_cast<float>(m.x) * kFringePixels);
            fringe.d = test::VtfFixed(static_cast<float>(m.y) * kFringePixels);
            if (fringe.c == 0x8000 && fringe.d == 0x8000) fringe.c = 0x8001;  // still a fringe vertex
            innerOf[k].push_back(static_cast<uint16_t>(glyph.vertices.size()));
            glyph.vertices.push_back(inner);
            fringeOf[k].push_back(static_cast<uint16_t>(glyph.vertices.size()));
            glyph.vertices.push_back(fringe);
        }
    }
    // The inside.
    Tessellation t;
    t.glyph = &glyph;
    // GLU keeps the addresses of these points until the polygon ends, so they too live in a deque,
    // which must outlast gluTessEndPolygon.
    std::deque<TessVertex> points;
    GLUtesselator* tess = gluNewTess();
    if (tess == nullptr) return false;
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, Callback(&TessBegin));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, Callback(&TessEdgeFlag));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, Callback(&TessVertexCallback));
    gluTessCallback(tess, GLU_TESS_END_DATA, Callback(&TessEnd));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, Callback(&TessCombine));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, Callback(&TessError));
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    // The contours lie in the xy plane. Naming the normal spares GLU from working it out and fixes
    // the side the inner triangles face.
    gluTessNormal(tess, 0.0, 0.0, 1.0);
    gluTessBeginPolygon(tess, &t);
    for (size_t k = 0; k < o.contours.size(); ++k) {
        gluTessBeginContour(tess);
        for (size_t i = 0; i < o.contours[k].size(); ++i) {
            TessVertex& v = points.emplace_back();
            v.xyz[0] = o.contours[k][i].x;
            v.xyz[1] = o.contours[k][i].y;
            v.index = innerOf[k][i];
            gluTessVertex(tess, v.xyz, &v);
        }
        gluTessEndContour(tess);
    }
    // The triangulation happens within this call, and so do the callbacks that need t and points.
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
    // Tested after gluDeleteTess, so the tessellator is freed on failure as well.
    if (t.failed) return false;
    // The fringe along every edge.
    for (size_t k = 0; k < o.contours.size(); ++k) {
        const size_t n = o.contours[k].size();
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            // Two triangles join edge i-j to its fringe, with j wrapping to 0 at the end. They
            // have no area in em units, as each pair shares one position. A square contour gives 8
            // vertices and 8 fringe triangles.
            glyph.indices.insert(glyph.indices.end(), {innerOf[k][i], fringeOf[k][i], fringeOf[k][j]});
            glyph.indices.insert(glyph.indices.end(), {innerOf[k][i], fringeOf[k][j], innerOf[k][j]});
        }
    }
    // Catches indices that wrapped while the vertices were added. The caller then drops the glyph.
    return glyph.vertices.size() <= 0xFFFF;
}

bool LoadGlyph(FT_Face face, FT_UInt index, double scale, test::VtfGlyph& glyph) {
    // Unscaled loading gives the outline and the advance in font units, so no pixel size has to be
    // set and one factor converts both.
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return false;
    glyph.advanceX = static_cast<float>(static_cast<double>(face->glyph->advance.x) * scale);
    glyph.advanceY = 0.0f;
    // A glyph that is no outline keeps its advance and has no shape, which is no failure.
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return true;
    Outline o;
    o.scale = scale;
    FT_Outline_Funcs funcs{};
    funcs.move_to = &MoveTo;
    funcs.line_to = &LineTo;
    funcs.conic_to = &ConicTo;
    funcs.cubic_to = &CubicTo;
    if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &o) != 0) return false;
    CleanContours(o);
    // PostScript orientation means counter-clockwise outer contours. Any other answer, also that
    // of an outline without a clear direction, counts as clockwise.
    const bool clockwise = FT_Outline_Get_Orientation(&face->glyph->outline) != FT_ORIENTATION_POSTSCRIPT;
    return BuildGlyph(o, clockwise, glyph);
}

}  // namespace

std::vector<FontChar> TextFontCharacters() {
    std::vector<FontChar> chars;
    for (uint32_t b = 0x20; b < 0x100; ++b) {
        if (b == 0x7F) continue;
        const uint32_t c = test::Windows1252Code(static_cast<uint8_t>(b));
        // 0xFFFF marks a byte without a character. Both halves of the pair are equal, since text
        // characters are drawn as themselves.
        if (c != 0xFFFF) chars.push_back({c, c});
    }
    // Needed because bytes 0x80 to 0x9F stand for characters with high codes: 0x80 is U+20AC but
    // 0xA0 is U+00A0.
    std::sort(chars.begin(), chars.end());
    return chars;
}

std::vector<FontChar> ArrowFontCharacters() {
    // The arrows at their own codes, the four plain ones also at the text
    // characters that point that way, and the space.
    std::vector<FontChar> chars = {{' ', ' '}, {'<', 0x2190}, {'>', 0x2192}, {'^', 0x2191}, {'v', 0x2193}};
    // Adds all 112 codes of the block; MakeVectorFont skips those the face lacks.
    for (uint32_t c = 0x2190; c <= 0x21FF; ++c)
        chars.push_back({c, c});
    std::sort(chars.begin(), chars.end());
    return chars;
}

// Fails when FreeType cannot start, the face cannot be opened or its glyph 0 cannot be built. Any
// other glyph that is absent or fails is left out silently. In the glyph 0 case *font has already
// been overwritten.
bool MakeVectorFont(const std::string& facePath, const std::vector<FontChar>& chars, test::VtfFont* font) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    FT_Face face = nullptr;
    bool ok = FT_New_Face(library, facePath.c_str(), 0, &face) == 0;
    if (ok) {
        const double scale = 1.0 / static_cast<double>(face->units_per_EM);
        *font = test::VtfFont{};
        font->ascent = static_cast<float>(face->ascender * scale);
        // FreeType gives the descender as a negative number, and the font stores a positive depth.
        // Ascender 1900 and descender -500 at 2048 units an em make a height of 2400 / 2048 =
        // 1.17.
        font->descent = static_cast<float>(-face->descender * scale);
        font->height = font->ascent + font->descent;
        font->lineGap = std::max(0.0f, static_cast<float>(face->height * scale) - font->height);
        // Glyph 0 is the face's own sign for a missing character.
        test::VtfGlyph missing;
        ok = LoadGlyph(face, 0, scale, missing);
        // Has to be the first glyph pushed, as defaultGlyph refers to it by position.
        font->glyphs.push_back(missing);
        font->defaultGlyph = 0;
        std::map<uint32_t, FT_UInt> faceIndex;
        for (const auto& [code, faceCode] : chars) {
            const FT_UInt index = FT_Get_Char_Index(face, faceCode);
            // Index 0 means the face has no such character. It gets no entry, rather than a copy
            // of the missing sign under its code.
            if (index == 0 || !ok) continue;
            test::VtfGlyph glyph;
            if (!LoadGlyph(face, index, scale, glyph)) continue;
            test::AddVtfChar(*font, code, glyph);
            // Keyed by the font's code, not the face's, so kerning is stored under the code the
            // text uses. In the arrows font '<' takes the kerning of U+2190.
            faceIndex[code] = index;
        }
        // Kerning pairs of the face: left and right character (16 bits
        // each) and the kerning in em as a float.
        if (FT_HAS_KERNING(face)) {
            // Tries every ordered pair. The map is sorted, so the pairs come out by left code,
            // then by right code.
            for (const auto& [left, li] : faceIndex) {
                for (const auto& [right, ri] : faceIndex) {
                    FT_Vector k{};
                    if (left > 0xFFFF || right > 0xFFFF) continue;
                    // Unscaled kerning is in font units like the outlines, so the same factor
                    // applies. Pairs without kerning are not stored.
                    if (FT_Get_Kerning(face, li, ri, FT_KERNING_UNSCALED, &k) != 0 || k.x == 0) continue;
                    const float em = static_cast<float>(static_cast<double>(k.x) * scale);
                    uint32_t bits = 0;
                    std::memcpy(&bits, &em, 4);
                    // 'A' (0x41) before 'V' (0x56) with -256 of 2048 units is -0.125 em, whose
                    // float bits are 0xBE000000; the entry is 0xBE00000000560041.
                    font->pairs.push_back(uint64_t{left} | uint64_t{right} << 16 | uint64_t{bits} << 32);
                }
            }
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return ok;
}

// Builds each font on its own, so a face that fails costs only its own file and the loop goes on.
void AddHudFonts(std::vector<PackFile>& files) {
    struct FontFile {
        const char* path;
        const char* face;
        // Chooses the arrow list instead of the text list.
        bool arrows;
    };
    static constexpr FontFile kFonts[] = {
        {"stdstuff/HUDFont.vtf", "DejaVuSansCondensed.ttf", false},
        {"stdstuff/HUDFont_B.vtf", "DejaVuSansCondensed-Bold.ttf", false},
        {"stdstuff/HUDFont_I.vtf", "DejaVuSansCondensed-Oblique.ttf", false},
        {"stdstuff/HUDFont_BI.vtf", "DejaVuSansCondensed-BoldOblique.ttf", false},
        {"stdstuff/VecFont.vtf", "DejaVuSans.ttf", false},
        {"stdstuff/VecFont_B.vtf", "DejaVuSans-Bold.ttf", false},
        {"stdstuff/VecFont_I.vtf", "DejaVuSans-Oblique.ttf", false},
        {"stdstuff/VecFont_BI.vtf", "DejaVuSans-BoldOblique.ttf", false},
        {"stdstuff/Arrows.vtf", "DejaVuSans.ttf", true},
    };
    const std::vector<FontChar> text = TextFontCharacters();
    const std::vector<FontChar> arrows = ArrowFontCharacters();
    for (const FontFile& f : kFonts) {
        test::VtfFont font;
        if (!MakeVectorFont(std::string(kFontFolder) + f.face, f.arrows ? arrows : text, &font)) {
            std::fprintf(stderr, "datapack: the font face %s%s cannot be read; %s is left out\n", kFontFolder,
                         f.face, f.path);
            continue;
        }
        files.push_back({f.path, test::WriteVtf(font)});
    }
}

}  // namespace bm::datapack
