// Damaged files at scale: truncated and byte-mutated copies of a short file of each kind are added
// as jobs with tag reading, and a share of the accepted ones is converted with a clip; copies of a
// few kinds are also cut into parts and added as one "jxcat:" name, some with a list that does not
// open and some with a part where the job's output would go; and damaged multi-file descriptions
// (their text, their values and their tracks' files) are converted by the driver. The copies
// run in child processes, a few in turn in each, every copy with a time limit and every child
// with a memory limit. A copy that crashes, hangs, grows without limit, trips a sanitizer, leaks,
// leaves a descriptor open, gives an inconsistent job, leaves files behind, converts
// "successfully" into a file without audio, or writes over a file that it reads, fails the case;
// it is kept in a folder whose path the failure names, beside what the child wrote to its error
// stream.
//
// The environment changes the run (scripts/fuzz-long.sh makes long ones): JX_FUZZ_COPIES copies
// per kind, JX_FUZZ_CONVERSIONS of them converted, JX_FUZZ_SEED, JX_FUZZ_BATCH copies per child,
// JX_FUZZ_FFPROBE=1 to have ffprobe judge every output as well, JX_FUZZ_SAVE the folder for the
// failing copies (default: fuzz-failures in the working folder).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "ffmpeg.h"
#include "jobs_test_util.h"
#include "jxtest.h"

