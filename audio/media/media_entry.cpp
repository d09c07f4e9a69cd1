// The media module's entry point: the decoders the sound library asks for.

#include "audio/media/media_internal.h"

namespace bm::media {
namespace {

class FileDecoders final : public Decoders {
public:
    std::unique_ptr<SoundDecoder> OpenSound(const std::string& nativePath, int32_t outputRate) override {
        return OpenSoundFile(nativePath, outputRate);
    }
    std::unique_ptr<VideoDecoder> OpenVideo(const std::string& nativePath, int32_t maxEdge, bool wantSound,
                                            int32_t soundRate) override {
        return OpenVideoFile(nativePath, maxEdge, wantSound, soundRate);
    }
};

}  // namespace
}  // namespace bm::media

// The single decoders object is built at the first call and stays owned by the module, so callers
// borrow the pointer and must not delete it. A caller of another version gets null, and so never
// makes a virtual call through mismatched class layouts.
extern "C" __attribute__((visibility("default"))) bm::media::Decoders* BmMediaDecoders(int32_t version) {
    static bm::media::FileDecoders decoders;
    return version == bm::media::kMediaInterfaceVersion ? &decoders : nullptr;
}
