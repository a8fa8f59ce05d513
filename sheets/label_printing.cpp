#include "sheets/label_printing.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string_view>

#include "document/document_texts.h"
#include "document/label_sheet_file.h"
#include "document/label_sheet_model.h"
#include "document/safe_save.h"
#include "platform/atomic_file.h"
#include "engine/core/host_service.h"
#include "engine/core/vq_global.h"
#include "platform/cp932.h"
#include "platform/folders.h"
#include "platform/win_path.h"
#include "sheets/my_print_dialog.h"
#include "sheets/print_texts.h"
#include "ui/wdc.h"

namespace {

QString Ui(const char* cp932) { return QString::fromStdString(platform::Cp932ToUtf8(cp932)); }

void TellUser(const char* cp932) { VQ::VQGlobal::InfoBox(cp932); }

// The printer's pages as the page loop's target.
class PrinterPages : public PrintPageTarget {
public:
    PrinterPages(QPrinter& printer, QPainter& painter) : printer_(printer), dc_(painter) {}
    VQ::DCBase& PageDC() override { return dc_; }
    bool NextPage() override { return printer_.newPage(); }

private:
    QPrinter& printer_;
    VQ::WDC dc_;
};

// Object names of the controls in Qt's own print dialog.
struct DialogText {
    const char* objectName;
    const char* text;
};

}  // namespace

PrinterGeometry GeometryOf(QPrinter& printer) {
    PrinterGeometry g;
    const int res = printer.resolution();
    const QPageLayout layout = printer.pageLayout();
    const QRect full = layout.fullRectPixels(res);
    const QRect paint = layout.paintRectPixels(res);
    g.resolutionX = g.resolutionY = res;
    g.pageWidth = full.width();
    g.pageHeight = full.height();
    if (!printer.fullPage()) {
        g.offsetX = paint.left() - full.left();
        g.offsetY = paint.top() - full.top();
    }
    return g;
}

std::string PdfFallbackPath() {
    const std::string system = platform::JoinPath(platform::DocumentsFolder(),
                                                  std::string(VQ::Texts::PrintPdfFileStem) + ".pdf");
    return platform::ToRealPath(system).value_or(std::string());
}

