/*
 * Reads and writes a strategy's definition. Load opens it by name and parses it with Read; Write
 * and Bytes share WriteDefinition, so a file and a library entry get the same body.
 */
#include "strategy/strategy_definition.h"

#include "script/el_exceptions.h"
#include "script/el_library_file.h"
#include "script/el_script_library.h"

using namespace script;

void StrategyDefinition::Read(EL_LibraryReader& reader) {
  reserved = reader.ReadInt();
  notes = reader.ReadString();
  signals = reader.ReadStringList(kMaxStrategySignals);
}

// After false the members may already hold part of a damaged file, as Read fills them one by one.
bool StrategyDefinition::Load(const std::string& name) {
  try {
    const auto reader = EL_OpenCompiledScript(name, kStrategyFileExt);
    if (!reader) return false;
    Read(*reader);
    return true;
  } catch (const EL_DeserializationError&) {
    return false;  // a damaged file is no definition
  }
}

namespace {
// The order must match Read, since the fields are read back by position.
void WriteDefinition(EL_LibraryWriter& writer, const StrategyDefinition& d) {
  writer.WriteInt(d.reserved);
  writer.WriteString(d.notes);
  writer.WriteStringList(d.signals);
}
}  // namespace

void StrategyDefinition::Write(const std::filesystem::path& path) const {
  EL_LibraryWriter writer(path, kStrategyFileFlags);
  WriteDefinition(writer, *this);
  writer.Commit();
}

std::string StrategyDefinition::Bytes(const std::string& fileName) const {
  EL_LibraryWriter writer(fileName, kStrategyFileFlags);
  WriteDefinition(writer, *this);
  return writer.Finish();
}
