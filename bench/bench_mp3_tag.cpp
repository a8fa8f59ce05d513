// The MP3 tag reader (files/mp3_tag.h) over a folder of 1,000 generated MP3
// files, as the MP3 information dialog reads a folder while the user waits.
// Beside it, in the same run and on the same files: TagLib opening each file
// with audio properties off and taking the same fields. Nine files in ten
// carry an ID3 version 2.3 tag (seven text frames, a comment and 1 KiB of
// padding), one in ten only a version 1.1 trailer; each holds 20 silent
// MPEG frames (8 KiB). Times are processor time of the thread (the file
// cache is warm after the first pass). x_taglib = TagLib's time / ours
// (above 1: faster).
#include <benchmark/benchmark.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/run_timed.h"
#include "files/mp3_tag.h"
#include "platform/win_path.h"

namespace {

constexpr int kFiles = 1000;

std::string TextFrame(const char* id, const std::string& text) {
    const std::string body = std::string(1, '\0') + text;
    std::string frame = id;
    const auto size = static_cast<std::uint32_t>(body.size());
    frame += {static_cast<char>(size >> 24), static_cast<char>(size >> 16), static_cast<char>(size >> 8),
              static_cast<char>(size)};
    frame += std::string(2, '\0');
    return frame + body;
}

std::string Mp3Bytes(int n) {
    const std::string silence = std::string("\xff\xfb\x90\x00", 4) + std::string(413, '\0');
    std::string audio;
    for (int i = 0; i < 20; ++i) audio += silence;
    const std::string number = std::to_string(n);
    if (n % 10 == 9) {
        std::string v1 = "TAG";
        for (const std::string& field : {"Title " + number, "Artist " + number, std::string("Album")}) {
            v1 += field;
            v1 += std::string(30 - field.size(), '\0');
        }
        v1 += "2001" + std::string(28, '\0') + '\0' + static_cast<char>(n % 20 + 1) + '\x11';
        return audio + v1;
    }
    std::string frames = TextFrame("TIT2", "Title " + number) + TextFrame("TPE1", "Artist " + number) +
                         TextFrame("TALB", "Album of the benchmark") + TextFrame("TYER", "2001") +
                         TextFrame("TRCK", std::to_string(n % 20 + 1) + "/20") + TextFrame("TCON", "(17)") +
                         TextFrame("COMM", std::string("eng\0A comment of some length", 30));
    frames += std::string(1024, '\0');
    const auto size = static_cast<std::uint32_t>(frames.size());
    std::string header = "ID3\x03";
    header += std::string(2, '\0');
    header += {static_cast<char>((size >> 21) & 0x7F), static_cast<char>((size >> 14) & 0x7F),
               static_cast<char>((size >> 7) & 0x7F), static_cast<char>(size & 0x7F)};
    return header + frames + audio;
}

struct Folder {
    Folder() {
        path = std::filesystem::temp_directory_path() / "bench_mp3_tag";
        std::filesystem::create_directories(path);
        for (int n = 0; n < kFiles; ++n) {
            const std::filesystem::path file = path / ("song" + std::to_string(n) + ".mp3");
            std::ofstream(file, std::ios::binary) << Mp3Bytes(n);
            real.push_back(file.string());
            system.push_back(platform::ToSystemPath(file.string()));
        }
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
    std::vector<std::string> real, system;
};

Folder& Files() {
    static Folder folder;
    return folder;
}

// Both read the same fields of every file; found counts the files whose tag gave them.
void BM_TagLibRead(benchmark::State& state) {
    const Folder& folder = Files();
    std::size_t found = 0;
    const double ns = RunTimedCpu(state, 0, [&] {
        found = 0;
        for (const std::string& file : folder.real) {
            TagLib::MPEG::File mp3(file.c_str(), false);
            const TagLib::Tag* tag = mp3.tag();
            if (!tag || tag->isEmpty()) continue;
            found += tag->artist().size() + tag->album().size() + tag->year() + tag->track() > 0;
            benchmark::DoNotOptimize(tag->comment().size() + tag->genre().size());
        }
    });
    RecordMedian("taglib", ns);
    state.SetItemsProcessed(state.iterations() * kFiles);
    state.counters["found"] = static_cast<double>(found);
}

void BM_Id3TagRead(benchmark::State& state) {
    const Folder& folder = Files();
    std::size_t found = 0;
    const double ns = RunTimedCpu(state, 0, [&] {
        found = 0;
        for (const std::string& file : folder.system) {
            ID3TAG tag;
            if (!tag.Read(file)) continue;
            found += tag.GetArtist().size() + tag.GetAlbum().size() + tag.GetYear() + tag.GetTrack() > 0;
            benchmark::DoNotOptimize(tag.GetComment().size() + tag.GetGenreName().size());
        }
    });
    state.SetItemsProcessed(state.iterations() * kFiles);
    state.counters["found"] = static_cast<double>(found);
    state.counters["x_taglib"] = MedianOf("taglib") / RecordMedian("ours", ns);
}

// The part of ours that maps each system path to the file system.
void BM_PathLookup(benchmark::State& state) {
    const Folder& folder = Files();
    std::size_t found = 0;
    RunTimedCpu(state, 0, [&] {
        found = 0;
        for (const std::string& file : folder.system) found += platform::ToRealPath(file).has_value();
    });
    state.SetItemsProcessed(state.iterations() * kFiles);
    state.counters["found"] = static_cast<double>(found);
}

}  // namespace

BENCHMARK(BM_TagLibRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Id3TagRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathLookup)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
