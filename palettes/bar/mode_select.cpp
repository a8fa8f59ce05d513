#include "palettes/bar/mode_select.h"

#include <QHBoxLayout>
#include <QToolButton>

#include "palettes/palette_texts.h"
#include "platform/cp932.h"

bool ModeSelectState::SetMode(int mode) {
    if (mode < kFirst || mode >= kFirst + kCount) return false;
    mode_ = mode;
    return true;
}

CModeSelectWnd::CModeSelectWnd(QWidget* parent) : QWidget(parent) {
    namespace T = VQ::Texts;
    const char* names[ModeSelectState::kCount] = {T::ModeBackground, T::ModeFrame, T::ModeShape, T::ModeText,
                                                  T::ModePreview,    T::ModeStart, T::ModeHelp};
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    for (int i = 0; i < ModeSelectState::kCount; ++i) {
        auto* button = new QToolButton(this);
        button->setText(QString::fromStdString(platform::Cp932ToUtf8(names[i])));
        button->setCheckable(i != ModeSelectState::kCount - 1);
        button->setMinimumWidth(56);
        const int mode = ModeSelectState::kFirst + i;
        connect(button, &QToolButton::clicked, this, [this, mode] { ApplyMode(mode); });
        row->addWidget(button);
        buttons_[static_cast<std::size_t>(i)] = button;
    }
    row->addStretch(1);
    Refresh();
}

QToolButton* CModeSelectWnd::Button(int mode) const {
    const int i = mode - ModeSelectState::kFirst;
    return i >= 0 && i < ModeSelectState::kCount ? buttons_[static_cast<std::size_t>(i)] : nullptr;
}

void CModeSelectWnd::Refresh() {
    for (int i = 0; i < ModeSelectState::kCount; ++i) {
        const int mode = ModeSelectState::kFirst + i;
        QToolButton* button = buttons_[static_cast<std::size_t>(i)];
        button->setChecked(state_.Checked(mode));
        button->setEnabled(state_.Enabled(mode));
    }
}

void CModeSelectWnd::SetMode(int mode) {
    if (mode == 1596) return;  // the help button is no mode
    state_.SetMode(mode);
    Refresh();
}

bool CModeSelectWnd::ApplyMode(int mode) {
    if (mode == 1596) {
        if (onApply) onApply(mode);
        Refresh();
        return false;
    }
    const bool changed = mode != state_.Mode();
    SetMode(mode);
    if (onApply) onApply(mode);
    return changed;
}
