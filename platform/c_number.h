#pragma once
// Numbers in text files are written and read the same way whatever locale the
// process runs in (a GUI toolkit may set LC_NUMERIC from the environment, and
// printf would then write "57,2").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

std::string FormatInt(int64_t value);
// Shortest text that reads back as the same double ("57.2", "1e+30").
std::string FormatDouble(double value);
// Like printf("%.*f"): a fixed number of decimals, rounded to nearest.
std::string FormatFixed(double value, int decimals);
// Like printf("%.*g").
std::string FormatGeneral(double value, int precision);

// Exact parses: the whole text must be the number (a leading '+' is accepted);
// nullopt on anything else, including overflow.
std::optional<int64_t> ParseInt(std::string_view text);
std::optional<double> ParseDouble(std::string_view text);

// Lenient parses in the manner of atoi / atof: leading spaces and tabs are
// skipped, the longest number prefix is read, 0 when there is none. Integers
// out of range saturate.
int64_t ParseIntPrefix(std::string_view text);
double ParseDoublePrefix(std::string_view text);

}  // namespace platform
