// The parameter records read as their fields: each default record gives the
// initial values by name, and fields written back give the stored bytes
// unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "artfilters/filters/filter_cross_light.h"
#include "artfilters/filters/filter_emboss.h"
#include "artfilters/filters/filter_lens_flare.h"
#include "artfilters/filters/filter_mozaic.h"
#include "artfilters/filters/filter_oilpicture.h"
#include "artfilters/filters/filter_params.h"
#include "artfilters/filters/filter_pileup.h"
#include "artfilters/filters/filter_thorn.h"
#include "artfilters/filters/filter_wind.h"
#include "artfilters/filters/filter_wrinkles.h"

namespace filter_params_test {

// Read as fields and written back, the record keeps every byte.
template <class Params>
bool SameBytes(const std::int32_t* record, int fields) {
    // A size mismatch fails at once: the field count times four bytes must equal the struct, or
    // the copies below would read or write past the stored words.
    if (sizeof(Params) != static_cast<std::size_t>(fields) * 4) return false;
    // Filling the target with a fixed pattern first means a word the round trip failed to write
    // would differ from the record and fail the compare.
    std::vector<std::int32_t> back(static_cast<std::size_t>(fields), 0x5A5A5A5A);
    RecordOfParams(ParamsOfRecord<Params>(record), back.data());
    // Only sizeof(Params) bytes are compared, which the first check made equal to the whole
    // record.
    return std::memcmp(back.data(), record, sizeof(Params)) == 0;
}

// Each default record is checked twice: a whole-record byte round trip, then chosen fields by
// name, which pins each struct's field order against its record.
TEST(FilterParams, RecordsReadAsTheirFieldsAndKeepTheirBytes) {
    EXPECT_TRUE(SameBytes<FilterEmbossParams>(kEmbossDefaults, kEmbossRecordFields));
    EXPECT_TRUE(SameBytes<FilterOilpictureParams>(kOilDefaults, kOilRecordFields));
    EXPECT_TRUE(SameBytes<FilterWindParams>(kWindDefaults, kWindRecordFields));
    EXPECT_TRUE(SameBytes<FilterThornParams>(kThornDefaults, kThornRecordFields));
    EXPECT_TRUE(SameBytes<FilterWrinklesParams>(kWrinklesDefaults, kWrinklesRecordFields));
    EXPECT_TRUE(SameBytes<FilterMozaicParams>(kMozaicDefaults, kMozaicRecordFields));
    EXPECT_TRUE(SameBytes<FilterLensFlareParams>(kLensFlareDefaults, kLensFlareRecordFields));
    EXPECT_TRUE(SameBytes<FilterCrossLightParams>(kCrossDefaults, kCrossRecordFields));
    EXPECT_TRUE(SameBytes<FilterPileupParams>(kPileupDefaults, kPileupRecordFields));

    // Only emboss and mosaic have their id checked; the other spot checks read fields after the
    // id, so a missing or extra field would shift their values.
    const auto emboss = ParamsOfRecord<FilterEmbossParams>(kEmbossDefaults);
    EXPECT_EQ(emboss.id, 3207);
    EXPECT_EQ(emboss.direction, 7);
    const auto oil = ParamsOfRecord<FilterOilpictureParams>(kOilDefaults);
    EXPECT_EQ(oil.touch, 5);
    EXPECT_EQ(oil.reserved, 0);
    const auto wind = ParamsOfRecord<FilterWindParams>(kWindDefaults);
    EXPECT_EQ(wind.strength, 20);
    EXPECT_EQ(wind.direction, 0);
    const auto thorn = ParamsOfRecord<FilterThornParams>(kThornDefaults);
    EXPECT_EQ(thorn.size, 8);
    EXPECT_EQ(thorn.strength, 15);
    EXPECT_EQ(thorn.direction, 2);
    const auto wrinkles = ParamsOfRecord<FilterWrinklesParams>(kWrinklesDefaults);
    EXPECT_EQ(wrinkles.strength, 30);
    EXPECT_EQ(wrinkles.level, 6);
    EXPECT_EQ(wrinkles.type, 1);
    EXPECT_EQ(wrinkles.smooth, 0);
    const auto mozaic = ParamsOfRecord<FilterMozaicParams>(kMozaicDefaults);
    EXPECT_EQ(mozaic.id, 3087);
    EXPECT_EQ(mozaic.size1, 16);
    EXPECT_EQ(mozaic.size2, 16);
    // Float fields compare exactly because memcpy moves their bits unchanged, so the default
    // record's words must hold those floats' bit patterns.
    const auto flare = ParamsOfRecord<FilterLensFlareParams>(kLensFlareDefaults);
    EXPECT_EQ(flare.colorKind, 1);
    EXPECT_EQ(flare.brightness, 100);
    EXPECT_EQ(flare.shape, 0);
    EXPECT_EQ(flare.x1, 20.0f);
    EXPECT_EQ(flare.y2, 80.0f);
    EXPECT_EQ(flare.size, 30.0f);
    const auto cross = ParamsOfRecord<FilterCrossLightParams>(kCrossDefaults);
    EXPECT_EQ(cross.size, 30);
    EXPECT_EQ(cross.variation, 1);
    EXPECT_EQ(cross.thresholdLow, 90);
    EXPECT_EQ(cross.thresholdHigh, 100);
    // Two 16-bit colour entries share one stored word, low half first on little-endian, so
    // color1[3] is the high half of the word after color1[0] and color1[1].
    EXPECT_EQ(cross.color1[3], 0xFFFF);
    EXPECT_EQ(cross.color2[0], 0);
    const auto pileup = ParamsOfRecord<FilterPileupParams>(kPileupDefaults);
    // groundColor[3] is the opacity, which PileupGround reads from the high half of record[5].
    EXPECT_EQ(pileup.size, 24);
    EXPECT_EQ(pileup.groundColor[3], 0xFFFF);
}

}  // namespace filter_params_test
