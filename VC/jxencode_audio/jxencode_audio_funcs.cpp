#include "jxencode_audio_funcs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "jxencodechar.h"
#include "jxfuncs.h"
#include "jxinput.h"
#include "jxsignals.h"
#include "jxsource.h"
#include "jxtags.h"

// ---- driver calls ----

namespace {

const JxDriverCalls kRealDriver = {jx_encodrder_start, jx_encorder_opt_I, jx_encorder_stop,
                                   jx_encorder_audio_samples, jx_encorder_write_error};
JxDriverCalls g_Driver = kRealDriver;

}  // namespace

void JxSetDriverCalls(const JxDriverCalls* calls) { g_Driver = calls ? *calls : kRealDriver; }

// ---- module state ----

Jx_Ea_CallBack g_EncodeCallBack = nullptr;
JxMediaItem* g_MediaItem = nullptr;
int g_EncodeUserTerminated = 0;
int g_Step = 0;
int g_StepCount = 0;
std::wstring g_FileName;
std::wstring g_SrcFileName;

namespace {

// Passes that write the file being made: 2 when pass 1's output is re-encoded by a pass 2
// through a temporary file, else 1.
int g_FilePasses = 1;
// Set when a pass callback could not give its options (out of memory): the pass fails.
int g_PassFailed = 0;
// The errno of the write that failed the job being converted (or the last one), 0 when none.
int g_WriteError = 0;

// Keeps the first cause that a failed write of the job gives: the room or the size that ran out
// (ENOSPC, EDQUOT, EFBIG) or any other errno of a write.
void NoteWriteError(int error)
{
    if (g_WriteError == 0 && error > 0) g_WriteError = error;
}

// Formats whose container takes the tag texts as "metadata" options: M4A, M4R, APE, FLAC, MP2,
// RA, WMA, MKA.
constexpr unsigned kMetadataFormats = 0x1f40c;

std::string Utf8(const std::wstring& text)
{
    CW2AEX<128> narrow(text.c_str(), JX_CODEPAGE_UTF8);
    return narrow.m_psz ? std::string(narrow.m_psz) : std::string();
}

std::string Ansi(const std::wstring& text)
{
    CW2AEX<128> narrow(text.c_str(), JX_CODEPAGE_ANSI);
    return narrow.m_psz ? std::string(narrow.m_psz) : std::string();
}

// 100-ns units as seconds with three decimals ("%.3f"), with a '.' whatever the locale's decimal
// point: the driver parses it as a time.
std::string Seconds(double units)
{
    long long ms = std::llround(units / 10000.0);
    char buf[32];
    snprintf(buf, sizeof buf, "%s%lld.%03lld", ms < 0 ? "-" : "", std::llabs(ms) / 1000,
             std::llabs(ms) % 1000);
    return buf;
}

// The source as the driver is to read it: the local file of that name, so that a file called
// "-" or "pipe:0" is never read as standard input; a joined list only where no file has the name.
std::string LocalSource(const std::string& path) { return JxSourceReadName(path); }

std::string Number(long value) { return std::to_string(value); }

void Opt(const char* name, const std::string& value) { g_Driver.opt(name, value.c_str()); }

void RemoveFile(const std::wstring& path)
{
    if (!path.empty()) DeleteFile(Utf8(path).c_str());
}

// Whether the file holds encoded audio: its first audio packets decode to at least one sample as
// the media libraries (and so players and ffprobe) read the file. A header alone (every packet
// of the input failed to decode, a clip beyond the end) holds none, and neither do packets that
// a muxer marks to be cut away: an MP4 file of a few samples, all of them inside the AAC
// encoder's priming, has packets but nothing to play.
bool HoldsAudio(const std::string& path)
{
    constexpr int kPacketsLooked = 64;
    AVFormatContext* ctx = nullptr;
    if (jx_input_open(&ctx, path.c_str(), nullptr, nullptr, 0) < 0) return false;
    // The first audio stream (the outputs have one); its rate and channels may be known only
    // from its first packets.
    int audio = -1;
    for (unsigned i = 0; i < ctx->nb_streams && audio < 0; ++i)
        if (ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) audio = static_cast<int>(i);
    const AVCodecParameters* par = audio >= 0 ? ctx->streams[audio]->codecpar : nullptr;
    const AVCodec* codec = par ? avcodec_find_decoder(par->codec_id) : nullptr;
    AVCodecContext* dec = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool found = false;
    if (dec && pkt && frame && avcodec_parameters_to_context(dec, par) >= 0 &&
        avcodec_open2(dec, codec, nullptr) >= 0) {
        bool more = true;
        for (int i = 0; more && !found; ++i) {
            more = i < kPacketsLooked && jx_input_read_packet(ctx, pkt) >= 0;
            if (more && pkt->stream_index != audio) {
                av_packet_unref(pkt);
                continue;
            }
            avcodec_send_packet(dec, more ? pkt : nullptr);  // no packet left: drain
            av_packet_unref(pkt);
            while (!found && avcodec_receive_frame(dec, frame) >= 0) found = frame->nb_samples > 0;
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    jx_input_close(&ctx);
    return found;
}

// 1 when the file exists, is not empty and holds encoded audio, else -1. The file is read as the
// local file of its name, as a source is: an output folder called "jxcat:…" holds files, not lists.
int JudgeOutput(const std::wstring& path)
{
    std::string name = Utf8(path);
    if (access(name.c_str(), F_OK) != 0 || FileLength(name.c_str()) < 1) return -1;
    return HoldsAudio(JxSourceReadName(name)) ? 1 : -1;
}

// Whether a finished output may take outPath: nothing is there, or a regular file that the user
// may write. A folder, a device, a pipe or a file the user may not change is left alone and the
// job fails before it starts.
bool OutputPathFree(const std::wstring& outPath)
{
    std::string name = Utf8(outPath);
    struct stat st;
    if (stat(name.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode) && access(name.c_str(), W_OK) == 0;
}

// Whether the job's source is something other than a file: a named pipe, a device or a folder put
// in the file's place since the job was added, which would block the driver's read. A name that
// a source of the engine's own serves is its business, and a missing file the driver's.
bool SourceIsNoFile(const std::wstring& source)
{
    std::string name = Utf8(source);
    if (jx_input_claimed(name.c_str(), nullptr)) return false;
    struct stat st;
    return stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

// True when writing outPath would write over a file that some job of the list reads: its source,
// or a part of its joined list; the same file, links resolved. Another job's source counts as much
// as the job's own: replacing it would lose the user's file and hand that job this one's output.
bool IsSourceOfAnyJob(const std::wstring& outPath)
{
    std::string output = Utf8(outPath);
    struct stat st;
    if (stat(output.c_str(), &st) != 0) return false;  // nothing there, so nobody's source
    for (const JxMediaItem& job : g_Media.items)
        if (JxWritesOverSource(output, Utf8(job.srcPath))) return true;
    return false;
}

// Whether the clip holds less than the millisecond that its length is given in: it would make an
// output of no audio, or of whatever the encoder pads, over a file the user may have. A clip that
// runs to an end the probe could not find (the whole of a file without duration) is not empty.
bool ClipIsEmpty(const JxMediaItem& job)
{
    bool endKnown = job.duration > 0 || std::fabs(job.duration - job.clipEnd) > 0.001;
    return endKnown && std::llround((job.clipEnd - job.clipStart) / 10000.0) < 1;
}

// A new empty temporary file beside path, with path's extension; empty when none can be made.
std::wstring MakeTempName(const std::wstring& path)
{
    std::vector<wchar_t> out(JX_PATH_BUFFER, L'\0');
    errno = 0;
    if (!GetJxTempFileName(out.data(), path.c_str())) {
        if (errno == ENOSPC || errno == EDQUOT) NoteWriteError(errno);  // no room for a new file
        return std::wstring();
    }
    return out.data();
}

// Deletes its file when it ends, unless kept.
class FileGuard {
public:
    explicit FileGuard(std::wstring path = std::wstring()) : path_(std::move(path)) {}
    ~FileGuard() { RemoveFile(path_); }
    FileGuard(const FileGuard&) = delete;
    FileGuard& operator=(const FileGuard&) = delete;
    const std::wstring& path() const { return path_; }
    void keep() { path_.clear(); }
    // Hands the file over to the caller, which then owns it.
    std::wstring release()
    {
        std::wstring path = std::move(path_);
        path_.clear();
        return path;
    }
    // Deletes the file now and guards path instead.
    void reset(std::wstring path = std::wstring())
    {
        RemoveFile(path_);
        path_ = std::move(path);
    }

private:
    std::wstring path_;
};

// Puts back the fields that a job's passes change, on every way out of Encode.
class JobRecordGuard {
public:
    explicit JobRecordGuard(JxMediaItem& job)
        : job_(job), srcPath_(job.srcPath), format_(job.format), bitrate_(job.bitrate),
          codec_(job.codec), sampleRate_(job.sampleRate), channels_(job.channels)
    {
    }
    ~JobRecordGuard()
    {
        RestoreFormat();
        job_.srcPath = srcPath_;
    }
    JobRecordGuard(const JobRecordGuard&) = delete;
    JobRecordGuard& operator=(const JobRecordGuard&) = delete;

    // The intermediate file of an AMR job: 48000 Hz stereo, read by the AMR pass.
    void UseIntermediate()
    {
        job_.format = AF_WAV;
        job_.bitrate.clear();
        job_.codec.clear();
        job_.sampleRate = 48000;
        job_.channels = 2;
    }
    void RestoreFormat()
    {
        job_.format = format_;
        job_.bitrate = bitrate_;
        job_.codec = codec_;
        job_.sampleRate = sampleRate_;
        job_.channels = channels_;
    }

private:
    JxMediaItem& job_;
    std::wstring srcPath_;
    int format_;
    std::wstring bitrate_;
    std::wstring codec_;
    int sampleRate_;
    int channels_;
};

// The module state of one pass, cleared when the pass ends.
class PassState {
public:
    PassState(const JxMediaItem& job, Jx_Ea_CallBack callback)
    {
        g_EncodeUserTerminated = 0;
        g_PassFailed = 0;
        g_MediaItem = const_cast<JxMediaItem*>(&job);
        g_EncodeCallBack = callback;
    }
    ~PassState()
    {
        g_EncodeCallBack = nullptr;
        g_MediaItem = nullptr;
    }
    PassState(const PassState&) = delete;
    PassState& operator=(const PassState&) = delete;
};

std::wstring OutFileName(int index)
{
    const wchar_t* path = Jx_Ea_GetOutFileName(index);
    return path ? path : std::wstring();
}

// Whether the current pass writes a file that a later pass reads: every pass but the last. Such a
// file holds 16-bit PCM in WAV at the pass's rate and channel count, so that the job's one lossy
// encode is its last pass.
bool IsIntermediatePass() { return g_Step < g_StepCount; }

// path with its extension replaced by ext.
std::wstring WithExtension(const std::wstring& path, const wchar_t* ext)
{
    size_t slash = path.find_last_of(L"/\\");
    size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) dot = path.size();
    return path.substr(0, dot) + L"." + ext;
}

bool IsDts(const JxMediaItem& job)
{
    const JxAudioItem* audio = SelectedAudio(job);
    return audio && audio->decoderName == L"dca";
}

// Options of JXEN_CB_OPTIONS for pass 1, 2 or 3, in the driver's order: input options before
// "i", output options after it.
void GiveOptions(int pass)
{
    JxMediaItem& job = *g_MediaItem;
    if (pass == 1) {
        if (job.clipStart > 0.001) Opt("ss", Seconds(job.clipStart));
        // A clip end other than the probed duration is the user's, also where the probe found
        // no duration (0) or a short one.
        if (std::fabs(job.duration - job.clipEnd) > 0.001) Opt("t", Seconds(job.clipEnd - job.clipStart));
        if (job.mediaType == 0x1030) Opt("f", "jxds");
        else if (job.mediaType == 0x1040) Opt("f", "jxds_rm");
    }
    Opt("i", LocalSource(Utf8(g_FileName)));
    if (pass == 1) Opt("vn", "1");
    // The driver's scale is 256 for the unchanged level: volume x 2.56, cut to an integer.
    // AU output takes the volume in pass 1, every other output in pass 2.
    bool volumeHere = job.format == AF_AU ? pass == 1 : pass == 2;
    if (volumeHere) Opt("vol", Number(job.volume * 256L / 100));
    JudgeToSetMetadataParam(job);
    SetACodec(job);
    if (!job.bitrate.empty() && !IsIntermediatePass()) Opt("ab", Ansi(job.bitrate) + "k");
    int channels = pass == 1 && job.channels == 1 && IsDts(job) ? 2 : job.channels;
    Opt("ac", Number(channels));
    Opt("ar", Number(job.sampleRate));
}

// The job's percentage over all passes for the driver's value p of the current pass.
long OverallPercent(long p)
{
    if (p < 0) p = 0;
    if (p > 100) p = 100;
    long n = g_StepCount > 0 ? g_StepCount : 1;
    return p / n + (g_Step * 100L - 100) / n;
}

void ReportProgress(long p)
{
    if (!g_EncodeCallBack) return;
    long stop = 0;
    g_EncodeCallBack(0, OverallPercent(p), &stop,
                     reinterpret_cast<long>(g_SrcFileName.c_str()));
    if (stop) {
        g_EncodeUserTerminated = 1;
        g_Driver.stop();
    }
}

long PassCallback(int pass, int kind, long arg)
{
    if (!g_MediaItem) return 0;
    try {
        switch (kind) {
        case JXEN_CB_OPTIONS:
            GiveOptions(pass);
            break;
        case JXEN_CB_LATE_OPTIONS:
            if (pass == 1) Opt("map", "0:" + Number(g_MediaItem->audioStream));
            break;
        case JXEN_CB_PROGRESS:
            ReportProgress(arg);
            break;
        default:
            break;
        }
    } catch (...) {
        // Nothing may unwind through the driver: the pass ends as a failure.
        g_PassFailed = 1;
        g_Driver.stop();
    }
    return 0;
}

}  // namespace

long jxen_callback(int kind, long arg) { return PassCallback(1, kind, arg); }
long jxen_callback1(int kind, long arg) { return PassCallback(2, kind, arg); }
long jxen_callback2(int kind, long arg) { return PassCallback(3, kind, arg); }

wchar_t* GetExtension(_AudioFormat format, wchar_t* out)
{
    static const wchar_t* const kExtensions[] = {
        nullptr, L"amr", L"m4a", L"m4r", L"mp3", L"ogg", L"wav", L"aac", L"ac3",
        L"aiff", L"ape", L"au", L"flac", L"mp2", L"ra", L"wma", L"mka"};
    if (format >= AF_AMR && format <= AF_MKA) wcscpy(out, kExtensions[format]);
    return out;
}

std::string GetACodecStr(const std::wstring& codec)
{
    static const std::pair<const wchar_t*, const char*> kEncoders[] = {
        {L"xvid", "libxvid"},
        {L"mp3", "libmp3lame"},
        {L"amr_nb", "libopencore_amrnb"},
        {L"amr_wb", "libopencore_amrwb"},
        // Neither libfaad nor libfaac is in this FFmpeg: its native AAC decoder and encoder are.
        {L"faad", "aac"},
        {L"faac", "aac"},
        {L"aac", "aac"},
        {L"pcm", "pcm_s16le"},
        {L"vorbis", "libvorbis"},
    };
    if (codec.empty()) return std::string();
    for (const auto& entry : kEncoders)
        if (codec == entry.first) return entry.second;
    return Ansi(codec);
}

int SetACodec(JxMediaItem& job)
{
    if (IsIntermediatePass()) {
        Opt("acodec", "pcm_s16le");
        Opt("f", "wav");
        return 1;
    }
    switch (job.format) {
    case AF_M4A:
        return 1;  // container and encoder from the extension
    case AF_M4R:
        Opt("f", "mp4");
        return 1;
    case AF_APE:
        Opt("f", "jxoutape");
        return 1;
    default:
        break;
    }
    if (!job.codec.empty()) {
        Opt("acodec", GetACodecStr(job.codec));
        return 1;
    }
    switch (job.format) {
    case AF_AMR:
        Opt("acodec", "libopencore_amrnb");
        break;
    case AF_OGG:
        Opt("acodec", "libvorbis");
        break;
    case AF_WAV:
        if (g_Step == 1) {
            Opt("acodec", "pcm_s16le");
            Opt("f", "wav");
        }
        break;
    default:
        break;  // the container and its default encoder from the extension
    }
    return 1;
}

int SetMetadataParam(JxMediaItem& job)
{
    const JxAudioItem* audio = SelectedAudio(job);
    if (!audio) return 1;
    for (const JxTagField& tagField : g_JxTags) {
        const std::wstring& text = audio->*tagField.field;
        // FFmpeg's metadata is UTF-8 whatever the locale.
        if (!text.empty()) Opt("metadata", std::string(tagField.metadataKey) + "=" + Utf8(text));
    }
    return 1;
}

int JudgeToSetMetadataParam(JxMediaItem& job)
{
    bool takesMetadata =
        job.format >= 0 && job.format <= AF_MKA && ((kMetadataFormats >> job.format) & 1);
    if (g_Step != g_StepCount || !takesMetadata) return 0;
    SetMetadataParam(job);
    return 1;
}

int EncodeAudioFile(const JxMediaItem& job, const std::wstring& outPath, Jx_Ea_CallBack callback)
{
    if (outPath.empty()) return -1;
    std::string output = Utf8(outPath);
    jxen_callback_t pass = g_Step >= 3 ? jxen_callback2 : g_Step == 2 ? jxen_callback1 : jxen_callback;
    int rc;
    {
        PassState state(job, callback);
        rc = g_Driver.start(pass, output.c_str());
    }
    if (g_Driver.writeError) NoteWriteError(-g_Driver.writeError());
    // A signal during the pass (or the driver's run) ends the job as a failure.
    if (JxSignalScope::interrupted()) return -1;
    if (g_EncodeUserTerminated) return -11;
    // A run that failed may leave a partial file, and one that encoded no audio a header: neither
    // is an output.
    if (rc < 0 || g_PassFailed || g_Driver.audioSamples() <= 0) return -1;
    return JudgeOutput(outPath);
}

int EncodeAudio(JxMediaItem& job, const std::wstring& outPath, Jx_Ea_CallBack callback)
{
    if (outPath.empty()) return -1;
    // Every pass writes a new temporary file beside outPath (a WAV when a later pass reads it);
    // outPath itself is touched only by the rename of a finished result.
    auto passFile = [&] {
        return MakeTempName(IsIntermediatePass() ? WithExtension(outPath, L"wav") : outPath);
    };
    ++g_Step;
    g_FileName = job.srcPath;
    bool secondPass = g_Step == 1 && g_FilePasses == 2;
    FileGuard written(passFile());
    if (written.path().empty()) return -1;
    int result = EncodeAudioFile(job, written.path(), callback);
    if (result > 0 && secondPass) {
        g_Step = 2;
        g_FileName = written.path();
        FileGuard second(passFile());
        if (second.path().empty()) return -1;
        result = EncodeAudioFile(job, second.path(), callback);
        written.reset(second.release());
    }
    if (result <= 0) return result;
    // The job's last file: an MP3 gets the job's tags before it replaces anything, so that a tag
    // write that fails fails the job and outPath keeps what it held.
    errno = 0;
    if (g_Step == g_StepCount && job.format == AF_MP3 && SaveAudioID3(Utf8(written.path()), job) < 0) {
        if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) NoteWriteError(errno);
        return -1;
    }
    if (JxSignalScope::interrupted()) return -1;
    if (rename(Utf8(written.path()).c_str(), Utf8(outPath).c_str()) != 0) {
        NoteWriteError(errno);
        return -1;
    }
    written.keep();
    return result;
}

int Encode(int index, Jx_Ea_CallBack callback)
{
    JxMediaItem& job = g_Media.items[index];
    g_WriteError = 0;
    try {
        JobRecordGuard record(job);
        g_SrcFileName = job.srcPath;
        g_Step = 0;
        bool volumeChange = job.volume != 100;
        bool dtsToMono = job.channels == 1 && IsDts(job);
        // AMR-NB takes one channel only, so an AMR job whose first pass needs another output
        // (a volume change, or two channels out of DTS) goes through an intermediate file.
        bool viaIntermediate = job.format == AF_AMR && (volumeChange || dtsToMono);
        g_StepCount = volumeChange ? (job.format == AF_AMR ? 3 : 2) : (dtsToMono ? 2 : 1);

        std::wstring outPath = OutFileName(index);
        if (ClipIsEmpty(job) || SourceIsNoFile(job.srcPath) || IsSourceOfAnyJob(outPath) ||
            !OutputPathFree(outPath))
            return -1;

        int result = 1;
        FileGuard intermediate;
        if (viaIntermediate) {
            record.UseIntermediate();
            intermediate.reset(MakeTempName(OutFileName(index)));
            if (intermediate.path().empty()) {
                result = -1;
            } else {
                g_FilePasses = g_StepCount - 1;
                result = EncodeAudio(job, intermediate.path(), callback);
                if (result > 0) job.srcPath = intermediate.path();
            }
            record.RestoreFormat();
        }
        if (result > 0) {
            g_FilePasses = viaIntermediate ? 1 : g_StepCount;
            result = EncodeAudio(job, outPath, callback);
        }
        intermediate.reset();
        job.srcPath = g_SrcFileName;
        if (result > 0 && callback) {
            long stop = 0;
            callback(0, 100, &stop, reinterpret_cast<long>(g_SrcFileName.c_str()));
        }
        return result;
    } catch (...) {
        return -1;
    }
}

extern "C" int Jx_Ea_GetWriteError(void) { return g_WriteError; }

extern "C" int Jx_Ea_EncodeAudio(int index, Jx_Ea_CallBack callback)
{
    // SIGHUP, SIGINT, SIGQUIT or SIGTERM ends the job as a failure and no later job starts; a signal
    // whose earlier action was the default is raised again once the job's files are cleaned up.
    JxSignalScope signals;
    try {
        if (index >= 0 && static_cast<size_t>(index) < g_Media.items.size())
            return Encode(index, callback);
        int result = 1;
        for (size_t i = 0; i < g_Media.items.size(); ++i) {
            result = Encode(static_cast<int>(i), callback);
            if (result <= 0) break;
        }
        return result;
    } catch (...) {
        return -1;
    }
}