PrinterChoice ChoosePrinter(QPrinter& printer, const std::string& name, const LFBaseData* sheet, int pdfResolution) {
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    if (!name.empty()) {
        for (const QPrinterInfo& info : printers)
            if (info.printerName() == QString::fromStdString(name)) {
                printer.setPrinterName(info.printerName());
                return PrinterChoice::Printer;
            }
        return PrinterChoice::UnknownPrinter;
    }
    if (!printers.isEmpty()) {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        printer.setPrinterName(info.isNull() ? printers.first().printerName() : info.printerName());
        return PrinterChoice::Printer;
    }
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(PdfFallbackPath()));
    printer.setResolution(pdfResolution);
    printer.setFullPage(true);
    if (sheet && sheet->paperWidth > 0 && sheet->paperHeight > 0 && sheet->paperWidth < 10000 &&
        sheet->paperHeight < 10000) {
        // The paper upright, as the job prints it.
        const float w = sheet->placement == 1 || sheet->placement == 3 ? sheet->paperHeight : sheet->paperWidth;
        const float h = sheet->placement == 1 || sheet->placement == 3 ? sheet->paperWidth : sheet->paperHeight;
        printer.setPageSize(QPageSize(QSizeF(w, h), QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    }
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    return PrinterChoice::PdfFallback;
}

void ConfigurePrintDialog(QPrintDialog& dialog, const PrintSetup& setup) {
    dialog.setWindowTitle(Ui(VQ::Texts::PrintDialogTitle));
    // Setting the page limits turns the range option on: limits first.
    dialog.setMinMax(setup.minPage, setup.maxPage);
    QAbstractPrintDialog::PrintDialogOptions options = dialog.options();
    options &= ~(QAbstractPrintDialog::PrintSelection | QAbstractPrintDialog::PrintCurrentPage);
    // Without a printer the PDF file is the only place to print to.
    if (!QPrinterInfo::availablePrinters().isEmpty()) options &= ~QAbstractPrintDialog::PrintToFile;
    if (setup.pageNumbers)
        options |= QAbstractPrintDialog::PrintPageRange;
    else
        options &= ~QAbstractPrintDialog::PrintPageRange;
    options |= QAbstractPrintDialog::PrintCollateCopies;
    dialog.setOptions(options);
    dialog.setPrintRange(QAbstractPrintDialog::AllPages);
    const DialogText texts[] = {
        {"printerGroup", VQ::Texts::PrintPrinterGroup}, {"label", VQ::Texts::PrintPrinterName},
        {"properties", VQ::Texts::PrintProperties},     {"gbPrintRange", VQ::Texts::PrintRangeGroup},
        {"printAll", VQ::Texts::PrintRangeAll},         {"printRange", VQ::Texts::PrintRangePages},
        {"gbCopies", VQ::Texts::PrintCopiesGroup},      {"collate", VQ::Texts::PrintCollate},
    };
    for (const DialogText& t : texts) {
        QWidget* w = dialog.findChild<QWidget*>(t.objectName);
        if (auto* box = qobject_cast<QGroupBox*>(w)) box->setTitle(Ui(t.text));
        if (auto* button = qobject_cast<QAbstractButton*>(w)) button->setText(Ui(t.text));
        if (auto* label = qobject_cast<QLabel*>(w)) label->setText(Ui(t.text));
    }
    // Generic label names repeat across the dialog's pages: the copies
    // label is the one that names the copies box.
    if (QWidget* copies = dialog.findChild<QWidget*>("copies"))
        for (QLabel* label : dialog.findChildren<QLabel*>())
            if (label->buddy() == copies) label->setText(Ui(VQ::Texts::PrintCopies));
}

PrintRun TakePrintRun(QPrinter& printer, const PrintSetup& setup) {
    PrintRun run;
    run.copies = std::max(printer.copyCount(), 1);
    printer.setCopyCount(1);
    if (setup.pageNumbers && printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        run.fromPage = std::clamp(printer.fromPage(), 1, kMaxGridPages);
        run.toPage = std::clamp(std::max(printer.toPage(), run.fromPage), 1, kMaxGridPages);
    }
    return run;
}

namespace {

// A print file written aside in its folder: the printer writes the
// temporary file, which replaces the target only once the job is complete.
class PrintFileAside {
public:
    explicit PrintFileAside(QPrinter& printer) : printer_(printer) {
        if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty()) return;
        target_ = printer.outputFileName();
        const std::string real = platform::SaveTarget(target_.toStdString());
        if (real.empty()) {
            error_ = ELOOP;
            return;
        }
        temporary_ = std::make_unique<platform::SaveTemporary>(real);
        if (!temporary_->IsOpen() || !temporary_->TakeTargetMode()) {
            error_ = temporary_->Error() ? temporary_->Error() : errno;
            return;
        }
        printer.setOutputFileName(QString::fromStdString(temporary_->ReopenPath()));
    }
    // The printer names its own file again; an uncommitted temporary goes.
    ~PrintFileAside() {
        if (!target_.isEmpty()) printer_.setOutputFileName(target_);
    }
    PrintFileAside(const PrintFileAside&) = delete;
    PrintFileAside& operator=(const PrintFileAside&) = delete;

    // 0 when the printer may start.
    int Error() const { return error_; }
    // The file the print replaces (a real path), empty for a printer.
    std::string Target() const { return target_.toStdString(); }
    // Puts the file in place once it is whole (the printer reports no
    // failed write: a full disk leaves it short); 0 or errno.
    int Commit() {
        if (!temporary_) return 0;
        if (const int error = UnfinishedPdfError(temporary_->Descriptor()); error != 0) return error;
        return temporary_->Commit();
    }

private:
    QPrinter& printer_;
    QString target_;
    std::unique_ptr<platform::SaveTemporary> temporary_;
    int error_ = 0;
};

// Bytes of the file at offset, fewer at its end; empty on a read error.
std::string ReadAt(int descriptor, std::int64_t offset, std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t have = 0;
    while (have < count) {
        const ssize_t got = ::pread(descriptor, bytes.data() + have, count - have, static_cast<off_t>(offset + have));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        have += static_cast<std::size_t>(got);
    }
    bytes.resize(have);
    return bytes;
}

bool IsSpace(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

// A decimal number at text[at] (after blanks); at moves past it. -1 when none.
std::int64_t NumberAt(std::string_view text, std::size_t& at) {
    while (at < text.size() && IsSpace(text[at])) ++at;
    std::int64_t value = 0;
    std::size_t digits = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 15; ++at, ++digits)
        value = value * 10 + (text[at] - '0');
    return digits > 0 ? value : -1;
}

// Why a PDF file stopped short: its writer hears nothing of failed writes,
// so the cause is read off where the file stands.
int ShortFileCause(int descriptor, std::int64_t size) {
    constexpr unsigned long long kNextToNoRoom = 1 << 20;
    struct statvfs disk;
    if (::fstatvfs(descriptor, &disk) == 0) {
        const unsigned long long blocks = ::geteuid() == 0 ? disk.f_bfree : disk.f_bavail;
        if (blocks * disk.f_frsize < kNextToNoRoom) return ENOSPC;
    }
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<unsigned long long>(size) >= limit.rlim_cur)
        return EFBIG;
    return EIO;
}

