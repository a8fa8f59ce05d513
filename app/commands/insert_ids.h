#pragma once
// Command ids of the Insert menu (the system information keeps its id in
// command_ids.h).

namespace cmd {

inline constexpr int kInsertField = 32878;
inline constexpr int kInsertLabelInfo = 32907;
inline constexpr int kInsertTagText = 32917;
inline constexpr int kInsertPicture = 32790;
inline constexpr int kInsertStamps = 32791;

}  // namespace cmd
