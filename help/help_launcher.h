#pragma once
// Opens the help pages and the web pages in the desktop's browser. The web
// addresses are settings of the profile (section "WebPages"); only http and
// https addresses are ever handed on, so a changed profile cannot start
// another program through a scheme handler.

#include <cstdint>
#include <functional>
#include <string>

class QUrl;

namespace VQ::Help {

// Replaces the call that hands a URL to the desktop (tests record instead);
// an empty function puts QDesktopServices back. Returns the previous one.
using UrlOpener = std::function<bool(const QUrl&)>;
UrlOpener SetUrlOpener(UrlOpener opener);

// The program's help topic ("page.html#anchor") from the program folder
// (a file-system path). False when the page is missing or cannot be opened;
// the caller then shows the help start failure message.
bool OpenHelpTopic(const std::string& programFolder, const std::string& topic);
// The keyword index (the keyword search command).
bool OpenKeywordIndex(const std::string& programFolder);
// The topic of a help id passed on by the help-id mapping.
bool OpenHelpForId(const std::string& programFolder, std::uint32_t helpId);
// What to tell the user when a topic did not open (CP932): the failure, and
// where the page lies when it is there, so that it can be opened by hand.
std::string HelpFailureText(const std::string& programFolder, const std::string& topic);

enum class WebPage { Home, PaperMakerSheets1, PaperMakerSheets2 };
// The profile's address of the page (UTF-8), or the built-in default.
std::string WebPageAddress(WebPage page, const std::string& profilePath);
// False for an address that is not http or https, or when opening failed.
bool OpenWebPage(WebPage page, const std::string& profilePath);

}  // namespace VQ::Help
