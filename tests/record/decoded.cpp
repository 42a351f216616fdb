// SPDX-License-Identifier: MIT
#include "tests/record/decoded.h"

#include <webp/demux.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace rowscan::test_support {

namespace {

// Turns a recording back into 0x00RRGGBB frames with start and end times, and scores how close two
// pictures are. RecordingReader::open looks at the first bytes of the file, picks the FFmpeg or
// the libwebp reader, and hands it out only once its own open has filled info_. The caller then
// repeats next until it gives false, which stands for both the end and a failure. A failure also
// leaves its message in error_, which is how the two are told apart.
std::string text_of(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

class FfmpegReader final : public RecordingReader {
public:
    // Also runs after an open that stopped halfway: each of these calls accepts a pointer that is
    // still null. stream_ is not freed here because it belongs to input_.
    ~FfmpegReader() override
    {
        avformat_close_input(&input_);
        avcodec_free_context(&codec_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        sws_freeContext(to_rgb_);
    }

    bool open(const std::string& path)
    {
        int code = avformat_open_input(&input_, path.c_str(), nullptr, nullptr);
        if (code < 0) return fail(path + ": " + text_of(code));
        code = avformat_find_stream_info(input_, nullptr);
        if (code < 0 || input_->nb_streams != 1) return fail(path + ": not one stream");
        stream_ = input_->streams[0];
        const AVCodec* decoder = avcodec_find_decoder(stream_->codecpar->codec_id);
        if (!decoder) return fail(path + ": no decoder");
        codec_ = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codec_, stream_->codecpar);
        code = avcodec_open2(codec_, decoder, nullptr);
        if (code < 0) return fail(path + ": " + text_of(code));
        info_.codec = decoder->name;
        const char* profile =
            avcodec_profile_name(stream_->codecpar->codec_id, stream_->codecpar->profile);
        info_.profile = profile ? profile : "";
        info_.width = stream_->codecpar->width;
        info_.height = stream_->codecpar->height;
        const AVRational rate = stream_->r_frame_rate;
        info_.rate_num = rate.num;
        info_.rate_den = rate.den;
        const char* format_name =
            av_get_pix_fmt_name(static_cast<AVPixelFormat>(stream_->codecpar->format));
        info_.pixel_format = format_name ? format_name : "";
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        return true;
    }

    // Asks the decoder for a frame first and feeds it one packet only when it answers EAGAIN,
    // since a packet need not yield a frame at once and may yield several.
    bool next(std::vector<uint32_t>* pixels, double* start, double* end) override
    {
        for (;;) {
            const int code = avcodec_receive_frame(codec_, frame_);
            if (code == 0) return convert(pixels, start, end);
            if (code == AVERROR_EOF) return false;
            if (code != AVERROR(EAGAIN)) return fail(text_of(code));
            if (draining_) return false;
            const int read = av_read_frame(input_, packet_);
            if (read < 0) {
                draining_ = true;
                // A null packet tells the decoder that no more input comes, so it gives up the
                // frames it still holds and then answers AVERROR_EOF.
                avcodec_send_packet(codec_, nullptr);
                continue;
            }
            const int sent = avcodec_send_packet(codec_, packet_);
            av_packet_unref(packet_);
            if (sent < 0) return fail(text_of(sent));
        }
    }

private:
    bool fail(const std::string& message)
    {
        error_ = message;
        return false;
    }

    bool convert(std::vector<uint32_t>* pixels, double* start, double* end)
    {
        const auto format = static_cast<AVPixelFormat>(frame_->format);
        // The context is kept from frame to frame and rebuilt only when the size or format
        // changes. The output always has the size in info_, which is what pixels is sized for.
        to_rgb_ = sws_getCachedContext(to_rgb_, frame_->width, frame_->height, format, info_.width,
                                       info_.height, AV_PIX_FMT_BGR0,
                                       SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                       nullptr, nullptr);
        if (!to_rgb_) return fail("cannot convert " + std::to_string(format));
        if (format == AV_PIX_FMT_YUV444P || format == AV_PIX_FMT_YUV420P) {
            const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
            // Without this swscale would use its default matrix, not BT.709. The source counts as
            // full range only if the frame says so, the output is always full range, and 1 << 16
            // is 1.0 in 16.16 fixed point, leaving contrast and saturation as they are.
            sws_setColorspaceDetails(to_rgb_, coefficients,
                                     frame_->color_range == AVCOL_RANGE_JPEG ? 1 : 0, coefficients,
                                     1, 0, 1 << 16, 1 << 16);
        }
        pixels->resize(static_cast<size_t>(info_.width) * static_cast<size_t>(info_.height));
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(pixels->data())};
        const int stride[1] = {4 * info_.width};
        sws_scale(to_rgb_, frame_->data, frame_->linesize, 0, frame_->height, out, stride);
        // Clears the filler byte of BGR0, so that whole words can be compared.
        for (uint32_t& p : *pixels) p &= 0x00FFFFFFu;
        // Timestamps count in units of the stream's time base: with 1/30, a pts of 3 and a
        // duration of 1 give 0.1 to about 0.133 seconds.
        const double unit = av_q2d(stream_->time_base);
        const int64_t pts = frame_->best_effort_timestamp;
        *start = static_cast<double>(pts) * unit;
        *end = static_cast<double>(pts + frame_->pkt_duration) * unit;
        return true;
    }

    AVFormatContext* input_ = nullptr;
    AVStream* stream_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* to_rgb_ = nullptr;
    bool draining_ = false;
};

class WebpReader final : public RecordingReader {
public:
    // The decoder goes before bytes_, which it reads from, because members are destroyed after
    // this body has run.
    ~WebpReader() override { WebPAnimDecoderDelete(decoder_); }

