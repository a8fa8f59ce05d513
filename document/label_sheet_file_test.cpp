// The ".vls" file: its byte layout, a sheet written and read back, the older
// and newer versions, damaged files that never reach the model, and saves
// that fail half-way without touching the old file.
#include "document/label_sheet_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "document/document_texts.h"
#include "document/label_form.h"
#include "document/label_info.h"
#include "document/label_outline_shapes.h"
#include "document/label_sheet_model.h"
#include "document/label_vector_model.h"
#include "document/safe_save.h"
#include "document/testing/document_test_env.h"
#include "document/undo_history.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "platform/c_number.h"
#include "platform/cp932.h"
#include "platform/win_path.h"

namespace label_sheet_file_test {

using document_testing::Bytes;

std::int32_t IntAt(const Bytes& b, std::size_t at) {
    std::int32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

struct Chunk {
    std::int32_t tag;
    std::int32_t length;
    std::size_t payload;  // offset of the payload
    std::size_t end;
};

// The chunks after the two 32-byte blocks; VQF streams are walked by reading them.
std::vector<Chunk> Chunks(const Bytes& b) {
    std::vector<Chunk> chunks;
    std::size_t at = 64;
    while (at + 8 <= b.size()) {
        Chunk c{IntAt(b, at), IntAt(b, at + 4), at + 8, 0};
        if (c.tag == -1) break;
        if (c.length == -1) {
            VQ::MemArc arc(b.data(), static_cast<std::int32_t>(b.size()), static_cast<std::int32_t>(c.payload));
            delete VQ::FBitmap::LoadVqf(arc, false, nullptr, nullptr, nullptr, 0, 2, -1);
            c.end = static_cast<std::size_t>(arc.GetPos());
        } else {
            c.end = c.payload + static_cast<std::size_t>(c.length);
        }
        chunks.push_back(c);
        at = c.end;
    }
    return chunks;
}

class VlsTest : public document_testing::DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        document_testing::WriteOutlineFiles(ProgramDir());
        form = std::make_unique<CLabelForm>();
        shell.form = form.get();
        model = std::make_unique<CLabelFormData>();
        model->SetUpSheet(nullptr, nullptr, true);
        // A design: a red background pixel on label 0, a path on label 3's
        // shape layer, texts on label 2.
        VQ::ChannelValues red;
        red.count = 3;
        red.values[0] = 0xFFFF;
        model->GetLabel(0)->tree->GetChild(0)->SetPixel({100, 200}, red, false);
        std::unique_ptr<VQ::FStroke::Basis> star(MakeOutlineShape(4));
        VQ::TmpPolygon<float> path(8, 8);
        for (const VQ::TmpPoint<float>& p : {VQ::TmpPoint<float>{10, 10}, {60, 10}, {60, 60}, {10, 10}}) {
            path.Add(p);
            path.Add(p);
            path.Add(p);
        }
        AddClosedBezierPath(*VectorContent(model->GetLabel(3)->tree->GetChild(2)), path);
        model->labelInfos[2]->title1.Assign("Title");
        model->docText1.Assign("doc");
        info.company.Assign("Personal Company");
        info.tel.Assign("0123");
    }
    std::string Path(const char* name) { return platform::ToSystemPath((DataDir() / name).string()); }
    // The file as a message names it.
    std::string Shown(const char* name) { return (DataDir() / name).string(); }
    Bytes Write(const char* name) {
        EXPECT_TRUE(WriteLabelSheetFile(Path(name), &info, model.get()));
        return document_testing::ReadAll(DataDir() / name);
    }
    void Put(const char* name, const Bytes& bytes) { document_testing::WriteAll(DataDir() / name, bytes); }

    std::unique_ptr<CLabelForm> form;
    std::unique_ptr<CLabelFormData> model;
    CSystemInfoData info;
};

