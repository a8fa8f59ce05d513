/*
 * Maps help ids to help-page topics and turns a topic into a file path inside the program's "Help"
 * folder. TopicForHelpId sorts an id into the command band [0x10000, 0x20000) or the window band
 * [0x20000, 0x30000). It subtracts that band's base and looks the rest up in kCommandTopics or
 * kWindowTopics. Any id outside both bands, or not covered by any range, gets kContentsPage.
 * HelpPageFile strips the anchor and accepts only a plain file name, which keeps every path inside
 * the help folder.
 */
#include "help/help_topics.h"

#include <algorithm>
#include <iterator>

namespace VQ::Help {

namespace {

// An inclusive range of ids, first through last, that all share one topic. A single id has first
// equal to last.
struct Range {
    int first;
    int last;
    const char* topic;
};

// Command ids of the menus, by the page that describes them.
constexpr Range kCommandTopics[] = {
    {32873, 32873, "file.html#wizard"},
    {32918, 32918, "file.html#template"},
    {32874, 32875, "file.html#picture"},
    {32846, 32847, "file.html#label"},
    {32848, 32848, "file.html#sheet"},
    {32955, 32955, "file.html#sheet"},
    {32774, 32774, "file.html#settings"},
    {57600, 57609, "file.html"},
    {57616, 57631, "file.html"},
    {57632, 57644, "edit.html"},
    {32775, 32779, "edit.html"},
    {32908, 32908, "edit.html"},
    {32780, 32786, "view.html"},
    {32788, 32788, "view.html#rulers"},
    {32849, 32850, "view.html#zoom"},
    {32867, 32867, "view.html#zoom"},
    {32872, 32872, "view.html"},
    {32913, 32913, "view.html"},
    {32880, 32881, "view.html#grid"},
    {32878, 32878, "insert.html#field"},
    {32906, 32907, "insert.html#info"},
    {32917, 32917, "insert.html#info"},
    {32790, 32791, "insert.html#picture"},
    {32852, 32852, "generated.html#text3d"},
    {32853, 32853, "generated.html#fractal"},
    {32854, 32859, "generated.html#gradation"},
    {32799, 32800, "arrange.html#align"},
    {32904, 32905, "arrange.html#align"},
    {32919, 32920, "arrange.html#align"},
    {32801, 32802, "arrange.html#order"},
    {32879, 32879, "arrange.html#lock"},
    {32888, 32888, "arrange.html#lock"},
    {32806, 32807, "arrange.html#flip"},
    {32808, 32812, "arrange.html#rotate"},
    {32813, 32815, "arrange.html#scale"},
    {32860, 32860, "arrange.html#mesh"},
    {32910, 32912, "arrange.html#text"},
    {32925, 32926, "arrange.html#edge"},
    {32927, 32929, "arrange.html#number"},
    {32816, 32817, "filter.html#plugin"},
    {32818, 32840, "filter.html"},
    {32861, 32862, "filter.html"},
    {32946, 32953, "label.html"},
    // The tool palettes: the tools, their settings and the colour palette.
    {1000, 1199, "tools.html#tools"},
    {1590, 1596, "tools.html#modes"},
    {32956, 32956, "label.html"},
};

// Dialog and window ids: 0x20000 + a dialog's template id, or a context a
// window names for itself (the stamp dialog's single selection 179, the
// disc-title dialog's CD-TEXT source 226, the two-colour editor's kinds
// 374-377).
constexpr Range kWindowTopics[] = {
    {100, 100, "index.html#about"},
    {128, 128, "index.html"},
    {130, 130, "tools.html#modes"},
    {131, 131, "tools.html#tools"},
    {132, 132, "tools.html#options"},
    {133, 133, "tools.html#palette"},
    {134, 134, "tools.html#arrange"},
    {135, 135, "view.html#miniature"},
    {136, 154, "tools.html#options"},
    {157, 157, "file.html#open"},
    {158, 158, "arrange.html#rotate"},
    {159, 159, "file.html#label"},
    {160, 160, "file.html#picture"},
    {161, 161, "print.html#adjust"},
    {163, 163, "arrange.html#scale"},
    {164, 164, "file.html#picture"},
    {165, 165, "texts.html#labelinfo"},
    {166, 166, "insert.html#info"},
    {167, 167, "insert.html#field"},
    {168, 168, "file.html#settings"},
    {170, 170, "file.html#wizard"},
    {171, 173, "tools.html#colours"},
    {174, 174, "insert.html#picture"},
    {175, 176, "arrange.html#align"},
    {179, 179, "insert.html#stamp"},
    {182, 182, "tools.html#colours"},
    {184, 184, "tools.html#colours"},
    {180, 181, "arrange.html#align"},
    {185, 185, "insert.html#stamp"},
    {215, 215, "view.html#toolbar"},
    {216, 216, "file.html#sheetinfo"},
    {217, 217, "print.html#print"},
    {218, 218, "texts.html#mp3"},
    {219, 219, "texts.html#cddb"},
    {220, 220, "file.html#template"},
    {225, 225, "texts.html#copy"},
    {226, 226, "texts.html#cdtext"},
    {230, 230, "arrange.html#edge"},
    {232, 232, "arrange.html#number"},
    {236, 236, "print.html#preview"},
    {243, 243, "view.html#grid"},
    // The art filters' dialogs.
    {246, 266, "filter.html"},
    {302, 312, "filter.html"},
    {355, 361, "filter.html"},
    {379, 381, "filter.html"},
    {282, 282, "generated.html#fractal"},
    {317, 317, "generated.html#text3d"},
    {370, 370, "generated.html#gradation2"},
    {371, 372, "generated.html#gradation4"},
    {373, 373, "generated.html#gradationn"},
    {374, 377, "generated.html#gradation2"},
    {530, 530, "file.html#sheet"},
    {531, 531, "file.html#usersheet"},
    {640, 641, "arrange.html#text"},
    {642, 642, "arrange.html#mesh"},
    {2190, 2191, "texts.html#discsetup"},
};

// Every page file the tables name, without anchors, handed out by AllPages so that checks can walk
// all shipped pages.
constexpr const char* kPages[] = {"index.html",   "keywords.html", "file.html",   "edit.html",
                                  "view.html",    "insert.html",   "generated.html", "arrange.html",
                                  "filter.html",  "label.html",    "print.html",  "texts.html", "tools.html"};

// A linear scan where the first matching range wins, so the entries need not be sorted. For
// example, Find(kCommandTopics, 32809) stops at {32808, 32812} and returns "arrange.html#rotate".
// An id that no range covers, including any negative id, gets the contents page.
template <std::size_t N>
std::string Find(const Range (&table)[N], int id) {
    for (const Range& r : table)
        if (id >= r.first && id <= r.last) return r.topic;
    return kContentsPage;
}

// Letters, digits, '_', '-' and '.' only. This shuts out '/', '\\', spaces and other characters,
// so a page name can never carry a folder part. Because '.' is allowed, ".." has to be rejected
// separately in HelpPageFile.
bool PlainName(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

}  // namespace

std::string TopicForCommand(int commandId) { return Find(kCommandTopics, commandId); }
std::string TopicForWindow(int windowId) { return Find(kWindowTopics, windowId); }

std::string TopicForHelpId(std::uint32_t helpId) {
    // Here helpId 0x10000 + 32853 becomes command 32853 and gives "generated.html#fractal". Ids
    // below 0x10000, such as 5, fall through to the contents page.
    if (helpId >= kCommandBase && helpId < kWindowBase) return TopicForCommand(static_cast<int>(helpId - kCommandBase));
    // The window band ends at kWindowBase + 0x10000, so 0xFFFFFFFF also ends on the contents page.
    // An id of 0x20000 + 282 becomes window 282, which gives "generated.html#fractal".
    if (helpId >= kWindowBase && helpId < kWindowBase + 0x10000)
        return TopicForWindow(static_cast<int>(helpId - kWindowBase));
    return kContentsPage;
}

// The count is returned through the reference. The array is static, so the caller must not free
// it.
const char* const* AllPages(int& count) {
    count = static_cast<int>(std::size(kPages));
    return kPages;
}

std::string HelpPageFile(const std::string& programFolder, std::string_view topic) {
    // With no '#', find returns npos and substr keeps the whole topic. For "#x" the page is empty,
    // which the check below rejects.
    const std::string_view page = topic.substr(0, topic.find('#'));
    if (page.empty() || page.find("..") != std::string_view::npos || !std::all_of(page.begin(), page.end(), PlainName))
        return {};
    std::string path = programFolder;
    // The slash is added only when one is missing. Both "/opt/m3" and "/opt/m3/" give
    // "/opt/m3/Help/arrange.html". An empty folder gives the relative path "Help/page".
    if (!path.empty() && path.back() != '/') path += '/';
    path += "Help/";
    path += page;
    return path;
}

}  // namespace VQ::Help
