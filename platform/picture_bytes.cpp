#include "platform/picture_bytes.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace platform {
namespace {

// The bytes as a file no other user can open, removed with its folder when
// this ends.
class PrivatePictureFile {
public:
    explicit PrivatePictureFile(std::span<const std::uint8_t> bytes) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        const char* temp = std::getenv("TMPDIR");
        std::string base = runtime && *runtime ? runtime : temp && *temp ? temp : "/tmp";
        std::string folder = base + "/marrowby3-picture-XXXXXX";
        if (!::mkdtemp(folder.data())) {
            folder = "/tmp/marrowby3-picture-XXXXXX";
            if (!::mkdtemp(folder.data())) return;
        }
        folder_ = folder;
        std::string file = folder_ + "/picture-XXXXXX";
        const int fd = ::mkostemp(file.data(), O_CLOEXEC);
        if (fd < 0) return;
        path_ = file;
        bool written = true;
        for (std::size_t done = 0; done < bytes.size() && written;) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            written = n > 0;
            if (written) done += static_cast<std::size_t>(n);
        }
        written = ::close(fd) == 0 && written;
        if (!written) Remove();
    }
    ~PrivatePictureFile() { Remove(); }
    PrivatePictureFile(const PrivatePictureFile&) = delete;
    PrivatePictureFile& operator=(const PrivatePictureFile&) = delete;

    const std::string& Path() const { return path_; }

private:
    void Remove() {
        if (!path_.empty()) ::unlink(path_.c_str());
        if (!folder_.empty()) ::rmdir(folder_.c_str());
        path_.clear();
        folder_.clear();
    }

    std::string folder_;
    std::string path_;
};

bool Unwritten(PictureRefusal* why) {
    // The bytes could not be handed on: nothing was decoded.
    if (why) *why = PictureRefusal::DecoderFailed;
    return false;
}

}  // namespace

bool ProbePictureBytes(std::span<const std::uint8_t> bytes, ImageFileInfo* info, PictureRefusal* why) {
    const PrivatePictureFile file(bytes);
    if (file.Path().empty()) return Unwritten(why);
    return ProbeImageFile(file.Path(), info, why);
}

bool ReadPictureBytes(std::span<const std::uint8_t> bytes, int boxWidth, int boxHeight, const ImageBegin& begin,
                      const ImageRow& row, PictureRefusal* why) {
    const PrivatePictureFile file(bytes);
    if (file.Path().empty()) return Unwritten(why);
    return ReadImageFile(file.Path(), boxWidth, boxHeight, begin, row, why);
}

}  // namespace platform