namespace {

constexpr double kSecond = 10000000.0;  // 100-ns units
constexpr unsigned kSecondsPerCopy = 30;     // a copy still running then hangs
constexpr long long kAddressSpaceMb = 1024;  // allocations beyond this fail in the child
constexpr long long kResidentMb = 512;       // a child that grows beyond this ate memory
// Copies of each seed, and how many of them are converted; the sanitizers make every copy cost
// several times more.
// Joined copies and descriptions add a few seconds to the run.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kCopies = 32, kConversions = 8;
constexpr int kJoinedCopies = 8, kJoinedConversions = 4, kDescriptions = 6;
#else
constexpr int kCopies = 240, kConversions = 16;
constexpr int kJoinedCopies = 40, kJoinedConversions = 8, kDescriptions = 30;
#endif

// The seeds: media files made by scripts/make-test-media.sh.
const char* const kSeeds[] = {
    "seed.mp3",  // ID3v2.3 tag with UTF-16 frames
    "seed-packed.mp3",  // ID3v2.3 tag with a compressed frame
    "seed.m4a", "seed.ogg", "seed.amr", "seed.ac3", "seed.dts", "seed.flac",
    "seed.mkv",  // pictures and two sound tracks
    "seed.mp4", "seed.mpg", "seed.avi", "seed.wav", "seed.flv", "seed.wmv",
};
// Seeds whose copies are cut into parts and read as one "jxcat:" name.
const char* const kJoinedSeeds[] = {"jxcat:seed.mp3", "jxcat:seed.mpg", "jxcat:seed.mp4"};
const char kJoined[] = "jxcat:";

struct Format {
    int format;
    const wchar_t* bitrate;
    int sampleRate, channels;
    const char* extension;
};
const Format kFormats[] = {
    {AF_WAV, L"", 22050, 1, "wav"},     {AF_MP3, L"64", 22050, 1, "mp3"},
    {AF_OGG, L"128", 44100, 2, "ogg"},  {AF_M4A, L"96", 44100, 2, "m4a"},
    {AF_AMR, L"12.20", 8000, 1, "amr"},
};
constexpr int kFormatCount = sizeof kFormats / sizeof kFormats[0];

// A number of the seed's name, the same in every build.
unsigned nameNumber(const std::string& name)
{
    unsigned n = 2166136261u;
    for (unsigned char c : name) n = (n ^ c) * 16777619u;
    return n;
}

long envNumber(const char* name, long fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

// What a child reports by its exit status. Any other status (a sanitizer's, an abort's) is a fault.
enum Outcome {
    kRefused = 20,    // the job was not added
    kAdded = 21,      // added, not converted
    kConverted = 22,  // converted with result 1
    kFailed = 23,     // conversion gave -1
    kInconsistent = 30,
    kDescriptors = 31,
    kLeaked = 32,
    kOddResult = 33,
    kOverwritten = 34,  // a file that the run reads was changed
};

// Every job accepted from damaged input still answers consistently: what is wrong, or "".
std::string jobFault(int n)
{
    if (jobs::count() - 1 != n) return "job number " + std::to_string(n);
    int idx[JX_EA_MAX_AUDIO_STREAMS], ids[JX_EA_MAX_AUDIO_STREAMS];
    int audios = Jx_Ea_GetAudioList(n, idx, ids);
    if (audios < 0 || audios > JX_EA_MAX_AUDIO_STREAMS) return "audio list of " + std::to_string(audios);
    int selected = Jx_Ea_GetAudio(n);
    if (audios == 0 ? selected != -1 : selected != idx[0]) return "selected stream " + std::to_string(selected);
    for (int i = 1; i < audios; ++i)
        if (idx[i - 1] >= idx[i]) return "audio list out of order";
    double d, s, e;
    if (Jx_Ea_GetRange(n, &d, &s, &e) != 1 || d != e || d < 0) return "range";
    wchar_t m[8][JX_EA_TAG_CHARS];
    if (Jx_Ea_GetMetadata(n, selected, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7]) != 1) return "tags";
    Jx_Ea_SetOutFileName(n, L"out");
    if (!Jx_Ea_GetOutFileName(n)) return "output name";
    return "";
}

struct Copy {
    std::string path;  // a file, a "jxcat:" list or a description
    bool loadTags;
    int format = -1;  // into kFormats; -1: not converted
    double clipStart = 0, clipLength = 0;  // fractions of the duration
    std::vector<std::string> parts{};  // of a "jxcat:" list, in order
    bool description = false;          // converted by the driver, never a job
    std::string guarded{};             // a file that the run reads where its output goes
    std::string guardedBytes{};
};

// The options that giveOptions hands to a driver run at kind 0.
std::vector<std::pair<std::string, std::string>> g_runOptions;

long giveOptions(int kind, long)
{
    if (kind == JXEN_CB_OPTIONS)
        for (const auto& o : g_runOptions) jx_encorder_opt_I(o.first.c_str(), o.second.c_str());
    return 0;
}

// A description converted by the driver, for at most two seconds, into the output folder.
int runDescription(const Copy& copy, const std::string& outFolder)
{
    g_runOptions = {{"t", "2"}, {"f", "jxmulsrc"}, {"i", copy.path}};
    const std::string out = outFolder + "/out.wav";
    const int result = jx_encodrder_start(giveOptions, out.c_str());
    if (result != 0 && result != -1 && result != -12 && result != -22) {
        std::fprintf(stderr, "driver result %d\n", result);
        return kOddResult;
    }
    return result == 0 ? kConverted : kFailed;
}

// The child's side: adds the copy, converts it when asked, and reports by its exit status.
int runCopy(const Copy& copy, const std::string& outFolder)
{
    const int fds = jxtest::openFdCount();
    int outcome = kRefused;
    int n = copy.description ? -1 : jobs::add(copy.path, copy.loadTags);
    if (copy.description) outcome = runDescription(copy, outFolder);
    if (n >= 0) {
        outcome = kAdded;
        std::string fault = jobFault(n);
        if (!fault.empty()) {
            std::fprintf(stderr, "inconsistent job: %s\n", fault.c_str());
            return kInconsistent;
        }
        if (copy.format >= 0 && Jx_Ea_GetAudio(n) >= 0) {
            const Format& f = kFormats[copy.format];
            double d, s, e;
            Jx_Ea_GetRange(n, &d, &s, &e);
            if (d <= 0) d = kSecond;  // no duration found: the clip is set all the same
            double start = copy.clipStart * d;
            Jx_Ea_SetRange(n, -1, start, start + copy.clipLength * d);
            Jx_Ea_SetFormat(n, f.format, L"", f.bitrate, f.sampleRate, f.channels);
            Jx_Ea_SetSetOutFolder(jobs::wide(outFolder).c_str());
            int result = Jx_Ea_EncodeAudio(n, nullptr);
            if (result != 1 && result != -1) {
                std::fprintf(stderr, "conversion result %d\n", result);
                return kOddResult;
            }
            outcome = result == 1 ? kConverted : kFailed;
        }
    }
    Jx_Ea_ClearMediaFile();
    if (jxtest::openFdCount() != fds) {
        std::fprintf(stderr, "%d descriptors open, %d before\n", jxtest::openFdCount(), fds);
        return kDescriptors;
    }
    if (!copy.guarded.empty() && jxtest::readFile(copy.guarded) != copy.guardedBytes) {
        std::fprintf(stderr, "%s was written over\n", copy.guarded.c_str());
        return kOverwritten;
    }
    return outcome;
}

// Truncated and byte-mutated copies of good, the same for the same seed.
class Mutator {
public:
    Mutator(const std::string& good, unsigned seed, int copies) : good_(good), rng_(seed), copies_(copies) {}
    std::string make(int i)
    {
        std::string bytes = good_;
        const int cuts = copies_ / 4;
        if (i < cuts) {
            // Truncations: evenly over the whole file, then densely over its first 4 KiB.
            size_t len = i < cuts / 2 ? good_.size() * i / (cuts / 2) : 1000 + below(3096);
            bytes.resize(std::min(len, good_.size()));
        } else {
            // Byte mutations, mostly in the headers, sometimes followed by a cut.
            int changes = 1 + int(below(24));
            for (int k = 0; k < changes; ++k) {
                size_t at = below(4) ? below(std::min<size_t>(bytes.size(), 4096)) : below(bytes.size());
                bytes[at] = char(below(4) ? below(256) : (below(2) ? 0xff : 0x00));
            }
            if (below(5) == 0) bytes.resize(1024 + below(bytes.size() - 1024));
        }
        return bytes;
    }
    size_t below(size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(rng_) : 0; }
    double fraction(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }

private:
    const std::string& good_;
    std::mt19937 rng_;
    int copies_;
};


// What is wrong with a converted output, or "": libavformat and libavcodec (what ffprobe reads
// with) must find an audio stream and decode at least one sample of it; with JX_FUZZ_FFPROBE set,
// ffprobe itself must list an audio stream as well.
std::string outputFault(const std::string& path)
{
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) return "unreadable";
    std::string fault;
    const AVCodec* codec = nullptr;
    int audio = -1;
    AVCodecContext* dec = nullptr;
    if (avformat_find_stream_info(ctx, nullptr) < 0) fault = "no stream information";
    else if ((audio = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0)) < 0) fault = "no audio stream";
    else if (!(dec = avcodec_alloc_context3(codec)) ||
             avcodec_parameters_to_context(dec, ctx->streams[audio]->codecpar) < 0 ||
             avcodec_open2(dec, codec, nullptr) < 0) fault = "no decoder";
    else {
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        long long samples = 0;
        bool more = true;
        while (samples == 0 && more) {
            more = av_read_frame(ctx, pkt) >= 0;
            if (more && pkt->stream_index != audio) {
                av_packet_unref(pkt);
                continue;
            }
            avcodec_send_packet(dec, more ? pkt : nullptr);  // no packet left: drain
            av_packet_unref(pkt);
            while (avcodec_receive_frame(dec, frame) >= 0) samples += frame->nb_samples;
        }
        av_frame_free(&frame);
        av_packet_free(&pkt);
        if (samples == 0) fault = "no audio sample";
    }
    avcodec_free_context(&dec);
    avformat_close_input(&ctx);
    if (fault.empty() && envNumber("JX_FUZZ_FFPROBE", 0)) {
        jxtest::Probe probe = jxtest::ffprobe(path);
        if (!probe.ok || !probe.firstAudio()) fault = "no audio stream for ffprobe";
    }
    return fault;
}

