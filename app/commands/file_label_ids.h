#pragma once
// Command ids of the File menu's wizard, template, picture and label items.
namespace cmd {
inline constexpr int kFileWizard = 32873;
inline constexpr int kFileTemplate = 32918;
inline constexpr int kLoadBackground = 32874;
inline constexpr int kLoadFrame = 32875;
inline constexpr int kLoadLabel = 32846;
inline constexpr int kSaveLabel = 32847;
}  // namespace cmd
