#pragma once
// The front end's resources: images, sounds and fonts, loaded by name
// through the one ResourceManager, shared among the widgets that use them
// and released by use count.
//
// Every operation that hands out a resource hands out one use of it; the
// receiver releases that use (RefCounted::Release) when it lets go. The
// manager keeps a list of the live resources it made (not a use of them):
// a resource that is loaded again while it lives is the same object, and a
// destroyed resource leaves the list by itself. Resources are told apart by
// their kind ("RscImage", "RscSound", "RscFont"); ResourceCast checks it.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "frontend/ui/resource_data.h"
#include "platform/ref_counted.h"

namespace bm {

class AudioOutput;
class ByteSource;
class RenderDevice;
class ResourceManager;
class SoundBuffer;
class Texture;

inline constexpr size_t kResourceNameSize = 64;   // the lookup key, with its terminator
inline constexpr size_t kResourcePathSize = 260;  // the base path and name, with the terminator

// The base of every resource.
class Rsc : public RefCounted {
public:
    ~Rsc() override;
    Rsc(const Rsc&) = delete;
    Rsc& operator=(const Rsc&) = delete;

    // "RscImage", "RscSound" or "RscFont".
    virtual const char* GetKind() const = 0;

    // The lookup key (kind, "::", file name), empty while not registered.
    const char* name() const { return name_; }
    ResourceManager* manager() const { return manager_; }

protected:
    Rsc() = default;

private:
    friend class ResourceManager;
    ResourceManager* manager_ = nullptr;  // null while not registered
    Rsc* previous_ = nullptr;
    Rsc* next_ = nullptr;
    char name_[kResourceNameSize] = {};
    bool fromMemory_ = false;
};

// The resource as the kind T (RscImage, RscSound, RscFont), or null when it
// is null or of another kind.
template <typename T>
T* ResourceCast(Rsc* resource) {
    if (resource == nullptr || std::strcmp(resource->GetKind(), T::kKind) != 0) return nullptr;
    return static_cast<T*>(resource);
}

// ---- Images --------------------------------------------------------------------

class RscImage : public Rsc {
public:
    static constexpr const char* kKind = "RscImage";
    const char* GetKind() const final { return kKind; }

    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t hasColour = 0;       // false only for coverage (alpha-only) images
    Texture* texture = nullptr;  // one use; null when it could not be made
};

// An image held in a device texture.
class RscTextureImage final : public RscImage {
public:
    // From decoded pixels, on the device (no texture without a device or
    // with an invalid image).
    RscTextureImage(const ImageData& data, RenderDevice* device);
    // Around an existing texture (one use added); no texture when the
    // texture's format is none an image can show.
    explicit RscTextureImage(Texture* existing);
    ~RscTextureImage() override;
};

// ---- Sounds --------------------------------------------------------------------

class PlayingSoundList;

class RscSound : public Rsc {
public:
    static constexpr const char* kKind = "RscSound";
    const char* GetKind() const final { return kKind; }

    // Polls whether the sound still plays (once a frame while it is listed).
    virtual void Update() {}
    // Starts from the beginning, once or looping.
    virtual void Play(bool /*loop*/) {}
    virtual void Stop() {}
    virtual void SetPosition(float /*seconds*/) {}
    // 0 ... 1.
    virtual void SetVolume(float /*volume*/) {}

    // 0 stopped, 1 playing once, 2 looping.
    int32_t state = 0;

private:
    friend class PlayingSoundList;
    RscSound* nextPlaying_ = nullptr;
    bool listed_ = false;
};

// The sounds that are playing, each holding one use while listed; the UI
// root owns one and sweeps it once a frame.
class PlayingSoundList {
public:
    PlayingSoundList() = default;
    ~PlayingSoundList() { ReleaseAll(); }
    PlayingSoundList(const PlayingSoundList&) = delete;
    PlayingSoundList& operator=(const PlayingSoundList&) = delete;

    // Appends the sound with a use for the list, unless it is listed.
    void Add(RscSound* sound);
    // Updates every listed sound, first to last; a sound that stopped gives
    // up the list's use and leaves the list.
    void Sweep();
    // Releases and unlists every sound.
    void ReleaseAll();
    RscSound* first() const { return first_; }
    RscSound* last() const { return last_; }

private:
    RscSound* first_ = nullptr;
    RscSound* last_ = nullptr;
};

// A sound held in one buffer of the sound output.
class RscBufferSound final : public RscSound {
public:
    // Made on the output (no buffer without an output or without samples).
    RscBufferSound(const WaveData& data, AudioOutput* output, PlayingSoundList* playing);
    ~RscBufferSound() override;