// Every file in the folder goes; the folder stays.
void clear(const std::string& folder)
{
    for (const std::string& name : jxtest::listDir(folder))
        if (std::remove((folder + "/" + name).c_str()) != 0)
            jxtest::run("rm -rf " + jxtest::shellQuote(folder + "/" + name));
}

class JobFuzz : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite() { jx_encorder_init(); }
    void SetUp() override
    {
        av_log_set_level(AV_LOG_QUIET);  // damaged input makes the libraries talk a lot
        Jx_Ea_ClearMediaFile();
    }
    void TearDown() override { Jx_Ea_ClearMediaFile(); }

    std::string outFolder(size_t i) const { return dir_.file("out-" + std::to_string(i)); }

    // What one child made of copies from to to - 1, run in turn, each with the time limit: the
    // outcome of each copy it finished, and the copy it did not finish, if any.
    struct Batch {
        jxtest::ChildOutcome child;
        std::vector<int> outcomes;
        long unfinished = -1;
        std::string log;
    };
    Batch runBatch(size_t from, size_t to)
    {
        const std::string log = dir_.file("child.log"), results = dir_.file("results");
        for (size_t i = from; i < to; ++i) mkdir(outFolder(i).c_str(), 0755);
        std::remove(results.c_str());
        Batch b;
        b.child = jxtest::inLimitedChild(
            [&] {
                int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd >= 0) {
                    dup2(fd, STDERR_FILENO);
                    close(fd);
                }
                int out = open(results.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
                for (size_t i = from; i < to; ++i) {
                    alarm(kSecondsPerCopy);
                    dprintf(out, "S %zu\n", i);
                    int outcome = runCopy(copies_[i], outFolder(i));
                    dprintf(out, "R %zu %d\n", i, outcome);
                }
                alarm(0);
#if defined(__SANITIZE_ADDRESS__)
                if (__lsan_do_recoverable_leak_check()) return int(kLeaked);
#endif
                return 0;
            },
            kSecondsPerCopy, kAddressSpaceMb);
        b.outcomes.assign(to - from, -1);
        std::istringstream in(jxtest::readFile(results));
        char what;
        size_t i;
        int outcome;
        while (in >> what >> i) {
            if (what == 'S') {
                b.unfinished = long(i);
            } else if (in >> outcome) {
                b.outcomes[i - from] = outcome;
                b.unfinished = -1;
            }
        }
        b.log = jxtest::readFile(log);
        return b;
    }

    // Runs copies from to to - 1 and judges each; gives the first copy not judged yet.
    size_t judge(size_t from, size_t to)
    {
        Batch b = runBatch(from, to);
        const bool sanitizer = b.log.find("Sanitizer") != std::string::npos ||
                               b.log.find("runtime error") != std::string::npos;
        const bool clean = b.child.exited && b.child.code == 0 && !sanitizer;
        const bool ate = b.child.grownMegabytes > kResidentMb || b.log.find("out of memory") != std::string::npos;
        if (b.unfinished < 0 && (!clean || ate) && to - from > 1) {
            // A leak, memory eaten, or a finding after the last copy: each again on its own, to
            // name the copy.
            for (size_t i = from; i < to; ++i) judge(i, i + 1);
            return to;
        }
        t_.peakMb = std::max(t_.peakMb, b.child.grownMegabytes);
        for (size_t i = from; i < to; ++i) {
            int outcome = b.outcomes[i - from];
            if (outcome >= 0) {
                ++t_.tried;
                std::string fault = judgeOutcome(i, outcome);
                if (!fault.empty()) report(i, fault, b.log);
                clear(outFolder(i));
                continue;
            }
            // The child ended in this copy, or after it (in the leak check).
            ++t_.tried;
            std::string fault;
            if (ate) {
                ++t_.memory;
                fault = "memory: grew by " + std::to_string(b.child.grownMegabytes) + " MB";
            } else if (b.child.timedOut()) {
                ++t_.hangs;
                fault = "still running after " + std::to_string(kSecondsPerCopy) + " s";
            } else if (sanitizer) {
                ++t_.sanitizer;
                fault = "sanitizer finding";
            } else {
                ++t_.crashes;
                fault = b.child.exited ? "exit status " + std::to_string(b.child.code)
                                       : "signal " + std::to_string(b.child.signal);
            }
            report(i, fault, b.log);
            clear(outFolder(i));
            return i + 1;
        }
        if (!clean || ate) {
            // One copy, finished, and then a leak or a finding.
            ++(ate ? t_.memory : t_.sanitizer);
            report(from, ate ? "memory: grew by " + std::to_string(b.child.grownMegabytes) + " MB"
                             : b.child.code == kLeaked ? "leak" : "finding after the conversion",
                   b.log);
        }
        return to;
    }

    // The fault of a copy the child finished, or "".
    std::string judgeOutcome(size_t i, int outcome)
    {
        const Copy& copy = copies_[i];
        std::vector<std::string> outputs = jxtest::listDir(outFolder(i));
        // A part of the copy's own that lies where its output would go is no output.
        if (!copy.guarded.empty())
            outputs.erase(std::remove(outputs.begin(), outputs.end(),
                                      copy.guarded.substr(copy.guarded.rfind('/') + 1)),
                          outputs.end());
        if (outcome == kOverwritten) {
            ++t_.otherFaults;
            return "wrote over " + copy.guarded + ", which it reads";
        }
        if (copy.description) {
            // The driver's result is not relied on, and a failed run may leave what it wrote.
            if (outcome != kConverted && outcome != kFailed) {
                ++t_.otherFaults;
                return "child's outcome " + std::to_string(outcome);
            }
            ++t_.accepted;
            ++(outcome == kConverted ? t_.converted : t_.failed);
            return "";
        }
        if (outcome >= kRefused && outcome <= kFailed && outcome != kRefused) ++t_.accepted;
        switch (outcome) {
        case kRefused:
        case kAdded:
            if (outcome == kAdded && copyBytes(copy).size() < 1024) {
                ++t_.otherFaults;
                return "accepted a file shorter than 1024 bytes";
            }
            return "";
        case kFailed:
            ++t_.failed;
            if (!outputs.empty()) {
                ++t_.otherFaults;
                return "failed conversion left " + outputs[0];
            }
            return "";
        case kConverted: {
            ++t_.converted;
            if (!copy.guarded.empty()) {
                ++t_.wrongSuccesses;
                return "converted into " + copy.guarded + ", which it reads";
            }
            const std::string expected = std::string("out.") + kFormats[copy.format].extension;
            if (std::find(outputs.begin(), outputs.end(), expected) == outputs.end()) {
                ++t_.wrongSuccesses;
                return "result 1 without " + expected;
            }
            std::string fault = outputFault(outFolder(i) + "/" + expected);
            if (!fault.empty()) {
                ++t_.wrongSuccesses;
                return "result 1, but the output has " + fault;
            }
            if (outputs.size() != 1) {
                ++t_.otherFaults;
                return "conversion left " + std::to_string(outputs.size()) + " files";
            }
            return "";
        }
        default:
            ++t_.otherFaults;
            return "child's outcome " + std::to_string(outcome);
        }
    }

    // Fails the case, keeping the copy and the child's error stream where the message says.
    void report(size_t i, const std::string& fault, const std::string& log)
    {
        const Copy& copy = copies_[i];
        const std::string extension = copy.description ? ".xml" : seedName_.substr(seedName_.rfind('.'));
        const char* env = std::getenv("JX_FUZZ_SAVE");
        std::string folder = env && *env ? env : "fuzz-failures";
        jxtest::run("mkdir -p " + jxtest::shellQuote(folder));
        if (char* real = realpath(folder.c_str(), nullptr)) {
            folder = real;
            std::free(real);
        }
        std::ostringstream name;
        name << folder << "/" << seedName_ << "-seed" << seed_ << "-" << i << (copy.loadTags ? "-tags" : "")
             << (copy.format >= 0 ? std::string("-to-") + kFormats[copy.format].extension : "") << extension;
        jxtest::writeFile(name.str(), copyBytes(copy));
        std::ostringstream how;
        how << "tags " << copy.loadTags;
        if (!copy.parts.empty()) how << ", read as " << copy.path;
        if (!copy.guarded.empty()) how << ", with " << copy.guarded << " where the output goes";
        if (copy.format >= 0)
            how << ", converted to " << kFormats[copy.format].extension << " from " << copy.clipStart
                << " for " << copy.clipLength << " of the duration";
        jxtest::writeFile(name.str() + ".log", how.str() + "\n" + log);
        ADD_FAILURE() << "copy " << i << ": " << fault << "; kept as " << name.str() << "\n" << log.substr(0, 4000);
    }

    // Runs and judges every copy in batches, then writes one line for the long runs' figures.
    void judgeAll(const std::string& label)
    {
        const size_t batch = size_t(std::max(1L, envNumber("JX_FUZZ_BATCH", 16)));
        for (size_t i = 0; i < copies_.size();) i = judge(i, std::min(copies_.size(), i + batch));
        std::printf("fuzz %s seed %u: tried %d accepted %d converted %d failed %d crashes %d hangs %d memory %d "
                    "sanitizer %d wrong-successes %d other %d peak %lld MB\n",
                    label.c_str(), seed_, t_.tried, t_.accepted, t_.converted, t_.failed, t_.crashes, t_.hangs,
                    t_.memory, t_.sanitizer, t_.wrongSuccesses, t_.otherFaults, t_.peakMb);
    }

    // The bytes of a copy: a joined one's parts one after the other.
    static std::string copyBytes(const Copy& copy)
    {
        if (copy.parts.empty()) return jxtest::readFile(copy.path);
        std::string bytes;
        for (const std::string& part : copy.parts) bytes += jxtest::readFile(part);
        return bytes;
    }

    // Cuts bytes into parts at places the mutator chooses and makes copy a "jxcat:" list of them,
    // now and then one that does not open (an empty or a missing part). With outputPart, the
    // last part lies where the job's output goes.
    void writeJoined(Copy& copy, const std::string& bytes, Mutator& m, const std::string& stem,
                     const std::string& outputPart)
    {
        const std::string extension = seedName_.substr(seedName_.rfind('.'));
        const size_t cuts = 1 + m.below(3);
        std::vector<size_t> at{0, bytes.size()};
        for (size_t k = 0; k < cuts; ++k) at.push_back(m.below(bytes.size() + 1));
        std::sort(at.begin(), at.end());
        copy.path = kJoined;
        for (size_t k = 0; k + 1 < at.size(); ++k) {
            const bool last = k + 2 == at.size();
            const std::string part = last && !outputPart.empty()
                                         ? outputPart
                                         : dir_.file(stem + "-" + std::to_string(k) + extension);
            jxtest::writeFile(part, bytes.substr(at[k], at[k + 1] - at[k]));
            copy.parts.push_back(part);
            copy.path += (k ? "*" : "") + part;
        }
        if (!outputPart.empty()) {
            copy.guarded = outputPart;
            copy.guardedBytes = jxtest::readFile(outputPart);
        }
        switch (m.below(12)) {
        case 0: copy.path += "*"; break;                     // adds nothing
        case 1: copy.path += "**" + copy.parts[0]; break;    // an empty part
        case 2: copy.path += "*" + dir_.file("missing"); break;
        default: break;
        }
    }

    struct Tally {
        int tried = 0, accepted = 0, converted = 0, failed = 0;
        int crashes = 0, hangs = 0, memory = 0, sanitizer = 0, wrongSuccesses = 0, otherFaults = 0;
        long long peakMb = 0;
    };

    jxtest::TempDir dir_;
    std::string seedName_;
    unsigned seed_ = 0;
    std::vector<Copy> copies_;
    Tally t_;
};

