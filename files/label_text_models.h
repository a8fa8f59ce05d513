#pragma once
// The state of the label-text dialogs, free of widgets: the nine texts of
// the label being edited and the texts it was opened with, copies of every
// label's texts for picking another label, and the fields that can be
// inserted as named text units with the cascade of their positions.
#include <cstdint>
#include <string>
#include <vector>

#include "document/label_info.h"

namespace VQ::FStroke {
class Basis;
}

namespace label_texts {

// Controls of the nine fields, in the fixed order of CLabelInfoData.
inline constexpr int kEditIds[kLabelTextCount] = {1253, 1254, 1255, 1256, 1257, 1258, 1259, 1260, 1261};
inline constexpr int kUseButtonIds[kLabelTextCount] = {1262, 1263, 1264, 1265, 1266, 1267, 1268, 1269, 1271};
inline constexpr int kCaptionIds[kLabelTextCount] = {1278, 1279, 1280, 1281, 1282, 1283, 1284, 1285, 1286};
// Field keywords of the nine texts.
extern const char* const kFieldKeys[kLabelTextCount];

// The longest label text kept: what a stored record can read back.
std::int32_t MaxTextBytes();
// cp932 cut to at most maxBytes without splitting a double-byte character.
std::string LimitText(const std::string& cp932, std::int32_t maxBytes);
// Categories 0 to 5 are media labels with the disc captions; every other
// category, unknown ones included, shows the card captions.
bool UsesCardCaptions(std::int32_t category);
// The caption of field k (0-based) with its access key, CP932.
const char* FieldCaption(int k, bool card);
// An index outside [0, count) becomes 0.
int ClampIndex(int n, int count);

// One text fetched from a disc title with the field (1-9, 0 = none) that
// receives it.
struct DiscTitlePair {
    std::string text;
    int target = 0;
};

class LabelInfoModel {
public:
    void SetLabelInfo(const CLabelInfoData* const* infos, int count, int n);
    void GetLabelInfo(CLabelInfoData& target) const;
    // Whether the label's text layer has a unit named after field k; a
    // missing layer uses none.
    void FindFieldUse(VQ::FStroke::Basis* textVectors);
    // Fields 1-9 named by the pairs take their texts (later pairs win);
    // the rest keep theirs.
    static void ApplyDiscTitles(const std::vector<DiscTitlePair>& pairs, std::string (&fields)[kLabelTextCount]);
    // " 編集中のﾗﾍﾞﾙ：<part>（ﾗﾍﾞﾙn）" in CP932; an empty part name drops it.
    static std::string EditingCaption(const std::string& partName, int index);

    CLabelInfoData initial;
    std::string texts[kLabelTextCount];
    bool unused[kLabelTextCount] = {};
    int labelIndex = 0;
};

class CopyLabelModel {
public:
    void SetLabelInfos(const CLabelInfoData* const* infos, int count, int n);
    // Shows label n; outside the copies nothing changes but the index.
    void Select(int n);
    int Count() const { return static_cast<int>(copies.size()); }

    std::vector<CLabelInfoData> copies;
    std::string texts[kLabelTextCount];
    int current = -1;
};

// The corner of a dialog opened over its opener: 32 pixels right and down
// when it would cover the opener's corner, then kept on the screen.
struct Corner {
    int x = 0, y = 0;
};
Corner CascadeCorner(Corner own, Corner opener, int width, int height, int screenWidth, int screenHeight);

class InsertFieldModel {
public:
    enum Source { SystemInfo, LabelInfo };
    void SetSources(const CSystemInfoData* system, const CLabelInfoData* label) {
        systemInfo = system;
        labelInfo = label;
    }
    int FieldCount() const { return source == SystemInfo ? kSystemTextCount : kLabelTextCount; }
    std::string Caption(int i) const;
    std::string Key(int i) const;
    // An index outside the table, or a missing source, gives "".
    std::string Value(int i) const;
    // The point of the next insertion on a W x H layer; advances the cascade.
    Corner NextPosition(int width, int height);

    Source source = LabelInfo;
    int column = 0;
    int row = 0;
    const CSystemInfoData* systemInfo = nullptr;
    const CLabelInfoData* labelInfo = nullptr;
};

}  // namespace label_texts