    void Update() override;
    void Play(bool loop) override;
    void Stop() override;
    void SetPosition(float seconds) override;
    void SetVolume(float volume) override;

    float length = 0.0f;    // seconds
    float position = 0.0f;  // seconds, as last set
    float volume = 1.0f;
    int32_t bufferVolume = 0;  // what the buffer was given, in hundredths of a decibel
    uint32_t bytesPerSecond = 0;
    uint32_t rate = 0;
    uint32_t blockAlign = 0;
    std::unique_ptr<SoundBuffer> buffer;

private:
    PlayingSoundList* playing_;
};

// The level a sound buffer gets for a volume of 0 ... 1, in hundredths of a
// decibel: floor(1000 x log10(v x v)), not below -10000; -10000 below
// 0.000001; volumes above 1 count as 1.
int32_t SoundVolumeLevel(float volume);

// ---- Fonts ---------------------------------------------------------------------

inline constexpr size_t kFontMetricsBytes = 112;
inline constexpr int32_t kFontPlaneCount = 17;

// Which glyph shows the code points of one plane: the plane's 512 runs of
// 128 code points each point to a block record (-1: none).
struct FontPlaneTable {
    uint32_t planeNumber = 0;
    uint32_t firstBlock = 0;
    int16_t blockOffset[512] = {};
};
// The glyphs of one run of 128 code points (-1: none).
struct FontBlockRecord {
    uint32_t firstGlyph = 0;
    int8_t glyphOffset[128] = {};
};
struct FontGlyphMetrics {
    float advance = 0.0f;  // ems
    float verticalAdvance = 0.0f;
    uint16_t kerningClass = 0xFFFF;  // 0xFFFF: no pairs
};
struct FontKerningPair {
    uint32_t key = 0;         // left class << 16 | right class
    float adjustment = 0.0f;  // ems
};
struct FontAuxRecord {
    uint32_t nameOffset = 0;  // of a zero-terminated name in the auxiliary bytes
    uint32_t value = 0;
};

// What both font formats hold: metrics, the character tables, per-glyph
// metrics, glyph names and kerning pairs. The readers check every index
// the tables hold against the tables' sizes, so a loaded font can be used
// without further checks: every block offset leads to a block, every glyph
// offset and the default glyph to a glyph, every name offset into the names.
class RscFont : public Rsc {
public:
    static constexpr const char* kKind = "RscFont";
    const char* GetKind() const final { return kKind; }

    // 0 not loaded, 1 bitmap, 2 vector.
    uint32_t fontKind = 0;
    uint8_t metrics[kFontMetricsBytes] = {};
    std::vector<FontPlaneTable> planes;
    int32_t planeIndex[kFontPlaneCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1,
                                           -1, -1, -1, -1, -1, -1, -1, -1};
    std::vector<FontBlockRecord> blocks;
    std::vector<FontGlyphMetrics> glyphs;
    std::vector<uint8_t> auxBytes;
    std::vector<FontAuxRecord> auxRecords;
    std::vector<FontKerningPair> kerningPairs;

    float NominalSize() const { return MetricF32(0); }
    float Ascent() const { return MetricF32(4); }
    float Descent() const { return MetricF32(8); }
    float LineGap() const { return MetricF32(16); }
    int32_t DefaultGlyph() const {
        int32_t v;
        std::memcpy(&v, metrics + 40, 4);
        return v;
    }
    uint32_t GlyphCount() const { return static_cast<uint32_t>(glyphs.size()); }

