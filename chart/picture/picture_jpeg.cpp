// The JPEG side of PictureFileWriter, through libjpeg.
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "chart/picture/picture_file_writer.h"

namespace {

// libjpeg's own error manager ends the process on any error; this one
// returns to the writer with the library's message.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void OnError(j_common_ptr info) {
  auto* err = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, err->message);
  std::longjmp(err->jump, 1);
}

void OnMessage(j_common_ptr) {}  // warnings: nothing on the terminal

// Compressed bytes go to the picture's temporary file a buffer at a time.
struct Destination {
  jpeg_destination_mgr pub;
  platform::files::AtomicFile* file;
  std::vector<JOCTET> buffer;
  int failure = 0;  // errno of the first failed write
};

void InitDestination(j_compress_ptr info) {
  auto* d = reinterpret_cast<Destination*>(info->dest);
  d->pub.next_output_byte = d->buffer.data();
  d->pub.free_in_buffer = d->buffer.size();
}

boolean EmptyBuffer(j_compress_ptr info) {
  auto* d = reinterpret_cast<Destination*>(info->dest);
  if (!d->failure && !d->file->Write({reinterpret_cast<const char*>(d->buffer.data()), d->buffer.size()}))
    d->failure = errno ? errno : EIO;
  InitDestination(info);
  return TRUE;
}

void TermDestination(j_compress_ptr info) {
  auto* d = reinterpret_cast<Destination*>(info->dest);
  const std::size_t n = d->buffer.size() - d->pub.free_in_buffer;
  if (!d->failure && !d->file->Write({reinterpret_cast<const char*>(d->buffer.data()), n}))
    d->failure = errno ? errno : EIO;
}

// Kept apart from the writer so that nothing but libjpeg's own records
// lives across the setjmp. Returns the library's message, or empty.
std::string Compress(const PictureCanvas& canvas, Destination& dest) {
  jpeg_compress_struct info;
  ErrorManager err;
  info.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.output_message = OnMessage;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&info);
    return std::string("JPEG: ") + err.message;
  }
  jpeg_create_compress(&info);
  dest.pub.init_destination = InitDestination;
  dest.pub.empty_output_buffer = EmptyBuffer;
  dest.pub.term_destination = TermDestination;
  info.dest = &dest.pub;

  const auto width = static_cast<JDIMENSION>(canvas.width());
  const auto height = static_cast<JDIMENSION>(canvas.height());
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);

  // All rows turned top-down and into red, green, blue in one buffer.
  JSAMPARRAY rows = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, width * 3, height);
  const std::size_t stride = canvas.bytesPerRow();
  for (JDIMENSION i = 0; i < height; ++i) {
    const std::uint8_t* src = canvas.pixels() + stride * (height - 1 - i);
    JSAMPROW out = rows[i];
    for (JDIMENSION x = 0; x < width; ++x, src += 3, out += 3) {
      out[0] = src[2];
      out[1] = src[1];
      out[2] = src[0];
    }
  }
  JDIMENSION written = 0;
  while (written < height) {
    const JDIMENSION n = jpeg_write_scanlines(&info, rows + written, height - written);
    if (n == 0) break;
    written += n;
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return written == height ? std::string() : "JPEG: not every row was written";
}

}  // namespace

bool PictureFileWriter::writeJpeg(const PictureCanvas& canvas) {
  if (!begin()) return false;
  Destination dest;
  dest.file = &m_file;
  dest.buffer.resize(64 * 1024);
  const std::string why = Compress(canvas, dest);
  if (!why.empty()) return finish(false, why);
  return finish(!dest.failure, dest.failure ? writeFailure(dest.failure) : std::string());
}
