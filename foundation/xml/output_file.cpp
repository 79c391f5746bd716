#include "foundation/xml/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "foundation/log.h"

namespace XML_Parser::detail {
namespace {

// "<target>.<pid>-<n>.tmp": unique within the process and against other
// processes; O_EXCL never reuses a name that is there.
std::filesystem::path TempName(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  auto name = path;
  name += "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
  return name;
}

}  // namespace

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const std::filesystem::path& path) {
  if (IsOpen()) Commit();
  m_path = path;
  m_failed = false;
  m_buffer.clear();
  for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
    m_temp = TempName(path);
    m_fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (m_fd < 0 && errno != EEXIST) break;
  }
  return IsOpen();
}

void OutputFile::WriteBuffer() {
  if (!IsOpen() || m_failed || m_buffer.empty()) {
    m_buffer.clear();
    return;
  }
  std::size_t done = 0;
  while (done < m_buffer.size()) {
    const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      m_failed = true;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  m_buffer.clear();
}

bool OutputFile::Commit() {
  if (!IsOpen()) return false;
  WriteBuffer();
  const bool closed = ::close(m_fd) == 0;
  m_fd = -1;
  if (m_failed || !closed || std::rename(m_temp.c_str(), m_path.c_str()) != 0) {
    Log("XML file " + m_path.string() + " could not be written; the previous file is kept");
    ::unlink(m_temp.c_str());
    return false;
  }
  return true;
}

void OutputFile::Discard() {
  m_buffer.clear();
  if (!IsOpen()) return;
  ::close(m_fd);
  m_fd = -1;
  ::unlink(m_temp.c_str());
}

}  // namespace XML_Parser::detail
