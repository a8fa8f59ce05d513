#pragma once
// The Insert menu's fractal and two- and four-colour gradation commands.

namespace cmd {
inline constexpr int kInsertFractal = 32853;
inline constexpr int kInsertFourColorGradation = 32855;
inline constexpr int kInsertGradationSpiral = 32856;
inline constexpr int kInsertGradationReverseSpiral = 32857;
inline constexpr int kInsertGradationCircle = 32858;
inline constexpr int kInsertGradationSineCurve = 32859;
}  // namespace cmd
