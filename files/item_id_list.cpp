/*
 * Builds and walks item-ID lists in the layout the header gives. Every block comes from calloc
 * with an 8-byte size in front of it, and callers get the address just past that size.
 * FreeItemIDList steps back over the size before freeing, so it may only free lists made here.
 * Every walk goes through ItemOffsets, which follows the byte counts until one is below 3. Paths
 * become lists by listing each folder on the way down; lists become paths by joining the item
 * names with backslashes.
 */
#include "files/item_id_list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/cp932.h"
#include "platform/win_path.h"

namespace file_select {

namespace {

// Lists longer than this are not walked (no list made here comes near it).
constexpr int kMaxListBytes = 1 << 20;

// The two count bytes are little-endian: low byte first.
int ItemCount(const ItemIDList* item) { return item[0] | (item[1] << 8); }

// Blocks carry their size before the list, so that the empty list's block
// size can be told.
ItemIDList* Allocate(int bytes) {
    // calloc zeroes the block, so its last two bytes are already the zero-count terminator. The
    // stored size lets GetItemIDListAllocSize answer for the empty list.
    auto* block = static_cast<std::uint8_t*>(std::calloc(1, sizeof(std::int64_t) + static_cast<std::size_t>(bytes)));
    if (!block) return nullptr;
    const std::int64_t size = bytes;
    std::memcpy(block, &size, sizeof size);
    return block + sizeof(std::int64_t);
}

ItemIDList* MakeList(const std::uint8_t* items, int bytes) {
    // The two extra bytes are the terminator. With no items the result is the empty list, whose
    // block holds 2.
    ItemIDList* list = Allocate(bytes + 2);
    if (list && bytes > 0) std::memcpy(list, items, static_cast<std::size_t>(bytes));
    return list;
}

// Offsets of every item.
std::vector<int> ItemOffsets(const ItemIDList* list) {
    std::vector<int> out;
    int at = 0;
    // The walk stops once the offset passes kMaxListBytes, so a list with no terminator still
    // ends.
    while (at <= kMaxListBytes) {
        const int cb = ItemCount(list + at);
        if (cb < 3) break;  // the terminator (or a count too small to hold an item)
        out.push_back(at);
        at += cb;
    }
    return out;
}

void AppendItem(std::vector<std::uint8_t>& items, std::uint8_t type, const std::string& name) {
    // The count covers its own two bytes, the type byte, the name and its NUL: "abc" gives 7.
    // Counts above 255 carry into the second byte.
    const int cb = 2 + 1 + static_cast<int>(name.size()) + 1;
    items.push_back(static_cast<std::uint8_t>(cb & 0xFF));
    items.push_back(static_cast<std::uint8_t>(cb >> 8));
    items.push_back(type);
    items.insert(items.end(), name.begin(), name.end());
    items.push_back(0);
}

std::string ItemName(const ItemIDList* item) {
    const int cb = ItemCount(item);
    // A count of 3 leaves no room for a single name byte, so the name is empty.
    if (cb < 4) return {};
    const char* text = reinterpret_cast<const char*>(item + 3);
    // strnlen is bounded by the item's end, so a name without a NUL stops there.
    return std::string(text, strnlen(text, static_cast<std::size_t>(cb - 3)));
}

}  // namespace

int GetItemIDListSize(const ItemIDList* list) {
    if (!list) return -1;
    const std::vector<int> offsets = ItemOffsets(list);
    // The end of the last item: its offset plus its count.
    return offsets.empty() ? 0 : offsets.back() + ItemCount(list + offsets.back());
}

int GetItemIDListAllocSize(const ItemIDList* list) {
    if (!list) return 0;
    const int size = GetItemIDListSize(list);
    // For a non-empty list the block is its items plus the terminator. A size of 0 says nothing
    // about the block, so the size stored in front of it is read instead.
    if (size > 0) return size + 2;
    std::int64_t block = 0;
    std::memcpy(&block, list - sizeof(std::int64_t), sizeof block);
    return static_cast<int>(block);
}

int GetLastItemIDType(const ItemIDList* list) {
    if (!list) return 0xFF;
    const std::vector<int> offsets = ItemOffsets(list);
    if (offsets.empty()) return 0;
    for (auto it = offsets.rbegin(); it != offsets.rend(); ++it)
        if (list[*it + 2] != 0) return list[*it + 2];
    return 0xFF;
}

ItemIDList* CopyItemIDList(const ItemIDList* list) {
    if (!list) return nullptr;
    const int size = GetItemIDListAllocSize(list);
    // At least 2 bytes are allocated so that a terminator always fits.
    ItemIDList* copy = Allocate(std::max(size, 2));
    if (copy && size > 0) std::memcpy(copy, list, static_cast<std::size_t>(size));
    return copy;
}

ItemIDList* ConcatItemIDLists(const ItemIDList* first, const ItemIDList* second) {
    if (!first || !second) return nullptr;
    const int a = GetItemIDListSize(first), b = GetItemIDListSize(second);
    // The copies below fill a + b bytes, and the last two zeroed bytes end the list.
    ItemIDList* out = Allocate(a + b + 2);
    if (!out) return nullptr;
    if (a > 0) std::memcpy(out, first, static_cast<std::size_t>(a));
    if (b > 0) std::memcpy(out + a, second, static_cast<std::size_t>(b));
    return out;
}

ItemIDList* CopyParentItemIDList(const ItemIDList* list) {
    if (!list) return nullptr;
    std::vector<int> offsets = ItemOffsets(list);
    if (offsets.empty()) return nullptr;
    // An item without a type byte stays with the one before it.
    std::size_t last = offsets.size() - 1;
    while (last > 0 && list[offsets[last] + 2] == 0) --last;
    // Everything before the chosen item. For a folder item followed by a file item, the result is
    // the folder item alone.
    return MakeList(list, offsets[last]);
}

ItemIDList* CopyLastItemID(const ItemIDList* list) {
    if (!list) return nullptr;
    const std::vector<int> offsets = ItemOffsets(list);
    // An empty list's last item is the empty list itself.
    if (offsets.empty()) return MakeList(nullptr, 0);
    return MakeList(list + offsets.back(), ItemCount(list + offsets.back()));
}

bool IsEqualItemIDList(const ItemIDList* first, const ItemIDList* second) {
    // The same pointer, null included, is equal to itself.
    if (first == second) return true;
    if (!first || !second) return false;
    const int a = GetItemIDListSize(first);
    // Only the items are compared; the terminator and the stored block size are not.
    return a == GetItemIDListSize(second) && std::memcmp(first, second, static_cast<std::size_t>(a)) == 0;
}

void FreeItemIDList(ItemIDList* list) {
    // Steps back over the size stored in front of the list, to the address calloc returned.
    if (list) std::free(list - sizeof(std::int64_t));
}

std::string GetItemIDListName(const ItemIDList* list, int flags) {
    if (!list) return {};
    const std::vector<int> offsets = ItemOffsets(list);
    if (offsets.empty()) return "\\";
    if (flags & kNameForParsing) {
        std::string path;
        for (int at : offsets) path += '\\' + ItemName(list + at);
        return path;
    }
    return ItemName(list + offsets.back());
}

std::string ItemIDListToPath(const ItemIDList* list) { return GetItemIDListName(list, kNameForParsing); }

ItemIDList* PathToItemIDList(const std::string& path) {
    std::string p = path;
    if (!p.empty() && (p.back() == '\\' || p.back() == '/')) p.pop_back();
    // Must start at a separator and hold at least one character after it.
    if (p.size() < 2 || (p[0] != '\\' && p[0] != '/')) return nullptr;
    // Each component as the folder lists it, case ignored.
    std::vector<std::uint8_t> items;
    std::string folder = "\\";
    std::size_t at = 1;
    while (at <= p.size()) {
        std::size_t end = at;
        while (end < p.size() && !platform::IsSystemSeparator(p, end)) end += platform::IsLeadByte(static_cast<unsigned char>(p[end])) && end + 1 < p.size() ? 2 : 1;
        const std::string wanted = p.substr(at, end - at);
        // A doubled separator, "." or ".." refuses the whole path.
        if (wanted.empty() || wanted == "." || wanted == "..") return nullptr;
        bool found = false;
        // The first matching entry in listing order wins, and its name is stored as listed, not as
        // typed.
        for (const platform::FolderEntry& entry : platform::ListFolder(folder)) {
            if (!platform::EqualNoCase(entry.name, wanted)) continue;
            AppendItem(items, entry.isFolder ? kItemFolder : kItemFile, entry.name);
            folder = platform::JoinPath(folder, entry.name);
            found = true;
            break;
        }
        // A missing component, or a list grown past the byte limit, gives null.
        if (!found || items.size() > static_cast<std::size_t>(kMaxListBytes)) return nullptr;
        // Skips the separator. The loop ends once at passes the end of the path.
        at = end + 1;
    }
    return MakeList(items.data(), static_cast<int>(items.size()));
}

std::vector<ItemIDListPtr> EnumFolderItems(const ItemIDList* folder, int flags) {
    std::vector<ItemIDListPtr> out;
    if (!folder) return out;
    for (const platform::FolderEntry& entry : platform::ListFolder(ItemIDListToPath(folder))) {
        if (!(flags & (entry.isFolder ? kEnumFolders : kEnumNonFolders))) continue;
        // A name that starts with '.' counts as hidden and is left out unless kEnumHidden is set.
        if (!(flags & kEnumHidden) && !entry.name.empty() && entry.name[0] == '.') continue;
        std::vector<std::uint8_t> item;
        AppendItem(item, entry.isFolder ? kItemFolder : kItemFile, entry.name);
        // Each child becomes a one-item list owned by an ItemIDListPtr, which frees it with
        // FreeItemIDList.
        out.emplace_back(MakeList(item.data(), static_cast<int>(item.size())));
    }
    return out;
}

}  // namespace file_select
