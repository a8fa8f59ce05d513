// The document's new, open, save, save-as, save prompt, discard prompt and
// title reset, against a recording frame and recording prompts.
#include "document/label_maker_doc.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "document/label_form.h"
#include "document/label_info.h"
#include "document/label_sheet_file.h"
#include "document/label_sheet_model.h"
#include "document/safe_save.h"
#include "document/testing/document_test_env.h"
#include "engine/layers/tiles/decode_ahead.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "platform/cp932.h"
#include "platform/testing/long_names.h"
#include "platform/win_path.h"

namespace label_maker_doc_test {

// Prompt texts arrive in CP932; converting them lets the expectations be written in UTF-8.
std::string Utf8(const std::string& s) { return platform::Cp932ToUtf8(s); }

// Records what the document asks of the frame; model is supplied by the fixture and may be set to
// null, while info is held by value, so SystemInfo never returns null.
class Frame : public DocumentFrame {
public:
    CLabelFormData* LabelSheet() override { return model; }
    CSystemInfoData* SystemInfo() override { return &info; }
    // viewBound goes false here and true again only in Relayout, so a test can tell whether the
    // view was bound again after being let go.
    void InvalidateViewCaches() override {
        ++invalidations;
        viewBound = false;
    }
    void Relayout() override { viewBound = true; }
    void SelectLabel(int index) override { selected.push_back(index); }
    void SetEditMode(int mode) override { modes.push_back(mode); }
    void AddRecentFile(const std::string& path) override { recent.push_back(path); }
    void ShowAllLayers() override { ++allLayers; }
    std::string DocumentDialogFolder() override { return firstFolder; }
    void DocumentSaved(const std::string& folder, const std::string& path) override {
        firstFolder = folder;
        lastSaved = path;
    }

    CLabelFormData* model = nullptr;
    CSystemInfoData info;
    int invalidations = 0, allLayers = 0;
    bool viewBound = true;
    std::vector<int> selected, modes;
    std::vector<std::string> recent;
    std::string firstFolder, lastSaved;
};

// Scripted answers: answer for YesNoCancel, ok for OkCancel, and choice for the save dialog, where
// an empty choice means cancelled.
class Prompts : public DocumentPrompts {
public:
    void Message(const char* text) override { messages.push_back(Utf8(text)); }
    Answer YesNoCancel(const char* text) override {
        questions.push_back(Utf8(text));
        return answer;
    }
    bool OkCancel(const char* text) override {
        questions.push_back(Utf8(text));
        return ok;
    }
    bool ChooseSaveFile(const char* title, const std::string& folder, const std::string& fileName,
                        std::string& chosen) override {
        // Each dialog is recorded as "title|folder|file name", with the title and file name
        // converted to UTF-8.
        dialogs.push_back(Utf8(title) + "|" + folder + "|" + Utf8(fileName));
        if (choice.empty()) return false;
        chosen = choice;
        return true;
    }
    std::vector<std::string> messages, questions, dialogs;
    Answer answer = Answer::Yes;
    bool ok = true;
    std::string choice;
};

class DocTest : public document_testing::DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        document_testing::WriteOutlineFiles(ProgramDir());
        form = std::make_unique<CLabelForm>();
        shell.form = form.get();
        model = std::make_unique<CLabelFormData>();
        // The model gets its sheet before the frame sees it, so LabelSheet has labels from the
        // first call on.
        model->SetUpSheet(nullptr, nullptr, true);
        shell.model = model.get();
        frame.model = model.get();
        // The trailing backslash matches the folder form SaveTo hands to DocumentSaved, so the
        // expected value does not change after a save.
        frame.firstFolder = Sys(DataDir()) + "\\";
    }
    std::string Sys(const std::filesystem::path& p) { return platform::ToSystemPath(p.string()); }
    std::string Path(const char* name) { return Sys(DataDir() / name); }
    // One pixel of label 0's first layer is changed, and the flag is also set by hand, so the
    // document counts as modified either way.
    void MarkDesign() {
        VQ::ChannelValues red;
        red.count = 3;
        red.values[0] = 0xFFFF;
        model->GetLabel(0)->tree->GetChild(0)->SetPixel({5, 5}, red, false);
        doc.SetModifiedFlag(true);
    }

    std::unique_ptr<CLabelForm> form;
    std::unique_ptr<CLabelFormData> model;
    Frame frame;
    Prompts prompts;
    CLabelMakerDoc doc{frame, prompts};
};

