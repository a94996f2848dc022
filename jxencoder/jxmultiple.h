/* The "jxmulsrc" input: an XML description of groups of tracks, read as one input.
 *
 * The description's root element holds "jxgroup" elements (type "video" or "audio"), each a
 * sequence of "jxtrack" elements: media files, or parts of them ("start", "end"), played one after
 * another. The first group of each type makes one raw stream (video first): pictures of the
 * group's size and pixel format, or interleaved PCM of its rate, channel count and sample format,
 * with time stamps in microseconds on one continuous time line. Later groups of a type deliver
 * on that stream, in its format. Gaps at a track's start and end are filled with silence or
 * repeated pictures.
 *
 * jx_mulsrc_init registers the input with the engine's input opener: it serves every input opened
 * with the forced format "jxmulsrc"; it is never chosen by probing the content. Each track's file
 * is opened through the same opener, so it is a local file like every other input. */
#ifndef JX_JXMULTIPLE_H
#define JX_JXMULTIPLE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Registers "jxmulsrc" with the engine's input opener. Returns 0. */
int jx_mulsrc_init(void);

#ifdef __cplusplus
}

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

enum jxtrack_type { JX_TRACK_VIDEO = 0, JX_TRACK_AUDIO = 1 };
enum jxavgroup_type { JX_GROUP_VIDEO = 0, JX_GROUP_AUDIO = 1 };

/* Limits of a group's properties; a description outside them is refused. */
enum {
    JX_MULSRC_MAX_SIZE = 16384,       /* width and height, pixels */
    JX_MULSRC_MAX_RATE = 384000,      /* sample rate, Hz */
    JX_MULSRC_MAX_CHANNELS = 64,
    JX_MULSRC_MAX_FPS = 1000,         /* frames per second */
    JX_MULSRC_MAX_PICTURE_BYTES = 64 * 1024 * 1024, /* one picture of every video group */
    JX_MULSRC_MAX_PATH = 259          /* bytes of the description's path */
};

class CJXAVGroup;

/* One track. Times are microseconds relative to the track's start. */
class IJxTrack {
public:
    virtual jxtrack_type get_tracktype() const = 0;
    virtual bool is_eof() const = 0;
    virtual int Open() = 0;
    /* Above 0: a block was delivered (data stays valid until the next call on the track); 0: the
     * track has nothing more; below 0: a failure. */
    virtual int Read(const uint8_t **data, int *size, int64_t *time) = 0;
    virtual void Close() = 0;
    virtual void set_offset_ts(int64_t offset) = 0;
    /* A negative index is ignored; an index that names no stream of the track's kind gives the
     * first such stream. */
    virtual void set_stream_index(int index) = 0;
    /* A negative start and an end of 0 leave the old values. */
    virtual void set_time(int64_t start, int64_t end) = 0;
    /* end - start, or -1 without an end. */
    virtual int64_t get_duration() const = 0;

protected:
    ~IJxTrack() = default;
};

class CJxTrack : public IJxTrack {
public:
    CJxTrack(CJXAVGroup *group, jxtrack_type type, const char *file, const char *format);
    virtual ~CJxTrack();

    jxtrack_type get_tracktype() const override { return type_; }
    bool is_eof() const override { return eof_; }
    int Open() override;
    void Close() override;
    void set_offset_ts(int64_t offset) override { offset_ts_ = offset; }
    void set_stream_index(int index) override;
    void set_time(int64_t start, int64_t end) override;
    int64_t get_duration() const override;

    const char *get_tracktype_str() const;
    /* Whether time lies beyond the track's end. */
    bool is_end(int64_t time) const;
    int64_t get_start() const { return start_; }
    int64_t get_end() const { return end_; }
    /* Length of the block that Read delivered last, microseconds. */
    int64_t last_block_duration() const { return last_duration_; }
    int64_t delivered_blocks() const { return delivered_; }

protected:
    /* Opens the file, picks the stream of the track's kind and opens its decoder. */
    int open_input(AVMediaType kind);
    /* The next decoded frame into frame_: 1, 0 once the decoder is drained, below 0 on a
     * failure. */
    int decode_next();
    /* A time stamp of the track's stream in microseconds relative to the track's start. */
    int64_t cal_pts(int64_t ts) const;
    /* The time of the frame in frame_, or the end of the last block when it has none. */
    int64_t frame_time() const;
    /* end - start when the track has an end above its start, else -1. */
    int64_t span() const;