TEST_P(JobFuzz, DamagedCopiesNeverHurt)
{
    const std::string label = GetParam();
    const bool joined = label.rfind(kJoined, 0) == 0;
    seedName_ = joined ? label.substr(sizeof kJoined - 1) : label;
    const std::string good = jxtest::readFile(jxtest::media(seedName_));
    ASSERT_GT(good.size(), 2048u);
    const std::string extension = seedName_.substr(seedName_.rfind('.'));
    const int count = int(envNumber("JX_FUZZ_COPIES", joined ? kJoinedCopies : kCopies));
    const int conversions = int(envNumber("JX_FUZZ_CONVERSIONS", joined ? kJoinedConversions : kConversions));
    const int convertEvery = std::max(1, count / std::max(1, conversions));
    seed_ = unsigned(envNumber("JX_FUZZ_SEED", 12345));

    // The undamaged file is accepted and converts, here in this process, so that every child
    // starts with the libraries' tables and the engine's lists already made.
    ASSERT_EQ(0, mkdir(outFolder(0).c_str(), 0755));
    Copy whole{dir_.file("whole" + extension), true, int(nameNumber(seedName_) % kFormatCount), 0, 1};
    if (joined) {
        const std::string a = dir_.file("whole-0" + extension), b = dir_.file("whole-1" + extension);
        jxtest::writeFile(a, good.substr(0, good.size() / 3));
        jxtest::writeFile(b, good.substr(good.size() / 3));
        whole.parts = {a, b};
        whole.path = kJoined + a + "*" + b;
    } else {
        jxtest::writeFile(whole.path, good);
    }
    ASSERT_EQ(kConverted, runCopy(whole, outFolder(0)));
    clear(outFolder(0));

    Mutator mutator(good, seed_ + nameNumber(label), count);
    for (int i = 0; i < count; ++i) {
        const std::string stem = "copy-" + std::to_string(i);
        Copy copy{dir_.file(stem + extension), i % 2 == 0};
        const std::string bytes = mutator.make(i);
        // An even share of the copies is also converted, with a clip somewhere in the file.
        if (i % convertEvery == convertEvery / 2) {
            copy.format = int(mutator.below(kFormatCount));
            copy.clipStart = mutator.fraction(0, 0.6);
            copy.clipLength = mutator.fraction(0.1, 0.5);
        }
        if (joined) {
            // Every other converted one has its last part where its output goes.
            std::string outputPart;
            if (copy.format >= 0 && (i / convertEvery) % 2 == 1) {
                mkdir(outFolder(size_t(i)).c_str(), 0755);
                outputPart = outFolder(size_t(i)) + "/out." + kFormats[copy.format].extension;
            }
            writeJoined(copy, bytes, mutator, stem, outputPart);
        } else {
            jxtest::writeFile(copy.path, bytes);
        }
        copies_.push_back(copy);
    }
    judgeAll(label);
    RecordProperty("accepted", t_.accepted);
    RecordProperty("converted", t_.converted);
}

