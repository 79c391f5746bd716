/*
 * Writes a canvas to a picture file in the format chosen by the extension. A writer opens its file
 * on construction and serves one picture: begin() checks that the file is still open, the format's
 * method writes the bytes, and finish() either commits or discards them. Failures return false and
 * leave their text in m_error.
 */
#include "chart/picture/picture_file_writer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

PictureFileWriter::PictureFileWriter(const std::filesystem::path& path) : m_path(path) {
  if (!m_file.Open(path)) m_error = "cannot create a file beside " + path.string() + ": " + std::strerror(errno);
}

bool PictureFileWriter::begin() {
  if (m_file.IsOpen()) return true;
  // An error from a failed open is kept, since it tells more than this text.
  if (m_error.empty()) m_error = "the picture file " + m_path.string() + " is already written";
  return false;
}

std::string PictureFileWriter::writeFailure(int error) const {
  return "cannot write " + m_path.string() + ": " + std::strerror(error);
}

bool PictureFileWriter::finish(bool written, const std::string& why) {
  if (!written) {
    m_error = why;
    m_file.Discard();
    return false;
  }
  // Cleared so that a failed commit does not report an errno left by an earlier call.
  errno = 0;
  if (!m_file.Commit()) {
    m_error = "cannot finish " + m_path.string() + ": " + std::strerror(errno);
    return false;
  }
  m_error.clear();
  return true;
}

bool PictureFileWriter::writeBmp(const PictureCanvas& canvas) {
  if (!begin()) return false;
  const auto file = canvas.fileHeader();
  const auto info = canvas.infoHeader();
  auto bytes = [](const auto& a) { return std::string_view(reinterpret_cast<const char*>(a.data()), a.size()); };
  const bool ok = m_file.Write(bytes(file)) && m_file.Write(bytes(info)) &&
                  m_file.Write({reinterpret_cast<const char*>(canvas.pixels()), canvas.pixelBytes()});
  // The failure text is built before finish() runs, because discarding the file could change
  // errno.
  return finish(ok, ok ? std::string() : writeFailure(errno));
}

namespace {

std::string LowerExtension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  // Taking the character as unsigned matters: tolower is undefined for negative values, which
  // non-ASCII letters can give.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

}  // namespace

bool WritePictureFile(const PictureCanvas& canvas, const std::filesystem::path& path, std::string& error) {
  const std::string ext = LowerExtension(path);
  // Tested before the writer exists, so an unsupported name never creates a file.
  if (ext != ".bmp" && ext != ".jpg" && ext != ".jpeg" && ext != ".gif") {
    error = "not a picture file name (.bmp, .jpg or .gif): " + path.string();
    return false;
  }
  PictureFileWriter writer(path);
  const bool ok = ext == ".bmp" ? writer.writeBmp(canvas) : ext == ".gif" ? writer.writeGif(canvas)
                                                                          : writer.writeJpeg(canvas);
  if (!ok) error = writer.error();
  return ok;
}