    CJXAVGroup *group_;
    jxtrack_type type_;
    std::string file_, format_;
    int64_t start_ = 0, end_ = -1;
    int stream_choice_ = -1;  // as set by set_stream_index
    int stream_ = -1;         // the stream read
    AVFormatContext *ic_ = nullptr;
    AVCodecContext *dec_ = nullptr;
    AVPacket *pkt_ = nullptr;
    AVFrame *frame_ = nullptr;
    bool eof_ = false;
    bool first_block_ = false;
    bool fill_ = false;
    bool draining_ = false;
    bool reached_end_time_ = false;  // drained because a packet lay beyond the end
    int64_t last_pts_ = 0;
    int64_t last_duration_ = 0;
    int64_t offset_ts_ = 0;
    int64_t origin_ = 0;  // the file's own start time, microseconds
    int64_t delivered_ = 0;
    int64_t repeat_ = 0;  // repeat blocks still due

private:
    int next_packet();
};

class CJXAudioTrack : public CJxTrack {
public:
    CJXAudioTrack(CJXAVGroup *group, const char *file, const char *format)
        : CJxTrack(group, JX_TRACK_AUDIO, file, format) {}
    ~CJXAudioTrack() override;
    int Open() override;
    int Read(const uint8_t **data, int *size, int64_t *time) override;
    void Close() override;

    /* Microseconds that a block of bytes of the group's format lasts. */
    int64_t cal_audio_time(int64_t bytes) const;

private:
    int64_t need_dup_frames(int64_t span) const;
    int dup_frames(const uint8_t **data, int *size, int64_t *time);
    bool fill_end_frames();
    int setup_resampler(const AVChannelLayout &layout, int format, int rate);
    int convert(const uint8_t **in, int samples);

    SwrContext *swr_ = nullptr;
    AVChannelLayout in_layout_{};
    int in_format_ = -1, in_rate_ = 0;
    int rate_ = 0, channels_ = 0;
    AVSampleFormat format_ = AV_SAMPLE_FMT_S16;
    int frame_bytes_ = 0;  // one sample of every channel
    int64_t byte_rate_ = 0;
    bool flushed_ = false;
    std::vector<uint8_t> block_, last_, silence_;
    int block_bytes_ = 0;
    int fill_bytes_ = 0;  // the last block that came from the decoder
};

class CJXVideoTrack : public CJxTrack {
public:
    CJXVideoTrack(CJXAVGroup *group, const char *file, const char *format)
        : CJxTrack(group, JX_TRACK_VIDEO, file, format) {}
    ~CJXVideoTrack() override;
    int Open() override;
    int Read(const uint8_t **data, int *size, int64_t *time) override;
    void Close() override;

    /* The bands around the scaled picture: top, bottom, left, right. */
    void get_bands(int bands[4]) const;
    bool is_scaled() const { return scale_; }
    bool is_padded() const { return pad_; }
    int64_t frame_duration() const { return frame_duration_; }

private:
    void video_resize(int width, int height);
    int setup_picture(int width, int height, AVPixelFormat format);
    int convert_picture();
    bool fill_end_frames();

    bool scale_ = false, pad_ = false;
    SwsContext *sws_ = nullptr;
    int src_width_ = 0, src_height_ = 0;
    AVPixelFormat src_format_ = AV_PIX_FMT_NONE;
    int pad_top_ = 0, pad_bottom_ = 0, pad_left_ = 0, pad_right_ = 0;
    int width_ = 0, height_ = 0;
    AVPixelFormat format_ = AV_PIX_FMT_YUV420P;
    AVFrame *picture_ = nullptr;  // the group-sized picture with its bands, when padded
    AVFrame *scaled_ = nullptr;   // the scaled picture, inside the bands
    std::vector<uint8_t> out_;
    int64_t frame_duration_ = 40000;
};

class IJXAVGroup {
public:
    virtual CJxTrack *AddTrack(const char *file, int64_t start, int64_t end, const char *format) = 0;
    /* As a track's Read, with the time on the group's time line; 0 once the group has ended. */
    virtual int Read(const uint8_t **data, int *size, int64_t *time) = 0;
    virtual void Close() = 0;
    virtual int64_t GetDuration() const = 0;
    virtual int64_t GetFilesize() const = 0;
    virtual bool is_eof() const = 0;
    virtual int64_t get_lastpts() const = 0;
    virtual jxavgroup_type get_type() const = 0;
    virtual void get_audio_property(int *rate, int *channels, AVSampleFormat *format) const = 0;
    virtual void get_video_property(int *width, int *height, AVPixelFormat *format,
                                    AVRational *fps) const = 0;
    virtual void set_video_property(int width, int height, AVPixelFormat format, AVRational fps) = 0;
    virtual void set_audio_property(int rate, int channels, AVSampleFormat format) = 0;

protected:
    ~IJXAVGroup() = default;
};

