// The help-id to page map against the shipped pages (every page and anchor a
// help id can reach exists), the keyword index's links, the page-name check,
// and the launcher's URLs for help pages and web pages from the profile.

#include "help/help_topics.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "help/help_launcher.h"

namespace VQ::Help {
namespace help_topics_test {

namespace fs = std::filesystem;

std::string ReadPage(const std::string& page) {
    std::ifstream in(fs::path(HELP_PAGES_DIR) / page);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

::testing::AssertionResult TopicExists(const std::string& topic) {
    const std::size_t hash = topic.find('#');
    const std::string page = topic.substr(0, hash);
    const std::string text = ReadPage(page);
    if (text.empty()) return ::testing::AssertionFailure() << "no page " << page;
    if (hash != std::string::npos && text.find("id=\"" + topic.substr(hash + 1) + "\"") == std::string::npos)
        return ::testing::AssertionFailure() << "no anchor " << topic;
    return ::testing::AssertionSuccess();
}

TEST(HelpTopics, IdsMapToTheirPages) {
    struct Case {
        std::uint32_t id;
        const char* topic;
    } const cases[] = {
        {kCommandBase + 32853, "generated.html#fractal"},
        {kCommandBase + 32857, "generated.html#gradation"},
        {kCommandBase + 32800, "arrange.html#align"},
        {kCommandBase + 32812, "arrange.html#rotate"},
        {kCommandBase + 32862, "filter.html"},
        {kCommandBase + 32881, "view.html#grid"},
        {kCommandBase + 32951, "label.html"},
        {kCommandBase + 57643, "edit.html"},
        {kWindowBase + 282, "generated.html#fractal"},
        {kWindowBase + 372, "generated.html#gradation4"},
        {kWindowBase + 128, "index.html"},
        {kCommandBase + 1, "index.html"},
        {5, "index.html"},
        {0xFFFFFFFFu, "index.html"},
    };
    for (const Case& c : cases) EXPECT_EQ(TopicForHelpId(c.id), c.topic) << c.id;
}

TEST(HelpTopics, EveryReachableTopicExistsInTheShippedPages) {
    std::set<std::string> topics;
    for (int id = 0; id < 0x10000; ++id) {
        topics.insert(TopicForCommand(id));
        topics.insert(TopicForWindow(id));
    }
    for (const std::string& t : topics) EXPECT_TRUE(TopicExists(t));
    int count = 0;
    const char* const* pages = AllPages(count);
    for (int i = 0; i < count; ++i) EXPECT_TRUE(TopicExists(pages[i]));
    // Every link of every page leads somewhere that exists.
    const std::regex link("href=\"([^\"]+)\"");
    for (int i = 0; i < count; ++i) {
        const std::string text = ReadPage(pages[i]);
        for (std::sregex_iterator m(text.begin(), text.end(), link), end; m != end; ++m)
            EXPECT_TRUE(TopicExists((*m)[1].str())) << pages[i];
    }
    EXPECT_NE(ReadPage(kKeywordIndexPage).find("<dl>"), std::string::npos);
}

// Every dialog and pane the program opens, by its template id (and the
// contexts some of them name for themselves): each has a topic of its own,
// not the contents page, and the topic's page and anchor are shipped.
TEST(HelpTopics, EveryDialogAndPaneHasItsOwnTopic) {
    const int windows[] = {
        100, 135, 157, 158, 159, 160, 161, 163, 164, 165, 166, 167, 168, 170, 174, 175, 176, 179, 180,
        181, 185, 215, 216, 217, 218, 219, 220, 225, 226, 230, 232, 236, 243, 282, 317, 370, 372, 373,
        374, 375, 376, 377, 530, 531, 640, 641, 642, 2190, 2191,
    };
    for (int id : windows) {
        const std::string topic = TopicForHelpId(kWindowBase + static_cast<std::uint32_t>(id));
        EXPECT_NE(topic.find('#'), std::string::npos) << id << " " << topic;  // never the bare contents
        EXPECT_TRUE(TopicExists(topic)) << id;
    }
    // The contexts a dialog names for itself land on its family's topic.
    EXPECT_EQ(TopicForHelpId(131251), TopicForHelpId(131257));  // the stamp dialog, single or several
    EXPECT_EQ(TopicForHelpId(131291), "texts.html#cddb");
    EXPECT_EQ(TopicForHelpId(131298), "texts.html#cdtext");
    EXPECT_EQ(TopicForHelpId(131446 + 3), "generated.html#gradation2");
}

TEST(HelpTopics, PageFilesStayInTheHelpFolder) {
    EXPECT_EQ(HelpPageFile("/opt/m3", "arrange.html#rotate"), "/opt/m3/Help/arrange.html");
    EXPECT_EQ(HelpPageFile("/opt/m3/", "index.html"), "/opt/m3/Help/index.html");
    for (const char* bad : {"../secret.html", "sub/page.html", "/etc/passwd", "", "#x", "a b.html", "..", "x\\y.html"})
        EXPECT_EQ(HelpPageFile("/opt/m3", bad), "") << bad;
}

class HelpLauncher : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("help_launcher_" + std::to_string(::getpid()));
        fs::create_directories(folder / "Help");
        std::ofstream(folder / "Help" / "arrange.html") << "<html></html>";
        std::ofstream(folder / "Help" / "keywords.html") << "<html></html>";
        previous = SetUrlOpener([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override {
        SetUrlOpener(previous);
        fs::remove_all(folder);
    }
    void Profile(const std::string& text) { std::ofstream(folder / "profile.ini") << text; }
    std::string ProfilePath() const { return (folder / "profile.ini").string(); }

    fs::path folder;
    UrlOpener previous;
    std::vector<QUrl> opened;
};

TEST_F(HelpLauncher, OpensLocalPagesWithTheirAnchor) {
    ASSERT_TRUE(OpenHelpForId(folder.string(), kCommandBase + 32809));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].isLocalFile());
    EXPECT_EQ(opened[0].fragment().toStdString(), "rotate");
    EXPECT_EQ(opened[0].toLocalFile().toStdString(), (folder / "Help" / "arrange.html").string());
    EXPECT_TRUE(OpenKeywordIndex(folder.string()));
    // A page that was not installed fails, and the caller reports it.
    EXPECT_FALSE(OpenHelpForId(folder.string(), kCommandBase + 32853));
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(HelpLauncher, WebPagesComeFromTheProfileAndOnlyOverHttp) {
    Profile("[WebPages]\nHomePage=https://labels.example.net/home\nPaperMakerSheets1=file:///etc/passwd\n"
            "PaperMakerSheets2=javascript:alert(1)\n");
    EXPECT_EQ(WebPageAddress(WebPage::Home, ProfilePath()), "https://labels.example.net/home");
    EXPECT_TRUE(OpenWebPage(WebPage::Home, ProfilePath()));
    EXPECT_FALSE(OpenWebPage(WebPage::PaperMakerSheets1, ProfilePath()));
    EXPECT_FALSE(OpenWebPage(WebPage::PaperMakerSheets2, ProfilePath()));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].host().toStdString(), "labels.example.net");
    // Without a setting: the built-in neutral address.
    Profile("");
    EXPECT_TRUE(OpenWebPage(WebPage::PaperMakerSheets2, ProfilePath()));
    EXPECT_EQ(opened.back().scheme().toStdString(), "https");
}

}  // namespace help_topics_test
}  // namespace VQ::Help