// "mp3", "packed_mp3"
std::string kindName(const ::testing::TestParamInfo<const char*>& info)
{
    std::string n = info.param;
    n = n.substr(n.find_first_of(".-") + 1);
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Kinds, JobFuzz, ::testing::ValuesIn(kSeeds), kindName);
INSTANTIATE_TEST_SUITE_P(Joined, JobFuzz, ::testing::ValuesIn(kJoinedSeeds), kindName);

// Multi-file descriptions: a video and an audio group over undamaged seeds (one track a "jxcat:"
// list of a cut MP3), damaged in their text, in their values or in their tracks' files (a damaged
// seed, a name that does not open, or the run's own output, which must stay as it was), and
// converted by the driver.
class DescriptionFuzz : public JobFuzz {};

TEST_P(DescriptionFuzz, DamagedDescriptionsNeverHurt)
{
    seedName_ = GetParam();
    const int count = int(envNumber("JX_FUZZ_COPIES", kDescriptions));
    seed_ = unsigned(envNumber("JX_FUZZ_SEED", 12345));
    std::mt19937 rng(seed_ + nameNumber(seedName_));
    auto below = [&](size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(rng) : 0; };

    const char* const media[] = {"seed.wav", "seed.mpg", "seed.ogg", "seed.mp3"};
    std::vector<std::string> goods, tracks;
    for (const char* name : media) {
        goods.push_back(jxtest::readFile(jxtest::media(name)));
        tracks.push_back(dir_.file(std::string("track-") + name));
        jxtest::writeFile(tracks.back(), goods.back());
    }
    const std::string& mp3 = goods[3];
    const std::string half0 = dir_.file("half-0.mp3"), half1 = dir_.file("half-1.mp3");
    jxtest::writeFile(half0, mp3.substr(0, mp3.size() / 2));
    jxtest::writeFile(half1, mp3.substr(mp3.size() / 2));
    const std::string text =
        "<?xml version=\"1.0\"?>\n<jxmulsrc>\n"
        " <jxgroup type=\"video\" width=\"64\" height=\"48\" pix_fmt=\"yuv420p\" fps=\"25\">\n"
        "  <jxtrack file=\"" + tracks[1] + "\" start=\"0.2\" end=\"0.8\"/>\n"
        " </jxgroup>\n"
        " <jxgroup type=\"audio\" sample_rate=\"22050\" channels=\"2\" sample_fmt=\"s16\">\n"
        "  <jxtrack file=\"" + tracks[0] + "\" start=\"0.1\" end=\"0.5\"/>\n"
        "  <jxtrack file=\"jxcat:" + half0 + "*" + half1 + "\" end=\"0.6\"/>\n"
        "  <jxtrack file=\"" + tracks[2] + "\" start=\"0.3\"/>\n"
        " </jxgroup>\n</jxmulsrc>\n";
    // Values that the reader refuses, bends or takes at an edge.
    const char* const odd[] = {"", "0", "-1", "1e9", "99999999999999999999", "abc", "nan", "inf", "-0.5",
                               "3600", "0x10", "1/0", "25/0", "s64", "dblp", "u8", "rgba64le", "gray",
                               "pal8", "1000", "0:00:01.5", "9223372036854775807", "video", "audio"};
    // Track files that do not open as media.
    const std::vector<std::string> oddFiles = {dir_.file("missing.wav"), dir_.path(), "/dev/zero", "/proc/self/mem",
                                               "jxcat:", "jxcat:*", "jxcat:" + half0 + "**" + half1,
                                               "jxcat:" + half0 + "*" + dir_.file("missing.mp3")};

    ASSERT_EQ(0, mkdir(outFolder(0).c_str(), 0755));
    Copy whole{dir_.file("whole.xml"), false};
    whole.description = true;
    jxtest::writeFile(whole.path, text);
    ASSERT_EQ(kConverted, runCopy(whole, outFolder(0)));
    clear(outFolder(0));

    // Places of the values in the text, and of the tracks' file names.
    auto values = [](const std::string& t, const std::string& key) {
        std::vector<size_t> at;
        for (size_t p = t.find(key); p != std::string::npos; p = t.find(key, p + 1)) at.push_back(p + key.size());
        return at;
    };
    auto replaceValue = [](std::string& t, size_t at, const std::string& value) {
        size_t end = t.find('"', at);
        if (end != std::string::npos) t.replace(at, end - at, value);
    };
    for (int i = 0; i < count; ++i) {
        const std::string stem = "copy-" + std::to_string(i);
        Copy copy{dir_.file(stem + ".xml"), false};
        copy.description = true;
        std::string t = text;
        switch (i % 6) {
        case 0:  // bytes of the text
            for (size_t k = 0, n = 1 + below(8); k < n; ++k) t[below(t.size())] = char(below(256));
            break;
        case 1:
        case 2:  // values
            for (size_t k = 0, n = 1 + below(3); k < n; ++k) {
                std::vector<size_t> at = values(t, "=\"");
                replaceValue(t, at[below(at.size())], odd[below(sizeof odd / sizeof odd[0])]);
            }
            break;
        case 3: {  // a damaged seed as a track
            const size_t k = below(goods.size());
            Mutator m(goods[k], unsigned(rng()), 8);
            const std::string damaged = dir_.file(stem + "-track" + tracks[k].substr(tracks[k].rfind('.')));
            jxtest::writeFile(damaged, m.make(int(below(8))));
            std::vector<size_t> at = values(t, "file=\"");
            replaceValue(t, at[below(at.size())], damaged);
            break;
        }
        case 4: {  // a track's file that does not open
            std::vector<size_t> at = values(t, "file=\"");
            replaceValue(t, at[below(at.size())], oddFiles[below(oddFiles.size())]);
            break;
        }
        default: {  // the output as a track's file
            mkdir(outFolder(size_t(i)).c_str(), 0755);
            copy.guarded = outFolder(size_t(i)) + "/out.wav";
            copy.guardedBytes = goods[0];
            jxtest::writeFile(copy.guarded, copy.guardedBytes);
            std::vector<size_t> at = values(t, "file=\"");
            replaceValue(t, at[below(at.size())], below(2) ? copy.guarded : "jxcat:" + half0 + "*" + copy.guarded);
            break;
        }
        }
        if (below(8) == 0) t.resize(below(t.size()));
        jxtest::writeFile(copy.path, t);
        copies_.push_back(copy);
    }
    judgeAll(seedName_);
}

INSTANTIATE_TEST_SUITE_P(Descriptions, DescriptionFuzz, ::testing::Values("description"));

}  // namespace