TEST_F(DocTest, SavingAnUntitledDocumentProposesTheUntitledNameAndRemembersTheFolder) {
    MarkDesign();
    prompts.choice = Path("first.vls");
    doc.OnFileSave();
    ASSERT_EQ(prompts.dialogs.size(), 1u);
    // With no path, OnFileSave uses the save title, the frame's first dialog folder and the
    // untitled file name.
    EXPECT_EQ(prompts.dialogs[0], "上書き保存|" + frame.firstFolder + "|新規作成.vls");
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetPathName(), Path("first.vls"));
    EXPECT_EQ(Utf8(doc.GetTitle()), "first.vls");
    EXPECT_EQ(frame.lastSaved, Path("first.vls"));
    // SaveTo adds a backslash only when the folder lacks one, so the remembered folder stays the
    // same.
    EXPECT_EQ(frame.firstFolder, Sys(DataDir()) + "\\");
    EXPECT_EQ(frame.recent, std::vector<std::string>{Path("first.vls")});

    // A titled document saves without asking; Save As asks with its title.
    MarkDesign();
    doc.OnFileSave();
    // A titled document saves to path_ without a dialog, so the count stays at one.
    EXPECT_EQ(prompts.dialogs.size(), 1u);
    EXPECT_FALSE(doc.IsModified());
    // An empty choice cancels the dialog, but the call is still recorded.
    prompts.choice.clear();
    doc.OnFileSaveAs();
    ASSERT_EQ(prompts.dialogs.size(), 2u);
    // Save As proposes the current file's folder (taken with FolderPart, without a trailing
    // backslash) and its file name.
    EXPECT_EQ(prompts.dialogs[1], "名前を付けて保存|" + Sys(DataDir()) + "|first.vls");
}

TEST_F(DocTest, AFailedSaveIsToldAndKeepsTheModifiedFlagAndTheOldPath) {
    prompts.choice = Path("kept.vls");
    MarkDesign();
    doc.OnFileSaveAs();
    const auto before = document_testing::ReadAll(DataDir() / "kept.vls");
    MarkDesign();
    // With the save capacity set to 0 the write fails; the writer tells the user itself, and the
    // old file keeps its bytes.
    SetSaveCapacityForTesting(0);
    doc.OnFileSave();
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_TRUE(doc.IsModified());
    // OnSaveDocument failed, so SaveTo returned before SetPathName and the path is the old one.
    EXPECT_EQ(doc.GetPathName(), Path("kept.vls"));
    EXPECT_EQ(document_testing::ReadAll(DataDir() / "kept.vls"), before);

    // A model the writer refuses outright is told here, not silently.
    SetSaveCapacityForTesting(-1);
    // With no model, OnSaveDocument stops at its first check and reports SaveFailed through the
    // prompts, not the writer.
    frame.model = nullptr;
    EXPECT_FALSE(doc.OnSaveDocument(Path("other.vls")));
    EXPECT_EQ(prompts.messages, std::vector<std::string>{"書き込みに失敗しました。"});
}

