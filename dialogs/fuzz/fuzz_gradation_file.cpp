// Feeds arbitrary bytes to the gradation file reader and both editors' list
// rules. Whatever the counts claim, reading answers without a crash or a
// large allocation; a file that reads gives records whose stops match its
// values; what an editor keeps writes out and reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dialogs/gradation_list_model.h"
#include "dialogs/gradation_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace VQ;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    GradationFileData file;
    if (!ParseGradationFile(text, file)) return 0;
    for (const auto& values : file.sections) {
        GradationRecord record;
        if (RecordFromValues(values, record) &&
            static_cast<std::size_t>(record.stops.Count()) != (values.size() - 4) / 5)
            std::abort();
    }
    for (std::int32_t type : {GradationRecord::kTwoColour, GradationRecord::kFourColour}) {
        GradationListModel model(type);
        model.FillEmptyList();
        file.description = Texts::GradFileDescription;
        if (!model.ReadEntries(file, 1, GradationListModel::kDefaultLoad, nullptr)) std::abort();
        if (model.list.Count() < kGradationListLength) std::abort();
        GradationFileData again;
        if (!ParseGradationFile(model.WriteEntries(), again)) std::abort();
        if (again.sections.size() != static_cast<std::size_t>(model.InUseCount())) std::abort();
        for (std::size_t i = 0; i < again.sections.size(); ++i) {
            GradationRecord back;
            if (!RecordFromValues(again.sections[i], back) || !(back == model.list[static_cast<int>(i)]))
                std::abort();
        }
    }
    return 0;
}
