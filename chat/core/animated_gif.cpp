#include "chat/core/animated_gif.h"

#include <gif_lib.h>

#include <atomic>
#include <cstring>
#include <optional>

#include "chat/core/smiley_resources.h"

using platform::gdi::CLR_INVALID;
using platform::gdi::Image;

namespace {

using Bytes = std::span<const std::uint8_t>;

// A picture of w x h pixels must be one its data can fill: LZW gives at most
// a few thousand pixels per byte, so a larger size announced by a short file
// is refused before anything is allocated for it.
bool SizeFits(long long width, long long height, std::size_t bytes) {
  return width > 0 && height > 0 && width * height <= 65536 + 4096 * static_cast<long long>(bytes);
}

int Word16(Bytes data, std::size_t at) { return data[at] | (data[at + 1] << 8); }

// The 13 bytes of the header and the global colour table, or nothing when
// the data is cut short within them.
std::optional<std::size_t> HeaderSize(Bytes data) {
  if (data.size() < 13) return std::nullopt;
  if (std::memcmp(data.data(), "GIF87a", 6) != 0 && std::memcmp(data.data(), "GIF89a", 6) != 0) return std::nullopt;
  std::size_t size = 13;
  if (data[10] & 0x80) size += 3u << ((data[10] & 7) + 1);
  if (size > data.size()) return std::nullopt;
  return size;
}

struct Block {
  enum Kind { Gce, Image, PlainText, Other, Unknown, Trailer };
  Kind kind = Unknown;
  std::size_t start = 0;
  std::size_t end = 0;  // one past its last byte
};

// Skips data sub-blocks from `at` up to and including the zero terminator.
std::optional<std::size_t> SkipSubBlocks(Bytes data, std::size_t at) {
  while (at < data.size()) {
    const std::size_t length = data[at];
    if (length == 0) return at + 1;
    at += length + 1;
  }
  return std::nullopt;
}

// The block at `at`, or nothing when it would end beyond the data.
std::optional<Block> BlockAt(Bytes data, std::size_t at) {
  if (at >= data.size()) return std::nullopt;
  Block block;
  block.start = at;
  std::optional<std::size_t> end;
  auto fixed = [&](std::size_t size) -> std::optional<std::size_t> {
    if (at + size > data.size()) return std::nullopt;
    return at + size;
  };
  switch (data[at]) {
    case ';':
      block.kind = Block::Trailer;
      end = at + 1;
      break;
    case ',': {
      block.kind = Block::Image;
      end = fixed(10);
      if (!end) return std::nullopt;
      if (data[at + 9] & 0x80) *end += 3u << ((data[at + 9] & 7) + 1);
      *end += 1;  // the minimum code size
      if (*end > data.size()) return std::nullopt;
      end = SkipSubBlocks(data, *end);
      break;
    }
    case '!': {
      if (at + 1 >= data.size()) return std::nullopt;
      switch (data[at + 1]) {
        case 0xF9:
          block.kind = Block::Gce;
          end = fixed(8);
          break;
        case 0xFF:
          block.kind = Block::Other;
          end = fixed(14);
          if (end) end = SkipSubBlocks(data, *end);
          break;
        case 0xFE:
          block.kind = Block::Other;
          end = SkipSubBlocks(data, at + 2);
          break;
        case 0x01:
          block.kind = Block::PlainText;
          end = fixed(15);
          if (end) end = SkipSubBlocks(data, *end);
          break;
        default:
          block.kind = Block::Unknown;
          end = at + 1;
      }
      break;
    }
    default:
      block.kind = Block::Unknown;
      end = at + 1;
  }
  if (!end) return std::nullopt;
  block.end = *end;
  return block;
}

int ReadFromMemory(GifFileType* gif, GifByteType* out, int wanted) {
  auto* source = static_cast<Bytes*>(gif->UserData);
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(wanted), source->size());
  std::memcpy(out, source->data(), n);
  *source = source->subspan(n);
  return static_cast<int>(n);
}

// The picture of image `index` of a decoded file: each colour index through
// the image's own colour table (else the global one), the transparent index
// of its control block left out, an index past the table black. Null when
// the image has no pixels.
std::shared_ptr<const Image> ToImage(const GifFileType& gif, int index) {
  const SavedImage& saved = gif.SavedImages[index];
  if (saved.ImageDesc.Width <= 0 || saved.ImageDesc.Height <= 0 || !saved.RasterBits) return nullptr;
  GraphicsControlBlock control{};
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  DGifSavedExtensionToGCB(const_cast<GifFileType*>(&gif), index, &control);
  const ColorMapObject* map = saved.ImageDesc.ColorMap ? saved.ImageDesc.ColorMap : gif.SColorMap;
  // The colour of every possible index, looked up once per pixel.
  COLORREF colours[256];
  for (int i = 0; i < 256; ++i) {
    if (i == control.TransparentColor) {
      colours[i] = CLR_INVALID;
    } else if (map && i < map->ColorCount) {
      const GifColorType& c = map->Colors[i];
      colours[i] = platform::gdi::RGB(c.Red, c.Green, c.Blue);
    } else {
      colours[i] = 0;
    }
  }
  auto image = std::make_shared<Image>();
  image->width = saved.ImageDesc.Width;
  image->height = saved.ImageDesc.Height;
  image->pixels.resize(static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height));
  const GifByteType* raster = saved.RasterBits;
  for (COLORREF& pixel : image->pixels) pixel = colours[*raster++];
  return image;
}

