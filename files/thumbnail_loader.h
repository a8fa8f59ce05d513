#pragma once
// Thumbnails made away from the window thread. Standard pictures (BMP, PNG,
// JPEG, GIF, TIFF) are read on one worker thread, fitted while reading;
// engine documents and pictures stay on the window thread because
// the engine's pixel-block pools are not guarded. Thumbnails of either kind
// go into a small process-wide cache keyed by path, size and the file's
// stamp (its identity, size and time); a failed attempt is not kept, so
// that the list tries it again when it is drawn again.
#include <QImage>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/image_codec.h"

namespace file_select {

struct ThumbnailKey {
    std::string path;        // system path
    int side = 0;            // thumbnail side in pixels
    std::int64_t stamp = 0;  // FileStamp of the file when the thumbnail was made
    bool operator==(const ThumbnailKey&) const = default;
};

// The file's device, inode, size and modification time folded into one
// value (a rewritten or replaced file gets a new one); -1 when the file
// cannot be examined.
std::int64_t FileStamp(const std::string& systemPath);

// Documents and pictures only the engine reads (by extension).
bool IsEngineThumbnailKind(const std::string& systemPath);

// A standard picture within side x side, through the program's picture
// reader (its formats and checks); null when it cannot read it or the
// picture is beyond 2^26 pixels (why, when given, then tells the reader's
// cause). Safe on any thread.
QImage DecodeStandardThumbnail(const std::string& systemPath, int side, platform::PictureRefusal* why = nullptr);

// Least recently used thumbnails, safe on any thread. A null image (a
// failed attempt) is not kept.
class ThumbnailCache {
public:
    explicit ThumbnailCache(std::size_t capacity) : capacity_(capacity ? capacity : 1) {}
    static ThumbnailCache& Shared();
    std::optional<QImage> Find(const ThumbnailKey& key);
    void Put(const ThumbnailKey& key, const QImage& image);
    void Clear();
    std::size_t Size() const;

private:
    mutable std::mutex mutex_;
    std::list<std::pair<ThumbnailKey, QImage>> entries_;  // most recent first
    std::size_t capacity_;
};

// One worker thread decoding standard pictures in submission order.
// Deliver runs on the worker thread; the owner forwards to its own thread.
// The destructor cancels the queue, ends the picture helper of a read under
// way and joins the thread, so no delivery happens after it returns and it
// never waits for a read.
class ThumbnailWorker {
public:
    struct Job {
        int generation = 0;
        int index = 0;
        ThumbnailKey key;
    };
    struct Result {
        Job job;
        QImage image;
        // True when settled here: a thumbnail, or a picture the reader
        // refused for what it holds (image null). False: the reader does not
        // know the file; the window thread's makers may.
        bool decoded = false;
    };
    using Deliver = std::function<void(Result)>;

    explicit ThumbnailWorker(Deliver deliver) : deliver_(std::move(deliver)) {}
    ~ThumbnailWorker();
    ThumbnailWorker(const ThumbnailWorker&) = delete;
    ThumbnailWorker& operator=(const ThumbnailWorker&) = delete;

    // Queues the jobs after those still waiting.
    void Submit(std::vector<Job> jobs);
    // Drops the queue and ends the read of the job being decoded, which
    // is not delivered.
    void Cancel();

private:
    void Run();

    Deliver deliver_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool stop_ = false;
    // Asked by the picture read under way (under no lock): the worker ends,
    // or the job being decoded was cancelled.
    std::atomic<bool> ending_{false};
    std::atomic<bool> cancelled_{false};
    std::thread thread_;
};

}  // namespace file_select