TEST_F(VlsTest, HeaderChunksAndEndMarksByteForByte) {
    const Bytes b = Write("sheet.vls");
    std::uint8_t head[32];
    MakeFileHeader(head, "vls", 3, 0);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 32), Bytes(head, head + 32));
    EXPECT_EQ(std::memcmp(&b[0], "Velquor\0vls\0\0\0\0\0\x03\0", 18), 0);
    EXPECT_EQ(std::memcmp(&b[32], "QRTZ\x03\0\0\0", 8), 0);
    EXPECT_EQ(Bytes(b.begin() + 40, b.begin() + 64), Bytes(24, 0));
    const std::vector<Chunk> chunks = Chunks(b);
    std::vector<std::int32_t> tags;
    for (const Chunk& c : chunks) tags.push_back(c.tag);
    std::vector<std::int32_t> expected{4, 9, 5, 1, 6, 7};
    for (int i = 0; i < 6; ++i) expected.insert(expected.end(), {8, 1});
    EXPECT_EQ(tags, expected);
    // Chunk 4: an empty system record (no personal details), then -1.
    EXPECT_EQ(chunks[0].length, 110 + 4);
    CSystemInfoData empty;
    VQ::BuffArc arc(256, 256);
    empty.Write(arc);
    EXPECT_EQ(Bytes(b.begin() + static_cast<long>(chunks[0].payload), b.begin() + static_cast<long>(chunks[0].payload) + 110),
              Bytes(arc.Data(), arc.Data() + 110));
    EXPECT_EQ(IntAt(b, chunks[0].payload + 110), -1);
    // Chunk 9: "doc", "", -1, "", "", -1, -1.
    EXPECT_EQ(chunks[1].length, 4 + 4 + 4 + 1 + 4 + 4 + 1 + 4 + 1 + 4 + 4);
    EXPECT_EQ(IntAt(b, chunks[1].payload), 4);
    // Chunk 6 and 7: six text records and six labels.
    EXPECT_EQ(IntAt(b, chunks[4].payload), 6);
    VQ::BuffArc records(1024, 1024);
    for (CLabelInfoData* text : model->labelInfos) text->Write(records);
    EXPECT_EQ(chunks[4].length, 4 + records.Size() + 4);
    EXPECT_EQ(std::memcmp(&b[chunks[4].payload + 4], records.Data(), static_cast<std::size_t>(records.Size())), 0);
    EXPECT_EQ(IntAt(b, chunks[5].payload), 6);
    EXPECT_EQ(IntAt(b, chunks[5].payload + 4), -1);
    for (int i = 0; i < 6; ++i) {
        const Chunk& c = chunks[6 + 2 * static_cast<std::size_t>(i)];
        EXPECT_EQ(c.length, 8);
        EXPECT_EQ(IntAt(b, c.payload), i);
        EXPECT_EQ(chunks[7 + 2 * static_cast<std::size_t>(i)].length, -1);
    }
    // Two end marks close the file.
    const std::size_t last = chunks.back().end;
    EXPECT_EQ(b.size(), last + 8);
    EXPECT_EQ(IntAt(b, last), -1);
    EXPECT_EQ(IntAt(b, last + 4), -1);
    EXPECT_EQ(shell.progress.front(), std::make_pair(0, 0));
    EXPECT_EQ(shell.progress.back(), std::make_pair(-1, 0));
}

