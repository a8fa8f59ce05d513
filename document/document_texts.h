#pragma once
// The Japanese texts of the document code, as CP932 bytes (the UTF-8 text
// beside each). Kept in one place so that they can move to the shared text
// table in one step.

namespace document::texts {

// "ディスクの空き容量が足りません。"
inline constexpr char kDiskFullText[] = "\x83" "f\x83" "B\x83X\x83N\x82\xCC\x8B\xF3\x82\xAB\x97" "e\x97\xCA\x82\xAA\x91\xAB\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81" "B";
// "書き込みに失敗しました。"
inline constexpr char kWriteFailedText[] = "\x8F\x91\x82\xAB\x8D\x9E\x82\xDD\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81" "B";
// "ﾏﾛｳﾋﾞｰ"
inline constexpr char kUserFolderProductName[] = "\xCF\xDB\xB3\xCB\xDE\xB0";
// "対応していないオブジェクトがあります。\n対応していないオブジェクトを削除します。"
inline constexpr char kUnsupportedObjectsText[] = "\x91\xCE\x89\x9E\x82\xB5\x82\xC4\x82\xA2\x82\xC8\x82\xA2\x83I\x83u\x83W\x83" "F\x83N\x83g\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7\x81" "B\x0A\x91\xCE\x89\x9E\x82\xB5\x82\xC4\x82\xA2\x82\xC8\x82\xA2\x83I\x83u\x83W\x83" "F\x83N\x83g\x82\xF0\x8D\xED\x8F\x9C\x82\xB5\x82\xDC\x82\xB7\x81" "B";
// "ﾀｲﾄﾙ1"
inline constexpr char kCaptionTitle1[] = "\xC0\xB2\xC4\xD9" "1";
// "ﾀｲﾄﾙ2"
inline constexpr char kCaptionTitle2[] = "\xC0\xB2\xC4\xD9" "2";
// "ｱｰﾃｨｽﾄ1"
inline constexpr char kCaptionArtist1[] = "\xB1\xB0\xC3\xA8\xBD\xC4" "1";
// "ｱｰﾃｨｽﾄ2"
inline constexpr char kCaptionArtist2[] = "\xB1\xB0\xC3\xA8\xBD\xC4" "2";
// "ｺﾋﾟｰﾗｲﾄ"
inline constexpr char kCaptionCopyright[] = "\xBA\xCB\xDF\xB0\xD7\xB2\xC4";
// "ﾊﾞｰｼﾞｮﾝ情報"
inline constexpr char kCaptionVersion[] = "\xCA\xDE\xB0\xBC\xDE\xAE\xDD\x8F\xEE\x95\xF1";
// "日付"
inline constexpr char kCaptionDate[] = "\x93\xFA\x95t";
// "内容1"
inline constexpr char kCaptionContent1[] = "\x93\xE0\x97" "e1";
// "内容2"
inline constexpr char kCaptionContent2[] = "\x93\xE0\x97" "e2";
// "所属名"
inline constexpr char kCardCaptionTitle1[] = "\x8F\x8A\x91\xAE\x96\xBC";
// "肩書"
inline constexpr char kCardCaptionTitle2[] = "\x8C\xA8\x8F\x91";
// "〒/住所"
inline constexpr char kCardCaptionArtist1[] = "\x81\xA7/\x8FZ\x8F\x8A";
// "名前"
inline constexpr char kCardCaptionArtist2[] = "\x96\xBC\x91O";
// "電話"
inline constexpr char kCardCaptionCopyright[] = "\x93" "d\x98" "b";
// "会社名"
inline constexpr char kSysCaptionCompany[] = "\x89\xEF\x8E\xD0\x96\xBC";
// "部署名"
inline constexpr char kSysCaptionPost[] = "\x95\x94\x8F\x90\x96\xBC";
// "担当者"
inline constexpr char kSysCaptionCharge[] = "\x92S\x93\x96\x8E\xD2";
// "郵便番号"
inline constexpr char kSysCaptionZipCode[] = "\x97X\x95\xD6\x94\xD4\x8D\x86";
// "住所1"
inline constexpr char kSysCaptionAddress1[] = "\x8FZ\x8F\x8A" "1";
// "住所2"
inline constexpr char kSysCaptionAddress2[] = "\x8FZ\x8F\x8A" "2";
// "自由項目1"
inline constexpr char kSysCaptionFree1[] = "\x8E\xA9\x97R\x8D\x80\x96\xDA" "1";
// "自由項目2"
inline constexpr char kSysCaptionFree2[] = "\x8E\xA9\x97R\x8D\x80\x96\xDA" "2";
// "自由項目3"
inline constexpr char kSysCaptionFree3[] = "\x8E\xA9\x97R\x8D\x80\x96\xDA" "3";
// "自由項目4"
inline constexpr char kSysCaptionFree4[] = "\x8E\xA9\x97R\x8D\x80\x96\xDA" "4";
// "ジャケット正面"
inline constexpr char kPartJacketFront[] = "\x83W\x83\x83\x83P\x83" "b\x83g\x90\xB3\x96\xCA";
// "ジャケット裏面"
inline constexpr char kPartJacketBack[] = "\x83W\x83\x83\x83P\x83" "b\x83g\x97\xA0\x96\xCA";
// "シール"
inline constexpr char kPartSeal[] = "\x83V\x81[\x83\x8B";
// "背ラベル"
inline constexpr char kPartSpine[] = "\x94w\x83\x89\x83x\x83\x8B";
// "CDラベル"
inline constexpr char kPartCdLabel[] = "CD\x83\x89\x83x\x83\x8B";
// "ジャケット"
inline constexpr char kPartJacket[] = "\x83W\x83\x83\x83P\x83" "b\x83g";
// "MDラベル"
inline constexpr char kPartMdLabel[] = "MD\x83\x89\x83x\x83\x8B";
// "DAT背ラベル"
inline constexpr char kPartDatSpine[] = "DAT\x94w\x83\x89\x83x\x83\x8B";
// "カセットテープ背ラベル"
inline constexpr char kPartCassetteSpine[] = "\x83J\x83Z\x83" "b\x83g\x83" "e\x81[\x83v\x94w\x83\x89\x83x\x83\x8B";
// "8mmビデオラベル"
inline constexpr char kPart8mmVideo[] = "8mm\x83r\x83" "f\x83I\x83\x89\x83x\x83\x8B";
// "8mmビデオ背ラベル"
inline constexpr char kPart8mmVideoSpine[] = "8mm\x83r\x83" "f\x83I\x94w\x83\x89\x83x\x83\x8B";
// "DVラベル"
inline constexpr char kPartDv[] = "DV\x83\x89\x83x\x83\x8B";
// "DV背ラベル"
inline constexpr char kPartDvSpine[] = "DV\x94w\x83\x89\x83x\x83\x8B";
// "VHSラベル"
inline constexpr char kPartVhs[] = "VHS\x83\x89\x83x\x83\x8B";
// "VHS背ラベル"
inline constexpr char kPartVhsSpine[] = "VHS\x94w\x83\x89\x83x\x83\x8B";
// "ラベル"
inline constexpr char kPartLabel[] = "\x83\x89\x83x\x83\x8B";
// "スマートメディア"
inline constexpr char kPartSmartMedia[] = "\x83X\x83}\x81[\x83g\x83\x81\x83" "f\x83" "B\x83" "A";
// "メモリースティック"
inline constexpr char kPartMemoryStick[] = "\x83\x81\x83\x82\x83\x8A\x81[\x83X\x83" "e\x83" "B\x83" "b\x83N";
// "切り取り線あり"
inline constexpr char kPartWithCutLine[] = "\x90\xD8\x82\xE8\x8E\xE6\x82\xE8\x90\xFC\x82\xA0\x82\xE8";
// "切り取り線なし"
inline constexpr char kPartWithoutCutLine[] = "\x90\xD8\x82\xE8\x8E\xE6\x82\xE8\x90\xFC\x82\xC8\x82\xB5";
// "1面"
inline constexpr char kPartOneFace[] = "1\x96\xCA";
// "2面･横置き横開き"
inline constexpr char kPartTwoFacesLandscapeSide[] = "2\x96\xCA\xA5\x89\xA1\x92u\x82\xAB\x89\xA1\x8AJ\x82\xAB";
// "2面･横置き縦開き"
inline constexpr char kPartTwoFacesLandscapeTop[] = "2\x96\xCA\xA5\x89\xA1\x92u\x82\xAB\x8F" "c\x8AJ\x82\xAB";
// "2面･縦置き横開き"
inline constexpr char kPartTwoFacesPortraitSide[] = "2\x96\xCA\xA5\x8F" "c\x92u\x82\xAB\x89\xA1\x8AJ\x82\xAB";
// "配送伝票1"
inline constexpr char kPartDelivery1[] = "\x94z\x91\x97\x93`\x95[1";
// "配送伝票2"
inline constexpr char kPartDelivery2[] = "\x94z\x91\x97\x93`\x95[2";
// "配送伝票3"
inline constexpr char kPartDelivery3[] = "\x94z\x91\x97\x93`\x95[3";
// "配送伝票4"
inline constexpr char kPartDelivery4[] = "\x94z\x91\x97\x93`\x95[4";
// "配送伝票5"
inline constexpr char kPartDelivery5[] = "\x94z\x91\x97\x93`\x95[5";
// "配送伝票6"
inline constexpr char kPartDelivery6[] = "\x94z\x91\x97\x93`\x95[6";
// "配送伝票7"
inline constexpr char kPartDelivery7[] = "\x94z\x91\x97\x93`\x95[7";

}  // namespace document::texts
