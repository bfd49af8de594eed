#include "video_file_writer.h"
#include "new_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <mutex>
#include <vector>

namespace {

// What the encoders take, which holds every window size.
constexpr int kSmallestSide = 16, kLargestSide = 8192;
static_assert(kSmallestWindow.width >= kSmallestSide && kSmallestWindow.height >= kSmallestSide &&
              kLargestWindow.width <= kLargestSide && kLargestWindow.height <= kLargestSide);
// PCM takes frames of any length; this many samples a block keeps the
// Matroska blocks' overhead small and the streams finely interleaved.
constexpr int kPcmFrameSamples = 4096;
// Sound is converted this many frames at a time, so that the scratch
// buffer stays small whatever the caller hands over.
constexpr int kSoundChunkFrames = 4096;
constexpr int kAacBitsPerChannel = 80000;

// What each container is made of.
struct Container {
    const char* extension;
    const char* muxer;
    const char* videoEncoder;
    AVPixelFormat pixelFormat;
    AVRational videoTimeBase;
    const char* int16Encoder;
    const char* floatEncoder;
    // Matroska's blocks carry no duration: the last picture is repeated at
    // the end of the sound, so that the video lasts as long as the sound.
    bool repeatsLastPicture;
};

// Matroska counts time in milliseconds whatever it is given. For MP4 a
// finer clock keeps each picture's start within 11 microseconds of its sound.
const Container kContainers[] = {
    {".mkv", "matroska", "ffv1", AV_PIX_FMT_BGR0, {1, 1000}, "pcm_s16le", "pcm_f32le", true},
    {".mp4", "mp4", "libx264", AV_PIX_FMT_YUV420P, {1, 90000}, "aac", "aac", false},
};

std::mutex libraryErrorMutex;
std::string lastLibraryError;  // guarded by libraryErrorMutex; encoder threads log too

void KeepErrorsOnly(void*, int level, const char* format, va_list arguments) {
    if (level > AV_LOG_ERROR) return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    std::lock_guard<std::mutex> guard(libraryErrorMutex);
    lastLibraryError = line;
}

std::string TakeLastLibraryError() {
    std::lock_guard<std::mutex> guard(libraryErrorMutex);
    std::string error;
    error.swap(lastLibraryError);
    return error;
}

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

const Container* ContainerFor(const std::string& path) {
    const std::string extension = LowerCaseExtension(path);
    for (const Container& container : kContainers)
        if (extension == container.extension) return &container;
    return nullptr;
}

// The encoder's own rate when it has a table of them: the sound's rate when
// listed, else the next one up, else the highest.
int EncoderRate(const AVCodec* codec, int rate) {
    if (!codec->supported_samplerates) return rate;
    int chosen = 0, highest = 0;
    for (const int* candidate = codec->supported_samplerates; *candidate; ++candidate) {
        highest = std::max(highest, *candidate);
        if (*candidate >= rate && (chosen == 0 || *candidate < chosen)) chosen = *candidate;
    }
    return chosen ? chosen : highest;
}

// The samples' channels carry no meaning of their own: each count gets a
// layout without a low-frequency channel, which AAC would cut to a hum.
bool SetChannelLayout(AVChannelLayout& layout, int channels) {
    static const char* const kLayouts[] = {"mono", "stereo", "3.0", "quad", "5.0", "6.0", "7.0", "octagonal"};
    if (channels < 1 || channels > int(std::size(kLayouts))) return false;
    return av_channel_layout_from_string(&layout, kLayouts[channels - 1]) == 0 && layout.nb_channels == channels;
}

int RoundUpToEven(int value) { return value + (value & 1); }

// Says what failed, with FFmpeg's text for `code` when it is an error code.
std::string WithErrorText(const std::string& what, int code) { return code < 0 ? what + ": " + AvError(code) : what; }

// One of an encoder's own options, by FFmpeg's names.
struct EncoderOption {
    const char* name;
    const char* value;
};

bool SetEncoderOptions(AVCodecContext* encoder, std::initializer_list<EncoderOption> options, std::string& why) {
    for (const EncoderOption& option : options) {
        const int result = av_opt_set(encoder->priv_data, option.name, option.value, 0);
        if (result < 0) {
            why = WithErrorText(std::string("cannot set the ") + encoder->codec->name + " encoder's " + option.name +
                             " to " + option.value,
                         result);
            return false;
        }
    }
    return true;
}

// One stream of the file: its encoder, a frame to fill and a packet to take
// what the encoder gives.
struct OutputStream {
    explicit OutputStream(const char* kind) : kind(kind) {}
    const char* kind;            // "video" or "sound", as reasons name it
    AVStream* stream = nullptr;  // owned by the muxer
    AVCodecContext* encoder = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;