TEST_F(DocTest, AFailedOpenKeepsPathFlagAndModel) {
    prompts.choice = Path("good.vls");
    MarkDesign();
    doc.OnFileSaveAs();
    MarkDesign();
    // Four bytes of the magic text: too short to be a sheet, so the reader refuses it.
    document_testing::WriteAll(DataDir() / "bad.vls", {'V', 'e', 'l', 'q'});
    VQ::FBitmapRoot* tree = model->GetLabel(0)->tree;
    const std::size_t selections = frame.selected.size();
    EXPECT_FALSE(doc.OnOpenDocument(Path("bad.vls")));
    EXPECT_EQ(doc.GetPathName(), Path("good.vls"));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(model->GetLabel(0)->tree, tree);
    // Selection and edit mode are changed only after a successful read.
    EXPECT_EQ(frame.selected.size(), selections);  // a refused file leaves the window as it was
    EXPECT_TRUE(frame.modes.empty());
    // The frame's caches were invalidated during the attempt, and viewBound shows the view was
    // bound again afterwards.
    EXPECT_GT(frame.invalidations, 0);
    EXPECT_TRUE(frame.viewBound) << "the view was let go of and never bound again";

    EXPECT_TRUE(doc.OnOpenDocument(Path("good.vls")));
    EXPECT_FALSE(doc.IsModified());
    // A successful open switches to kBackgroundMode (1590) and shows all layers once.
    EXPECT_EQ(frame.modes, std::vector<int>{1590});
    EXPECT_EQ(frame.allLayers, 1);
}

// Opening a file starts decoding the packed blocks of layers off the block
// grid; the pixels read are the ones saved, and a new document stops it.
TEST_F(DocTest, OpeningDecodesAheadTheLayersOffTheGrid) {
    VQ::FBitmap* layer = model->GetLabel(0)->tree->GetChild(0);
    VQ::ChannelValues shade;
    shade.count = 3;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            // The values vary with x, y and channel and are masked to 16 bits, so almost every
            // sampled pixel differs from its neighbours.
            for (int c = 0; c < 3; ++c) shade.values[c] = static_cast<std::uint16_t>((x * 150 + y * 90 + c * 7000) & 0xFFFF);
            layer->SetPixel({x, y}, shade, false);
        }
    // An offset of {37, 21} moves the layer off the block grid, which is where decoding ahead
    // applies.
    layer->offset = {37, 21};
    std::vector<std::uint16_t> before;
    VQ::ChannelValues got;
    // Channel 1 is sampled every 13th row and every 17th column, before the save and again after
    // the open.
    for (int y = 0; y < 200; y += 13)
        for (int x = 0; x < 300; x += 17) {
            layer->GetPixel({x, y}, got);
            before.push_back(got.values[1]);
        }
    prompts.choice = Path("shaded.vls");
    doc.OnFileSaveAs();
    ASSERT_TRUE(doc.OnOpenDocument(Path("shaded.vls")));
    // With no default threads StartDecodeAhead starts nothing, so the job check applies only when
    // threads exist.
    if (VQ::DecodeAhead::DefaultThreads() > 0) {
        ASSERT_NE(doc.DecodingAhead(), nullptr);
        EXPECT_GT(doc.DecodingAhead()->Jobs(), 0);
    }
    VQ::FBitmap* opened = model->GetLabel(0)->tree->GetChild(0);
    EXPECT_EQ(opened->offset.x, 37);
    std::vector<std::uint16_t> after;
    for (int y = 0; y < 200; y += 13)
        for (int x = 0; x < 300; x += 17) {
            opened->GetPixel({x, y}, got);
            after.push_back(got.values[1]);
        }
    EXPECT_EQ(after, before);
    // OnNewDocument calls DeleteContents, which drops the decoding.
    doc.OnNewDocument();
    EXPECT_EQ(doc.DecodingAhead(), nullptr);
}

TEST_F(DocTest, SavePromptAnswers) {
    EXPECT_TRUE(doc.SaveModified());  // not modified: no question
    EXPECT_TRUE(prompts.questions.empty());
    MarkDesign();
    prompts.answer = DocumentPrompts::Answer::Cancel;
    EXPECT_FALSE(doc.SaveModified());
    // With no path, PromptName gives the untitled text.
    EXPECT_EQ(prompts.questions.back(), "新規作成 への変更を保存しますか?");
    prompts.answer = DocumentPrompts::Answer::No;
    // No lets the caller go on without saving; the document stays modified.
    EXPECT_TRUE(doc.SaveModified());
    prompts.answer = DocumentPrompts::Answer::Yes;
    prompts.choice.clear();  // the save-as dialog cancelled cancels the close
    // Yes with the dialog cancelled: ChooseFileName fails, so SaveModified returns false.
    EXPECT_FALSE(doc.SaveModified());
    prompts.choice = Path("asked.vls");
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_FALSE(doc.IsModified());

    // Opening over changes asks the one question too.
    MarkDesign();
    prompts.answer = DocumentPrompts::Answer::Cancel;
    EXPECT_FALSE(doc.ConfirmDiscard());
    // After the save, the title is the file name, and PromptName uses it.
    EXPECT_EQ(prompts.questions.back(), "asked.vls への変更を保存しますか?");
    prompts.answer = DocumentPrompts::Answer::No;
    EXPECT_TRUE(doc.ConfirmDiscard());
    EXPECT_TRUE(doc.IsModified());
    prompts.answer = DocumentPrompts::Answer::Yes;
    EXPECT_TRUE(doc.ConfirmDiscard());
    // Yes with a path saves straight to path_ with no dialog, then MarkClean runs.
    EXPECT_FALSE(doc.IsModified());  // saved to its own path
}

