/*
 * Gathers output in memory, passes it to an atomic file in blocks, and logs a failed commit.
 */
#include "foundation/xml/output_file.h"

#include <cstring>

#include "foundation/log.h"

namespace XML_Parser::detail {

bool OutputFile::Open(const std::filesystem::path& path, std::uint64_t maxBytes) {
  if (IsOpen()) Commit();
  m_buffer.clear();
  if (!m_file.Open(path)) return false;
  m_file.SetMaxBytes(maxBytes);
  return true;
}

void OutputFile::WriteBuffer() {
  if (!m_buffer.empty()) m_file.Write(m_buffer);
  m_buffer.clear();
}

bool OutputFile::Commit() {
  if (!IsOpen()) return false;
  // Flush leaves anything under 65536 bytes in the buffer, so this tail must go out before the
  // file is put in place.
  WriteBuffer();
  if (!m_file.Commit()) {
    Log("XML file " + m_file.Path().string() + " could not be written (" + std::strerror(m_file.Error()) +
        "); the previous file is kept");
    return false;
  }
  return true;
}

void OutputFile::Discard() {
  m_buffer.clear();
  m_file.Discard();
}

}  // namespace XML_Parser::detail