    ~OutputStream() {
        avcodec_free_context(&encoder);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
};

}  // namespace

struct VideoFileWriter::Output {
    std::string finalPath;
    ExistingFile existing = ExistingFile::Refuse;
    std::string temporaryPath;
    int temporaryFd = -1;
    bool completed = false;  // whole on disk under the temporary name
    bool renamed = false;
    VideoFormat format;
    const Container* container = nullptr;
    AVFormatContext* muxer = nullptr;

    OutputStream video{"video"};
    SwsContext* pictureConverter = nullptr;
    bool hasPendingPicture = false;  // video.frame holds a picture not yet encoded
    int64_t lastPictureSoundFrame = 0;
    std::map<int64_t, int64_t> pictureDurations;  // by pts, in the encoder's time base

    OutputStream audio{"sound"};
    SwrContext* soundConverter = nullptr;
    AVAudioFifo* soundQueue = nullptr;  // converted samples waiting for a whole frame
    uint8_t** scratch = nullptr;        // converted samples on their way to the queue
    int scratchCapacity = 0;
    int soundFrameSamples = 0;
    int64_t soundFramesGiven = 0;
    int64_t nextSoundPts = 0;

    ~Output() {
        if (muxer) {
            if (muxer->pb) avio_closep(&muxer->pb);
            avformat_free_context(muxer);
        }
        sws_freeContext(pictureConverter);
        swr_free(&soundConverter);
        if (soundQueue) av_audio_fifo_free(soundQueue);
        FreeScratch();
        if (temporaryFd >= 0) close(temporaryFd);
        if (!temporaryPath.empty() && !renamed) unlink(temporaryPath.c_str());
    }

    void FreeScratch() {
        if (scratch) av_freep(&scratch[0]);
        av_freep(&scratch);
        scratchCapacity = 0;
    }

    bool CreateTemporary(std::string& why);
    bool AddStream(OutputStream& output, const char* encoderName, const AVCodec*& codec, std::string& why);
    bool OpenEncoder(OutputStream& output, const AVCodec* codec, std::string& why);
    bool OpenVideo(std::string& why);
    bool OpenAudio(std::string& why);
    bool OpenFile(std::string& why);

    bool Encode(OutputStream& output, AVFrame* frame, std::string& why);
    bool ConvertPicture(const uint8_t* pixels, int stride, std::string& why);
    bool SendPendingPicture(int64_t endPts, std::string& why);
    bool ConvertSound(const uint8_t* samples, int frames, std::string& why);
    bool EncodeQueuedSound(int leastSamples, std::string& why);
    bool FinishSound(std::string& why);
    bool FinishPictures(std::string& why);
    bool CloseFile(std::string& why);
    bool TakeName(std::string& why);

