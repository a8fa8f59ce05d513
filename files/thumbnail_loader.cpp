#include "files/thumbnail_loader.h"

#include <sys/stat.h>

#include "platform/image_codec.h"
#include "platform/picture_process.h"
#include "platform/win_path.h"

namespace file_select {

namespace {

std::string LowerExtension(const std::string& path) {
    const std::size_t dot = path.find_last_of('.');
    const std::size_t slash = path.find_last_of('\\');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

// Pictures beyond this many pixels are not decoded for a thumbnail.
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 26;

// A blue, green, red, alpha pixel laid on white.
QRgb OnWhite(const std::uint8_t* bgra) {
    const int a = bgra[3];
    const auto channel = [a](int v) { return (v * a + 255 * (255 - a)) / 255; };
    return qRgb(channel(bgra[2]), channel(bgra[1]), channel(bgra[0]));
}

// A picture the reader refused for what the file holds (damaged, too
// large, too costly, a decoder that failed on it): no other reader is
// tried, and the failure is kept with the file's stamp. A file of no
// format the reader knows may still be the engine's or a plug-in's; a
// helper that did not start says nothing of the file.
bool Settled(platform::PictureRefusal why) {
    switch (why) {
    case platform::PictureRefusal::Damaged:
    case platform::PictureRefusal::TooLarge:
    case platform::PictureRefusal::TooCostly:
    case platform::PictureRefusal::DecoderFailed: return true;
    default: return false;
    }
}

}  // namespace

std::int64_t FileStamp(const std::string& systemPath) {
    const std::optional<std::string> real = platform::ToRealPath(systemPath);
    struct stat file {};
    if (!real || ::stat(real->c_str(), &file) != 0) return -1;
    // The file's identity (device and inode) with its size and time: a file
    // rewritten or put in another's place gets a new stamp.
    std::uint64_t h = 1469598103934665603u;
    for (const std::uint64_t part : {std::uint64_t(file.st_dev), std::uint64_t(file.st_ino), std::uint64_t(file.st_size),
                                     std::uint64_t(file.st_mtim.tv_sec), std::uint64_t(file.st_mtim.tv_nsec)})
        h = (h ^ part) * 1099511628211u;
    return static_cast<std::int64_t>(h & INT64_MAX);
}

bool IsEngineThumbnailKind(const std::string& systemPath) {
    const std::string ext = LowerExtension(systemPath);
    return ext == ".vlb" || ext == ".vla" || ext == ".vls" || ext == ".vqf";
}

QImage DecodeStandardThumbnail(const std::string& systemPath, int side, platform::PictureRefusal* why) {
    if (why) *why = platform::PictureRefusal::NotAPicture;
    if (side < 1) return {};
    const std::optional<std::string> real = platform::ToRealPath(systemPath);
    if (!real) return {};
    // The reader the picture roads use, with their checks, in one request:
    // the size its header declares is checked before the decode; transparent
    // parts show on white, as the engine's thumbnails do.
    platform::ImageReadHooks hooks;
    hooks.declared = [](const platform::ImageFileInfo& declared) {
        return std::int64_t{declared.width} * declared.height <= kMaxPixels;
    };
    QImage flat;
    const bool read = platform::ReadImageFileHooked(
        *real, side, side,
        [&](const platform::ImageFileInfo& info) {
            flat = QImage(info.width, info.height, QImage::Format_RGB32);
            return !flat.isNull();
        },
        [&](int y, const std::uint8_t* bgra, int width) {
            QRgb* out = reinterpret_cast<QRgb*>(flat.scanLine(y));
            for (int x = 0; x < width; ++x) out[x] = OnWhite(bgra + 4 * x);
        },
        why, hooks);
    return read ? flat : QImage();
}

// ---- ThumbnailCache -------------------------------------------------------------

ThumbnailCache& ThumbnailCache::Shared() {
    static ThumbnailCache cache(512);
    return cache;
}

std::optional<QImage> ThumbnailCache::Find(const ThumbnailKey& key) {
    std::lock_guard<std::mutex> hold(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == key) {
            entries_.splice(entries_.begin(), entries_, it);
            return entries_.front().second;
        }
    }
    return std::nullopt;
}

void ThumbnailCache::Put(const ThumbnailKey& key, const QImage& image) {
    std::lock_guard<std::mutex> hold(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first.path == key.path && it->first.side == key.side) {
            entries_.erase(it);  // an older stamp of the same file is stale
            break;
        }
    }
    if (image.isNull()) return;
    entries_.emplace_front(key, image);
    while (entries_.size() > capacity_) entries_.pop_back();
}

void ThumbnailCache::Clear() {
    std::lock_guard<std::mutex> hold(mutex_);
    entries_.clear();
}

std::size_t ThumbnailCache::Size() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return entries_.size();
}

// ---- ThumbnailWorker ------------------------------------------------------------

ThumbnailWorker::~ThumbnailWorker() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stop_ = true;
        queue_.clear();
    }
    ending_ = true;
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void ThumbnailWorker::Submit(std::vector<Job> jobs) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        queue_.insert(queue_.end(), std::make_move_iterator(jobs.begin()), std::make_move_iterator(jobs.end()));
        if (!thread_.joinable() && !queue_.empty()) thread_ = std::thread([this] { Run(); });
    }
    wake_.notify_all();
}

void ThumbnailWorker::Cancel() {
    std::lock_guard<std::mutex> hold(mutex_);
    queue_.clear();
    cancelled_ = true;
}

namespace {

// The worker's end or a cancel ends the read under way (its helper).
class WorkerWait : public platform::PictureWaiter {
public:
    WorkerWait(const std::atomic<bool>& ending, const std::atomic<bool>& cancelled)
        : ending_(ending), cancelled_(cancelled) {}
    bool Stop() override { return ending_ || cancelled_; }

private:
    const std::atomic<bool>& ending_;
    const std::atomic<bool>& cancelled_;
};

}  // namespace

void ThumbnailWorker::Run() {
    WorkerWait wait(ending_, cancelled_);
    const platform::ScopedPictureWaiter waiting(&wait);
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> hold(mutex_);
            wake_.wait(hold, [this] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            job = std::move(queue_.front());
            queue_.pop_front();
            cancelled_ = false;
        }
        Result result;
        platform::PictureRefusal why = platform::PictureRefusal::None;
        result.image = DecodeStandardThumbnail(job.key.path, job.key.side, &why);
        // A read ended by a cancel says nothing of the file.
        if (why == platform::PictureRefusal::Stopped) continue;
        result.decoded = !result.image.isNull() || Settled(why);
        if (!result.image.isNull()) ThumbnailCache::Shared().Put(job.key, result.image);
        result.job = std::move(job);
        // Delivery under the lock: the destructor cannot finish while a
        // result is being handed over.
        std::lock_guard<std::mutex> hold(mutex_);
        if (stop_) return;
        deliver_(std::move(result));
    }
}

}  // namespace file_select
