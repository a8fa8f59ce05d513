/*
 * Turns help topics and web-page keys into URLs and passes each one to a single shared opener. A
 * help topic goes through HelpPageFile to a local file that must exist, and any text after '#'
 * becomes the URL fragment. A web page's address comes from the profile's "WebPages" section, or
 * from the built-in table when the key is empty. Such an address is opened only if it is http or
 * https with a host. Every open goes through Open, which uses the function set by SetUrlOpener and
 * falls back to QDesktopServices when that function is empty.
 */
#include "help/help_launcher.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QString>
#include <QUrl>

#include "help/help_texts.h"
#include "help/help_topics.h"
#include "platform/cp932.h"
#include "platform/private_profile.h"

namespace VQ::Help {

namespace {

// The function-local static is built on first use, and both Open and SetUrlOpener share it.
UrlOpener& Opener() {
    static UrlOpener opener;
    return opener;
}

bool Open(const QUrl& url) {
    // An empty std::function tests false, so setting an empty opener sends URLs to the desktop
    // again.
    if (Opener()) return Opener()(url);
    return QDesktopServices::openUrl(url);
}

struct WebPageSetting {
    const char* key;
    const char* fallback;
};

// Neutral addresses until the profile names real ones.
constexpr WebPageSetting kWebPages[] = {
    {"HomePage", "https://www.example.com/marrowby3/"},
    {"PaperMakerSheets1", "https://www.example.com/marrowby3/sheets1.html"},
    {"PaperMakerSheets2", "https://www.example.com/marrowby3/sheets2.html"},
};

}  // namespace

UrlOpener SetUrlOpener(UrlOpener opener) {
    // The replaced function is handed back so that a caller can put it back later, as the test
    // fixture does in TearDown.
    UrlOpener previous = std::move(Opener());
    Opener() = std::move(opener);
    return previous;
}

bool OpenHelpTopic(const std::string& programFolder, const std::string& topic) {
    const std::string file = HelpPageFile(programFolder, topic);
    if (file.empty()) return false;
    const QString path = QString::fromStdString(file);
    // A page that is not an existing regular file returns false before the opener is called, so
    // nothing is handed to the desktop.
    if (!QFileInfo(path).isFile()) return false;
    QUrl url = QUrl::fromLocalFile(path);
    // For "arrange.html#rotate", HelpPageFile has already dropped the anchor, and here "rotate"
    // becomes the fragment.
    const std::size_t hash = topic.find('#');
    if (hash != std::string::npos) url.setFragment(QString::fromStdString(topic.substr(hash + 1)));
    return Open(url);
}

bool OpenKeywordIndex(const std::string& programFolder) { return OpenHelpTopic(programFolder, kKeywordIndexPage); }

bool OpenHelpForId(const std::string& programFolder, std::uint32_t helpId) {
    return OpenHelpTopic(programFolder, TopicForHelpId(helpId));
}

std::string HelpFailureText(const std::string& programFolder, const std::string& topic) {
    std::string text = VQ::Texts::HelpStartFailed;
    const std::string file = HelpPageFile(programFolder, topic);
    // Only the failure line is returned unless the page file exists, because only then is a
    // location worth showing.
    if (file.empty() || !QFileInfo(QString::fromStdString(file)).isFile()) return text;
    std::string at = VQ::Texts::HelpPageIsAt;
    const std::size_t mark = at.find("%s");
    // The first "%s" is replaced by the path converted to CP932, which keeps the whole text in the
    // CP932 the header promises.
    if (mark != std::string::npos) at.replace(mark, 2, platform::Utf8ToCp932(file));
    return text + "\n" + at;
}

std::string WebPageAddress(WebPage page, const std::string& profilePath) {
    // The enum value is used as an index, so the order of the WebPage enumerators must match the
    // order of kWebPages.
    const WebPageSetting& s = kWebPages[static_cast<int>(page)];
    const std::string address = platform::GetPrivateProfileText("WebPages", s.key, "", profilePath.c_str());
    if (address.empty()) return s.fallback;
    // The profile text is converted from CP932, so the returned address is UTF-8.
    return platform::Cp932ToUtf8(address);
}

bool OpenWebPage(WebPage page, const std::string& profilePath) {
    // StrictMode makes a malformed address invalid. The check below then rejects it along with any
    // scheme other than http or https, such as file: or javascript:, and any address without a
    // host.
    const QUrl url(QString::fromStdString(WebPageAddress(page, profilePath)), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
        url.host().isEmpty())
        return false;
    return Open(url);
}

}  // namespace VQ::Help
