// Adding an MP3 whose ID3v2 tag holds one large frame, with tag reading on and off: a title of
// 1, 4 and 20 MiB of text and a 10 MiB picture, each in front of one second of MP3 audio that
// ends in an ID3v1 tag (an artist frame follows the large one; the album is in the ID3v1 tag).
// Each row runs Jx_Ea_AddMediaFile with tags off and with tags on, in turn (off on off on ...),
// and prints the median, minimum and maximum wall time of each side, the paired ratio (on / off)
// and the artist and album read, so that a fast but wrong read shows. The page cache is warmed by
// a first add of each file, not counted.
//
//   tags_bench [repeats] [rows]     (default 5 runs; rows such as "1,4" limit the text rows,
//                                    "pic" names the picture row)
#include <sys/stat.h>

#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "bench_util.h"
#include "jxencode_audio.h"

namespace {

std::string bigEndian32(uint32_t v)
{
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
    return out;
}

std::string synchsafe(uint32_t v)
{
    std::string out;
    for (int shift = 21; shift >= 0; shift -= 7) out += static_cast<char>((v >> shift) & 0x7F);
    return out;
}

std::string frame(const std::string& id, const std::string& data)
{
    return id + bigEndian32(static_cast<uint32_t>(data.size())) + std::string(2, '\0') + data;
}

struct Row {
    std::string name;  // as given on the command line
    std::string label;
    std::string large;  // the large frame
};

std::vector<Row> rows()
{
    const size_t mib = 1 << 20;
    std::vector<Row> out;
    for (int n : {1, 4, 20})
        out.push_back({std::to_string(n), std::to_string(n) + " MiB title",
                       frame("TIT2", std::string(1, '\0') + std::string(n * mib, 'T'))});
    std::string picture = std::string("\0image/jpeg\0\x03\0\xff\xd8", 16) + std::string(10 * mib, 'P');
    out.push_back({"pic", "10 MiB picture", frame("APIC", picture)});
    return out;
}

bool wanted(const std::string& list, const std::string& name)
{
    if (list.empty()) return true;
    size_t from = 0;
    while (from <= list.size()) {
        size_t end = list.find(',', from);
        if (end == std::string::npos) end = list.size();
        if (list.compare(from, end - from, name) == 0) return true;
        from = end + 1;
    }
    return false;
}

std::wstring wide(const std::string& text)
{
    std::wstring out(text.size() + 1, L'\0');
    size_t n = mbstowcs(&out[0], text.c_str(), out.size());
    out.resize(n == static_cast<size_t>(-1) ? 0 : n);
    return out;
}

// Seconds to add the file as a job; the artist and album read are kept in read.
double addOnce(const std::wstring& path, int loadTags, std::wstring* read)
{
    Jx_Ea_ClearMediaFile();
    const auto t0 = std::chrono::steady_clock::now();
    const int job = Jx_Ea_AddMediaFile(path.c_str(), loadTags);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (job < 0) {
        std::fprintf(stderr, "the engine refused %ls\n", path.c_str());
        std::exit(1);
    }
    static wchar_t m[8][JX_EA_TAG_CHARS];
    Jx_Ea_GetMetadata(job, Jx_Ea_GetAudio(job), m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7]);
    *read = std::wstring(m[2]) + L" / " + m[5];
    Jx_Ea_ClearMediaFile();
    return s;
}

}  // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    av_log_set_level(AV_LOG_QUIET);
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string only = argc > 2 ? argv[2] : "";

    char pattern[] = "/tmp/tags_bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = pattern;
    const std::string tone = dir + "/tone.mp3";
    if (!bench::timeProcess({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", "sine=d=1", "-c:a",
                             "libmp3lame", "-b:a", "64k", "-id3v2_version", "0", tone}).ok) {
        std::fprintf(stderr, "cannot make %s with ffmpeg\n", tone.c_str());
        return 1;
    }
    std::string audio;
    {
        std::ifstream in(tone, std::ios::binary);
        audio.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string v1 = "TAG" + std::string(125, '\0');  // the album alone, no genre
    v1.replace(63, 5, "Album");
    v1[127] = '\xff';
    audio += v1;

    std::printf("adding one MP3 with a large ID3v2.3 frame, tags off and on in turn; %d runs each\n",
                repeats);
    std::printf("%-16s %10s | %-26s | %-26s | %-22s | %s\n", "frame", "file MiB", "tags off, s",
                "tags on, s", "ratio on/off", "artist / album read");
    for (const Row& row : rows()) {
        if (!wanted(only, row.name)) continue;
        const std::string body = row.large + frame("TPE1", std::string("\0Artist", 7)) +
                                 std::string(64, '\0');
        const std::string path = dir + "/large.mp3";
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << "ID3" << '\x03' << '\0' << '\0' << synchsafe(static_cast<uint32_t>(body.size()))
                << body << audio;
        }
        struct stat st {};
        stat(path.c_str(), &st);
        const std::wstring wpath = wide(path);
        std::wstring read;
        addOnce(wpath, 0, &read);
        std::vector<double> off, on, ratio;
        for (int i = 0; i < repeats; ++i) {
            off.push_back(addOnce(wpath, 0, &read));
            on.push_back(addOnce(wpath, 1, &read));
            ratio.push_back(on.back() / off.back());
        }
        std::printf("%-16s %10.1f | %-26s | %-26s | %-22s | %ls\n", row.label.c_str(),
                    st.st_size / 1048576.0, bench::show(bench::spread(off), 4).c_str(),
                    bench::show(bench::spread(on), 4).c_str(),
                    bench::show(bench::spread(ratio), 1).c_str(), read.c_str());
        std::fflush(stdout);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
