/*
 * Maps a sheet category to its template genre folder name through a 24-entry table of CP932 texts.
 * Out-of-range values and the null slots 6, 20, 21 and 22 give an empty VQ::String.
 */
#include "files/template_category.h"

#include "files/template_category_texts.h"

VQ::String TemplateCategoryFolder(std::int32_t category) {
    using namespace VQ::Texts;
    static const char* const kFolders[24] = {
        GenreCdLabel,  GenreMd,        GenreCassette,   GenreVideo,       GenreFloppy,       GenreMemoryCard,
        nullptr,       GenreNameSeal,  GenrePhotoSeal,  GenreBottle,      GenreGardening,    GenreStorage,
        GenreFileSpine, GenreIndex,    GenrePriceTag,   GenreCard,        GenreBusinessCard, GenreAddress,
        GenreTicket,   GenreGreetingCard, nullptr,      nullptr,          nullptr,           GenreCourier,
    };
    // The bounds check runs before the table is indexed, so values such as -1 or 0x8000 never read
    // the table.
    if (category < 0 || category >= 24 || !kFolders[category]) return VQ::String("");
    return VQ::String(kFolders[category]);
}