// Whether the classic cross-reference table at offset lists every object
// where it stands and is followed by the trailer.
bool CrossReferenceHolds(int descriptor, std::int64_t offset, std::int64_t size) {
    constexpr std::size_t kHead = 64, kEntry = 20;
    const std::string head = ReadAt(descriptor, offset, kHead);
    if (head.compare(0, 4, "xref") != 0) return false;
    std::size_t at = 4;
    const std::int64_t first = NumberAt(head, at);
    const std::int64_t count = NumberAt(head, at);
    if (first < 0 || count < 1) return false;
    if (at < head.size() && head[at] == '\r') ++at;
    if (at >= head.size() || head[at] != '\n') return false;
    const std::int64_t entries = offset + static_cast<std::int64_t>(at) + 1;
    if (entries + count * static_cast<std::int64_t>(kEntry) > size) return false;
    const std::string table = ReadAt(descriptor, entries, static_cast<std::size_t>(count) * kEntry);
    if (table.size() != static_cast<std::size_t>(count) * kEntry) return false;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::string_view entry(table.data() + i * kEntry, kEntry);
        if (entry[17] != 'n') continue;  // a free entry
        std::size_t e = 0;
        const std::int64_t object = NumberAt(entry, e);
        if (object < 0 || object >= offset) return false;
        const std::string expected = std::to_string(first + i) + " 0 obj";
        if (ReadAt(descriptor, object, expected.size()) != expected) return false;
    }
    std::string after = ReadAt(descriptor, entries + count * static_cast<std::int64_t>(kEntry), 16);
    std::size_t skip = 0;
    while (skip < after.size() && IsSpace(after[skip])) ++skip;
    return after.compare(skip, 7, "trailer") == 0;
}

}  // namespace

int UnfinishedPdfError(int descriptor) {
    struct stat info;
    if (::fstat(descriptor, &info) != 0) return errno ? errno : EIO;
    const std::int64_t size = info.st_size;
    constexpr std::size_t kTail = 1024;
    const std::int64_t from = std::max<std::int64_t>(0, size - static_cast<std::int64_t>(kTail));
    std::string tail = ReadAt(descriptor, from, static_cast<std::size_t>(size - from));
    while (!tail.empty() && IsSpace(tail.back())) tail.pop_back();
    bool whole = size > 0 && ReadAt(descriptor, 0, 5) == "%PDF-" && tail.size() >= 5 &&
                 tail.compare(tail.size() - 5, 5, "%%EOF") == 0;
    if (whole) {
        const std::size_t mark = tail.rfind("startxref");
        std::size_t at = mark == std::string::npos ? tail.size() : mark + 9;
        const std::int64_t offset = NumberAt(tail, at);
        whole = offset > 0 && offset < size && CrossReferenceHolds(descriptor, offset, size);
    }
    return whole ? 0 : ShortFileCause(descriptor, size);
}

namespace {

std::string WithLabels(const char* pattern, const std::vector<int>& labels) {
    char text[512];
    std::snprintf(text, sizeof text, pattern, LabelNumbers(labels).c_str());
    return text;
}

}  // namespace

int PrintLabelSheet(CLabelFormData* sheet, const PrintAdjustment& adjustment, QPrinter& printer, const PrintRun& run,
                    const InsideOnlyRule& rule, PrintOutcome* outcome, const LeaveOutQuestion& leaveOut) {
    PrintOutcome local;
    PrintOutcome& out = outcome ? *outcome : local;
    out = PrintOutcome{};
    if (!sheet) return -1;
    printer.setCopyCount(1);
    std::unique_ptr<CPrintData> job(BeginPrinting(sheet, adjustment, GeometryOf(printer), rule));
    if (!job) return -1;
    PrintFileAside file(printer);
    if (file.Error() != 0) {
        out.fileError = file.Error();
        out.file = file.Target();
        return -1;
    }
    QPainter painter;
    if (!painter.begin(&printer)) return -1;
    PrinterPages pages(printer, painter);
    const int sent = RunPrintPages(*job, sheet->placedSheet, run, pages);
    out.unprinted = job->unprinted;
    out.damagedLabels = job->damagedLabels;
    // Not a page of nothing where labels were to be: no label could be drawn.
    out.refused = sent > 0 && job->drawn == 0 && (job->unprinted > 0 || !job->damagedLabels.empty());
    // Nothing has gone yet (the file is aside, the spooler has no job): the
    // user decides whether a sheet without its damaged labels goes.
    out.declined = !out.refused && sent > 0 && !out.damagedLabels.empty() && leaveOut && !leaveOut(out.damagedLabels);
    if (sent < 0 || out.refused || out.declined) {
        printer.abort();
        if (painter.isActive()) painter.end();
        return -1;
    }
    if (!painter.end()) return -1;
    if (const int error = file.Commit(); error != 0) {
        out.fileError = error;
        out.file = file.Target();
        return -1;
    }
    return sent;
}

