/*
 * Builds the emboss dialog on the direction-dial base, passing it two process-wide records, the
 * current one and the last previewed one, both seeded from the emboss defaults.
 */
#include "artfilters/filters/filter_emboss_dlg.h"

#include "artfilters/artfilters_texts.h"
#include "ui/qt_text.h"

// A function-local static, so every dialog shares this record and a chosen direction outlasts the
// dialog.
std::int32_t* FilterEmbossDlg::SharedRecord() {
    static std::int32_t record[kEmbossRecordFields] = {kEmbossDefaults[0], kEmbossDefaults[1]};
    return record;
}

std::int32_t* FilterEmbossDlg::SharedLastPreviewed() {
    static std::int32_t record[kEmbossRecordFields] = {kEmbossDefaults[0], kEmbossDefaults[1]};
    return record;
}

FilterEmbossDlg::FilterEmbossDlg(QWidget* parent)
    : DirectionFilterDialog(kTemplateId, parent, SharedRecord(), SharedLastPreviewed(), kEmbossRecordFields,
                            kEmbossDefaults) {
    setWindowTitle(UiText(VQ::Texts::EmbossDlgTitle));
    // Direction 0 points up, then clockwise in eighths of a turn.
    AddDirectionPicture({kDialId, 8, 96, 1, &EmbossDirectionAt, [](std::int32_t d) { return 45.0 * d; }});
}

void FilterEmbossDlg::ClampRecord() {
    ClampEmbossRecord(SharedRecord());
    // Runs after the clamp, so the dial only ever draws a direction in 0..7.
    ShowDirection();
}
