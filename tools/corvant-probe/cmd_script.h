#pragma once
// Shared by the files of corvant-probe's "script" command.
#include <string>
#include <vector>

#include "script/el_parser.h"
#include "script/el_scanner.h"
#include "tools/corvant-probe/probe.h"

namespace probe_script {

std::string ReadFile(const std::string& path, bool& ok);
// The shortest text that reads back as the same number.
std::string Shortest(double v);
// A JSON string of the text (quotes, backslashes and control characters escaped).
std::string JsonText(const std::string& text);
// Print the error as the command lines document it; return 1.
int ReportParseFailure(const script::EL_VedeRedovavuParser::Error& e);
int ReportScannerFailure(const script::EL_VedeRedovavuScanner::Error& e);
// "A,B" of an option, upper-cased.
std::vector<std::string> ListOption(const probe::Args& args, const std::string& name);
// compile, dump and lib.
int Files(const probe::Args& args);
// run and eval.
int Run(const probe::Args& args);
int Eval(const probe::Args& args);
// colour: the editor's syntax colouring.
int Colour(const probe::Args& args);

}  // namespace probe_script
