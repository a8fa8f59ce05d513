// The tag reader over MP3 files written by an independent writer
// (python3-mutagen, testing/make_mp3_fixtures.py): every field the script
// lists in testing/mp3_fixtures/expected.txt, as the reader must give it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "files/mp3_tag.h"
#include "platform/win_path.h"

namespace mp3_fixture_test {

// One fixture file with its expected fields, as key to value strings.
struct Fixture {
    std::string file;
    std::map<std::string, std::string> values;
};

// Each line is split at its first space into key and value, and a line without a space gets an
// empty value. A "file" line starts a new fixture, keys before any file line are dropped, and a
// repeated key overwrites the earlier one. A missing list yields no fixtures.
std::vector<Fixture> Expected(const std::filesystem::path& folder) {
    std::vector<Fixture> fixtures;
    std::ifstream list(folder / "expected.txt");
    for (std::string line; std::getline(list, line);) {
        if (line.empty()) continue;
        const std::size_t blank = line.find(' ');
        const std::string key = line.substr(0, blank);
        const std::string value = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        if (key == "file")
            fixtures.push_back({value, {}});
        else if (!fixtures.empty())
            fixtures.back().values[key] = value;
    }
    return fixtures;
}

TEST(Mp3FixtureTest, TagsWrittenByMutagenReadAsWritten) {
    // The folder is resolved against the working directory the tests run in.
    const std::filesystem::path folder = std::filesystem::absolute("testing/mp3_fixtures");
    const std::vector<Fixture> fixtures = Expected(folder);
    ASSERT_EQ(fixtures.size(), 5u);
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.file);
        ID3TAG tag;
        const bool read = tag.Read(platform::ToSystemPath((folder / f.file).string()));
        // read and version are compared as strings for every fixture, even one the reader rejects.
        // A fixture without these keys makes at() throw.
        EXPECT_EQ(read ? "1" : "0", f.values.at("read"));
        EXPECT_EQ(std::to_string(tag.GetVersion()), f.values.at("version"));
        if (!read) continue;
        const std::pair<const char*, std::string> fields[] = {
            {"title", tag.GetTitle()},
            {"artist", tag.GetArtist()},
            {"album", tag.GetAlbum()},
            {"year", std::to_string(tag.GetYear())},
            {"track", std::to_string(tag.GetTrack())},
            {"comment", tag.GetComment()},
            {"genre", std::to_string(tag.GetGenre())},
            {"genrename", tag.GetGenreName()},
        };
        for (const auto& [key, actual] : fields) {
            // Only the fields the list gives for this file are compared.
            if (f.values.count(key)) {
                EXPECT_EQ(actual, f.values.at(key)) << key;
            }
        }
    }
}

}  // namespace mp3_fixture_test