TEST_F(VlsTest, WrittenSheetReadsBackEqual) {
    model->clipLayerVisible = 1;
    model->GetLabel(0)->tree->GetChild(4)->SetVisible(true);
    Write("sheet.vls");
    EXPECT_TRUE(model->GetLabel(0)->tree->GetChild(4)->visible);  // restored after writing
    EXPECT_TRUE(model->GetLabel(0)->tree->GetChild(0)->visible);

    CLabelFormData back;
    back.docText2.Assign("old");
    ASSERT_TRUE(ReadLabelSheetFile(Path("sheet.vls"), &info, &back));
    EXPECT_TRUE(back.sheet->IsEqual(model->sheet));
    EXPECT_TRUE(back.placedSheet->IsEqual(model->placedSheet));
    ASSERT_EQ(back.LabelCount(), 6);
    EXPECT_EQ(back.labelInfos[2]->title1, "Title");
    EXPECT_TRUE(back.docText1.IsEmpty());  // document fields are not kept
    EXPECT_TRUE(back.docText2.IsEmpty());
    VQ::ChannelValues pixel;
    back.GetLabel(0)->tree->GetChild(0)->GetPixel({100, 200}, pixel);
    EXPECT_EQ(pixel.values[0], 0xFFFF);
    EXPECT_EQ(pixel.values[1], 0);
    for (int i = 0; i < 6; ++i) {
        VQ::FBitmapRoot* a = model->GetLabel(i)->tree;
        VQ::FBitmapRoot* t = back.GetLabel(i)->tree;
        ASSERT_EQ(t->GetChildCount(), 5) << i;
        EXPECT_EQ(t->width, a->width);
        EXPECT_FALSE(t->GetChild(4)->visible);  // the reader's own clip visibility
        EXPECT_EQ(VectorContent(t->GetChild(2))->ObjectCount(), VectorContent(a->GetChild(2))->ObjectCount()) << i;
        EXPECT_EQ(t->VectorLayers().Count(), a->VectorLayers().Count());
        EXPECT_FALSE(back.GetLabel(i)->undo.CanUndo());
    }
    EXPECT_EQ(VectorContent(back.GetLabel(3)->tree->GetChild(2))->ObjectCount(), 3 + 3 * 3);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(VlsTest, OlderVersionWithoutChunk9AndNewerRefused) {
    Bytes b = Write("sheet.vls");
    const std::vector<Chunk> chunks = Chunks(b);
    Bytes old(b.begin(), b.begin() + static_cast<long>(chunks[1].payload) - 8);
    old.insert(old.end(), b.begin() + static_cast<long>(chunks[1].end), b.end());
    old[16] = 2;
    Put("old.vls", old);
    CLabelFormData back;
    EXPECT_TRUE(ReadLabelSheetFile(Path("old.vls"), &info, &back));
    EXPECT_EQ(back.LabelCount(), 6);

    b[17] = 1;  // 3.1
    Put("new.vls", b);
    CLabelFormData untouched;
    untouched.SetUpSheet(nullptr, nullptr, true);
    CLabelBitmap* label = untouched.GetLabel(0);
    EXPECT_FALSE(ReadLabelSheetFile(Path("new.vls"), &info, &untouched));
    EXPECT_EQ(untouched.GetLabel(0), label);
}

TEST_F(VlsTest, DamagedFilesNeverReachTheModel) {
    const Bytes b = Write("sheet.vls");
    const std::vector<Chunk> chunks = Chunks(b);
    CLabelFormData target;
    target.SetUpSheet(nullptr, nullptr, true);
    const CLabelBitmap* label0 = target.GetLabel(0);
    const LFBaseData* placed = target.placedSheet;
    auto refused = [&](const Bytes& bytes, const std::string& what) {
        Put("bad.vls", bytes);
        EXPECT_FALSE(ReadLabelSheetFile(Path("bad.vls"), &info, &target)) << what;
        EXPECT_EQ(target.GetLabel(0), label0) << what;
        EXPECT_EQ(target.placedSheet, placed) << what;
    };
    for (std::size_t n : {std::size_t{0}, std::size_t{31}, std::size_t{64}, chunks[2].end, chunks[3].end - 10,
                          chunks.back().payload + 100, b.size() - 8, b.size() - 1})
        refused(Bytes(b.begin(), b.begin() + static_cast<long>(n)), "short " + std::to_string(n));
    Bytes endMarks = b;
    endMarks[b.size() - 1] = 0;  // the last end mark is not -1
    refused(endMarks, "end marks");
    Bytes count = b;
    std::int32_t seven = 7;
    std::memcpy(&count[chunks[5].payload], &seven, 4);  // more labels than the sheet has
    refused(count, "label count");
    Bytes index = b;
    std::int32_t far = 6;
    std::memcpy(&index[chunks[6].payload], &far, 4);  // a text record that does not exist
    refused(index, "label index");
    Bytes texts = b;
    std::int32_t many = 0x7FFFFFFF;
    std::memcpy(&texts[chunks[4].payload], &many, 4);
    refused(texts, "text count");
    Bytes kind = b;
    kind[8] = 'x';
    refused(kind, "kind");
}

TEST_F(VlsTest, ARefusalSaysWhyAndLeavesEveryLabelAndItsUndo) {
    const Bytes b = Write("sheet.vls");
    Bytes newer = b;
    newer[17] = 1;
    Bytes kind = b;
    kind[8] = 'x';
    const std::filesystem::path hostile = "../app/testdata/hostile";
    const struct {
        const char* what;
        Bytes bytes;
        FileRefusal why;
    } rows[] = {
        {"empty", {}, FileRefusal::NotLabelSheet},
        {"half a header", Bytes(b.begin(), b.begin() + 20), FileRefusal::NotLabelSheet},
        {"another kind", kind, FileRefusal::NotLabelSheet},
        {"version 3.1", newer, FileRefusal::Newer},
        {"cut short", Bytes(b.begin(), b.end() - 8), FileRefusal::Damaged},
        // Read whole; a kept block of its label throws once it is installed.
        {"damaged kept block", document_testing::ReadAll(hostile / "vls_refused_open_replaces_sheet.vls"),
         FileRefusal::Damaged},
        {"missing", {}, FileRefusal::CannotOpen},
    };
    // One undo step on a label, as the user made it.
    ASSERT_TRUE(model->ClearLabel(3, true));
    std::vector<const CLabelBitmap*> labels;
    for (int i = 0; i < model->LabelCount(); ++i) labels.push_back(model->GetLabel(i));
    const VQ::FBitmapRoot* tree3 = model->GetLabel(3)->tree;
    Write("settle.vls");  // the first write settles a flag of the trees
    const Bytes before = Write("before.vls");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove(DataDir() / "refused.vls");
        if (row.why != FileRefusal::CannotOpen) Put("refused.vls", row.bytes);
        FileRefusal why = FileRefusal::None;
        EXPECT_FALSE(ReadLabelSheetFile(Path("refused.vls"), &info, model.get(), &why));
        EXPECT_EQ(why, row.why);
        ASSERT_EQ(model->LabelCount(), static_cast<int>(labels.size()));
        for (int i = 0; i < model->LabelCount(); ++i) EXPECT_EQ(model->GetLabel(i), labels[i]);
        EXPECT_EQ(model->GetLabel(3)->tree, tree3);
        EXPECT_EQ(model->GetLabel(3)->undo.UndoCount(), 1);
        EXPECT_EQ(model->docText1, "doc");
    }
    EXPECT_EQ(Write("after.vls"), before);
}