    // The glyph of a code point through the plane index (the default glyph
    // where a table has none).
    uint32_t GlyphOf(uint32_t codePoint) const;
    // The glyph of a code point through the first plane table only, its
    // block offset taken as the block number (the code-page and UTF-16
    // lookup of the text layout).
    uint32_t GlyphOfFirstPlane(uint32_t codePoint) const;
    // The kerning adjustment of a pair of classes, 0 when there is none.
    float Kerning(uint32_t leftClass, uint32_t rightClass) const;
    // The glyph whose name is `name` (a binary search over the sorted
    // names), or -1.
    int32_t FindGlyphName(std::string_view name) const;

protected:
    float MetricF32(size_t at) const {
        float v;
        std::memcpy(&v, metrics + at, 4);
        return v;
    }
};

// One glyph of a bitmap font: its page and its quad in ems (y up) and in
// texture coordinates.
struct BitmapGlyphQuad {
    int32_t page = -1;
    float boxLeft = 0.0f, boxTop = 0.0f, boxRight = 0.0f, boxBottom = 0.0f;
    float texLeft = 0.0f, texTop = 0.0f, texRight = 0.0f, texBottom = 0.0f;
};

class RscBitmapFont final : public RscFont {
public:
    RscBitmapFont() = default;
    ~RscBitmapFont() override;
    std::vector<RscImage*> pages;  // one use each
    std::vector<BitmapGlyphQuad> quads;
};

// One vertex of a vector glyph as the painter moves it.
struct VectorFontVertex {
    float x = 0.0f, y = 0.0f;    // ems, y up
    float dx = 0.0f, dy = 0.0f;  // edge direction (bold and the half-pixel shift)
    float ox = 0.0f, oy = 0.0f;  // fringe offset in pixels
    uint8_t fringe = 0;          // on the transparent outer fringe
};
// A glyph's triangles: index count indices from first index, counting from
// its first vertex, over vertex count vertices.
struct VectorGlyphGeometry {
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
    uint32_t firstVertex = 0;
    uint16_t vertexCount = 0;
};

class RscVectorFont final : public RscFont {
public:
    std::vector<VectorGlyphGeometry> geometry;
    std::vector<VectorFontVertex> vertices;
    std::vector<uint16_t> indices;
};

// Reads a bitmap font (".btf") into the font; its pages become images made
// through the manager. True when the font is complete (font kind 1); on any
// fault the font stays of kind 0 and a line naming the file is logged.
[[nodiscard]] bool ReadBitmapFont(RscBitmapFont* font, ByteSource& source, bool gamma,
                                  ResourceManager* manager, std::string_view name);

// Reads a vector font (".vtf") into the font (font kind 2) through the
// HUD's reader of the format, which checks every count, offset and index
// and logs a refusal with the file's name.
[[nodiscard]] bool ReadVectorFont(RscVectorFont* font, ByteSource& source, std::string_view name);

// ---- The manager ---------------------------------------------------------------

// What every part of the front end asks for resources.
class ResourceProvider {
public:
    // A resource by its name below the base path; the extension (replacing
    // the name's own when given) chooses the reader: "tga" image, "wav"
    // sound, "btf" and "vtf" font. One use for the caller, or null.
    virtual Rsc* Load(const char* name, const char* extension) = 0;
    // A registered image or sound made from data in memory (named
    // "<kind>::<mem>", never found by Load). One use for the caller, or null.
    virtual RscImage* CreateFromData(const ImageData& data) = 0;
    virtual RscSound* CreateFromData(const WaveData& data) = 0;
    // An unregistered image around a texture (one use of the texture added).
    virtual RscImage* WrapTexture(Texture* texture) = 0;

protected:
    ~ResourceProvider() = default;
};

class ResourceManager final : public ResourceProvider {
public:
    // Images are made on `device`, sounds on `output` (either may be null:
    // those resources then cannot be made).
    ResourceManager(RenderDevice* device, AudioOutput* output);
    // Destroys every resource still registered, last first.
    ~ResourceManager();
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    Rsc* Load(const char* name, const char* extension) override;
    RscImage* CreateFromData(const ImageData& data) override;
    RscSound* CreateFromData(const WaveData& data) override;
    RscImage* WrapTexture(Texture* texture) override;

    // The folder in front of every name ("FrontEnd2\"); a backslash is
    // appended when it does not end in one. False (base path unchanged)
    // when it does not fit.
    [[nodiscard]] bool SetBasePath(std::string_view path);
    const char* base_path() const { return basePath_; }

    // The list that playing sounds join (the UI root's), or null.
    void SetPlayingList(PlayingSoundList* list) { playing_ = list; }
    PlayingSoundList* playing_list() const { return playing_; }

    bool gamma = false;  // images of 32-bit formats are read as sRGB
    RenderDevice* device() const { return device_; }
    AudioOutput* output() const { return output_; }
    Rsc* first() const { return first_; }
    Rsc* last() const { return last_; }
    size_t Count() const;

private:
    friend class Rsc;
    void Register(Rsc* resource, const char* key);
    void Unlink(Rsc* resource);

    RenderDevice* device_;
    AudioOutput* output_;
    PlayingSoundList* playing_ = nullptr;
    Rsc* first_ = nullptr;
    Rsc* last_ = nullptr;
    char basePath_[kResourcePathSize] = {};
};

}  // namespace bm
