#pragma once
// The text files the disc-title readers leave for the disc-title dialog
// ("~CDDB.TMP", "~CDTEXT.TMP"): lines of CP932 bytes, "DTITLE=" holding
// "artist / album" and one "TTITLEn=" line a track in track order. The
// dialog's reader cuts lines at 1023 bytes and takes every TTITLE line for a
// title of its own, so each line here is whole and within that bound.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr std::size_t kDiscTitleMaxLine = 1023;  // bytes, without the line end

// Text from a disc or a server in UTF-8: as it is when it is UTF-8, else
// taken as CP932 when it is, else each byte that is neither becomes '?'.
std::string DiscTextToUtf8(std::string_view raw);
// The same, in CP932 (a character CP932 cannot hold becomes '?').
std::string DiscTextToCp932(std::string_view raw);

// The file's bytes (CR LF line ends). A long disc title goes over several
// DTITLE lines (the reader joins them); a long track title is cut. No line
// ends inside a double-byte character.
std::string DiscTitleFileBytes(std::string_view discTitle, const std::vector<std::string>& trackTitles);

}  // namespace platform