// A label whose clip layer holds a damaged block (kept as it was read) gets
// a new design all the same: its clip layer is built afresh when it cannot
// be copied.
TEST_F(VlsTest, ADamagedClipLayerIsBuiltAfreshWhenTheDesignIsReplaced) {
    const std::string sheet = platform::ToSystemPath(
        std::filesystem::absolute("../app/testdata/hostile/vls_one_flip_label_drop_crashes.vls").string());
    ASSERT_TRUE(ReadLabelSheetFile(sheet, &info, model.get()));
    CLabelBitmap* label = model->GetLabel(0);
    ASSERT_TRUE(label && label->tree);
    VQ::FBitmapRoot* old = label->tree;
    VQ::FBitmapRoot* fresh = MakeEmptyLabelTree(old->width, old->height);
    ASSERT_TRUE(model->SetLabelBitmapAndInfo(0, fresh, new CLabelInfoData, true, 0, false, false, true));
    EXPECT_EQ(label->tree, fresh);
    EXPECT_EQ(fresh->GetChildCount(), kLabelLayerCount);
    EXPECT_EQ(label->undo.UndoCount(), 1);
    Write("replaced.vls");
}

// The name a copy without damaged labels is offered under keeps the file's
// own name and ending and tells the labels left out.
TEST(LeftEmptyNames, AddTheLabelNumbersBeforeTheEnding) {
    struct Case {
        const char* file;
        std::vector<int> labels;
        std::string expected;
    } const cases[] = {
        {"disc.vls", {1}, "disc_ﾗﾍﾞﾙ2なし.vls"},
        {"a.b.VLS", {0, 4}, "a.b_ﾗﾍﾞﾙ1、5なし.VLS"},
        {"noending", {2}, "noending_ﾗﾍﾞﾙ3なし.vls"},
        {".vls", {0}, ".vls_ﾗﾍﾞﾙ1なし.vls"},
    };
    for (const Case& c : cases) {
        std::string expected = platform::Utf8ToCp932(c.expected);
        EXPECT_EQ(LeftEmptyFileName(platform::Utf8ToCp932(c.file), c.labels), expected) << c.file;
    }
}

