#pragma once
// The nine label texts of one label and the user's fourteen texts of system
// information, each also usable as a set of captions or of field keys.
//
// Archive form of both: the 32-byte block "Velquor\0", tag "lid\0" or
// "sid\0", four zero bytes, version 1.0, fourteen zero bytes; int32 kind or
// version word; the texts, each an int32 size (length + 1) and the bytes with
// their NUL; int32 -1.

#include <cstdint>
#include <string>

#include "engine/core/archive.h"
#include "engine/core/vq_string.h"

inline constexpr std::int32_t kInfoRecordWord = 0x10000;
inline constexpr int kLabelTextCount = 9;
inline constexpr int kSystemTextCount = 14;

class CLabelInfoData {
public:
    CLabelInfoData() { Clear(); }
    CLabelInfoData(const CLabelInfoData& other) = default;
    CLabelInfoData& operator=(const CLabelInfoData& other) = default;
    virtual ~CLabelInfoData() = default;
    virtual bool Write(VQ::ARCBase& archive);
    // Text sizes beyond the bytes left or kMaxRecordTextBytes are ErrBadData;
    // the texts read before stay.
    virtual bool Read(VQ::ARCBase& archive);

    void Clear();
    // Set 2: the business-card captions; any other: the disc-label captions.
    void SetCaptions(int set);
    void SetFieldKeys();

    VQ::String& Text(int i) { return *Texts()[i]; }
    const VQ::String& Text(int i) const { return *const_cast<CLabelInfoData*>(this)->Texts()[i]; }

    std::int32_t kind = kInfoRecordWord;
    VQ::String title1, title2, artist1, artist2, copyright, version, date, content1, content2;

private:
    struct TextList {
        VQ::String* items[kLabelTextCount];
        VQ::String* operator[](int i) const { return items[i]; }
    };
    TextList Texts() {
        return {{&title1, &title2, &artist1, &artist2, &copyright, &version, &date, &content1, &content2}};
    }
};

class CSystemInfoData {
public:
    CSystemInfoData() { Clear(); }
    CSystemInfoData(const CSystemInfoData& other) = default;
    CSystemInfoData& operator=(const CSystemInfoData& other) = default;
    virtual ~CSystemInfoData() = default;
    virtual bool Write(VQ::ARCBase& archive);
    virtual bool Read(VQ::ARCBase& archive);

    void Clear();
    void SetCaptions();
    void SetFieldKeys();

    VQ::String& Text(int i) { return *Texts()[i]; }
    const VQ::String& Text(int i) const { return *const_cast<CSystemInfoData*>(this)->Texts()[i]; }

    std::int32_t version = kInfoRecordWord;
    VQ::String company, post, charge, tel, fax, zipCode, address1, address2, url, mail, freeItem1, freeItem2,
        freeItem3, freeItem4;

private:
    struct TextList {
        VQ::String* items[kSystemTextCount];
        VQ::String* operator[](int i) const { return items[i]; }
    };
    TextList Texts() {
        return {{&company, &post, &charge, &tel, &fax, &zipCode, &address1, &address2, &url, &mail, &freeItem1,
                 &freeItem2, &freeItem3, &freeItem4}};
    }
};

// "SystemInfo.INI" in the per-user folder. Loading starts from the captions;
// a missing or damaged file leaves them (texts read before the damage keep
// their values). Saving writes safely and reports failures to the user.
void LoadSystemInfoFile(CSystemInfoData& info);
bool SaveSystemInfoFile(const CSystemInfoData& info);
