#pragma once
// The dealing centre's web address, one setting of the product: exported
// chart pictures carry it as their watermark, saved strategy reports link
// to its pages and the help command opens its help pages. The pages are the
// dealing centre's, not the terminal's: a dealing centre that ships the
// terminal sets its own address here.
#define CORVANT_DEALING_CENTRE_SITE "www.example.com"

// The address as shown.
inline constexpr const char* kDealingCentreSite = CORVANT_DEALING_CENTRE_SITE;
// The site's address for a link, without a final slash.
inline constexpr const char* kDealingCentreUrl = "http://" CORVANT_DEALING_CENTRE_SITE;
// The help pages (the help menu, F1, Shift+F1 and the toolbar's "?" button).
inline constexpr const char* kDealingCentreHelpUrl = "http://" CORVANT_DEALING_CENTRE_SITE "/help/";
