/*
 * Keeps the dialog's state apart from its widgets: it reads a folder's tags, numbers the columns
 * of the shown fields, builds the text handed on, and packs window size, shown fields and widths
 * into a fixed 40-byte record. The record is little-endian: width at 0, height at 4, six flag
 * bytes at 8, two zero bytes, then six four-byte widths at 16. ComposeText and OkEnabled work on
 * whatever ReadFolder last left in tags.
 */
#include "files/mp3_info_model.h"

#include <cstdio>
#include <cstring>

#include "platform/win_path.h"

namespace mp3_info {

namespace {

// Going through uint32 gives negative widths defined shifts; the bytes come out low byte first.
void Put32(std::uint8_t* p, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}
std::int32_t Get32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                                     std::uint32_t{p[3]} << 24);
}

}  // namespace

bool Model::RestoreSettings(const std::uint8_t* data, std::int32_t size) {
    // The size is checked before any member is written, so a refused record leaves the model as it
    // was.
    if (!data || size != kSettingsBytes) return false;
    width = Get32(data);
    height = Get32(data + 4);
    for (int f = 0; f < kFieldCount; ++f) {
        // Any nonzero flag byte reads as 1.
        shown[static_cast<std::size_t>(f)] = data[8 + f] ? 1 : 0;
        widths[static_cast<std::size_t>(f)] = Get32(data + 16 + 4 * f);
    }
    return true;
}

bool Model::StoreSettings(std::uint8_t* buffer, std::int32_t size) const {
    if (!buffer || size != kSettingsBytes) return false;
    // Zeroing first makes bytes 14 and 15, which no field uses, always 0.
    std::memset(buffer, 0, kSettingsBytes);
    Put32(buffer, width);
    Put32(buffer + 4, height);
    for (int f = 0; f < kFieldCount; ++f) {
        buffer[8 + f] = shown[static_cast<std::size_t>(f)];
        Put32(buffer + 16 + 4 * f, widths[static_cast<std::size_t>(f)]);
    }
    return true;
}

std::vector<int> Model::AssignColumns() {
    std::vector<int> order;
    for (int f = 0; f < kFieldCount; ++f) {
        const auto i = static_cast<std::size_t>(f);
        if (!shown[i]) {
            columns[i] = -1;
            continue;
        }
        // A width of 0 or below, for example from an all-zero record, becomes the field's default.
        if (widths[i] < 1) widths[i] = kDefaultWidths[i];
        // With shown {1, 0, 1, ...} the title gets column 0, the artist -1 and the album column 1.
        columns[i] = static_cast<std::int32_t>(order.size());
        order.push_back(f);
    }
    return order;
}

bool Model::OkEnabled() const {
    if (tags.empty()) return false;
    for (std::uint8_t s : shown)
        if (s) return true;
    return false;
}

std::string Model::CellText(const ID3TAG& tag, int field) {
    switch (field) {
        case kTitle: return tag.GetTitle();
        case kArtist: return tag.GetArtist();
        case kAlbum: return tag.GetAlbum();
        case kYear: {
            char text[16];
            // "%4d" pads to four places, so 0 becomes "   0"; 16 bytes hold any int32.
            std::snprintf(text, sizeof text, "%4d", static_cast<int>(tag.GetYear()));
            return text;
        }
        case kComment: return tag.GetComment();
        case kGenre: return tag.GetGenreName();
        default: return std::string();
    }
}

std::string Model::ComposeText() const {
    std::string text;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        for (int f = 0; f < kFieldCount; ++f) {
            if (!shown[static_cast<std::size_t>(f)]) continue;
            text += CellText(*tags[i], f);
            // Only the genre goes without a space, so a line whose last shown field is another one
            // ends in a space, such as "1998 ".
            if (f != kGenre) text += ' ';
        }
        // The separator goes between lines only; no lines give an empty text.
        if (i + 1 < tags.size()) text += "\r\n";
    }
    return text;
}

void Model::ReadFolder(const std::string& folder) {
    tags.clear();
    // An empty folder lists "." but keeps the bare entry names, so reads are relative to the
    // current folder.
    const std::string listed = folder.empty() ? std::string(".") : folder;
    for (const platform::FolderEntry& entry : platform::ListFolder(listed, "*.*")) {
        if (entry.isFolder) continue;
        auto tag = std::make_unique<ID3TAG>();
        // Files that fail to read, for lack of a tag or of access, are dropped without a trace.
        if (tag->Read(folder.empty() ? entry.name : platform::JoinPath(folder, entry.name)))
            tags.push_back(std::move(tag));
    }
}

}  // namespace mp3_info
