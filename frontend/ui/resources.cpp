/*
 * Loads, shares and tears down the front end's images, sounds and fonts. Load forms a key from the
 * resource kind and the file name, searches the manager's linked list for it, and on a miss runs
 * the reader that fits the extension and registers the result. That list takes no reference: a
 * resource unlinks itself when it is destroyed. A PlayingSoundList does hold one on each sound in
 * it, from Play until a Sweep finds the sound stopped. Fonts resolve code points to glyphs through
 * plane and block tables.
 */
#include "frontend/ui/resources.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/audio_output.h"
#include "gfx/formats.h"
#include "gfx/render_device.h"
#include "platform/byte_source.h"
#include "platform/log.h"

namespace bm {

// ---- Rsc -------------------------------------------------------------------------

Rsc::~Rsc() {
    // A resource that was never registered, such as one from WrapTexture, has no manager and is in
    // no list.
    if (manager_ != nullptr) manager_->Unlink(this);
}

// ---- Images ----------------------------------------------------------------------

namespace {

// The gamma flag affects only the two 32-bit formats. A format without a match gives kFormatNone,
// which makes the image constructor return without a texture.
uint32_t TextureFormatOf(const ImageData& data) {
    const uint32_t srgb = data.gamma != 0 ? kFormatSrgbBit : 0;
    switch (data.format) {
        case ImageFormat::A8R8G8B8:
            return kFormatA8R8G8B8 | srgb;
        case ImageFormat::X8R8G8B8:
            return kFormatX8R8G8B8 | srgb;
        case ImageFormat::A1R5G5B5:
            return kFormatA1R5G5B5;
        case ImageFormat::A8:
            return kFormatA8;
        case ImageFormat::Dxt1:
            return kFormatDxt1;
        case ImageFormat::Dxt5:
            return kFormatDxt5;
        case ImageFormat::None:
            break;
    }
    return kFormatNone;
}

}  // namespace

// A constructor cannot return failure, so Load and CreateFromData test texture for null afterwards
// and release the object.
RscTextureImage::RscTextureImage(const ImageData& data, RenderDevice* device) {
    const uint32_t format = TextureFormatOf(data);
    if (device == nullptr || format == kFormatNone || data.width <= 0 || data.height <= 0) return;
    TextureLevelData level;
    level.data = data.pixels.data();
    level.rowPitch = data.rowPitch;
    level.size = static_cast<uint32_t>(data.pixels.size());
    texture = device->CreateTexture(static_cast<uint32_t>(data.width), static_cast<uint32_t>(data.height), 1,
                                    format, ResourceUsage::Immutable, &level, 0);
    width = static_cast<uint32_t>(data.width);
    height = static_cast<uint32_t>(data.height);
    hasColour = data.format != ImageFormat::A8 ? 1 : 0;
}

RscTextureImage::RscTextureImage(Texture* existing) {
    if (existing == nullptr) return;
    // Only the low 16 bits are compared, so formats that differ just in higher bits are treated
    // alike.
    const uint32_t format = existing->format() & 0xFFFFu;
    const bool colour = format == kFormatA8R8G8B8 || format == kFormatA2B10G10R10 ||
                        format == kFormatA1R5G5B5 || format == kFormatX1R5G5B5 || format == kFormatX8R8G8B8 ||
                        format == kFormatR5G6B5 || format == kFormatDxt1 || format == kFormatDxt5 ||
                        format == kFormatA16B16G16R16F || format == kFormatA32B32G32R32F;
    if (!colour && format != kFormatA8) return;
    // This reference is the image's own and is given back in the destructor; the caller keeps its
    // own. The format check comes first, so a refused texture gains no reference.
    existing->AddRef();
    texture = existing;
    width = static_cast<uint32_t>(existing->width());
    height = static_cast<uint32_t>(existing->height());
    hasColour = colour ? 1 : 0;
}

RscTextureImage::~RscTextureImage() {
    ReleaseAndClear(texture);
}

// ---- Sounds ----------------------------------------------------------------------

void PlayingSoundList::Add(RscSound* sound) {
    // A sound has a single nextPlaying_ link, so it can be listed only once. Playing a listed
    // sound again leaves its place and its one list reference as they are.
    if (sound == nullptr || sound->listed_) return;
    sound->AddRef();
    sound->listed_ = true;
    sound->nextPlaying_ = nullptr;
    if (last_ != nullptr) {
        last_->nextPlaying_ = sound;
    } else {
        first_ = sound;
    }
    last_ = sound;
}

// Rebuilds the list in place, with kept as the last survivor. With A, B and C listed and B
// finished, A becomes first_, B is released, and C is linked behind A.
void PlayingSoundList::Sweep() {
    RscSound* kept = nullptr;
    RscSound* sound = first_;
    first_ = nullptr;
    while (sound != nullptr) {
        // Read before the release below, which may destroy the sound along with its link.
        RscSound* next = sound->nextPlaying_;
        sound->Update();
        if (sound->state == 0) {
            // Link and flag are cleared before the release, so that a sound still held elsewhere
            // can be added again by a later Play.
            sound->nextPlaying_ = nullptr;
            sound->listed_ = false;
            RefCounted::Release(sound);
        } else {
            if (kept != nullptr) {
                kept->nextPlaying_ = sound;
            } else {
                first_ = sound;
            }
            kept = sound;
        }
        sound = next;
    }
    // The last survivor may still point to a sound that was just released, so its link is cut
    // here.
    if (kept != nullptr) kept->nextPlaying_ = nullptr;
    last_ = kept;
}

// Drops the references without calling Stop. A sound whose last reference goes is stopped by its
// destructor; one held elsewhere plays on but is no longer swept.
void PlayingSoundList::ReleaseAll() {
    RscSound* sound = first_;
    first_ = last_ = nullptr;
    while (sound != nullptr) {
        RscSound* next = sound->nextPlaying_;
        sound->nextPlaying_ = nullptr;
        sound->listed_ = false;
        RefCounted::Release(sound);
        sound = next;
    }
}

// Converts a linear volume to hundredths of a decibel, from -10000 (silence) to 0 (full). A volume
// of 0.5 gives 1000 x log10(0.25) = -602.06, rounded down to -603.
int32_t SoundVolumeLevel(float volume) {
    // Written as a negated comparison so that NaN also ends up silent.
    if (!(volume >= 0.000001f)) return -10000;
    const double v = std::min(static_cast<double>(volume), 1.0);
    const double level = std::floor(1000.0 * std::log10(v * v));
    // Volumes between 0.000001 and 0.00001 would come out as low as -12000, so the result is held
    // at -10000.
    return static_cast<int32_t>(std::max(level, -10000.0));
}

RscBufferSound::RscBufferSound(const WaveData& data, AudioOutput* output, PlayingSoundList* playing)
    : playing_(playing) {
    if (output == nullptr || !data.Valid()) return;
    WaveFormat format;
    format.formatTag = 1;
    format.channels = static_cast<uint16_t>(data.channels);
    format.samplesPerSecond = data.rate;
    format.bitsPerSample = static_cast<uint16_t>(data.bits);
    format.blockAlign = static_cast<uint16_t>(data.BlockAlign());
    format.averageBytesPerSecond = data.BlockAlign() * data.rate;
    buffer = output->CreateBuffer(format, data.samples);
    if (buffer == nullptr) return;
    rate = data.rate;
    blockAlign = format.blockAlign;
    bytesPerSecond = format.averageBytesPerSecond;
    // In seconds: 352800 bytes of 16-bit stereo at 44100, 176400 bytes per second, last 2.0.
    length = bytesPerSecond != 0
                 ? static_cast<float>(data.samples.size()) / static_cast<float>(bytesPerSecond)
                 : 0.0f;
}

RscBufferSound::~RscBufferSound() {
    if (buffer != nullptr) (void)buffer->Stop();
}

// The end of playback is found only by polling the buffer, and Sweep relies on this call to turn
// state to 0. While the buffer plays, position is not advanced.
void RscBufferSound::Update() {
    if (buffer != nullptr && buffer->IsPlaying()) return;
    if (state != 0) {
        state = 0;
        position = 0.0f;
    }
}

void RscBufferSound::Play(bool loop) {
    if (buffer == nullptr) return;
    (void)buffer->Stop();
    (void)buffer->SetCurrentPosition(0);
    // 1 plays once, 2 loops. A nonzero state is what keeps the sound listed at the next Sweep, and
    // Play starts from the beginning even if the sound was already running.
    state = loop ? 2 : 1;
    position = 0.0f;
    (void)buffer->Play(loop);
    // The list's reference keeps the sound alive until it ends, even if the caller releases its
    // own right after Play.
    if (playing_ != nullptr) playing_->Add(this);
}

// The sound stays in the playing list, with its reference, until the next Sweep sees state 0.
void RscBufferSound::Stop() {
    if (buffer != nullptr) (void)buffer->Stop();
    state = 0;
    position = 0.0f;
}

void RscBufferSound::SetPosition(float seconds) {
    if (buffer == nullptr || length <= 0.0f || rate == 0) return;
    const auto total = static_cast<double>(length);
    double t = static_cast<double>(seconds);
    if (t < 0.0 || t >= total) {
        const double q = t / total;
        // Times outside the sound wrap around its length. For a sound of 2 s, 5.0 gives q = 2.5
        // and t = 1.0, and -0.5 gives q = -0.25 and t = 1.5, since floor rounds towards minus
        // infinity.
        t = (q - std::floor(q)) * total;
    }
    // Rounded to a whole frame, so the byte offset is a multiple of blockAlign and channels are
    // not swapped or samples split. At 44100 Hz with 4-byte frames, 0.5 s is frame 22050, byte
    // 88200.
    const double frames = std::floor(static_cast<double>(rate) * t + 0.5);
    position = static_cast<float>(frames / rate);
    (void)buffer->SetCurrentPosition(static_cast<uint32_t>(frames) * blockAlign);
}

void RscBufferSound::SetVolume(float v) {
    // Both forms are stored even without a buffer: the level for the device, and the linear
    // volume, clamped to 1, for readers of the sound.
    bufferVolume = SoundVolumeLevel(v);
    volume = v < 0.000001f ? 0.0f : std::min(v, 1.0f);
    if (buffer != nullptr) (void)buffer->SetVolume(bufferVolume);
}

// ---- Fonts -----------------------------------------------------------------------

uint32_t RscFont::GlyphOf(uint32_t codePoint) const {
    // The code point splits into plane (bits 16 and up), block slot (9 bits) and place in the
    // block (7 bits). 0x1F600 is plane 1, slot 492, place 0. A negative entry at any step means
    // nothing is stored there and gives the default glyph.
    const auto fallback = static_cast<uint32_t>(DefaultGlyph());
    if ((codePoint >> 16) >= static_cast<uint32_t>(kFontPlaneCount)) return fallback;
    const int32_t p = planeIndex[codePoint >> 16];
    if (p < 0) return fallback;
    const FontPlaneTable& plane = planes[static_cast<size_t>(p)];
    const int16_t blockOffset = plane.blockOffset[(codePoint >> 7) & 511];
    if (blockOffset < 0) return fallback;
    // The slot's value counts from the plane's own first block, not from the start of blocks.
    const FontBlockRecord& block = blocks[plane.firstBlock + static_cast<uint32_t>(blockOffset)];
    const int8_t glyphOffset = block.glyphOffset[codePoint & 127];
    if (glyphOffset < 0) return fallback;
    return block.firstGlyph + static_cast<uint32_t>(glyphOffset);
}

uint32_t RscFont::GlyphOfFirstPlane(uint32_t codePoint) const {
    // Handles code points below 512 x 128 = 65536 only. Unlike GlyphOf, it uses the slot's value
    // directly as an index into blocks, and it checks both that index and the final glyph against
    // the table sizes.
    const auto fallback = static_cast<uint32_t>(DefaultGlyph());
    if (planes.empty() || codePoint / 128 >= 512) return fallback;
    const int16_t blockNumber = planes[0].blockOffset[codePoint / 128];
    if (blockNumber < 0 || static_cast<size_t>(blockNumber) >= blocks.size()) return fallback;
    const FontBlockRecord& block = blocks[static_cast<size_t>(blockNumber)];
    const int8_t glyphOffset = block.glyphOffset[codePoint % 128];
    if (glyphOffset < 0) return fallback;
    const uint32_t glyph = block.firstGlyph + static_cast<uint32_t>(glyphOffset);
    return glyph < glyphs.size() ? glyph : fallback;
}

float RscFont::Kerning(uint32_t leftClass, uint32_t rightClass) const {
    // Class 0xFFFF marks a glyph that takes no part in kerning.
    if (leftClass == 0xFFFF || rightClass == 0xFFFF || kerningPairs.empty()) return 0.0f;
    // Left class 3 and right class 5 give key 0x00030005. The binary search needs kerningPairs
    // sorted by this key in ascending order, and both classes must fit in 16 bits.
    const uint32_t key = (leftClass << 16) | rightClass;
    const auto it = std::lower_bound(kerningPairs.begin(), kerningPairs.end(), key,
                                     [](const FontKerningPair& p, uint32_t k) { return p.key < k; });
    return it != kerningPairs.end() && it->key == key ? it->adjustment : 0.0f;
}

int32_t RscFont::FindGlyphName(std::string_view name) const {
    // Binary search over the half-open range lo to hi. It depends on auxRecords being sorted by
    // name in unsigned byte order, each name ending in a zero within auxBytes.
    size_t lo = 0;
    size_t hi = auxRecords.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        const char* entry = reinterpret_cast<const char*>(auxBytes.data() + auxRecords[mid].nameOffset);
        // Byte by byte as unsigned characters, the name ending at its size.
        int order = 0;
        size_t i = 0;
        for (;; ++i) {
            const auto a = static_cast<unsigned char>(entry[i]);
            // The end of the searched name counts as a zero byte, so a prefix sorts first: looking
            // for "ab" at entry "abc" compares 'c' with 0 and goes on in the lower half.
            const unsigned b = i < name.size() ? static_cast<unsigned char>(name[i]) : 0u;
            if (a != b) {
                order = a < b ? -1 : 1;
                break;
            }
            if (a == 0) break;
        }
        if (order == 0) return static_cast<int32_t>(mid);
        if (order < 0) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return -1;
}

RscBitmapFont::~RscBitmapFont() {
    for (RscImage*& page : pages)
        ReleaseAndClear(page);
}

// ---- The manager -----------------------------------------------------------------

ResourceManager::ResourceManager(RenderDevice* device, AudioOutput* output)
    : device_(device), output_(output) {}

ResourceManager::~ResourceManager() {
    // Deletes whatever the reference count, so pointers still held elsewhere, a PlayingSoundList's
    // included, are invalid afterwards. last_ is read afresh each time because one deletion can
    // remove others: a bitmap font releases its pages.
    while (last_ != nullptr)
        delete last_;  // its destructor unlinks it
}

size_t ResourceManager::Count() const {
    size_t n = 0;
    for (const Rsc* r = first_; r != nullptr; r = r->next_)
        ++n;
    return n;
}

bool ResourceManager::SetBasePath(std::string_view path) {
    const bool slash = !path.empty() && path.back() == '\\';
    // Leaves room for the added backslash and the closing zero. A path that is too long leaves the
    // previous base path in place; an empty one becomes a lone backslash.
    if (path.size() + (slash ? 0 : 1) >= kResourcePathSize) return false;
    std::memcpy(basePath_, path.data(), path.size());
    size_t n = path.size();
    if (!slash) basePath_[n++] = '\\';
    basePath_[n] = '\0';
    return true;
}

void ResourceManager::Register(Rsc* resource, const char* key) {
    std::snprintf(resource->name_, kResourceNameSize, "%s", key);
    // A resource that already has a manager is only renamed; linking it a second time would
    // corrupt the list.
    if (resource->manager_ != nullptr) return;
    resource->manager_ = this;
    resource->previous_ = last_;
    resource->next_ = nullptr;
    if (last_ != nullptr) {
        last_->next_ = resource;
    } else {
        first_ = resource;
    }
    last_ = resource;
}

void ResourceManager::Unlink(Rsc* resource) {
    // A missing neighbour means the resource was at that end of the list, so first_ or last_ moves
    // instead.
    if (resource->previous_ != nullptr) {
        resource->previous_->next_ = resource->next_;
    } else {
        first_ = resource->next_;
    }
    if (resource->next_ != nullptr) {
        resource->next_->previous_ = resource->previous_;
    } else {
        last_ = resource->previous_;
    }
    resource->previous_ = resource->next_ = nullptr;
    resource->manager_ = nullptr;
}

namespace {

// Kept apart from the resource kind: both font readers make an RscFont and share its key prefix.
enum class ReaderKind { None, Image, Sound, BitmapFont, VectorFont };

ReaderKind ReaderOf(std::string_view extension) {
    const auto is = [&](const char* e) {
        // The length is tested first because a string_view need not end in a zero; the comparison
        // then stays within its 3 characters.
        return extension.size() == 3 && strncasecmp(extension.data(), e, 3) == 0;
    };
    if (is("tga")) return ReaderKind::Image;
    if (is("wav")) return ReaderKind::Sound;
    if (is("btf")) return ReaderKind::BitmapFont;
    if (is("vtf")) return ReaderKind::VectorFont;
    return ReaderKind::None;
}

}  // namespace

Rsc* ResourceManager::Load(const char* name, const char* extension) {
    if (name == nullptr) return nullptr;
    const std::string_view full(name);
    const size_t slash = full.find_last_of("/\\");
    // The folder is left out of the key, so files of one kind with the same file name count as one
    // resource, whichever was loaded first.
    const std::string_view file = slash == std::string_view::npos ? full : full.substr(slash + 1);
    const size_t dot = full.find_last_of('.');
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : full.substr(dot + 1);
    // A given extension only chooses the reader; the file is still opened under the name as
    // passed.
    if (extension != nullptr) ext = extension;
    const ReaderKind reader = ReaderOf(ext);
    const char* kind = nullptr;
    switch (reader) {
        case ReaderKind::None:
            return nullptr;
        case ReaderKind::Image:
            kind = RscImage::kKind;
            break;
        case ReaderKind::Sound:
            kind = RscSound::kKind;
            break;
        case ReaderKind::BitmapFont:
        case ReaderKind::VectorFont:
            kind = RscFont::kKind;
            break;
    }
    char key[kResourceNameSize];
    const int keyLength =
        std::snprintf(key, sizeof key, "%s::%.*s", kind, static_cast<int>(file.size()), file.data());
    char path[kResourcePathSize];
    const int pathLength = std::snprintf(path, sizeof path, "%s%s", basePath_, name);
    // snprintf returns the length it wanted to write, so a value at or above the buffer size means
    // the text was cut. A cut key could match another resource, and a cut path could open another
    // file.
    if (keyLength < 0 || static_cast<size_t>(keyLength) >= sizeof key || pathLength < 0 ||
        static_cast<size_t>(pathLength) >= sizeof path) {
        LogLine("Front end: resource name \"%s\" too long\n", name);
        return nullptr;
    }
    for (Rsc* r = first_; r != nullptr; r = r->next_) {
        // Resources made from memory are never found by a name.
        if (!r->fromMemory_ && strcasecmp(r->name_, key) == 0) {
            // The caller gets a reference of its own, to be released like that of a newly made
            // resource.
            r->AddRef();
            return r;
        }
    }
    FileSource source(path);
    if (!source.IsOpen()) {
        LogLine("Front end: resource \"%s\" not found\n", path);
        return nullptr;
    }
    Rsc* made = nullptr;
    switch (reader) {
        case ReaderKind::Image: {
            ImageData data;
            // gamma is applied only when the file is read; a later hit in the list returns the
            // image as it was first made.
            if (ReadTgaImage(&data, source, gamma, path)) {
                auto* image = new RscTextureImage(data, device_);
                if (image->texture != nullptr) {
                    made = image;
                } else {
                    LogLine("Front end: image \"%s\": no texture made\n", path);
                    RefCounted::Release(image);
                }
            }
            break;
        }
        case ReaderKind::Sound: {
            WaveData data;
            if (ReadWaveFile(&data, source, path)) {
                auto* sound = new RscBufferSound(data, output_, playing_);
                // Without an AudioOutput no buffer is made, so loading a WAV then gives null.
                if (sound->buffer != nullptr) {
                    made = sound;
                } else {
                    RefCounted::Release(sound);
                }
            }
            break;
        }
        case ReaderKind::BitmapFont: {
            auto* font = new RscBitmapFont;
            // The reader receives the manager so that it can make the page images. If it fails,
            // releasing the font also releases the pages already stored in it.
            if (ReadBitmapFont(font, source, gamma, this, path)) {
                made = font;
            } else {
                RefCounted::Release(font);
            }
            break;
        }
        case ReaderKind::VectorFont: {
            auto* font = new RscVectorFont;
            if (ReadVectorFont(font, source, path)) {
                made = font;
            } else {
                RefCounted::Release(font);
            }
            break;
        }
        case ReaderKind::None:
            break;
    }
    // Only successes are registered, so a failed load is not remembered and the next call tries
    // the file again.
    if (made != nullptr) Register(made, key);
    return made;
}

RscImage* ResourceManager::CreateFromData(const ImageData& data) {
    auto* image = new RscTextureImage(data, device_);
    if (image->texture == nullptr) {
        RefCounted::Release(image);
        return nullptr;
    }
    // Resources made from memory share one key; this flag keeps Load from returning one of them
    // for it. They are still listed, so Count includes them and the manager's destructor deletes
    // them.
    image->fromMemory_ = true;
    Register(image, "RscImage::<mem>");
    return image;
}

RscSound* ResourceManager::CreateFromData(const WaveData& data) {
    auto* sound = new RscBufferSound(data, output_, playing_);
    if (sound->buffer == nullptr) {
        RefCounted::Release(sound);
        return nullptr;
    }
    sound->fromMemory_ = true;
    Register(sound, "RscSound::<mem>");
    return sound;
}

// The wrapper is not registered: Load cannot find it, Count leaves it out, and the manager does
// not delete it, so its lifetime rests on its references alone.
RscImage* ResourceManager::WrapTexture(Texture* texture) {
    if (texture == nullptr) return nullptr;
    auto* image = new RscTextureImage(texture);
    if (image->texture == nullptr) {
        RefCounted::Release(image);
        return nullptr;
    }
    return image;
}

}  // namespace bm
