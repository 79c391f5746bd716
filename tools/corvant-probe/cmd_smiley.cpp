// corvant-probe smiley: the chat's smileys without a window.
//   smiley runs TEXT...      the runs a smiley window makes of each text
//   smiley gif all|SLOT      the built-in pictures: size, frames (and, for one
//                            slot, each frame's delay and disposal)
//   smiley ticks SLOT N      the frame shown after each of N timer ticks
#include <cstdio>
#include <cstdlib>
#include <string>

#include "chat/core/smiley_table.h"
#include "chat/core/smiley_text_content.h"
#include "platform/gdi/recording_dc.h"
#include "tools/corvant-probe/probe.h"

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

int Runs(const probe::Args& texts) {
  SmileyTable::Global().loadPictures();
  platform::gdi::RecordingDc dc;
  SmileyTextContent content(nullptr, 0xFFFFFF, 0xFFFFFF);
  content.createContents(dc);
  for (const std::string& text : texts) {
    const int row = content.addRow();
    content.addText(0, text, 0);
    const RichListRow& r = content.list().row(row);
    if (r.cells.empty()) continue;
    for (const auto& run : r.cells[0]->runs) {
      if (const AnimatedGif* picture = run->picture())
        std::printf("picture %d %s\n", content.slotOf(picture), Quoted(run->text).c_str());
      else
        std::printf("text %s\n", Quoted(run->text).c_str());
    }
  }
  return 0;
}

void PrintSlot(int slot, bool frames) {
  const AnimatedGif& gif = SmileyTable::Global().slot(slot);
  std::printf("%d %s %dx%d frames=%d\n", slot, std::string(smileys::kSmileys[static_cast<std::size_t>(slot)].code).c_str(),
              gif.width(), gif.height(), gif.frameCount());
  if (!frames) return;
  for (int i = 0; i < gif.frameCount(); ++i)
    std::printf("%d delay=%d disposal=%d\n", i, gif.frame(i).delay, gif.frame(i).disposal);
}

bool SlotArg(const std::string& text, int& slot) {
  char* end = nullptr;
  slot = static_cast<int>(std::strtol(text.c_str(), &end, 10));
  return !text.empty() && *end == 0 && slot >= 0 && slot < smileys::kCount;
}

int Smiley(const probe::Args& args) {
  const auto pos = probe::Positional(args);
  if (pos.size() >= 2 && pos[0] == "runs") return Runs(probe::Args(pos.begin() + 1, pos.end()));
  if (pos.size() == 2 && pos[0] == "gif") {
    SmileyTable::Global().loadPictures();
    if (pos[1] == "all") {
      for (int i = 0; i < smileys::kCount; ++i) PrintSlot(i, false);
      return 0;
    }
    int slot = 0;
    if (!SlotArg(pos[1], slot)) return probe::Usage("smiley");
    PrintSlot(slot, true);
    return 0;
  }
  if (pos.size() == 3 && pos[0] == "ticks") {
    int slot = 0;
    const int ticks = std::atoi(pos[2].c_str());
    if (!SlotArg(pos[1], slot) || ticks < 0) return probe::Usage("smiley");
    SmileyTable::Global().loadPictures();
    platform::gdi::RecordingDc dc;
    AnimatedGif gif;
    gif.copyFrom(SmileyTable::Global().slot(slot));
    gif.prepare(dc);
    for (int t = 1; t <= ticks; ++t) {
      const int before = gif.current();
      const bool moved = gif.tick();
      // After the last frame the first one comes back on a clean background.
      const bool wrapped = moved && gif.current() == 0 && before == gif.frameCount() - 1;
      std::printf("tick %d frame %d%s\n", t, gif.current(), wrapped ? " background" : "");
    }
    return 0;
  }
  return probe::Usage("smiley");
}

PROBE_COMMAND("smiley",
              "runs TEXT...\n"
              "gif all|SLOT\n"
              "ticks SLOT N",
              Smiley);

}  // namespace
