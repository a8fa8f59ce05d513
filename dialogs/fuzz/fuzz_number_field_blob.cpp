// Feeds any bytes as a serial-number field's settings blob, as it arrives in
// ".vls" and ".vlb" files from others, to the reader that printing uses and
// to the field dialog's. Whatever the lengths and numbers claim: the texts
// lie inside the blob, the printed text keeps its number within the widths,
// the blob written back reads the same, and the printf format the dialog
// builds holds exactly one conversion of at most 8 digits.
#include <QApplication>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "dialogs/number_field_dlg.h"

namespace fuzz_number_field_blob {

// The conversions of a printf format ("%%" is a literal percent), and the
// largest width any of them asks for.
void ScanFormat(const std::string& format, int& conversions, long& widest) {
    conversions = 0;
    widest = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        if (i + 1 < format.size() && format[i + 1] == '%') {
            ++i;
            continue;
        }
        ++conversions;
        std::size_t j = i + 1;
        if (j < format.size() && format[j] == '0') ++j;
        long width = 0;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9' && width < 1000000)
            width = width * 10 + (format[j++] - '0');
        if (j >= format.size() || format[j] != 'd') std::abort();  // only "%d" forms
        if (width > widest) widest = width;
        i = j;
    }
}

// Made once and never destroyed: a static one would end after Qt's own
// statics at exit.
QApplication& App() {
    static int argc = 1;
    static char name[] = "fuzz_number_field_blob";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

}  // namespace fuzz_number_field_blob

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fuzz_number_field_blob;
    App();
    // A copy of exactly the blob's length: a read past it is caught.
    const std::vector<std::uint8_t> blob(data, data + size);

    // Printing's reader.
    NumberFieldSettings settings;
    const bool read = settings.LoadBlob(blob.data(), blob.size());
    if (read) {
        if (settings.prefix.size() + settings.suffix.size() > size) std::abort();
        if (settings.prefix.find('\0') != std::string::npos || settings.suffix.find('\0') != std::string::npos)
            std::abort();
        const std::size_t texts = settings.prefix.size() + settings.suffix.size();
        for (std::int64_t n : {std::int64_t{settings.start}, std::int64_t{settings.start} + 999,
                               std::int64_t{std::numeric_limits<std::int32_t>::min()} - 1}) {
            // The number's own digits and sign, padded to at most 8.
            if (settings.Format(n).size() > texts + 21) std::abort();
        }
        const std::vector<std::uint8_t> again = settings.SaveBlob();
        NumberFieldSettings reread;
        if (!reread.LoadBlob(again.data(), again.size())) std::abort();
        if (reread.prefix != settings.prefix || reread.suffix != settings.suffix || reread.start != settings.start ||
            reread.digits != settings.digits || reread.padding != settings.padding)
            std::abort();
    }

    // The field dialog's reader, as the edit command runs it.
    CNumberFieldDlg dialog;
    if (dialog.LoadBlob(blob.data(), blob.size()) != read) std::abort();
    std::string format;
    dialog.BuildFormat(format);
    int conversions = 0;
    long widest = 0;
    ScanFormat(format, conversions, widest);
    if (conversions != 1 || widest > kNumberFieldMaxDigits) std::abort();
    std::string start;
    dialog.FormatStart(start);
    if (start.size() > dialog.field.prefix.size() + dialog.field.suffix.size() + kNumberFieldMaxDigits + 1)
        std::abort();
    return 0;
}
