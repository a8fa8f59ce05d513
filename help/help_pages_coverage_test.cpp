// Every window of the tool palettes and every art filter's dialog has a page
// of the program's own: none of their help ids falls back to the contents,
// and each page and anchor they name is shipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "help/help_topics.h"

namespace VQ::Help {
namespace help_pages_coverage_test {

bool Shipped(const std::string& topic) {
    const std::size_t hash = topic.find('#');
    std::ifstream in(std::filesystem::path(HELP_PAGES_DIR) / topic.substr(0, hash));
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    return !text.empty() &&
           (hash == std::string::npos || text.find("id=\"" + topic.substr(hash + 1) + "\"") != std::string::npos);
}

TEST(HelpPagesCoverage, PalettesAndFilterDialogsHaveTheirPages) {
    // The layer-mode bar, the tool palette, its settings, the colour
    // palette, the arrange pane and the colour and brush dialogs; the art
    // filters' dialogs.
    const int windows[] = {130, 131, 132, 133, 134, 136, 143, 150, 171, 172, 173, 182, 184, 246, 249, 251, 252, 254, 255, 258,
                           261, 262, 263, 266, 302, 303, 304, 306, 312, 355, 361, 379, 381};
    for (int id : windows) {
        const std::string topic = TopicForHelpId(kWindowBase + static_cast<std::uint32_t>(id));
        EXPECT_NE(topic, kContentsPage) << id;
        EXPECT_TRUE(Shipped(topic)) << id << " " << topic;
    }
    // The tools, their settings and the mode buttons as commands.
    for (int id : {1004, 1006, 1036, 1061, 1070, 1074, 1084, 1128, 1152, 1590, 1593}) {
        const std::string topic = TopicForCommand(id);
        EXPECT_EQ(topic.rfind("tools.html#", 0), 0u) << id << " " << topic;
        EXPECT_TRUE(Shipped(topic)) << id << " " << topic;
    }
}

}  // namespace help_pages_coverage_test
}  // namespace VQ::Help
