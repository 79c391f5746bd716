#pragma once
// Animated GIF pictures as the chat shows them.
//
// PictureLoader decodes one GIF image (giflib) into a picture of its own
// size, with the transparent colour index left out, and renders it onto a
// device context. AnimatedGif splits a whole GIF file into frames, each a
// one-image GIF decoded by its own PictureLoader, and plays them: every
// tick of its window's 10 ms timer counts towards the shown frame's delay
// (in hundredths of a second); the frames are composed on a canvas with the
// disposal each frame asks for. Copies of a picture (one per window) share
// its decoded frames and own only their canvases.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "foundation/colorref.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/memory_canvas.h"

class PictureLoader {
 public:
  PictureLoader() = default;
  // A picture decoded already.
  explicit PictureLoader(std::shared_ptr<const platform::gdi::Image> picture) : m_picture(std::move(picture)) {}
  virtual ~PictureLoader() = default;
  // Decodes the first image of a GIF in memory. False (nothing kept) when
  // the bytes are not a readable GIF.
  virtual bool loadFromMemory(std::span<const std::uint8_t> bytes);
  // A picture built into the program (the GIF resource of that id).
  bool loadFromResource(int id);
  // Draws the picture at (x, y) in width x height (its own size: pictures
  // are never scaled here); false without a picture.
  bool render(platform::gdi::Dc& dc, int x, int y, int width, int height) const;
  bool hasPicture() const { return m_picture != nullptr; }
  const platform::gdi::Image* picture() const { return m_picture.get(); }

 protected:
  std::shared_ptr<const platform::gdi::Image> m_picture;
};

struct GifFrame {
  std::unique_ptr<PictureLoader> picture;  // none when the frame's image could not be read
  int width = 0;
  int height = 0;
  int left = 0;
  int top = 0;
  int delay = 0;     // hundredths of a second
  int disposal = 0;  // 2: background afterwards, 3: what was there before
};

// Whether an animated GIF of plain structure is decoded as one file (the
// program's way) or frame by frame, each frame as a file of its own (what
// the whole-file decoding must equal); returns the previous setting.
bool SetGifFramesDecodedTogether(bool together);

class AnimatedGif : public PictureLoader {
 public:
  AnimatedGif() = default;
  AnimatedGif(const AnimatedGif&) = delete;
  AnimatedGif& operator=(const AnimatedGif&) = delete;

  // Splits a whole GIF file into its frames. False, with no frames, when
  // the header or the global colour table is cut short.
  bool loadFromMemory(std::span<const std::uint8_t> bytes) override;

  // Shares the other's frames and takes its size and background colour.
  void copyFrom(const AnimatedGif& other);
  void setBackground(COLORREF colour) { m_bgColour = colour; }
  // Makes the canvases (compatible with the reference) and shows frame 0.
  void prepare(const platform::gdi::Dc& reference);
  // One timer tick; true when another frame is now shown.
  bool tick();
  // Copies the composed picture to (x, y).
  void drawTo(platform::gdi::Dc& dc, int x, int y) const;

  int width() const { return m_width; }
  int height() const { return m_height; }
  int frameCount() const { return m_frames ? static_cast<int>(m_frames->size()) : 0; }
  const GifFrame& frame(int i) const { return (*m_frames)[static_cast<std::size_t>(i)]; }
  int current() const { return m_current; }
  COLORREF background() const { return m_bgColour; }
  int colourTableSize() const { return m_colourTableSize; }
  const platform::gdi::MemoryCanvas* canvas() const { return m_canvas.get(); }
  // Whether the last load decoded the file as a whole (else frame by frame).
  bool decodedTogether() const { return m_decodedTogether; }

 private:
  void drawCurrent();

  int m_colourTableSize = 0;
  platform::gdi::HBRUSH m_backgroundBrush;
  COLORREF m_bgColour = 0;
  std::shared_ptr<const std::vector<GifFrame>> m_frames;
  int m_width = 0;
  int m_height = 0;
  std::unique_ptr<platform::gdi::MemoryCanvas> m_canvas;
  std::unique_ptr<platform::gdi::MemoryCanvas> m_saved;
  int m_current = 0;
  int m_ticks = 0;
  bool m_decodedTogether = false;
};
