#pragma once
// The texts the script editor shows for a compile that failed: one per kind
// of scanner error and per parser error code (Russian shown, English kept).
#include <string>

#include "script/el_parser.h"
#include "script/el_scanner.h"

namespace script_messages {

std::string ScannerMessage(const script::EL_VedeRedovavuScanner::Error& error);
std::string ParserMessage(const script::EL_VedeRedovavuParser::Error& error);

}  // namespace script_messages