    bool open(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // Buffer iterators leave the stream's own state alone, so what shows here is a file that
        // did not open.
        if (!in && !in.eof()) return fail(path + ": cannot read it");
        WebPAnimDecoderOptions options;
        WebPAnimDecoderOptionsInit(&options);
        options.color_mode = MODE_BGRA;  // 0xAARRGGBB words, low byte first
        // libwebp does not copy the data, so bytes_ must stay unchanged as long as decoder_ lives.
        const WebPData data{reinterpret_cast<const uint8_t*>(bytes_.data()), bytes_.size()};
        decoder_ = WebPAnimDecoderNew(&data, &options);
        if (!decoder_) return fail(path + ": not a WebP animation");
        WebPAnimInfo anim;
        if (!WebPAnimDecoderGetInfo(decoder_, &anim)) return fail(path + ": no animation info");
        info_.codec = "webp";
        info_.pixel_format = "bgra";
        info_.width = static_cast<int>(anim.canvas_width);
        info_.height = static_cast<int>(anim.canvas_height);
        info_.loop_count = anim.loop_count;
        return true;
    }

    bool next(std::vector<uint32_t>* pixels, double* start, double* end) override
    {
        if (!WebPAnimDecoderHasMoreFrames(decoder_)) return false;
        uint8_t* canvas = nullptr;
        int timestamp = 0;  // the frame's end, in milliseconds
        if (!WebPAnimDecoderGetNext(decoder_, &canvas, &timestamp)) return fail("cannot decode");
        const size_t count = static_cast<size_t>(info_.width) * static_cast<size_t>(info_.height);
        pixels->resize(count);
        // The canvas belongs to the decoder, which reuses it for the next frame, hence the copy.
        std::memcpy(pixels->data(), canvas, count * 4);
        for (uint32_t& p : *pixels) p &= 0x00FFFFFFu;
        *start = static_cast<double>(last_end_ms_) / 1000.0;
        *end = static_cast<double>(timestamp) / 1000.0;
        // libwebp gives only end times, so each frame starts where the one before ended: ends of
        // 40 and 100 ms make the second frame run from 0.04 to 0.1 seconds.
        last_end_ms_ = timestamp;
        return true;
    }

private:
    bool fail(const std::string& message)
    {
        error_ = message;
        return false;
    }

    std::string bytes_;
    WebPAnimDecoder* decoder_ = nullptr;
    int last_end_ms_ = 0;
};

// A RIFF file has its size in bytes 4 to 7, between the two tags compared. A missing or short file
// leaves zeros in head and so gives false, and the FFmpeg reader then reports the trouble.
bool is_webp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char head[12] = {};
    in.read(head, sizeof head);
    return std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0;
}

}  // namespace

std::unique_ptr<RecordingReader> RecordingReader::open(const std::string& path, std::string* error)
{
    if (is_webp(path)) {
        auto reader = std::make_unique<WebpReader>();
        if (reader->open(path)) return reader;
        *error = reader->error();
        return nullptr;
    }
    auto reader = std::make_unique<FfmpegReader>();
    if (reader->open(path)) return reader;
    *error = reader->error();
    return nullptr;
}

// Takes the mean squared difference over blue, green and red (shifts 0, 8, 16) and ignores the top
// byte. One pixel with one channel off by 1 has a mean of 1/3, which gives about 52.9 dB.
double psnr(const uint32_t* a, const uint32_t* b, size_t count)
{
    double squares = 0;
    for (size_t i = 0; i < count; ++i) {
        for (int shift = 0; shift <= 16; shift += 8) {
            const double d = static_cast<double>((a[i] >> shift) & 0xFF) -
                             static_cast<double>((b[i] >> shift) & 0xFF);
            squares += d * d;
        }
    }
    // Equal pictures would divide by zero below; a count of 0 ends here too.
    if (squares == 0) return EQUAL_PSNR;
    const double mean = squares / (3.0 * static_cast<double>(count));
    return 10.0 * std::log10(255.0 * 255.0 / mean);
}

}  // namespace rowscan::test_support
