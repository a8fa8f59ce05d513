/*
 * Pen-drawing dialog that builds the type and direction lists and the amount and size parameters
 * over one static record, shared by every dialog instance and every list callback. A list choice
 * is written straight into its field, and then a preview is requested. ShowLists copies the record
 * back into the lists without that feedback. It runs after the defaults are copied in and after
 * the base dialog's own initialisation.
 */
#include "artfilters/filters/filter_gpen_dlg.h"

#include <algorithm>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>

#include "artfilters/artfilters_texts.h"
#include "ui/qt_text.h"

// One record for the whole process, starting at the defaults. The two lists write fields 1 and 4
// of it.
std::int32_t* FilterGPenDlg::SharedRecord() {
    static std::int32_t record[kGPenRecordFields] = {kGPenDefaults[0], kGPenDefaults[1], kGPenDefaults[2],
                                                     kGPenDefaults[3], kGPenDefaults[4]};
    return record;
}

// A second record, also starting at the defaults, that is handed to the base dialog separately
// from the working one.
std::int32_t* FilterGPenDlg::SharedLastPreviewed() {
    static std::int32_t record[kGPenRecordFields] = {kGPenDefaults[0], kGPenDefaults[1], kGPenDefaults[2],
                                                     kGPenDefaults[3], kGPenDefaults[4]};
    return record;
}

FilterGPenDlg::FilterGPenDlg(QWidget* parent)
    : CFilterDialog(kTemplateId, parent, SharedRecord(), SharedLastPreviewed(), kGPenRecordFields) {
    namespace T = VQ::Texts;
    setWindowTitle(UiText(T::GPenDlgTitle));
    QGridLayout* grid = ParameterLayout();
    // A list in the parameter grid: its field takes the selected index.
    const auto addList = [&](const char* label, int id, int field, std::initializer_list<const char*> items) {
        const int row = grid->rowCount();
        grid->addWidget(new QLabel(UiText(label), this), row, 0);
        auto* list = new QComboBox(this);
        list->setObjectName(QString::number(id));
        for (const char* text : items) list->addItem(UiText(text));
        grid->addWidget(list, row, 1, 1, 2);
        connect(list, &QComboBox::currentIndexChanged, this, [this, field](int index) {
            // Qt reports -1 when a list has no selection, and that value is not stored.
            if (index < 0) return;
            SharedRecord()[field] = index;
            RequestPreview();
        });
        return list;
    };
    type_ = addList(T::GPenDlgType, 3830, 1, {T::GPenType0, T::GPenType1});
    AddIntParameter(T::GPenDlgAmount, 2, kGPenAmountMin, kGPenAmountMax, 3833, 3832, 3);
    AddIntParameter(T::GPenDlgSize, 3, kGPenSizeMin, kGPenSizeMax, 3835, 3834, 3);
    direction_ = addList(T::GPenDlgDirection, 3836, 4,
                         {T::GPenDirection0, T::GPenDirection1, T::GPenDirection2, T::GPenDirection3});
}

void FilterGPenDlg::SetDefaults() {
    std::copy(std::begin(kGPenDefaults), std::end(kGPenDefaults), SharedRecord());
    ShowLists();
}

void FilterGPenDlg::ClampRecord() { ClampGPenRecord(SharedRecord()); }

void FilterGPenDlg::OnInitDialog() {
    CFilterDialog::OnInitDialog();
    ShowLists();
}

void FilterGPenDlg::ShowLists() {
    // Blocking signals keeps setCurrentIndex from writing back into the record and asking for a
    // preview. Clamping shows a valid item for an out-of-range field without changing the record.
    const QSignalBlocker blockType(type_), blockDirection(direction_);
    type_->setCurrentIndex(std::clamp(SharedRecord()[1], 0, 1));
    direction_->setCurrentIndex(std::clamp(SharedRecord()[4], 0, 3));
}
