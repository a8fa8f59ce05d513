#pragma once
// The command id of the multi-colour gradation picture.
namespace cmd {

inline constexpr int kInsertMultiColorGradation = 32854;
// The four-colour gradation's item, which the multi-colour one goes before.
inline constexpr int kInsertFourColorGradationPlace = 32855;

}  // namespace cmd
