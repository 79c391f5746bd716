// GIF files into frames, and how the frames play.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chat/core/animated_gif.h"
#include "chat/core/smiley_resources.h"
#include "chat/core/smiley_table.h"
#include "foundation/scoped_seam.h"
#include "platform/gdi/recording_dc.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::gdi::CLR_INVALID;
using platform::gdi::RGB;

int WriteToVector(GifFileType* gif, const GifByteType* data, int size) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + size);
  return size;
}

struct FrameSpec {
  int delay;
  int disposal;
  int transparent = -1;
  // The image's place on the 4 x 2 screen; interlaced rows when asked.
  int left = 0, top = 0, width = 4, height = 2;
  bool interlace = false;
};

// A 4 x 2 GIF with a four-colour global table (black, red, green, blue),
// background index 2, one frame per spec: pixel i of its image has colour
// i % 4.
Bytes MakeGif(const std::vector<FrameSpec>& frames, bool globalTable = true) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, &WriteToVector, &error);
  EGifSetGifVersion(gif, true);
  GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  EGifPutScreenDesc(gif, 4, 2, 2, 2, globalTable ? map : nullptr);
  for (const FrameSpec& f : frames) {
    GraphicsControlBlock control{};
    control.DelayTime = f.delay;
    control.DisposalMode = f.disposal;
    control.TransparentColor = f.transparent;
    GifByteType ext[4];
    EGifGCBToExtension(&control, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, globalTable ? nullptr : map);
    // Interlaced rows are written in their stored order: 0, then 1 (of two).
    for (int y = 0; y < f.height; ++y) {
      std::vector<GifPixelType> line(static_cast<std::size_t>(f.width));
      for (int x = 0; x < f.width; ++x) line[static_cast<std::size_t>(x)] = static_cast<GifPixelType>((y * f.width + x) % 4);
      EGifPutLine(gif, line.data(), f.width);
    }
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

TEST(AnimatedGifTest, FramesTakeTheirDelaysDisposalsAndTransparency) {
  const Bytes bytes = MakeGif({{5, 2, 1}, {0, 1}, {3, 3}});
  AnimatedGif gif;
  ASSERT_TRUE(gif.loadFromMemory(bytes));
  EXPECT_EQ(gif.width(), 4);
  EXPECT_EQ(gif.height(), 2);
  EXPECT_EQ(gif.background(), RGB(0, 255, 0));
  EXPECT_EQ(gif.colourTableSize(), 12);
  ASSERT_EQ(gif.frameCount(), 3);
  EXPECT_EQ(gif.frame(0).delay, 5);
  EXPECT_EQ(gif.frame(0).disposal, 2);
  EXPECT_EQ(gif.frame(2).disposal, 3);
  const platform::gdi::Image* first = gif.frame(0).picture->picture();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->pixels, (std::vector<COLORREF>{0, CLR_INVALID, RGB(0, 255, 0), RGB(0, 0, 255), 0, CLR_INVALID,
                                                   RGB(0, 255, 0), RGB(0, 0, 255)}));
  EXPECT_EQ(gif.frame(1).picture->picture()->pixels[1], RGB(255, 0, 0));
}

TEST(AnimatedGifTest, TicksCountDelaysAndWrapOnTheBackground) {
  const Bytes bytes = MakeGif({{3, 1}, {0, 2}, {2, 1}});
  AnimatedGif source;
  ASSERT_TRUE(source.loadFromMemory(bytes));
  AnimatedGif gif;
  gif.copyFrom(source);
  EXPECT_FALSE(gif.tick());  // not prepared: no canvas
  platform::gdi::RecordingDc dc;
  gif.prepare(dc);
  std::vector<int> shown;
  for (int t = 0; t < 8; ++t) {
    gif.tick();
    shown.push_back(gif.current());
  }
  // Frame 0 three ticks, frame 1 (delay 0) one, frame 2 two, then frame 0.
  EXPECT_EQ(shown, (std::vector<int>{0, 0, 1, 2, 2, 0, 0, 0}));

  dc.clear();
  gif.tick();  // 0 -> 1
  gif.tick();  // 1 (disposal 2) -> 2: the background first
  EXPECT_EQ(dc.lines(), (std::vector<std::string>{"DrawImage 0 0 4 2", "FillRect 0 0 4 2 0 #00ff00", "DrawImage 0 0 4 2"}));
}

