/*
 * Writes and reads the nine label texts and the fourteen system-information texts through an
 * archive, fills them with caption or field-key sets, and loads and saves the per-user system
 * file. Both record types share one byte form: a 32-byte head, one int32 word (kind or version),
 * each text as an int32 size of length + 1 followed by its bytes and NUL, then an int32 -1.
 * Texts() lists the members in one fixed order, and the archive, the caption tables and the key
 * tables all follow it, so entry i of a table always lands on Text(i).
 */
#include "document/label_info.h"

#include <cstring>

#include "document/document_texts.h"
#include "document/safe_save.h"
#include "document/sheet_records.h"
#include "document/user_folders.h"

namespace {

// Zero-filled, so byte 7 ends the magic text and byte 11 ends the three-letter tag; byte 16 is the
// only other non-zero byte.
void WriteRecordHead(VQ::ARCBase& archive, const char tag[4]) {
    std::uint8_t head[32] = {};
    std::memcpy(head, "Velquor", 7);
    std::memcpy(head + 8, tag, 3);
    head[16] = 1;
    archive.Write(head, 32);
}

template <class Record>
void WriteTexts(VQ::ARCBase& archive, const Record& r, int count) {
    for (int i = 0; i < count; ++i) {
        const VQ::String& t = r.Text(i);
        // The size counts the NUL, so an empty text costs 5 bytes: size 1 and one zero byte.
        archive.WriteInt(t.Length() + 1);
        archive.Write(t.Text(), t.Length() + 1);
    }
    // The end mark is read back on load but never checked.
    archive.WriteInt(-1);
}

template <class Record>
void ReadTexts(VQ::ARCBase& archive, Record& r, std::int32_t& word, int count) {
    // The head is skipped unchecked: any 32 bytes are taken.
    std::uint8_t head[32];
    archive.Read(head, 32);
    archive.ReadInt(word);
    // Each text is read straight into its member, so if ReadText throws, the texts read before
    // keep their new values and the later ones keep what they held.
    for (int i = 0; i < count; ++i) LFArcData::ReadText(archive, r.Text(i));
    std::int32_t end = 0;
    archive.ReadInt(end);
}

// values must hold at least count entries; the Texts() arrays hold exactly the count constants.
void AssignAll(VQ::String* const* texts, const char* const* values, int count) {
    for (int i = 0; i < count; ++i) texts[i]->Assign(values[i]);
}

}  // namespace

// ---- CLabelInfoData ----------------------------------------------------------

bool CLabelInfoData::Write(VQ::ARCBase& archive) {
    WriteRecordHead(archive, "lid");
    archive.WriteInt(kind);
    WriteTexts(archive, *this, kLabelTextCount);
    return true;
}

bool CLabelInfoData::Read(VQ::ARCBase& archive) {
    // word is the member itself, so the stored kind replaces the current one.
    ReadTexts(archive, *this, kind, kLabelTextCount);
    return true;
}

void CLabelInfoData::Clear() {
    kind = kInfoRecordWord;
    for (VQ::String* t : Texts().items) t->Assign("");
}

void CLabelInfoData::SetCaptions(int set) {
    using namespace VQ::Texts;
    static const char* const kDisc[] = {CaptionTitle1,    CaptionTitle2,  CaptionArtist1,
                                        CaptionArtist2,   CaptionCopyright, CaptionVersion,
                                        CaptionDate,      CaptionContent1, CaptionContent2};
    // Same positions as kDisc, but "E-MAIL" and "URL" take the version and date slots; the last
    // two are shared with the disc set.
    static const char* const kCard[] = {CardCaptionTitle1, CardCaptionTitle2,  CardCaptionArtist1,
                                        CardCaptionArtist2, CardCaptionCopyright, "E-MAIL",
                                        "URL",               CaptionContent1,    CaptionContent2};
    kind = kInfoRecordWord;
    // Only set 2 picks the card set; 0, 1 or any other value picks the disc set.
    AssignAll(Texts().items, set == 2 ? kCard : kDisc, kLabelTextCount);
}

void CLabelInfoData::SetFieldKeys() {
    static const char* const kKeys[] = {"-title1",    "-title2",  "-artist1", "-artist2", "-copyright",
                                        "-version",   "-date",    "-content1", "-content2"};
    kind = kInfoRecordWord;
    AssignAll(Texts().items, kKeys, kLabelTextCount);
}

// ---- CSystemInfoData -----------------------------------------------------------

bool CSystemInfoData::Write(VQ::ARCBase& archive) {
    WriteRecordHead(archive, "sid");
    archive.WriteInt(version);
    WriteTexts(archive, *this, kSystemTextCount);
    return true;
}

bool CSystemInfoData::Read(VQ::ARCBase& archive) {
    ReadTexts(archive, *this, version, kSystemTextCount);
    return true;
}

void CSystemInfoData::Clear() {
    version = kInfoRecordWord;
    for (VQ::String* t : Texts().items) t->Assign("");
}

void CSystemInfoData::SetCaptions() {
    using namespace VQ::Texts;
    static const char* const kCaptions[] = {SysCaptionCompany, SysCaptionPost,    SysCaptionCharge,
                                            "TEL",              "FAX",              SysCaptionZipCode,
                                            SysCaptionAddress1, SysCaptionAddress2, "URL",
                                            "Mail",             SysCaptionFree1,   SysCaptionFree2,
                                            SysCaptionFree3,   SysCaptionFree4};
    version = kInfoRecordWord;
    AssignAll(Texts().items, kCaptions, kSystemTextCount);
}

void CSystemInfoData::SetFieldKeys() {
    static const char* const kKeys[] = {"-company",  "-post",      "-charge",    "-tel",       "-fax",
                                        "-zipCode",  "-address1",  "-address2",  "-url",       "-mail",
                                        "-freeItem1", "-freeItem2", "-freeItem3", "-freeItem4"};
    version = kInfoRecordWord;
    AssignAll(Texts().items, kKeys, kSystemTextCount);
}

// ---- "SystemInfo.INI" ------------------------------------------------------------

void LoadSystemInfoFile(CSystemInfoData& info) {
    // Captions first, so any text the file does not supply (missing file, or a read stopped
    // part-way) still shows its caption.
    info.SetCaptions();
    // Read's result is not looked at; a failed read only shows as texts left unchanged.
    ReadUserFile(UserEnvFile("SystemInfo.INI"), [&](VQ::ARCBase& archive) { info.Read(archive); });
}

bool SaveSystemInfoFile(const CSystemInfoData& info) {
    // Write is non-const (it walks Texts()), so the const argument is copied before writing.
    CSystemInfoData copy(info);
    return SaveFileSafely(UserEnvFile("SystemInfo.INI"), [&](VQ::ARCBase& archive) { copy.Write(archive); });
}
