#pragma once
// A picture held as bytes in memory (one another program offers on the
// clipboard) read as a picture file is: by the picture helper, within its
// budget. The bytes go into a file of a folder of this process's own
// (mode 0700), which the helper reads by name and which is gone when the
// call returns.
#include <cstdint>
#include <span>
#include <string>

#include "platform/image_codec.h"

namespace platform {

bool ProbePictureBytes(std::span<const std::uint8_t> bytes, ImageFileInfo* info, PictureRefusal* why = nullptr);
bool ReadPictureBytes(std::span<const std::uint8_t> bytes, int boxWidth, int boxHeight, const ImageBegin& begin,
                      const ImageRow& row, PictureRefusal* why = nullptr);

// A program killed during a read leaves its folder and the bytes behind.
// The folder is named for its program (process id and start time) and
// locked while in use; these remove the folders of this user whose program
// is gone and which nobody holds: from the temporary folders the reads use
// (called once at the program's start), or from one folder, answering how
// many were removed.
void RemoveLeftPictureFolders();
int RemoveLeftPictureFolders(const std::string& base);

}  // namespace platform
