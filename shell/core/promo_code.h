#pragma once
// The promotion code the installer launcher leaves in the registry, sent
// with the registration requests as "|" + code ("|" without one).
#include <string>

// Reads the code and keeps the suffix for PromoSuffix.
void LoadPromoCode();
// "|" until LoadPromoCode found a code.
std::string PromoSuffix();