    int64_t SoundFramesToPictureTime(int64_t frames) const {
        return av_rescale_q(frames, AVRational{1, format.sound.rate}, video.encoder->time_base);
    }
};

bool VideoFileWriter::Output::CreateTemporary(std::string& why) {
    temporaryFd = CreateTemporaryBeside(finalPath, temporaryPath);
    if (temporaryFd >= 0) return true;
    why = std::strerror(errno);
    return false;
}

// Finds the encoder named and adds a stream to the file with that encoder, a
// frame and a packet; the encoder is then set up and opened by OpenEncoder.
bool VideoFileWriter::Output::AddStream(OutputStream& output, const char* encoderName, const AVCodec*& codec,
                                        std::string& why) {
    codec = avcodec_find_encoder_by_name(encoderName);
    if (!codec) {
        why = std::string("this FFmpeg has no ") + encoderName + " encoder";
        return false;
    }
    output.stream = avformat_new_stream(muxer, nullptr);
    output.encoder = avcodec_alloc_context3(codec);
    output.frame = av_frame_alloc();
    output.packet = av_packet_alloc();
    if (!output.stream || !output.encoder || !output.frame || !output.packet) {
        why = "out of memory";
        return false;
    }
    return true;
}

// Opens the stream's encoder as set up and gives the stream its time base
// and parameters.
bool VideoFileWriter::Output::OpenEncoder(OutputStream& output, const AVCodec* codec, std::string& why) {
    AVCodecContext* encoder = output.encoder;
    if (muxer->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int result = avcodec_open2(encoder, codec, nullptr);
    if (result < 0) {
        why = std::string("cannot open the ") + codec->name + " encoder: " + AvError(result);
        return false;
    }
    output.stream->time_base = encoder->time_base;
    result = avcodec_parameters_from_context(output.stream->codecpar, encoder);
    if (result < 0) {
        why = std::string("cannot set up the ") + output.kind + " stream: " + AvError(result);
        return false;
    }
    return true;
}

namespace {

// FFV1 refuses a slice larger than its coder's bound: 8 << 24 bits, counting
// one bit more than each sample's 8, in up to four planes. A picture is cut
// into 2 x 2 slices, or into as many more as a large one needs (3 x 3 at
// 7680 x 4320).
int Ffv1Slices(int width, int height) {
    constexpr int64_t kMostSliceBits = int64_t(8) << 24, kBitsAPixel = (8 + 1) * 4;
    for (int across = 2;; ++across) {
        const int64_t sliceWidth = (width + across - 1) / across, sliceHeight = (height + across - 1) / across;
        if (sliceWidth * sliceHeight * kBitsAPixel <= kMostSliceBits) return across * across;
    }
}

}  // namespace

bool VideoFileWriter::Output::OpenVideo(std::string& why) {
    const AVCodec* codec = nullptr;
    if (!AddStream(video, container->videoEncoder, codec, why)) return false;
    AVCodecContext* encoder = video.encoder;
    const bool lossless = container->pixelFormat == AV_PIX_FMT_BGR0;
    // 4:2:0 has one colour sample for each 2 x 2 pixels.
    encoder->width = lossless ? format.width : RoundUpToEven(format.width);
    encoder->height = lossless ? format.height : RoundUpToEven(format.height);
    encoder->pix_fmt = container->pixelFormat;
    encoder->time_base = container->videoTimeBase;
    encoder->sample_aspect_ratio = AVRational{1, 1};
    if (lossless) {
        // Version 3 cuts each picture into slices, which both cores code at once.
        encoder->level = 3;
        encoder->slices = Ffv1Slices(format.width, format.height);
        encoder->thread_count = 2;
        encoder->thread_type = FF_THREAD_SLICE;
        if (!SetEncoderOptions(encoder, {{"coder", "rice"}, {"slicecrc", "0"}}, why)) return false;
    } else {
        encoder->thread_count = 0;  // as many as libx264 sees fit for the cores
        if (!SetEncoderOptions(encoder, {{"preset", "veryfast"}, {"crf", "23"}}, why)) return false;
        // Without B-frames packets leave in display order, so each picture
        // keeps the exact duration it is given and the last ends with the sound.
        encoder->max_b_frames = 0;
        // A key frame every 10 pictures: seeking stays quick however far apart they come.
        encoder->gop_size = 10;
        encoder->colorspace = AVCOL_SPC_SMPTE170M;
        encoder->color_range = AVCOL_RANGE_MPEG;
        encoder->framerate = AVRational{1, 1};
    }
    if (!OpenEncoder(video, codec, why)) return false;
    video.frame->format = encoder->pix_fmt;
    video.frame->width = encoder->width;
    video.frame->height = encoder->height;
    const int result = av_frame_get_buffer(video.frame, 0);
    if (result < 0) {
        why = "cannot set up the video stream: " + AvError(result);
        return false;
    }
    pictureConverter = sws_getContext(format.width, format.height, AV_PIX_FMT_RGB0, format.width, format.height,
                                      encoder->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!pictureConverter) {
        why = "cannot set up the picture conversion";
        return false;
    }
    return true;
}

bool VideoFileWriter::Output::OpenAudio(std::string& why) {
    const bool isFloat = format.sound.kind == DeviceSample::Float32;
    const AVCodec* codec = nullptr;
    if (!AddStream(audio, isFloat ? container->floatEncoder : container->int16Encoder, codec, why)) return false;
    AVCodecContext* encoder = audio.encoder;
    encoder->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    encoder->sample_rate = EncoderRate(codec, format.sound.rate);
    if (!SetChannelLayout(encoder->ch_layout, format.sound.channels)) {
        why = "no channel layout for " + std::to_string(format.sound.channels) + " channels";
        return false;
    }
    encoder->time_base = AVRational{1, encoder->sample_rate};
    if (codec->id == AV_CODEC_ID_AAC) {
        encoder->bit_rate = int64_t(kAacBitsPerChannel) * format.sound.channels;
        // The default coder searches each frame twice over and takes five
        // times as long on noise, most of an MP4 render's time.
        if (!SetEncoderOptions(encoder, {{"aac_coder", "fast"}}, why)) return false;
    }
    if (!OpenEncoder(audio, codec, why)) return false;
    soundFrameSamples = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || encoder->frame_size == 0
                            ? kPcmFrameSamples
                            : encoder->frame_size;
    audio.frame->format = encoder->sample_fmt;
    audio.frame->sample_rate = encoder->sample_rate;
    audio.frame->nb_samples = soundFrameSamples;
    int result = av_channel_layout_copy(&audio.frame->ch_layout, &encoder->ch_layout);
    if (result >= 0) result = av_frame_get_buffer(audio.frame, 0);
    // The samples' channels are the encoder's, in order: only the sample
    // format and, where the encoder needs it, the rate change.
    const AVSampleFormat given = isFloat ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16;
    if (result >= 0)
        result = swr_alloc_set_opts2(&soundConverter, &encoder->ch_layout, encoder->sample_fmt, encoder->sample_rate,
                                     &encoder->ch_layout, given, format.sound.rate, 0, nullptr);
    if (result >= 0) result = swr_init(soundConverter);
    if (result < 0) {
        why = "cannot set up the sound stream: " + AvError(result);
        return false;
    }
    soundQueue = av_audio_fifo_alloc(encoder->sample_fmt, format.sound.channels, 2 * soundFrameSamples);
    if (!soundQueue) {
        why = "out of memory";
        return false;
    }
    return true;
}

bool VideoFileWriter::Output::OpenFile(std::string& why) {
    int result = avio_open(&muxer->pb, temporaryPath.c_str(), AVIO_FLAG_WRITE);
    if (result < 0) {
        why = "cannot open the file: " + AvError(result);
        return false;
    }
    AVDictionary* options = nullptr;
    // The index at the front lets a player start before it has the whole
    // file; it costs one more pass over the file at the end.
    if (std::strcmp(container->muxer, "mp4") == 0) av_dict_set(&options, "movflags", "+faststart", 0);
    result = avformat_write_header(muxer, &options);
    av_dict_free(&options);
    if (result < 0) {
        why = "cannot write the file's header: " + AvError(result);
        return false;
    }
    return true;
}

// Sends one frame (nullptr: the end) and writes every packet the encoder
// has ready, each in its stream's time base.
bool VideoFileWriter::Output::Encode(OutputStream& output, AVFrame* frame, std::string& why) {
    int result = avcodec_send_frame(output.encoder, frame);
    if (result < 0) {
        why = "cannot encode: " + AvError(result);
        return false;
    }
    while (true) {
        result = avcodec_receive_packet(output.encoder, output.packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
        if (result < 0) {
            why = "cannot encode: " + AvError(result);
            return false;
        }
        if (&output == &video) {
            const auto duration = pictureDurations.find(output.packet->pts);
            if (duration != pictureDurations.end()) {
                output.packet->duration = duration->second;
                pictureDurations.erase(duration);
            }
        }
        av_packet_rescale_ts(output.packet, output.encoder->time_base, output.stream->time_base);
        output.packet->stream_index = output.stream->index;
        result = av_interleaved_write_frame(muxer, output.packet);  // takes the packet's data
        if (result < 0) {
            why = "cannot write: " + AvError(result);
            return false;
        }
    }
}

bool VideoFileWriter::Output::ConvertPicture(const uint8_t* pixels, int stride, std::string& why) {
    // The encoder may still hold the previous picture's buffer.
    int result = av_frame_make_writable(video.frame);
    if (result < 0) {
        why = "cannot hold the picture: " + AvError(result);
        return false;
    }
    const int rows =
        sws_scale(pictureConverter, &pixels, &stride, 0, format.height, video.frame->data, video.frame->linesize);
    if (rows != format.height) {
        why = WithErrorText("cannot convert the picture", rows);
        return false;
    }
    // Padding for 4:2:0: repeat the last column and row of brightness; the
    // colour planes already cover the odd pixel.
    uint8_t* luma = video.frame->data[0];
    const int lumaStride = video.frame->linesize[0];
    if (video.frame->width > format.width)
        for (int y = 0; y < format.height; ++y) {
            uint8_t* row = luma + y * lumaStride;
            row[format.width] = row[format.width - 1];
        }
    if (video.frame->height > format.height)
        std::memcpy(luma + format.height * lumaStride, luma + (format.height - 1) * lumaStride, video.frame->width);
    return true;
}

bool VideoFileWriter::Output::SendPendingPicture(int64_t endPts, std::string& why) {
    pictureDurations[video.frame->pts] = endPts - video.frame->pts;
    hasPendingPicture = false;
    return Encode(video, video.frame, why);
}

bool VideoFileWriter::Output::ConvertSound(const uint8_t* samples, int frames, std::string& why) {
    const int capacity = swr_get_out_samples(soundConverter, frames);
    if (capacity > scratchCapacity) {
        FreeScratch();
        const int result = av_samples_alloc_array_and_samples(&scratch, nullptr, format.sound.channels, capacity,
                                                              audio.encoder->sample_fmt, 0);
        if (result < 0) {
            why = "cannot hold the sound: " + AvError(result);
            return false;
        }
        scratchCapacity = capacity;
    }
    const int converted = swr_convert(soundConverter, scratch, scratchCapacity, samples ? &samples : nullptr, frames);
    if (converted < 0) {
        why = "cannot convert the sound: " + AvError(converted);
        return false;
    }
    if (av_audio_fifo_write(soundQueue, reinterpret_cast<void**>(scratch), converted) < converted) {
        why = "out of memory";
        return false;
    }
    return true;
}

// Encodes whole frames while the queue holds at least `leastSamples`
// (1 at the end, when the last frame may be short).
bool VideoFileWriter::Output::EncodeQueuedSound(int leastSamples, std::string& why) {
    while (av_audio_fifo_size(soundQueue) >= leastSamples && av_audio_fifo_size(soundQueue) > 0) {
        // A short last frame must not shrink the buffer that later frames need.
        audio.frame->nb_samples = soundFrameSamples;
        const int result = av_frame_make_writable(audio.frame);
        if (result < 0) {
            why = "cannot hold the sound: " + AvError(result);
            return false;
        }
        const int samples = std::min(soundFrameSamples, av_audio_fifo_size(soundQueue));
        const int taken = av_audio_fifo_read(soundQueue, reinterpret_cast<void**>(audio.frame->data), samples);
        if (taken != samples) {
            why = WithErrorText("cannot take the sound from its queue", taken);
            return false;
        }
        audio.frame->nb_samples = samples;
        audio.frame->pts = nextSoundPts;
        nextSoundPts += samples;
        if (!Encode(audio, audio.frame, why)) return false;
    }
    return true;
}

bool VideoFileWriter::Output::FinishSound(std::string& why) {
    // What the converter holds back for resampling comes out with an empty input.
    if (swr_get_delay(soundConverter, audio.encoder->sample_rate) > 0 && !ConvertSound(nullptr, 0, why)) return false;
    return EncodeQueuedSound(1, why) && Encode(audio, nullptr, why);
}

bool VideoFileWriter::Output::FinishPictures(std::string& why) {
    if (!hasPendingPicture) {
        const std::vector<uint8_t> black(size_t(format.width) * format.height * 4, 0);
        if (!ConvertPicture(black.data(), format.width * 4, why)) return false;
        video.frame->pts = 0;
        hasPendingPicture = true;
    }
    // The last picture lasts until the sound ends, and at least one tick.
    const int64_t lastStart = video.frame->pts;
    const int64_t end = std::max(SoundFramesToPictureTime(soundFramesGiven), lastStart + 1);
    if (!SendPendingPicture(end, why)) return false;
    if (container->repeatsLastPicture && SoundFramesToPictureTime(soundFramesGiven) > lastStart) {
        video.frame->pts = end;  // the same pixels, which the encoder only reads
        if (!SendPendingPicture(end + 1, why)) return false;
    }
    return Encode(video, nullptr, why);
}

bool VideoFileWriter::Output::CloseFile(std::string& why) {
    int result = av_write_trailer(muxer);
    if (result < 0) {
        why = "cannot complete the file: " + AvError(result);
        return false;
    }
    // The last buffered bytes go out here, where a full disk may show.
    result = avio_closep(&muxer->pb);
    if (result < 0) {
        why = "cannot complete the file: " + AvError(result);
        return false;
    }
    // On disk before it takes the name, so that a crash cannot leave the
    // name on an empty file.
    if (fsync(temporaryFd) != 0) {
        why = std::strerror(errno);
        return false;
    }
    completed = true;
    return true;
}

bool VideoFileWriter::Output::TakeName(std::string& why) {
    if (!PutInPlace(temporaryPath, finalPath, existing)) {
        why = std::strerror(errno);
        return false;
    }
    renamed = true;
    return true;
}

VideoFileWriter::VideoFileWriter() = default;

VideoFileWriter::~VideoFileWriter() { Abandon(); }

bool VideoFileWriter::IsOpen() const { return output_ != nullptr; }

void VideoFileWriter::Abandon() { output_.reset(); }

bool VideoFileWriter::Fail(const std::string& why, std::string& reason) {
    reason = why;
    const std::string detail = TakeLastLibraryError();
    if (!detail.empty()) reason += " (" + detail + ")";
    output_.reset();
    return false;
}

bool VideoFileWriter::Open(const std::string& path, const VideoFormat& format, std::string& reason,
                           ExistingFile existing) {
    if (output_) {
        reason = "the writer already has a file open";
        return false;
    }
    TakeLastLibraryError();
    const std::string problem = SoundFormatProblem(format.sound);
    if (!problem.empty()) return Fail(problem, reason);
    if (format.width < kSmallestSide || format.width > kLargestSide || format.height < kSmallestSide ||
        format.height > kLargestSide)
        return Fail("the picture must be 16 to 8192 pixels wide and high", reason);
    const Container* container = ContainerFor(path);
    if (!container) return Fail("the file name must end in .mkv or .mp4", reason);
    struct stat status;
    if (existing == ExistingFile::Refuse && lstat(path.c_str(), &status) == 0) return Fail(std::strerror(EEXIST), reason);

    output_ = std::make_unique<Output>();
    Output& output = *output_;
    output.finalPath = path;
    output.existing = existing;
    output.format = format;
    output.container = container;
    std::string why;
    if (!output.CreateTemporary(why)) return Fail(why, reason);
    const int result = avformat_alloc_output_context2(&output.muxer, nullptr, container->muxer,
                                                      output.temporaryPath.c_str());
    if (result < 0) return Fail("cannot set up the file: " + AvError(result), reason);
    if (!output.OpenVideo(why) || !output.OpenAudio(why) || !output.OpenFile(why)) return Fail(why, reason);
    return true;
}

bool VideoFileWriter::AddPicture(const uint8_t* pixels, int stride, int64_t soundFrame, std::string& reason) {
    if (!output_ || output_->completed) {
        reason = output_ ? "the video file is already complete" : "the video file is not open";
        return false;
    }
    Output& output = *output_;
    if (!pixels || stride < output.format.width * 4)
        return Fail("the picture's rows are shorter than its width", reason);
    if (soundFrame < 0) return Fail("a picture's time cannot be before the start", reason);
    if (output.hasPendingPicture && soundFrame < output.lastPictureSoundFrame)
        return Fail("the pictures must come in time order", reason);
    const int64_t pts = output.SoundFramesToPictureTime(soundFrame);
    std::string why;
    // Two pictures in one tick of the stream's clock: the first would never show.
    if (output.hasPendingPicture && pts > output.video.frame->pts && !output.SendPendingPicture(pts, why))
        return Fail(why, reason);
    if (!output.ConvertPicture(pixels, stride, why)) return Fail(why, reason);
    output.video.frame->pts = pts;
    output.hasPendingPicture = true;
    output.lastPictureSoundFrame = soundFrame;
    return true;
}

bool VideoFileWriter::AddSound(const void* samples, size_t frames, std::string& reason) {
    if (!output_ || output_->completed) {
        reason = output_ ? "the video file is already complete" : "the video file is not open";
        return false;
    }
    Output& output = *output_;
    if (!samples && frames > 0) return Fail("no samples were given", reason);
    const size_t frameBytes = DeviceFrameBytes(output.format.sound.channels, output.format.sound.kind);
    const auto* bytes = static_cast<const uint8_t*>(samples);
    std::string why;
    while (frames > 0) {
        const int chunk = int(std::min(frames, size_t(kSoundChunkFrames)));
        if (!output.ConvertSound(bytes, chunk, why) || !output.EncodeQueuedSound(output.soundFrameSamples, why))
            return Fail(why, reason);
        bytes += size_t(chunk) * frameBytes;
        frames -= size_t(chunk);
        output.soundFramesGiven += chunk;
    }
    return true;
}

bool VideoFileWriter::Complete(std::string& reason) {
    if (!output_) {
        reason = "the video file is not open";
        return false;
    }
    Output& output = *output_;
    if (output.completed) return true;
    std::string why;
    if (!output.FinishSound(why) || !output.FinishPictures(why) || !output.CloseFile(why)) return Fail(why, reason);
    return true;
}

bool VideoFileWriter::Finish(std::string& reason) {
    if (!Complete(reason)) return false;
    std::string why;
    if (!output_->TakeName(why)) return Fail(why, reason);
    output_.reset();
    return true;
}

void QuietVideoLibraries() { av_log_set_callback(KeepErrorsOnly); }
