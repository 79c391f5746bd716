#pragma once
// The dealing centre's addresses, one setting of the product, all under its
// one site: exported chart pictures carry the site as their watermark, saved
// strategy reports link to its pages, the help command opens its help pages,
// the program starts with its web folders (the settings may replace them),
// the "can't connect" window and the registration pages link to its pages
// and give its mail address. The pages are the dealing centre's, not the
// terminal's: a dealing centre that ships the terminal sets its own domain
// here.
#define CORVANT_DEALING_CENTRE_DOMAIN "example.com"
#define CORVANT_DEALING_CENTRE_SITE "www." CORVANT_DEALING_CENTRE_DOMAIN

// The address as shown.
inline constexpr const char* kDealingCentreSite = CORVANT_DEALING_CENTRE_SITE;
// The site's address for a link, without a final slash.
inline constexpr const char* kDealingCentreUrl = "http://" CORVANT_DEALING_CENTRE_SITE;
// The help pages (the help menu, F1, Shift+F1 and the toolbar's "?" button).
inline constexpr const char* kDealingCentreHelpUrl = "http://" CORVANT_DEALING_CENTRE_SITE "/help/";
// The web folders the program starts with: the update folder ("ip.xml",
// "fx_version.xml", "qvparameters_r.xml") and the charts folder (the zipped
// rate archives).
inline constexpr const char* kDealingCentreUpdateFolder = "https://" CORVANT_DEALING_CENTRE_SITE "/update/";
inline constexpr const char* kDealingCentreChartsFolder = "https://" CORVANT_DEALING_CENTRE_SITE "/charts/";
// The page on connection problems the "can't connect" window links to.
inline constexpr const char* kDealingCentreConnectionFaqUrl =
    "https://" CORVANT_DEALING_CENTRE_SITE "/faq/connection.html";
// The registration pages' links (each may be replaced in the profile's
// [Links] section) and the address that takes changes of a client's data.
inline constexpr const char* kDealingCentreSiteUrl = "https://" CORVANT_DEALING_CENTRE_SITE "/";
inline constexpr const char* kDealingCentreFaqUrl = "https://" CORVANT_DEALING_CENTRE_SITE "/faq/";
inline constexpr const char* kDealingCentreBankUrl = "https://" CORVANT_DEALING_CENTRE_SITE "/bank/";
#define CORVANT_DEALING_CENTRE_MAIL "info@" CORVANT_DEALING_CENTRE_DOMAIN
