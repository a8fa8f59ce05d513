#pragma once
// Printing a label sheet on a Qt printer: the printer's geometry at its
// resolution, the default printer (the CUPS default, or a PDF file in the
// documents folder on a machine without printers, so printing always
// works), the print dialog of the sheet, and the job itself. The label
// view's print steps and the command line call these; the drawing is the
// page loop of print_data.h on the printer's painter.
//
// Copies are printed by the loop (the device is always asked for one), so a
// printer that also makes copies never gives n x n.
#include <functional>
#include <string>
#include <vector>

#include "sheets/print_data.h"

class QPrinter;
class QPrintDialog;
class QWidget;

// Physical page from fullRectPixels, printing offset from the top-left of
// paintRectPixels, both at the printer's resolution.
PrinterGeometry GeometryOf(QPrinter& printer);

// The PDF file printing falls back to: the documents folder's
// "<stem>.pdf" (a real path).
std::string PdfFallbackPath();

enum class PrinterChoice { Printer, PdfFallback, UnknownPrinter };
// Points the printer at the named printer (UTF-8; empty for the default).
// Without printers on the machine, the default is a PDF file of the
// sheet's paper size, whole page printable, at pdfResolution; a name that
// is not a printer answers UnknownPrinter and leaves the printer alone.
PrinterChoice ChoosePrinter(QPrinter& printer, const std::string& name, const LFBaseData* sheet,
                            int pdfResolution = 300);

// The dialog as the sheet needs it: pages 1 to 1 and no page numbers for a
// free layout, 1 to 65535 for a grid; no print-to-file box while a printer
// exists; the Japanese texts where Qt's dialog has the control.
void ConfigurePrintDialog(QPrintDialog& dialog, const PrintSetup& setup);
// The pages and copies the printer was set to (the device's own copy count
// becomes 1). "All pages" of a grid is its first page; a range is kept
// within 1..65535.
PrintRun TakePrintRun(QPrinter& printer, const PrintSetup& setup);

// What a job left out: label positions whose picture memory did not allow,
// the labels (numbers less one) whose damaged data could not be drawn, and
// whether the job was refused because no label at all could be drawn.
struct PrintOutcome {
    int unprinted = 0;
    std::vector<int> damagedLabels;
    bool refused = false;
    // Why a print file could not be put in place (errno), 0 when none,
    // and that file (a real path).
    int fileError = 0;
    std::string file;
    // Damaged labels would have been left out and the job was not let go.
    bool declined = false;
};

// Asked, before a job that leaves damaged labels out goes anywhere, whether
// the other labels print alone; false cancels the job (nothing is written
// or sent).
using LeaveOutQuestion = std::function<bool(const std::vector<int>& damagedLabels)>;

// 0 when the PDF file open at descriptor is whole as its writer finished
// it: it ends with "%%EOF" after a "startxref" whose offset lies in the
// file and holds the cross-reference table, whose entries each point at
// their object and are followed by the trailer. Else why it is not (errno:
// ENOSPC when its disk has next to no room left, EFBIG when it stands at
// the process's file size limit, else EIO).
int UnfinishedPdfError(int descriptor);

// The whole job on the printer: job data, every page, job data freed.
// Answers the pages sent, or -1 when the printer could not start or failed,
// or when nothing could be drawn of labels that have designs. A print file
// (PDF) is written aside in its folder, checked whole and put in place of
// the old one only then, so a failed print leaves the old file whole. A job
// that drew some labels but met damaged ones asks leaveOut before anything
// goes (without a question: the job goes, the labels named in the outcome).
int PrintLabelSheet(CLabelFormData* sheet, const PrintAdjustment& adjustment, QPrinter& printer,
                    const PrintRun& run, const InsideOnlyRule& rule, PrintOutcome* outcome = nullptr,
                    const LeaveOutQuestion& leaveOut = {});
// The message of a job's outcome (CP932): the failure (naming the print
// file it could not write), or the labels left out and why; empty when there
// is nothing to tell. A remedy (CP932: what the user can do about damaged
// labels) follows their line.
std::string PrintOutcomeMessage(const PrintOutcome& outcome, bool failed, const std::string& remedy = {});

// The question of a job that would leave damaged labels out, through the
// host's yes/no box (a run without windows writes it on standard error and
// answers no).
bool AskToLeaveOut(const std::vector<int>& damagedLabels);

// Command 57607: the print dialog, then the job. False when cancelled,
// when the sheet has no design or when printing failed (told to the user).
bool PrintWithDialog(QWidget* parent, CLabelFormData* sheet, const PrintAdjustment& adjustment);
// Command 57608 and the command line's print and print-to: no dialog, the
// default or the named printer. 0 when printed; 1 when the printer is
// unknown, when damaged labels would be left out and that was not agreed,
// or when printing failed (told to the user through the host, without
// naming the window's menus: the command line has none). Windowless (the
// command line) nobody can be asked: a sheet with damaged labels is not
// printed, and the message says how to print the others.
int PrintDirect(CLabelFormData* sheet, const PrintAdjustment& adjustment, const std::string& printerName,
                bool windowless = false);
