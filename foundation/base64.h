#pragma once
// Standard base64 (alphabet A-Z a-z 0-9 + /, '=' padding, no line breaks)
// of a byte text; it encodes the credentials of the Basic proxy
// authorisation. Every byte counts as unsigned, so windows-1251 letters
// encode as the standard requires.
#include <string>
#include <string_view>

std::string Base64Encode(std::string_view bytes);
