#pragma once
// The 3D text command of the Insert menu.

namespace cmd {

inline constexpr int kInsert3DText = 32852;

}  // namespace cmd