TEST_F(VlsTest, StoredTextIndexSelectsTheRecord) {
    Bytes b = Write("sheet.vls");
    const std::vector<Chunk> chunks = Chunks(b);
    std::int32_t two = 2;
    std::memcpy(&b[chunks[6].payload], &two, 4);  // first label takes the third record
    Put("index.vls", b);
    CLabelFormData back;
    ASSERT_TRUE(ReadLabelSheetFile(Path("index.vls"), &info, &back));
    EXPECT_EQ(back.labelInfos[0]->title1, "Title");
}

TEST_F(VlsTest, FailedSavesKeepTheOldFile) {
    const Bytes before = Write("sheet.vls");
    model->GetLabel(1)->tree->GetChild(0)->Fill([] {
        VQ::ChannelValues v;
        v.Fill(3, 0x1000);
        return v;
    }(), false);
    auto folderEntries = [&] {
        int n = 0;
        for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(DataDir())) ++n;
        return n;
    };
    const int entries = folderEntries();

    SetSaveCapacityForTesting(5000);  // the disk fills up half-way
    EXPECT_FALSE(WriteLabelSheetFile(Path("sheet.vls"), &info, model.get()));
    SetSaveCapacityForTesting(-1);
    EXPECT_EQ(document_testing::ReadAll(DataDir() / "sheet.vls"), before);
    EXPECT_EQ(folderEntries(), entries);  // no temporary file left
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], Shown("sheet.vls") + "\n" + VQ::Texts::WriteFailedText + "\n" + VQ::Texts::DiskFullText);

    // A folder that cannot hold files: its name is taken by a file.
    document_testing::WriteAll(DataDir() / "plain", {1});
    EXPECT_FALSE(WriteLabelSheetFile(platform::ToSystemPath((DataDir() / "plain" / "x.vls").string()), &info,
                                     model.get()));
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[1], Shown("plain/x.vls") + "\n" +
                              VQ::Texts::WriteFailedText + "\n" + VQ::Texts::CauseFolderMissing);

    // An engine error half-way, after the records and the sheet picture:
    // the labels' vector models find no codec, so no label's design codes,
    // and the message names every label.
    VQ::VectorModelCodec* codec = VQ::SetVectorModelCodec(nullptr);
    EXPECT_FALSE(WriteLabelSheetFile(Path("sheet.vls"), &info, model.get()));
    VQ::SetVectorModelCodec(codec);
    EXPECT_EQ(document_testing::ReadAll(DataDir() / "sheet.vls"), before);
    ASSERT_EQ(Boxes().size(), 3u);
    std::vector<int> all(static_cast<std::size_t>(model->LabelCount()));
    for (int i = 0; i < model->LabelCount(); ++i) all[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(LastDamagedLabels(), all);
    std::string cause = VQ::Texts::CauseLabelDamaged;
    cause.replace(cause.find("%s"), 2, LabelNumbers(all));
    EXPECT_EQ(Boxes()[2], Shown("sheet.vls") + "\n" + VQ::Texts::WriteFailedText + "\n" + cause + "\n" +
                              VQ::Texts::DamagedLabelClearRemedy);
    // Undo is offered only where one of the labels has a step to undo.
    EXPECT_EQ(DamagedLabelRemedyFor(*model, {0, 1}), VQ::Texts::DamagedLabelClearRemedy);
    model->GetLabel(1)->undo.Push(new UTovUndoBase);
    EXPECT_EQ(DamagedLabelRemedyFor(*model, {0}), VQ::Texts::DamagedLabelClearRemedy);
    EXPECT_EQ(DamagedLabelRemedyFor(*model, {0, 1}), VQ::Texts::DamagedLabelRemedy);
    model->GetLabel(1)->undo.Clear();
    EXPECT_EQ(shell.progress.back(), std::make_pair(-1, 0));
    EXPECT_FALSE(WriteLabelSheetFile(Path("sheet.vls"), nullptr, model.get()));

    // A write-protected document in a writable folder stays as it was, and
    // the message says why.
    namespace fs = std::filesystem;
    const int files = folderEntries();
    fs::permissions(DataDir() / "sheet.vls", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(WriteLabelSheetFile(Path("sheet.vls"), &info, model.get()));
    EXPECT_EQ(document_testing::ReadAll(DataDir() / "sheet.vls"), before);
    ASSERT_EQ(Boxes().size(), 4u);
    EXPECT_EQ(Boxes()[3], Shown("sheet.vls") + "\n" + VQ::Texts::WriteFailedText + "\n" + VQ::Texts::ReadOnlyFileText);
    EXPECT_EQ(folderEntries(), files);
    fs::permissions(DataDir() / "sheet.vls", fs::perms::owner_write, fs::perm_options::add);

    // What killed saves left beside the document goes with the next save;
    // another file that only looks alike stays.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        WriteFileSafely(Path("sheet.vls"), [](VQ::ARCBase& archive) {
            const Bytes half(3000, 7);
            archive.Write(half.data(), static_cast<std::int32_t>(half.size()));
            ::raise(SIGKILL);
        });
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(folderEntries(), files + 1);  // the killed save's temporary
    document_testing::WriteAll(DataDir() / ".sheet.vls.saving-toolong", {1});
    EXPECT_TRUE(WriteLabelSheetFile(Path("sheet.vls"), &info, model.get()));
    EXPECT_TRUE(fs::exists(DataDir() / ".sheet.vls.saving-toolong"));
    EXPECT_EQ(folderEntries(), files + 1);
}