// True when giflib reads every block of the file to the same end as
// BlockAt does (control blocks of four bytes, application blocks with the
// standard eleven-byte header, no plain-text or unknown blocks), each
// control block is directly followed by its image, and the file ends with
// its trailer. The frames of such a file are its images in order, each
// with the control block before it.
bool PlainStructure(Bytes data, std::size_t at) {
  bool afterControl = false;
  for (;;) {
    const std::optional<Block> block = BlockAt(data, at);
    if (!block) return false;
    switch (block->kind) {
      case Block::Trailer:
        return !afterControl;
      case Block::Image:
        afterControl = false;
        break;
      case Block::Gce:
        if (afterControl || data[at + 2] != 4 || data[at + 7] != 0) return false;
        afterControl = true;
        break;
      case Block::Other:
        if (afterControl || (data[at + 1] == 0xFF && data[at + 2] != 11)) return false;
        break;
      default:
        return false;
    }
    at = block->end;
  }
}

// Where a frame's image and the control block before it lie in the file.
struct FrameImage {
  GifFrame* frame = nullptr;
  std::optional<Block> control;
  Block block;
};

// Each frame's image as a GIF of its own (the header, its control block,
// the image): a frame that cannot be read loses its picture, the others
// keep theirs.
void DecodeOneByOne(Bytes bytes, std::size_t header, const std::vector<FrameImage>& images) {
  for (const FrameImage& image : images) {
    std::vector<std::uint8_t> one(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(header));
    if (image.control) one.insert(one.end(), bytes.begin() + image.control->start, bytes.begin() + image.control->end);
    one.insert(one.end(), bytes.begin() + image.block.start, bytes.begin() + image.block.end);
    one.push_back(';');
    auto picture = std::make_unique<PictureLoader>();
    if (picture->loadFromMemory(one)) image.frame->picture = std::move(picture);
  }
}

// The whole file decoded at once, which gives every frame the picture the
// one-by-one decoding would (the same image bytes, the same control block
// and colour tables) without opening a decoder per frame. Taken only for a
// file of plain structure that decodes without an error, with the images
// where the frames found them; false (nothing changed) otherwise.
bool DecodeTogether(Bytes bytes, std::size_t header, const std::vector<FrameImage>& images) {
  if (!PlainStructure(bytes, header)) return false;
  Bytes source = bytes;
  int error = 0;
  GifFileType* gif = DGifOpen(&source, &ReadFromMemory, &error);
  if (!gif) return false;
  bool same = DGifSlurp(gif) == GIF_OK && gif->ImageCount == static_cast<int>(images.size());
  for (std::size_t i = 0; same && i < images.size(); ++i) {
    const GifImageDesc& desc = gif->SavedImages[i].ImageDesc;
    const GifFrame& frame = *images[i].frame;
    same = desc.Left == frame.left && desc.Top == frame.top && desc.Width == frame.width && desc.Height == frame.height;
  }
  std::vector<std::shared_ptr<const Image>> pictures(images.size());
  for (std::size_t i = 0; same && i < images.size(); ++i) {
    const FrameImage& image = images[i];
    // The size check the frame's own file would have met.
    const std::size_t ownSize = header + (image.control ? image.control->end - image.control->start : 0) +
                                (image.block.end - image.block.start) + 1;
    if (SizeFits(image.frame->width, image.frame->height, ownSize)) pictures[i] = ToImage(*gif, static_cast<int>(i));
  }
  DGifCloseFile(gif, &error);
  if (!same) return false;
  for (std::size_t i = 0; i < images.size(); ++i) {
    if (!pictures[i]) continue;
    images[i].frame->picture = std::make_unique<PictureLoader>(std::move(pictures[i]));
  }
  return true;
}

std::atomic<bool> g_framesDecodedTogether{true};

}  // namespace

bool SetGifFramesDecodedTogether(bool together) { return g_framesDecodedTogether.exchange(together); }

bool PictureLoader::loadFromMemory(Bytes bytes) {
  m_picture.reset();
  const std::optional<std::size_t> header = HeaderSize(bytes);
  if (!header) return false;
  // The first image's size is checked before giflib allocates for it.
  for (std::size_t at = *header;;) {
    const std::optional<Block> block = BlockAt(bytes, at);
    if (!block || block->kind == Block::Trailer || block->kind == Block::Unknown) return false;
    if (block->kind == Block::Image) {
      if (!SizeFits(Word16(bytes, at + 5), Word16(bytes, at + 7), bytes.size())) return false;
      break;
    }
    at = block->end;
  }
  Bytes source = bytes;
  int error = 0;
  GifFileType* gif = DGifOpen(&source, &ReadFromMemory, &error);
  if (!gif) return false;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1) m_picture = ToImage(*gif, 0);
  DGifCloseFile(gif, &error);
  return m_picture != nullptr;
}