class CJXAVGroup : public IJXAVGroup {
public:
    explicit CJXAVGroup(jxavgroup_type type) : type_(type) {}
    virtual ~CJXAVGroup();
    CJXAVGroup(const CJXAVGroup &) = delete;
    CJXAVGroup &operator=(const CJXAVGroup &) = delete;

    CJxTrack *AddTrack(const char *file, int64_t start, int64_t end, const char *format) override;
    int Read(const uint8_t **data, int *size, int64_t *time) override;
    void Close() override {}
    int64_t GetDuration() const override { return duration_; }
    int64_t GetFilesize() const override { return 0; }
    bool is_eof() const override { return eof_; }
    int64_t get_lastpts() const override { return last_pts_; }
    jxavgroup_type get_type() const override { return type_; }
    void get_audio_property(int *rate, int *channels, AVSampleFormat *format) const override;
    void get_video_property(int *width, int *height, AVPixelFormat *format,
                            AVRational *fps) const override;
    void set_video_property(int width, int height, AVPixelFormat format, AVRational fps) override;
    void set_audio_property(int rate, int channels, AVSampleFormat format) override;

    bool nexttrack();
    CJxTrack *getcurtrack() const;
    /* Length of the block that Read delivered last, microseconds. */
    int64_t last_block_duration() const { return last_duration_; }
    int stream_index = -1;  // the input's stream of this group

private:
    jxavgroup_type type_;
    int64_t last_pts_ = 0;
    int64_t end_pts_ = 0;  // where the last delivered block ends
    int64_t last_duration_ = 0;
    int64_t offset_ = 0;   // the current track's place on the group's time line
    int64_t duration_ = 0;
    bool eof_ = false;
    int width_ = 352, height_ = 288;
    AVPixelFormat pix_fmt_ = AV_PIX_FMT_YUV420P;
    AVRational fps_{25, 1};
    int sample_rate_ = 44100, channels_ = 2;
    AVSampleFormat sample_fmt_ = AV_SAMPLE_FMT_S16;
    std::vector<CJxTrack *> tracks_;
    int current_ = -1;
};

class IJXMulScr {
public:
    virtual CJXAVGroup *AddAVGroup(jxavgroup_type type) = 0;

protected:
    ~IJXMulScr() = default;
};

class CJXMulScr : public IJXMulScr {
public:
    CJXMulScr() = default;
    virtual ~CJXMulScr();
    CJXMulScr(const CJXMulScr &) = delete;
    CJXMulScr &operator=(const CJXMulScr &) = delete;

    CJXAVGroup *AddAVGroup(jxavgroup_type type) override;
    /* Reads the description named by the context's URL and makes its streams: 0, or a negative
     * AVERROR when it cannot be read, is refused or yields no group. */
    int read_header(AVFormatContext *ctx);
    /* The next block as a packet: 0, AVERROR_EOF when every group has ended, AVERROR(EIO) when a
     * track failed. */
    int read_packet(AVFormatContext *ctx, AVPacket *pkt);
    int read_close(AVFormatContext *ctx);
    /* Reads the description at path into groups and tracks: 0, or a negative AVERROR when a
     * value is refused. */
    int init_profile(const char *path);
    CJXAVGroup *get_grp(jxavgroup_type type) const;
    CJXAVGroup *get_workgrp() const;
    bool is_eof() const;
    const std::vector<CJXAVGroup *> &groups() const { return groups_; }

private:
    int addvideostream(AVFormatContext *ctx, CJXAVGroup *group);
    int addaudiostream(AVFormatContext *ctx, CJXAVGroup *group);

    std::vector<CJXAVGroup *> groups_;
    std::string path_;
    int nb_streams_ = 0;
};

/* The "file" of every track of the description at path, in document order, as the reader would
 * open them (the tracks of every group, whatever its type); none when it cannot be read. */
std::vector<std::string> jx_mulsrc_track_files(const char *path);

#endif /* __cplusplus */

#endif
