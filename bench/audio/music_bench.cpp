// The music stream's costs.
//
// BM_MusicThreadDecode: the music thread's work for a whole track (a 60-s
// 44.1 kHz stereo WMA v2 file): open the file, make the ring, then pump steps
// as the play cursor moves on by 2,400 frames (50 ms at 48 kHz) until the
// file's end: decoding, conversion to 16-bit stereo at 48 kHz and the ring
// writes (the fake output's ring: a copy under a lock). Timed on the CPU
// clock of the thread that runs it.
//
// BM_PlainDecodeToMemory: the baseline: FFmpeg alone decoding the same file
// and converting it to the same format (libswresample, 16-bit stereo at
// 48 kHz) into one buffer in memory reserved for the whole track. The ratio of the two is the
// overhead of the stream's blocks, cursor rules and ring writes.
//
// BM_MusicUnderrunsWhileMainThreadStalls: 60 s of music on the SDL output
// with its "disk" driver writing to /dev/null (it plays in real time), the
// music thread filling its ring, and a main thread that delivers track ends
// every 16 ms but stalls for 500 ms every 5 s. Counter "underruns": steps
// that found the play cursor past the written frames (goal: 0);
// "track_ends": the track end delivered once at the end.

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "audio/music_stream.h"
#include "audio/sdl/sdl_audio_output.h"
#include "audio/sound_settings.h"
#include "audio/sound_system.h"
#include "platform/clock.h"
#include "tests/support/fake_audio_output.h"
#include "tests/support/media_writers.h"
#include "tests/support/temp_dir.h"

namespace bm::bench {
namespace {

// The 60-s track, written once.
const std::string& Track() {
    static test::TempDir dir;
    static const std::string path = [] {
        // A chord, so the encoder has something to do.
        std::vector<int16_t> pcm = test::TonePcm(60.0, 44100, 2, 220.0, 6000);
        const std::vector<int16_t> fifth = test::TonePcm(60.0, 44100, 2, 330.0, 4000);
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = static_cast<int16_t>(pcm[i] + fifth[i]);
        return dir.Write("minute.wma", test::WriteWmaFile(pcm, 44100, 2, 128000));
    }();
    return path;
}

void BM_MusicThreadDecode(benchmark::State& state) {
    const std::string& path = Track();
    auto device = std::make_shared<FakeAudioDevice>();
    FakeAudioOutput output(device);
    int64_t frames = 0;
    for (auto _ : state) {
        MusicStream stream;
        stream.PrepareTrack(path, &output, 48000);
        if (!stream.OpenFile() || !stream.CreateBuffer()) {
            state.SkipWithError("the track cannot be opened");
            return;
        }
        stream.ResetCursors();
        if (!stream.Ring()->Play(true)) {
            state.SkipWithError("the ring does not play");
            return;
        }
        int32_t steps = 0;
        while (stream.FramesLeft() < 0 && stream.Pump()) {
            device->AdvanceMusic(2400);
            ++steps;
        }
        // The cursor's way plus what was queued at the file's end.
        frames += static_cast<int64_t>(steps) * 2400 + stream.FramesLeft();
        stream.ReleaseBuffer();
        stream.CloseFile();
    }
    state.counters["sound_seconds"] =
        benchmark::Counter(static_cast<double>(frames) / 48000.0 / state.iterations());
}
BENCHMARK(BM_MusicThreadDecode)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

void BM_PlainDecodeToMemory(benchmark::State& state) {
    const std::string& path = Track();
    size_t samples = 0;
    for (auto _ : state) {
        AVFormatContext* format = nullptr;
        if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(format, nullptr) < 0) {
            state.SkipWithError("the track cannot be opened");
            return;
        }
        const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        const AVCodec* codec = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(context, format->streams[index]->codecpar);
        avcodec_open2(context, codec, nullptr);
        SwrContext* resampler = nullptr;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, 48000, &context->ch_layout,
                            context->sample_fmt, context->sample_rate, 0, nullptr);
        swr_init(resampler);
        std::vector<int16_t> out;
        out.reserve(static_cast<size_t>(61 * 48000 * 2));  // no regrowth: the floor of the work
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        auto drain = [&] {
            while (avcodec_receive_frame(context, frame) == 0) {
                const int capacity = swr_get_out_samples(resampler, frame->nb_samples);
                const size_t at = out.size();
                out.resize(at + static_cast<size_t>(capacity) * 2);
                uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out.data() + at)};
                const int got =
                    swr_convert(resampler, planes, capacity,
                                const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
                out.resize(at + static_cast<size_t>(got > 0 ? got : 0) * 2);
            }
        };
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == index) avcodec_send_packet(context, packet);
            av_packet_unref(packet);
            drain();
        }
        avcodec_send_packet(context, nullptr);
        drain();
        samples = out.size();
        benchmark::DoNotOptimize(out.data());
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resampler);
        avcodec_free_context(&context);
        avformat_close_input(&format);
    }
    state.counters["sound_seconds"] = benchmark::Counter(static_cast<double>(samples) / 2.0 / 48000.0);
}
BENCHMARK(BM_PlainDecodeToMemory)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

class CountEnds final : public MusicStreamListener {
public:
    void OnTrackEnded(MusicStream&) override { ++ends; }
    int ends = 0;
};

void BM_MusicUnderrunsWhileMainThreadStalls(benchmark::State& state) {
    const std::string& path = Track();
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    SetSoundEnableSetting(true);
    SetSampleRateSetting(48000);
    for (auto _ : state) {
        if (!SoundSystem::Init(CreateSdlAudioOutput())) {
            state.SkipWithError("no SDL output");
            return;
        }
        MusicStream& stream = TheMusicStream();
        CountEnds ends;
        stream.SetListener(&ends);
        if (!stream.Start(path)) {
            state.SkipWithError("the track does not start");
            return;
        }
        const int64_t before = stream.Underruns();
        const uint32_t start = MillisecondClock();
        uint32_t nextStall = 5000;
        while (ends.ends == 0 && MillisecondClock() - start < 70000) {
            if (MillisecondClock() - start >= nextStall) {
                SleepMilliseconds(500);  // the main thread stalls
                nextStall += 5000;
            }
            stream.DeliverTrackEnd();
            SleepMilliseconds(16);
        }
        state.counters["underruns"] = static_cast<double>(stream.Underruns() - before);
        state.counters["track_ends"] = ends.ends;
        state.counters["seconds"] = (MillisecondClock() - start) / 1000.0;
        stream.SetListener(nullptr);
        stream.Stop();
        SoundSystem::Shutdown();
    }
}
BENCHMARK(BM_MusicUnderrunsWhileMainThreadStalls)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace bm::bench
