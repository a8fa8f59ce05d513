#pragma once
// Item-ID lists over the system's paths: one owned block of items, each a
// 16-bit little-endian byte count (its own two bytes included) followed by
// the item's bytes, ended by a zero count. An item here is one path
// component: a type byte (0x31 folder, 0x32 file) and the component's
// system name with its NUL. The empty list is the top of the file system.
// Whoever receives a list owns it and frees it with FreeItemIDList.
// Network places have no counterpart on this system: no list names one.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace file_select {

using ItemIDList = std::uint8_t;

inline constexpr std::uint8_t kItemFolder = 0x31;
inline constexpr std::uint8_t kItemFile = 0x32;
// Naming flags.
inline constexpr int kNameInFolder = 1;
inline constexpr int kNameForParsing = 0x8000;
// Enumeration flags.
inline constexpr int kEnumFolders = 0x20;
inline constexpr int kEnumNonFolders = 0x40;
inline constexpr int kEnumHidden = 0x80;

// The items' bytes without the terminator: 0 for the empty list, -1 for null.
int GetItemIDListSize(const ItemIDList* list);
// The block's size: 0 for null, the size plus 2 for a non-empty list, the
// allocated block for the empty list.
int GetItemIDListAllocSize(const ItemIDList* list);
// The type byte of the last item that has one: 0xFF for null or none, 0
// for the empty list.
int GetLastItemIDType(const ItemIDList* list);
ItemIDList* CopyItemIDList(const ItemIDList* list);
// The first list's items then the second's; null when either is null.
ItemIDList* ConcatItemIDLists(const ItemIDList* first, const ItemIDList* second);
// All items but the last (the empty list for one item); null for the empty list.
ItemIDList* CopyParentItemIDList(const ItemIDList* list);
// The last item alone (the empty list for the empty list); null for null.
ItemIDList* CopyLastItemID(const ItemIDList* list);
bool IsEqualItemIDList(const ItemIDList* first, const ItemIDList* second);
void FreeItemIDList(ItemIDList* list);

struct ItemIDListFree {
    void operator()(ItemIDList* list) const { FreeItemIDList(list); }
};
using ItemIDListPtr = std::unique_ptr<ItemIDList, ItemIDListFree>;

// The parsing name (the system path) or the in-folder name (the last
// component) of an absolute list; the top is "\\". Empty for null.
std::string GetItemIDListName(const ItemIDList* list, int flags);
std::string ItemIDListToPath(const ItemIDList* list);
// The absolute list of an existing file or folder (system path, one trailing
// separator dropped; each component matched without regard to case, the
// first in listing order); null for a relative, empty or one-character path
// or one that does not exist.
ItemIDList* PathToItemIDList(const std::string& path);
// The children of an absolute folder list as one-item lists, in the
// folder's listing order (case ignored), by the enumeration flags.
std::vector<ItemIDListPtr> EnumFolderItems(const ItemIDList* folder, int flags);

}  // namespace file_select
