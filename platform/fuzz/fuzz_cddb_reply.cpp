// The disc-title database client over any server bytes (greeting, query
// and read answers as one stream): it answers, never reads past them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/cddb_client.h"

namespace {

// Plays the fuzz input back as everything the server says, answering every request from the same
// byte stream.
class BytesLink : public platform::CddbLink {
public:
    BytesLink(const std::uint8_t* data, std::size_t size) {
        splitter_.Feed(std::string_view(reinterpret_cast<const char*>(data), size));
    }
    // Requests are dropped: the replies do not depend on what the client sends.
    platform::LinkStatus SendLine(std::string_view) override { return platform::LinkStatus::Ok; }
    platform::LinkStatus ReadLine(std::string& line) override {
        if (splitter_.Next(line)) return platform::LinkStatus::Ok;
        // Once the lines run out with no error, this reports Closed so the fetch sees the end of
        // the stream; any other splitter status is passed on as it is.
        return splitter_.status() == platform::LinkStatus::Ok ? platform::LinkStatus::Closed : splitter_.status();
    }

private:
    platform::CddbLineSplitter splitter_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A fixed two-track audio disc: the tracks start at 0 and 750 and the lead-out is at 1500, so
    // each track spans 750.
    platform::DiscToc toc;
    toc.lastTrack = 2;
    toc.starts = {0, 750};
    toc.audio = {true, true};
    toc.leadOut = 1500;
    BytesLink link(data, size);
    platform::CddbEntry entry;
    // The entry is touched only when the fetch reports success.
    if (platform::CddbFetch(link, toc, entry) == platform::CddbStatus::Ok) {
        (void)entry.discTitle.size();
        (void)entry.trackTitles.size();
    }
    return 0;
}
