#pragma once
// Clicks the file-selection tests share, here and in the program's tests:
// header only, so that any test program can use them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QListWidget>
#include <QTest>
#include <QWidget>

#include "files/file_select_frame.h"

namespace files_testing {

// A click on the row's item of the frame's list, as the user picks a file.
inline void ClickItem(file_select::FileSelectFrame& frame, int row) {
    QListWidget* list = frame.List();
    ASSERT_LT(row, list->count());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

// A click on the dialog's enabled button of the id.
template <class W>
void Click(QWidget& dialog, int id) {
    auto* w = dialog.findChild<W*>(QString::number(id));
    ASSERT_TRUE(w) << id;
    ASSERT_TRUE(w->isEnabled()) << id;
    w->click();
}

}  // namespace files_testing