TEST_F(DocTest, ResetTitleCases) {
    struct Case {
        bool titled, modified;
        bool modifiedAfter;
    };
    // Titled and clean becomes modified, since the content no longer matches a file; titled and
    // modified stays modified; untitled keeps its state.
    for (const Case c : {Case{true, false, true}, Case{true, true, true}, Case{false, false, false},
                         Case{false, true, true}}) {
        // addToRecent is false, so the loop adds nothing to the recent list.
        doc.SetPathName(c.titled ? Path("x.vls") : std::string(), false);
        // False runs MarkClean, so each case starts from the sheet's current state.
        doc.SetModifiedFlag(c.modified);
        doc.ResetTitle();
        EXPECT_TRUE(doc.GetPathName().empty());
        EXPECT_EQ(Utf8(doc.GetTitle()), "新規作成");
        EXPECT_EQ(doc.IsModified(), c.modifiedAfter) << c.titled << c.modified;
    }
}

TEST_F(DocTest, NewDocumentEmptiesEveryLabelAndTheDocumentTexts) {
    MarkDesign();
    model->docText1.Assign("text");
    model->docValue1 = 5;
    doc.busy = 1;
    EXPECT_TRUE(doc.OnNewDocument());
    EXPECT_TRUE(model->GetLabel(0)->IsBlank());
    EXPECT_EQ(model->docText1.Text(), std::string());
    // DeleteContents sets both document values back to -1.
    EXPECT_EQ(model->docValue1, -1);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.busy, 0);
    EXPECT_GE(frame.invalidations, 1);
    // ShowAllLayers runs because the frame's HasCommandBar keeps its default of true.
    EXPECT_EQ(frame.allLayers, 1);
}

// Every name and path the file system takes saves (the platform's tests go
// through every length): Save As to names of 240, 241, 247 and 255 bytes
// (Japanese letters; 247 is 81 of them and ".vls") and to paths of 4,080,
// 4,081 and 4,095 bytes, quietly; Save over the longest of each; both read
// back as the sheet.
TEST_F(DocTest, NamesAndPathsAtTheSystemsLimitsSaveAndSaveAgain) {
    const std::string names = (DataDir() / "names").string();
    std::filesystem::create_directories(names);
    std::vector<std::string> targets;
    for (std::size_t bytes : {240, 241, 247, 255})
        targets.push_back(names + "/" + platform::testing::LongName(bytes, ".vls"));
    for (std::size_t bytes : {4080, 4081, 4095})
        targets.push_back(platform::testing::LongPath((DataDir() / "paths").string(), bytes, ".vls"));
    for (const std::string& real : targets) {
        MarkDesign();
        // The dialog hands back a system path, as the real dialog would.
        prompts.choice = Sys(real);
        doc.OnFileSaveAs();
        EXPECT_FALSE(doc.IsModified()) << real.size();
        EXPECT_EQ(doc.GetPathName(), Sys(real));
    }
    // Only the longest of each group is reopened: the 255-byte name and the 4,095-byte path.
    for (const std::string* real : {&targets[3], &targets.back()}) {
        // An empty choice means OnFileSave can only succeed by using path_, with no dialog.
        prompts.choice.clear();
        ASSERT_TRUE(doc.OnOpenDocument(Sys(*real)));
        MarkDesign();
        doc.OnFileSave();
        EXPECT_FALSE(doc.IsModified()) << real->size();
        CLabelFormData back;
        // A separate model reads the file, so the check does not depend on the window's sheet.
        EXPECT_TRUE(ReadLabelSheetFile(Sys(*real), &frame.info, &back)) << real->size();
        EXPECT_EQ(back.LabelCount(), model->LabelCount());
    }
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(prompts.messages.empty());
}