bool PictureLoader::loadFromResource(int id) {
  const std::string_view bytes = smileys::GifResource(id);
  if (bytes.empty()) return false;
  return loadFromMemory(Bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

bool PictureLoader::render(platform::gdi::Dc& dc, int x, int y, int, int) const {
  if (!m_picture) return false;
  return dc.DrawImage(x, y, *m_picture);
}

bool AnimatedGif::loadFromMemory(Bytes bytes) {
  m_frames.reset();
  m_decodedTogether = false;
  m_colourTableSize = 0;
  m_width = m_height = 0;
  const std::optional<std::size_t> header = HeaderSize(bytes);
  if (!header) return false;
  if (!SizeFits(Word16(bytes, 6), Word16(bytes, 8), bytes.size())) return false;
  m_width = Word16(bytes, 6);
  m_height = Word16(bytes, 8);
  if (bytes[10] & 0x80) {
    m_colourTableSize = static_cast<int>(*header - 13);
    const std::size_t entry = 13 + 3u * bytes[11];
    if (entry + 2 < *header) m_bgColour = platform::gdi::RGB(bytes[entry], bytes[entry + 1], bytes[entry + 2]);
  }

  // Counted first, then each frame taken from the same start.
  std::size_t count = 0;
  for (std::size_t at = *header;;) {
    const std::optional<Block> block = BlockAt(bytes, at);
    if (!block || block->kind == Block::Trailer || block->kind == Block::Unknown) break;
    if (block->kind == Block::Image || block->kind == Block::PlainText) ++count;
    at = block->end;
  }
  auto frames = std::make_shared<std::vector<GifFrame>>(count);
  std::vector<FrameImage> images;
  std::size_t at = *header;
  for (GifFrame& frame : *frames) {
    std::optional<Block> block;
    for (;;) {
      block = BlockAt(bytes, at);
      if (!block || block->kind != Block::Other) break;
      at = block->end;
    }
    if (!block || block->kind == Block::Trailer || block->kind == Block::Unknown) break;
    std::optional<Block> control;
    if (block->kind == Block::Gce) {
      frame.delay = Word16(bytes, at + 4);
      frame.disposal = (bytes[at + 3] >> 2) & 7;
      control = block;
      at = block->end;
      block = BlockAt(bytes, at);
      if (!block) break;
    }
    if (block->kind == Block::Image) {
      frame.left = Word16(bytes, at + 1);
      frame.top = Word16(bytes, at + 3);
      frame.width = Word16(bytes, at + 5);
      frame.height = Word16(bytes, at + 7);
      images.push_back({&frame, control, *block});
    }
    at = block->end;
  }
  m_decodedTogether = g_framesDecodedTogether && DecodeTogether(bytes, *header, images);
  if (!m_decodedTogether) DecodeOneByOne(bytes, *header, images);
  m_frames = std::move(frames);
  return true;
}

void AnimatedGif::copyFrom(const AnimatedGif& other) {
  m_frames = other.m_frames;
  m_width = other.m_width;
  m_height = other.m_height;
  m_bgColour = other.m_bgColour;
  m_colourTableSize = other.m_colourTableSize;
  m_canvas.reset();
  m_saved.reset();
  m_current = m_ticks = 0;
}

void AnimatedGif::prepare(const platform::gdi::Dc& reference) {
  m_canvas.reset();
  m_saved.reset();
  m_backgroundBrush = platform::gdi::CreateSolidBrush(m_bgColour);
  m_current = m_ticks = 0;
  if (frameCount() == 0 || m_width <= 0 || m_height <= 0) return;
  m_canvas = std::make_unique<platform::gdi::MemoryCanvas>(reference, m_width, m_height, m_backgroundBrush);
  m_saved = std::make_unique<platform::gdi::MemoryCanvas>(reference, m_width, m_height, m_backgroundBrush);
  drawCurrent();
}

void AnimatedGif::drawCurrent() {
  const GifFrame& f = frame(m_current);
  if (f.disposal == 3) m_canvas->blitTo(m_saved->dc(), 0, 0);
  if (f.picture) f.picture->render(m_canvas->dc(), f.left, f.top, f.width, f.height);
}

bool AnimatedGif::tick() {
  if (frameCount() == 0 || !m_canvas) return false;
  ++m_ticks;
  if (m_ticks < frame(m_current).delay) return false;
  const int disposal = frame(m_current).disposal;
  if (disposal == 2) m_canvas->fillRect(m_backgroundBrush);
  if (disposal == 3) m_saved->blitTo(m_canvas->dc(), 0, 0);
  if (++m_current >= frameCount()) {
    m_current = 0;
    m_canvas->fillRect(m_backgroundBrush);
  }
  m_ticks = 0;
  drawCurrent();
  return true;
}

void AnimatedGif::drawTo(platform::gdi::Dc& dc, int x, int y) const {
  if (m_canvas) m_canvas->blitTo(dc, x, y);
}