std::string PrintOutcomeMessage(const PrintOutcome& outcome, bool failed, const std::string& remedy) {
    std::string text;
    const auto line = [&](const std::string& sentence) {
        if (!text.empty()) text += "\n";
        text += sentence;
    };
    // The file first, as every message of a file that was not written.
    if (failed && outcome.fileError != 0 && !outcome.file.empty())
        line(platform::Utf8ToCp932(outcome.file));
    if (failed) line(VQ::Texts::PrintFailed);
    if (failed && outcome.fileError != 0)
        if (const char* cause = FileErrorCause(outcome.fileError)) line(cause);
    if (!outcome.damagedLabels.empty()) {
        line(WithLabels(failed ? VQ::Texts::PrintCauseLabelsDamaged : VQ::Texts::PrintLabelsDamagedLeftOut,
                        outcome.damagedLabels));
        if (!remedy.empty()) line(remedy);
    }
    if (outcome.unprinted > 0) line(VQ::Texts::PrintLabelsLeftOut);
    return text;
}

bool AskToLeaveOut(const std::vector<int>& damagedLabels) {
    VQ::VQGlobal::Env* host = VQ::VQGlobal::GetHost();
    return host && host->YesNoBox(WithLabels(VQ::Texts::PrintLeaveOutQuestion, damagedLabels).c_str());
}

namespace {

// What a print tells once it went: labels left out for memory (the damaged
// ones were agreed to), and with sayWhere where a file went.
void TellPrinted(const PrintOutcome& outcome, QPrinter& printer, bool sayWhere) {
    PrintOutcome told = outcome;
    told.damagedLabels.clear();
    if (const std::string leftOut = PrintOutcomeMessage(told, false); !leftOut.empty()) TellUser(leftOut.c_str());
    // A file is no paper coming out of a printer: say where it went.
    if (sayWhere && printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        TellUser((std::string(VQ::Texts::PrintPdfWritten) + platform::Utf8ToCp932(printer.outputFileName().toStdString()))
                     .c_str());
}

}  // namespace

bool PrintWithDialog(QWidget* parent, CLabelFormData* sheet, const PrintAdjustment& adjustment) {
    const PrintSetup setup = PreparePrinting(sheet);
    if (!setup.hasDesign) return false;
    QPrinter printer(QPrinter::HighResolution);
    ChoosePrinter(printer, std::string(), sheet->placedSheet);
    CMyPrintDialog dialog(&printer, parent);
    ConfigurePrintDialog(dialog, setup);
    if (dialog.exec() != QDialog::Accepted) return false;
    const PrintRun run = TakePrintRun(printer, setup);
    PrintOutcome outcome;
    if (PrintLabelSheet(sheet, adjustment, printer, run, LoadInsideOnlyRule(), &outcome, AskToLeaveOut) < 0) {
        // Declined: the user has just said so; nothing more to tell.
        if (!outcome.declined)
            TellUser(PrintOutcomeMessage(outcome, true, DamagedLabelRemedyFor(*sheet, outcome.damagedLabels)).c_str());
        return false;
    }
    TellPrinted(outcome, printer, true);
    return true;
}

int PrintDirect(CLabelFormData* sheet, const PrintAdjustment& adjustment, const std::string& printerName,
                bool windowless) {
    const PrintSetup setup = PreparePrinting(sheet);
    QPrinter printer(QPrinter::HighResolution);
    if (ChoosePrinter(printer, printerName, sheet ? sheet->placedSheet : nullptr) == PrinterChoice::UnknownPrinter) {
        TellUser(VQ::Texts::PrintUnknownPrinter);
        return 1;
    }
    PrintRun run;
    run.copies = std::max(printer.copyCount(), 1);
    run.toPage = setup.minPage;
    PrintOutcome outcome;
    // Without a window the question has nobody to answer it: no, as a
    // script expects of a sheet it cannot print whole; the old print file
    // stays and the run ends with 1.
    const LeaveOutQuestion ask = windowless ? LeaveOutQuestion([](const std::vector<int>&) { return false; })
                                            : LeaveOutQuestion(AskToLeaveOut);
    if (PrintLabelSheet(sheet, adjustment, printer, run, LoadInsideOnlyRule(), &outcome, ask) < 0) {
        // Declined in the window: the user has just said so.
        if (!outcome.declined || windowless)
            TellUser(PrintOutcomeMessage(outcome, true, windowless ? VQ::Texts::PrintOthersInTheWindow : "").c_str());
        return 1;
    }
    TellPrinted(outcome, printer, false);
    return 0;
}