TEST(AnimatedGifTest, ShortOrBrokenFilesGiveNoFrames) {
  const Bytes good = MakeGif({{1, 1}, {1, 1}});
  AnimatedGif gif;
  // Cut within the header or its colour table: nothing read past the end.
  for (std::size_t size : {5u, 12u, 13u, 20u, 24u}) {
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_FALSE(gif.loadFromMemory(cut)) << size;
    EXPECT_EQ(gif.frameCount(), 0) << size;
  }
  Bytes wrong = good;
  wrong[3] = '9';
  EXPECT_FALSE(gif.loadFromMemory(wrong));
  // A block running past the end stops the scan: the second frame is lost.
  const Bytes tail(good.begin(), good.end() - 3);
  ASSERT_TRUE(gif.loadFromMemory(tail));
  EXPECT_EQ(gif.frameCount(), 1);
  EXPECT_TRUE(gif.frame(0).picture);
  // A screen far larger than the file could fill is refused before any
  // canvas is made for it.
  Bytes huge = good;
  huge[6] = huge[7] = huge[8] = huge[9] = 0xFF;
  EXPECT_FALSE(gif.loadFromMemory(huge));
}

TEST(AnimatedGifTest, AControlBlockBeforeACommentGivesAnEmptyFrame) {
  Bytes bytes = MakeGif({{4, 1}});
  // Header (13 + 12), then the control extension (8 bytes): a comment goes
  // in between it and the image.
  const Bytes comment = {'!', 0xFE, 2, 'h', 'i', 0};
  bytes.insert(bytes.begin() + 25 + 8, comment.begin(), comment.end());
  AnimatedGif gif;
  ASSERT_TRUE(gif.loadFromMemory(bytes));
  ASSERT_EQ(gif.frameCount(), 1);
  EXPECT_EQ(gif.frame(0).delay, 4);
  EXPECT_FALSE(gif.frame(0).picture);
}

TEST(AnimatedGifTest, NoGlobalTableMeansABlackBackground) {
  AnimatedGif gif;
  ASSERT_TRUE(gif.loadFromMemory(MakeGif({{0, 0}}, false)));
  EXPECT_EQ(gif.colourTableSize(), 0);
  EXPECT_EQ(gif.background(), 0u);
  EXPECT_TRUE(gif.frame(0).picture);
}

TEST(SmileyTableTest, EverySlotLoadsWithItsSizeAndFrames) {
  SmileyTable& table = SmileyTable::Global();
  table.loadPictures();
  int frames = 0;
  for (int i = 0; i < smileys::kCount; ++i) {
    const smileys::SmileyInfo& info = smileys::kSmileys[static_cast<std::size_t>(i)];
    const AnimatedGif& gif = table.slot(i);
    EXPECT_EQ(gif.width(), info.width) << i;
    EXPECT_EQ(gif.height(), info.height) << i;
    EXPECT_EQ(gif.frameCount(), info.frames) << i;
    for (int f = 0; f < gif.frameCount(); ++f) EXPECT_TRUE(gif.frame(f).picture) << i << " " << f;
    frames += gif.frameCount();
  }
  EXPECT_EQ(frames, 613);
}

// The pictures are decoded when first asked for: nothing before the table
// was told to load, and threads asking for the same slots at once each get
// the whole picture.
TEST(SmileyTableTest, SlotsAskedForFromSeveralThreadsComeWhole) {
  SmileyTable table;
  EXPECT_EQ(table.slot(0).frameCount(), 0);
  table.loadPictures();
  std::vector<std::vector<int>> seen(4, std::vector<int>(smileys::kCount));
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t)
    threads.emplace_back([&table, &seen, t] {
      for (int i = 0; i < smileys::kCount; ++i) seen[t][static_cast<std::size_t>(i)] = table.slot(i).frameCount();
    });
  for (std::thread& thread : threads) thread.join();
  for (const std::vector<int>& counts : seen)
    for (int i = 0; i < smileys::kCount; ++i)
      EXPECT_EQ(counts[static_cast<std::size_t>(i)], smileys::kSmileys[static_cast<std::size_t>(i)].frames) << i;
  const AnimatedGif* first = &table.slot(3);
  table.loadPictures();
  EXPECT_EQ(&table.slot(3), first);
  EXPECT_EQ(table.slot(3).frameCount(), smileys::kSmileys[3].frames);
}

}  // namespace

// A file decoded as a whole must give every frame what decoding it frame by
// frame (each image a file of its own) gives: the same frames, places,
// delays and pictures pixel for pixel; files whose structure or data the
// whole-file decoding cannot vouch for take the frame-by-frame road.
struct Loaded {
  bool ok = false;
  bool together = false;
  AnimatedGif gif;
};

