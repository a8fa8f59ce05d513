/*
 * Holds the installed shell; null until SetLabelSheetShell.
 */
#include "document/label_sheet_shell.h"

namespace {
LabelSheetShell* gShell = nullptr;
}

void SetLabelSheetShell(LabelSheetShell* shell) { gShell = shell; }

LabelSheetShell* GetLabelSheetShell() { return gShell; }
