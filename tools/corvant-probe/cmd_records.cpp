// corvant-probe decode and table-xml: a reply read as a typed table of a
// named record type, and the cache files of the account tables.
//
// A reply file holds one payload as the connection hands it to the response
// factory: the command id, the rest of the header, then the payload.
#include <clocale>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "data/record_kinds.h"
#include "data/records_market.h"
#include "foundation/socket_exception.h"
#include "platform/text/text.h"
#include "protocol/response_factory.h"
#include "tools/corvant-probe/probe.h"

namespace {

double g_pips = 0;
double FixedPips(int) { return g_pips; }

const Npp_RecordKind* Kind(const std::string& command, const std::string& name) {
  const Npp_RecordKind* kind = FindRecordKind(name);
  if (!kind) {
    std::string names;
    for (const Npp_RecordKind& k : RecordKinds()) names += std::string(" ") + k.name;
    std::fprintf(stderr, "corvant-probe %s: no record type %s; the types are:%s\n", command.c_str(), name.c_str(),
                 names.c_str());
  }
  return kind;
}

// The reply in a file ("-": standard input), or null with the reason.
std::unique_ptr<CCommand<>> ReadReply(const std::string& command, const std::string& path) {
  std::string bytes;
  if (path == "-") {
    bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "corvant-probe %s: cannot read %s\n", command.c_str(), path.c_str());
      return nullptr;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  CIOBufferHolder buffer(new CIOBuffer);
  if (!buffer->AddData(bytes.data(), static_cast<std::uint32_t>(bytes.size()))) return nullptr;
  std::unique_ptr<CCommand<>> reply(ResponseFactory(buffer.get()));
  if (!reply) std::fprintf(stderr, "corvant-probe %s: %s is not a reply the terminal reads\n", command.c_str(), path.c_str());
  return reply;
}

// --pips P: the pip size of every instrument, for rates replies.
bool SetPips(const std::string& command, const probe::Args& args) {
  const std::string text = probe::Option(args, "--pips");
  if (text.empty()) return true;
  const auto pips = platform::text::ParseDouble(text);
  if (!pips || !(*pips > 0)) {
    std::fprintf(stderr, "corvant-probe %s: --pips wants a positive number, not '%s'\n", command.c_str(), text.c_str());
    return false;
  }
  g_pips = *pips;
  QueryResponse::SetPipSizeLookup(&FixedPips);
  return true;
}

void Quiet() {
  // The diagnostic log also writes to standard output (a refused reply is
  // logged there); keep that for the records.
  std::cout.rdbuf(std::cerr.rdbuf());
}

int Decode(const probe::Args& args) {
  const probe::Args words = probe::Positional(args, {"--pips"});
  if (words.size() != 2 || !SetPips("decode", args)) return probe::Usage("decode");
  Quiet();
  const Npp_RecordKind* kind = Kind("decode", words[0]);
  if (!kind) return 2;
  const auto reply = ReadReply("decode", words[1]);
  if (!reply) return 1;
  if (reply->GetStatus() != 0) {
    std::printf("status=%d: no table\n", reply->GetStatus());
    return 0;
  }
  try {
    const std::vector<std::string> lines = kind->dumpReply(*reply);
    std::printf("%s: %zu records\n", kind->name, lines.size());
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    return 0;
  } catch (const SOCKETSERVER::CException& e) {
    std::fprintf(stderr, "corvant-probe decode: %s\n", e.what());
    return 1;
  }
}

int TableXml(const probe::Args& args) {
  // Like the terminal, run under the user's locale: files must not notice.
  std::setlocale(LC_ALL, "");
  Quiet();
  const probe::Args words = probe::Positional(args, {"--pips"});
  const bool save = words.size() == 4 && words[0] == "save";
  const bool load = (words.size() == 3 || words.size() == 4) && words[0] == "load";
  if (!save && !load) return probe::Usage("table-xml");
  const Npp_RecordKind* kind = Kind("table-xml", words[1]);
  if (!kind) return 2;
  if (!kind->cached) {
    std::fprintf(stderr, "corvant-probe table-xml: %s tables have no cache file\n", kind->name);
    return 2;
  }
  std::string error;
  if (save) {
    const auto reply = ReadReply("table-xml", words[2]);
    if (!reply) return 1;
    if (reply->GetStatus() != 0) {
      std::fprintf(stderr, "corvant-probe table-xml: status=%d: no table\n", reply->GetStatus());
      return 1;
    }
    if (kind->saveReplyXml(*reply, words[3], error)) return 0;
  } else {
    std::vector<std::string> dump;
    if (kind->loadXml(words[2], words.size() == 4 ? words[3] : "", dump, error)) {
      std::printf("%s: %zu records\n", kind->name, dump.size());
      for (const std::string& line : dump) std::printf("%s\n", line.c_str());
      return 0;
    }
  }
  std::fprintf(stderr, "corvant-probe table-xml: %s\n", error.c_str());
  return 1;
}

PROBE_COMMAND("decode", "KIND FILE [--pips P]   (a reply file as a table of KIND records, one dump line each;\n"
                        "                        --pips: the pip size of every instrument, for TICK)",
              Decode);
PROBE_COMMAND("table-xml", "save KIND REPLY OUT.xml   (the table of a reply written as a cache file)\n"
                           "load KIND IN.xml [OUT.xml] (a cache file's records, one dump line each; OUT: saved again)",
              TableXml);

}  // namespace
