/*
 * Opens a named file as an OLE compound file through libgsf and answers for it through the
 * CompoundFile and CompoundStream interfaces. Open first makes sure the path is a regular file,
 * checking it on the descriptor itself, then hands the descriptor to libgsf. It wraps the msole
 * root in GsfCompoundFile, which opens children of the root by name as streams or reads a
 * property-set child into a map from ids to strings. GsfPtr gives each GObject reference to a
 * unique_ptr, so dropping the wrapper releases it. InitGsfOnce must run before any libgsf call; it
 * initialises the library and silences its logging once per process.
 */
#include "platform/compound_file.h"

#include <gsf/gsf.h>
#include <gsf/gsf-doc-meta-data.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-meta-names.h>
#include <gsf/gsf-msole-utils.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace platform {
namespace {

// Drops one GObject reference, so each pointer placed in a GsfPtr must own one.
struct ObjectUnref {
    void operator()(void* object) const {
        if (object) g_object_unref(object);
    }
};
template <typename T>
using GsfPtr = std::unique_ptr<T, ObjectUnref>;

// libgsf reports what it finds wrong in a damaged file on standard error,
// a line per fault; the program refuses such a file with its own message.
void DropGsfMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void InitGsfOnce() {
    static std::once_flag once;
    // call_once keeps two threads that open files at the same time from running the set-up twice.
    std::call_once(once, [] {
        gsf_init();
        const auto levels =
            static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION);
        for (const char* domain : {"libgsf", "libgsf:msole"}) g_log_set_handler(domain, levels, DropGsfMessage, nullptr);
    });
}

class GsfStream final : public CompoundStream {
public:
    explicit GsfStream(GsfInput* input) : input_(input) {}
    // Asks libgsf for no more than remains in the stream. For example, with 10 bytes left and n =
    // 4096 it reads 10 and answers 10. It answers 0 at the end, for n = 0, and when the read
    // fails.
    std::size_t Read(void* destination, std::size_t n) override {
        const gsf_off_t left = gsf_input_remaining(input_.get());
        if (left <= 0 || n == 0) return 0;
        const std::size_t take = static_cast<std::size_t>(std::min<gsf_off_t>(left, static_cast<gsf_off_t>(n)));
        if (!gsf_input_read(input_.get(), take, static_cast<guint8*>(destination))) return 0;
        return take;
    }
    // A negative size or position from libgsf comes back as 0.
    std::uint64_t Size() const override {
        const gsf_off_t size = gsf_input_size(input_.get());
        return size > 0 ? static_cast<std::uint64_t>(size) : 0;
    }
    std::uint64_t Position() const override {
        const gsf_off_t pos = gsf_input_tell(input_.get());
        return pos > 0 ? static_cast<std::uint64_t>(pos) : 0;
    }

private:
    GsfPtr<GsfInput> input_;
};

// libgsf names the standard properties; these are the ones kept, by id.
struct NamedProperty {
    int id;
    const char* name;
};
// The header's property ids paired with the libgsf names they are looked up by; Author is read as
// the creator and Comments as the description.
constexpr NamedProperty kSummaryNames[] = {
    {kPidTitle, GSF_META_NAME_TITLE},       {kPidSubject, GSF_META_NAME_SUBJECT},
    {kPidAuthor, GSF_META_NAME_CREATOR},    {kPidKeywords, GSF_META_NAME_KEYWORDS},
    {kPidComments, GSF_META_NAME_DESCRIPTION},
};
constexpr NamedProperty kDocSummaryNames[] = {
    {kPidCategory, GSF_META_NAME_CATEGORY},
    {kPidManager, GSF_META_NAME_MANAGER},
    {kPidCompany, GSF_META_NAME_COMPANY},
};

class GsfCompoundFile final : public CompoundFile {
public:
    explicit GsfCompoundFile(GsfInfile* root) : root_(root) {}

    std::unique_ptr<CompoundStream> OpenStream(std::string_view name) override {
        GsfInput* child = OpenChild(name);
        if (!child) return nullptr;
        // A child with a child count of zero or more is treated as a storage and refused. The
        // reference taken by OpenChild is dropped here because no wrapper owns it.
        if (GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
            g_object_unref(child);  // a storage, not a stream
            return nullptr;
        }
        return std::make_unique<GsfStream>(child);
    }

    std::optional<std::map<int, std::string>> ReadPropertyStrings(std::string_view name) override {
        GsfPtr<GsfInput> input(OpenChild(name));
        if (!input) return std::nullopt;
        GsfPtr<GsfDocMetaData> meta(gsf_doc_meta_data_new());
        // A failed parse frees its error and answers nullopt, as for an absent stream.
        if (GError* error = gsf_doc_meta_data_read_from_msole(meta.get(), input.get())) {
            g_error_free(error);
            return std::nullopt;
        }
        // The document-summary stream's name selects the second table; any other name is read with
        // the summary table.
        const bool isDocSummary = name == kDocumentSummaryStream;
        std::map<int, std::string> strings;
        // Only properties that libgsf holds as strings are kept. A null string is stored as an
        // empty one.
        auto keep = [&](const NamedProperty& property) {
            GsfDocProp* prop = gsf_doc_meta_data_lookup(meta.get(), property.name);
            if (!prop) return;
            const GValue* value = gsf_doc_prop_get_val(prop);
            if (value && G_VALUE_HOLDS_STRING(value)) {
                const char* text = g_value_get_string(value);
                strings[property.id] = text ? text : "";
            }
        };
        if (isDocSummary) {
            for (const NamedProperty& p : kDocSummaryNames) keep(p);
        } else {
            for (const NamedProperty& p : kSummaryNames) keep(p);
        }
        return strings;
    }

private:
    GsfInput* OpenChild(std::string_view name) {
        // A string_view need not end with a zero, and libgsf wants a C string, so the name is
        // copied first.
        const std::string zeroEnded(name);
        return gsf_infile_child_by_name(root_.get(), zeroEnded.c_str());
    }

    GsfPtr<GsfInfile> root_;
};

}  // namespace

std::unique_ptr<CompoundFile> CompoundFile::Open(const std::string& realPath) {
    InitGsfOnce();
    // Only a regular file: a device or a FIFO named by a file would be read
    // forever. Opened without waiting for a FIFO's writer, checked on the
    // descriptor itself, then handed over.
    const int fd = ::open(realPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    // From here the descriptor belongs to the FILE, so later failures close the stream, not the
    // descriptor.
    std::FILE* stream = ::fdopen(fd, "rb");
    if (!stream) {
        ::close(fd);
        return nullptr;
    }
    GsfPtr<GsfInput> input(gsf_input_stdio_new_FILE(realPath.c_str(), stream, FALSE));
    if (!input) {
        std::fclose(stream);
        return nullptr;
    }
    GError* error = nullptr;
    // A file that is not a compound file gives a null root, and the answer is null as for a
    // missing file.
    GsfInfile* root = gsf_infile_msole_new(input.get(), &error);
    if (error) g_error_free(error);
    if (!root) return nullptr;
    return std::make_unique<GsfCompoundFile>(root);
}

}  // namespace platform