// A tree of 2^27 pixels is the largest a file holds; the sizes the sheet
// dialogs name are the last tenths of a millimetre that stay within it.
TEST_F(VlsTest, TheLargestLabelFollowsTheLayerLimit) {
    EXPECT_TRUE(StorableLabelTree(8192, 16384));
    EXPECT_FALSE(StorableLabelTree(8192, 16385));
    EXPECT_FALSE(StorableLabelTree(0, 16));
    struct Case {
        float bleed, side, past;  // past: the next tenth, as typed
    };
    for (const Case& c : {Case{0, 1634.9f, 1635.0f}, Case{2, 1630.9f, 1631.0f}, Case{10, 1614.9f, 1615.0f}}) {
        EXPECT_EQ(LargestStorableSide(c.bleed), c.side) << c.bleed;
        LabelRect area;
        area.bleed = c.bleed;
        area.width = area.height = c.side;
        EXPECT_TRUE(StorableLabelArea(area)) << c.bleed;
        area.width = c.past;
        EXPECT_FALSE(StorableLabelArea(area)) << c.bleed;
        EXPECT_EQ(LabelTreeHeight(area), 11585) << c.bleed;
    }
    EXPECT_EQ(LargestStorableWidth(2000, 2), 1329.7f);
    // A low label may be as wide as a sheet record takes; a label whose
    // height alone is too much fits at no width.
    EXPECT_EQ(LargestStorableWidth(1000, 2), kMaxLabelMillimetres);
    EXPECT_EQ(LargestStorableWidth(2000, 2000), 0.0f);

    LFCDData sheet;
    for (float side : {100.0f, 1630.9f, 1631.0f}) {
        auto* r = new LabelRect;
        r->shape = kShapeRect;
        r->width = r->height = side;
        r->bleed = 2;
        sheet.AddRect(r);
    }
    EXPECT_EQ(FirstUnstorableArea(sheet), 2);
    LFChainData grid;
    grid.rect.width = grid.rect.height = 1630.9f;
    grid.rect.bleed = 2;
    EXPECT_EQ(FirstUnstorableArea(grid), -1);
}