// Whatever changes the sheet, and whether or not the change went through a
// command that says so, the document counts as changed until it is saved or
// marked clean again.
TEST_F(DocTest, EveryChangeToTheSheetMarksTheDocumentWhateverMadeIt) {
    // Each row runs its before step, is marked clean, then makes its change, which must show as a
    // modification.
    auto label = [&] { return model->GetLabel(0); };
    const struct {
        const char* name;
        std::function<void()> before;  // done, then the document is clean
        std::function<void()> change;
    } rows[] = {
        {"a step pushed", nullptr, [&] { label()->undo.Push(new UTovUndoBase); }},
        {"a step undone", [&] { label()->undo.Push(new UTovUndoBase); }, [&] { label()->undo.Undo(); }},
        {"a step redone",
         [&] {
             label()->undo.Push(new UTovUndoBase);
             label()->undo.Undo();
         },
         [&] { label()->undo.Redo(); }},
        {"a design replaced without undo", nullptr,
         [&] {
             VQ::FBitmapRoot* tree = label()->tree;
             model->SetLabelBitmap(0, MakeEmptyLabelTree(tree->width, tree->height), false, true, false, true);
         }},
        {"a label cleared", nullptr, [&] { model->ClearLabel(0, true); }},
        {"the sheet set up again after a step", [&] { label()->undo.Push(new UTovUndoBase); },
         [&] { model->SetUpSheet(nullptr, nullptr, true); }},
        {"label texts written in place", nullptr, [&] { model->labelInfos[0]->title1.Assign("Mine"); }},
        {"a document text", nullptr, [&] { model->docText2.Assign("Mine"); }},
        {"the sheet record edited in place", nullptr, [&] { model->placedSheet->paperWidth += 1; }},
        {"the system information", nullptr, [&] { frame.info.company.Assign("Mine"); }},
    };
    // No means SaveModified returns true without saving; the single question recorded proves
    // IsModified was true inside it.
    prompts.answer = DocumentPrompts::Answer::No;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(doc.OnNewDocument());
        if (row.before) row.before();
        doc.SetModifiedFlag(false);
        ASSERT_FALSE(doc.IsModified());
        row.change();
        EXPECT_TRUE(doc.IsModified());
        prompts.questions.clear();
        EXPECT_TRUE(doc.SaveModified());
        EXPECT_EQ(prompts.questions.size(), 1u);
        // Cleans the document before the next row's OnNewDocument.
        doc.SetModifiedFlag(false);
        EXPECT_FALSE(doc.IsModified());
    }
    // Saved, the document is clean again; a failed open leaves it changed.
    model->labelInfos[0]->title1.Assign("Kept");
    // Calling OnSaveDocument directly runs MarkClean but not SaveTo, so path_ and the title are
    // not set.
    ASSERT_TRUE(doc.OnSaveDocument(Path("kept.vls")));
    EXPECT_FALSE(doc.IsModified());
    model->labelInfos[0]->title1.Assign("Changed");
    // The failed open leaves the same model, so the changed title1 still differs from the clean
    // record bytes.
    EXPECT_FALSE(doc.OnOpenDocument(Path("missing.vls")));
    EXPECT_TRUE(doc.IsModified());
    ASSERT_TRUE(doc.OnOpenDocument(Path("kept.vls")));
    EXPECT_FALSE(doc.IsModified());
    // The reopened sheet carries the saved text, and MarkClean leaves the document clean.
    EXPECT_STREQ(model->labelInfos[0]->title1.Text(), "Kept");
}

}  // namespace label_maker_doc_test