void Load(Loaded& loaded, const Bytes& bytes, bool together) {
  const ScopedSeam<bool> seam(SetGifFramesDecodedTogether, together);
  loaded.ok = loaded.gif.loadFromMemory(bytes);
  loaded.together = loaded.gif.decodedTogether();
}

void ExpectSameFrames(const AnimatedGif& whole, const AnimatedGif& one, const std::string& name) {
  EXPECT_EQ(whole.width(), one.width()) << name;
  EXPECT_EQ(whole.height(), one.height()) << name;
  EXPECT_EQ(whole.background(), one.background()) << name;
  ASSERT_EQ(whole.frameCount(), one.frameCount()) << name;
  for (int i = 0; i < one.frameCount(); ++i) {
    const GifFrame& a = whole.frame(i);
    const GifFrame& b = one.frame(i);
    EXPECT_EQ(std::tie(a.left, a.top, a.width, a.height, a.delay, a.disposal),
              std::tie(b.left, b.top, b.width, b.height, b.delay, b.disposal))
        << name << " frame " << i;
    ASSERT_EQ(a.picture != nullptr, b.picture != nullptr) << name << " frame " << i;
    if (!b.picture) continue;
    const platform::gdi::Image* pa = a.picture->picture();
    const platform::gdi::Image* pb = b.picture->picture();
    ASSERT_TRUE(pa && pb) << name << " frame " << i;
    EXPECT_EQ(std::tie(pa->width, pa->height, pa->pixels), std::tie(pb->width, pb->height, pb->pixels))
        << name << " frame " << i;
  }
}

Bytes Inserted(Bytes bytes, std::size_t at, const Bytes& insert) {
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), insert.begin(), insert.end());
  return bytes;
}

TEST(AnimatedGifTest, DecodingTheWholeFileEqualsDecodingFrameByFrame) {
  const Bytes plain = MakeGif({{5, 2, 1}, {0, 1}, {3, 3, 0}});
  const Bytes local = MakeGif({{1, 1, 3}, {2, 2}}, false);
  const Bytes placed = MakeGif({{1, 1}, {1, 0, 2, 1, 0, 3, 2}, {2, 1, -1, 0, 0, 3, 2, true}});
  // Offsets: header 13 + table 12, then the frames, each a control block
  // of 8 bytes and its image.
  const Bytes loop = {'!', 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
  const Bytes comment = {'!', 0xFE, 2, 'h', 'i', 0};
  const Bytes withBlocks = Inserted(Inserted(plain, 25, loop), 25 + loop.size(), comment);
  const Bytes commentAfterControl = Inserted(plain, 25 + 8, comment);
  Bytes brokenSecond = plain;
  // The second frame (its control block, then the image: ten bytes of
  // descriptor, then the code size) asks for 9-bit pixels: giflib refuses
  // that image only.
  const std::size_t frameSize = (plain.size() - 25 - 1) / 3;
  brokenSecond[25 + frameSize + 8 + 10] = 9;
  Bytes oddControl = plain;
  oddControl[25 + 2] = 5;  // a control block whose size byte is not 4
  const Bytes cut(plain.begin(), plain.end() - 1);  // no trailer
  const Bytes plainText = Inserted(plain, 25, {'!', 0x01, 12, 0, 0, 0, 0, 4, 0, 2, 0, 1, 1, 1, 0, 1, 'x', 0});

  struct Case {
    std::string name;
    Bytes bytes;
    bool together;  // decoded as a whole
  };
  std::vector<Case> cases = {
      {"plain, transparent indexes", plain, true},
      {"local colour tables", local, true},
      {"smaller and interlaced frames", placed, true},
      {"application and comment blocks", withBlocks, true},
      {"control block before a comment", commentAfterControl, false},
      {"second frame's data broken", brokenSecond, false},
      {"control block of another size", oddControl, false},
      {"no trailer", cut, false},
      {"plain-text block", plainText, false},
  };
  for (int i = 0; i < smileys::kCount; ++i) {
    const std::string_view gif = smileys::GifResource(smileys::kFirstResource + i);
    cases.push_back({"smiley " + std::to_string(i), Bytes(gif.begin(), gif.end()), true});
  }
  for (const Case& c : cases) {
    Loaded whole, one;
    Load(whole, c.bytes, true);
    Load(one, c.bytes, false);
    EXPECT_EQ(whole.ok, one.ok) << c.name;
    EXPECT_EQ(whole.together, c.together) << c.name;
    EXPECT_FALSE(one.together) << c.name;
    ExpectSameFrames(whole.gif, one.gif, c.name);
  }
}