// A label past the limit could be designed on but never stored: the save is
// refused before a byte is written, and the message says why.
TEST_F(VlsTest, ASaveRefusedForALabelTooLargeSaysSo) {
    const Bytes before = Write("sheet.vls");
    CLabelBitmap* label = model->GetLabel(1);
    delete label->tree;
    label->tree = MakeEmptyLabelTree(11585, 11586);
    const std::size_t progressBefore = shell.progress.size();
    EXPECT_FALSE(WriteLabelSheetFile(Path("sheet.vls"), &info, model.get()));
    EXPECT_EQ(document_testing::ReadAll(DataDir() / "sheet.vls"), before);
    const float bleed = model->placedSheet->Area(1)->bleed;
    std::string cause = VQ::Texts::CauseLabelTooLarge;
    for (const std::string& part : {std::string("2"), platform::FormatFixed(bleed, 1),
                                    platform::FormatFixed(LargestStorableSide(bleed), 1)})
        cause.replace(cause.find('%'), 2, part);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], Shown("sheet.vls") + "\n" + VQ::Texts::WriteFailedText + "\n" + cause);
    EXPECT_EQ(LastSaveFailure().cause, cause);
    EXPECT_EQ(shell.progress.size(), progressBefore) << "nothing was begun";
}

// Small files for the reader's fuzz target: one grid design of a few pixels.
TEST_F(VlsTest, SmallSheetSeeds) {
    LFChainData grid;
    grid.paperWidth = 20;
    grid.paperHeight = 20;
    grid.columns = 2;
    grid.rows = 1;
    grid.rect.shape = kShapeRect;
    grid.rect.width = 5;
    grid.rect.height = 4;
    model->SetUpSheet(&grid, &grid, true);
    const Bytes b = Write("small.vls");
    document_testing::WriteSeed("label_sheet", "grid", b);
    const std::vector<Chunk> chunks = Chunks(b);
    Bytes old(b.begin(), b.begin() + static_cast<long>(chunks[1].payload) - 8);
    old.insert(old.end(), b.begin() + static_cast<long>(chunks[1].end), b.end());
    old[16] = 2;
    document_testing::WriteSeed("label_sheet", "version2", old);
    CLabelFormData back;
    Put("old.vls", old);
    EXPECT_TRUE(ReadLabelSheetFile(Path("old.vls"), &info, &back));
    EXPECT_EQ(back.printPositions.Count(), 2);
}

// Inputs the fuzz target once crashed on, with what the reader must answer.
TEST_F(VlsTest, FuzzCrashFixtures) {
    struct Row {
        const char* file;
        bool reads;
    } rows[] = {
        {"crash_null_child", false},  // a label tree with an absent layer
    };
    for (const Row& row : rows) {
        const Bytes b = document_testing::ReadAll(std::filesystem::path("fuzz/corpus_label_sheet") / row.file);
        ASSERT_FALSE(b.empty()) << row.file;
        const CLabelBitmap* before = model->GetLabel(0);
        VQ::MemArc arc(b.data(), static_cast<std::int32_t>(b.size()));
        EXPECT_EQ(ReadLabelSheetArchive(arc, model.get()), row.reads) << row.file;
        if (!row.reads) {
            EXPECT_EQ(model->GetLabel(0), before) << row.file;
        }
    }
}

TEST_F(VlsTest, SheetPictureShowsTheLabels) {
    VQ::ChannelValues red;
    red.Fill(3, 0);
    red.values[0] = 0xFFFF;
    model->GetLabel(0)->tree->GetChild(0)->Fill(red, false);
    std::unique_ptr<VQ::FBitmapRoot> picture(model->MakeSheetThumbnail());
    int reddish = 0;
    for (int y = 0; y < 512; y += 4)
        for (int x = 0; x < 512; x += 4) {
            VQ::ChannelValues v;
            picture->GetChild(0)->GetPixel({x, y}, v);
            if (v.values[0] > 0xF000 && v.values[1] < 0x1000) ++reddish;
        }
    EXPECT_GT(reddish, 50);  // the labels are drawn onto the sheet
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 512);
    EXPECT_EQ(picture->GetChildCount(), 1);
    VQ::ChannelValues white;
    picture->GetChild(0)->GetPixel({500, 5}, white);
    EXPECT_EQ(white.values[0], 0xFFFF);
}

}  // namespace label_sheet_file_test
