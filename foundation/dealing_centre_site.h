#pragma once
// The dealing centre's web address, one setting of the product: exported
// chart pictures carry it as their watermark and saved strategy reports
// link to its pages.
#define CORVANT_DEALING_CENTRE_SITE "www.example.com"

// The address as shown.
inline constexpr const char* kDealingCentreSite = CORVANT_DEALING_CENTRE_SITE;
// The site's address for a link, without a final slash.
inline constexpr const char* kDealingCentreUrl = "http://" CORVANT_DEALING_CENTRE_SITE;
