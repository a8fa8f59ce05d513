#pragma once
// The window side a label sheet asks for, answering nothing: the benchmarks
// read and write sheets without a window.

#include <memory>

#include "document/label_form.h"
#include "document/label_sheet_model.h"
#include "document/label_sheet_shell.h"

class BenchShell : public LabelSheetShell {
public:
    CLabelFormData* LabelSheet() override { return nullptr; }
    int CurrentLabel() override { return -1; }
    void SetCurrentLabelIndex(int) override {}
    void Relayout() override {}
    void InvalidateViewCaches() override {}
    void SetProgress(int, int) override {}
    void SetNoFramePrint(bool) override {}
    CLabelForm* LabelForm() override { return form.get(); }
    std::unique_ptr<CLabelForm> form;
};
