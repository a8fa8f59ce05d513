#pragma once
// Disc images for tests: a bin of silence with a cue sheet or a cdrdao toc,
// each carrying disc and track TITLE/PERFORMER texts, written into a folder.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace platform::testing {

struct ImageTrack {
    int seconds = 10;
    std::string title;
    bool audio = true;
};

struct ImageDisc {
    std::string title, performer;
    std::vector<ImageTrack> tracks;
};

inline std::string ImageMsf(int frames) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", frames / 75 / 60, frames / 75 % 60, frames % 75);
    return text;
}

// Writes folder/name.bin of silence (2352 bytes a frame) and answers its frame count.
inline int WriteSilence(const std::string& folder, const std::string& name, const ImageDisc& disc) {
    int frames = 0;
    for (const ImageTrack& t : disc.tracks) frames += t.seconds * 75;
    std::ofstream bin(folder + "/" + name + ".bin", std::ios::binary);
    const std::string frame(2352, '\0');
    for (int i = 0; i < frames; ++i) bin << frame;
    return frames;
}

// folder/name.cue over folder/name.bin; answers the cue's real path.
inline std::string WriteCueImage(const std::string& folder, const std::string& name, const ImageDisc& disc) {
    WriteSilence(folder, name, disc);
    std::string cue;
    if (!disc.performer.empty()) cue += "PERFORMER \"" + disc.performer + "\"\n";
    if (!disc.title.empty()) cue += "TITLE \"" + disc.title + "\"\n";
    cue += "FILE \"" + name + ".bin\" BINARY\n";
    int at = 0;
    for (std::size_t i = 0; i < disc.tracks.size(); ++i) {
        char head[48];
        std::snprintf(head, sizeof head, "  TRACK %02d %s\n", static_cast<int>(i + 1),
                      disc.tracks[i].audio ? "AUDIO" : "MODE1/2352");
        cue += head;
        if (!disc.tracks[i].title.empty()) cue += "    TITLE \"" + disc.tracks[i].title + "\"\n";
        cue += "    INDEX 01 " + ImageMsf(at) + "\n";
        at += disc.tracks[i].seconds * 75;
    }
    const std::string path = folder + "/" + name + ".cue";
    std::ofstream(path, std::ios::binary) << cue;
    return path;
}

// folder/name.toc (cdrdao) with a CD_TEXT block in English over folder/name.bin.
inline std::string WriteTocImage(const std::string& folder, const std::string& name, const ImageDisc& disc) {
    WriteSilence(folder, name, disc);
    // libcdio reads the map on one line, and opens FILE names from the
    // working folder, not the toc's: the bin is named by its whole path.
    std::string toc = "CD_DA\n\nCD_TEXT {\n  LANGUAGE_MAP { 0 : EN }\n  LANGUAGE 0 {\n";
    toc += "    TITLE \"" + disc.title + "\"\n    PERFORMER \"" + disc.performer + "\"\n  }\n}\n\n";
    int at = 0;
    for (const ImageTrack& t : disc.tracks) {
        toc += t.audio ? "TRACK AUDIO\n" : "TRACK MODE1_RAW\n";
        toc += "CD_TEXT {\n  LANGUAGE 0 {\n    TITLE \"" + t.title + "\"\n  }\n}\n";
        toc += "FILE \"" + folder + "/" + name + ".bin\" " + ImageMsf(at) + " " +
               ImageMsf(t.seconds * 75) + "\n\n";
        at += t.seconds * 75;
    }
    const std::string path = folder + "/" + name + ".toc";
    std::ofstream(path, std::ios::binary) << toc;
    return path;
}

}  // namespace platform::testing
