#pragma once
// What the MP3 information dialog holds without its widgets: the tags read
// from a folder, which of the six fields are shown (and handed on) with
// their column widths, the text built from them, and the 40-byte settings
// record that keeps window size, shown fields and widths.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/mp3_tag.h"

namespace mp3_info {

inline constexpr int kFieldCount = 6;
// Field order: title, artist, album, year, comment, genre.
enum Field : int { kTitle, kArtist, kAlbum, kYear, kComment, kGenre };
inline constexpr int kCheckIds[kFieldCount] = {1400, 1401, 1402, 1403, 1404, 1405};
inline constexpr std::int32_t kDefaultWidths[kFieldCount] = {120, 120, 120, 50, 120, 50};
inline constexpr std::int32_t kSettingsBytes = 40;

struct Model {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::array<std::uint8_t, kFieldCount> shown{1, 1, 1, 1, 1, 1};
    std::array<std::int32_t, kFieldCount> widths{120, 120, 120, 50, 120, 50};
    std::array<std::int32_t, kFieldCount> columns{-1, -1, -1, -1, -1, -1};
    std::vector<std::unique_ptr<ID3TAG>> tags;

    // Only a record of kSettingsBytes is taken or written.
    bool RestoreSettings(const std::uint8_t* data, std::int32_t size);
    bool StoreSettings(std::uint8_t* buffer, std::int32_t size) const;

    // Numbers the shown fields' columns from 0 in field order (-1 for the
    // hidden ones), a width below 1 back to its default; answers the shown
    // fields in column order.
    std::vector<int> AssignColumns();
    // Something to hand on: tags read and a field shown.
    bool OkEnabled() const;
    // The cell of a field ("%4d" for the year).
    static std::string CellText(const ID3TAG& tag, int field);
    // One line per tag, "\r\n" between them: the shown fields in order,
    // each but the genre followed by one space.
    std::string ComposeText() const;
    // Reads every file (not folders) of the folder (system path ending in a
    // backslash; empty: the current folder) in listing order and keeps the
    // tags that read.
    void ReadFolder(const std::string& folder);
};

}  // namespace mp3_info
