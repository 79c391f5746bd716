#pragma once
// The smileys: 60 animated pictures, slot i shown by the built-in GIF
// picture 553 + i. Each has its primary code (the one a tooltip shows and
// the picker inserts) and the size and frame count of its picture; a few
// slots have further codes (aliases). Codes match case-sensitively.
#include <array>
#include <string_view>

namespace smileys {

inline constexpr int kCount = 60;
inline constexpr int kFirstResource = 553;

struct SmileyInfo {
  std::string_view code;
  int width;
  int height;
  int frames;
};

inline constexpr std::array<SmileyInfo, kCount> kSmileys{{
    {"O:-)", 18, 22, 5},
    {":-)", 20, 20, 6},
    {":-(", 43, 27, 34},
    {":-P", 20, 20, 1},
    {"8-)", 20, 20, 1},
    {":-D", 20, 20, 1},
    {":-[", 18, 18, 1},
    {"=-O", 26, 24, 1},
    {":'(", 18, 18, 13},
    {">:o", 30, 30, 28},
    {":-\\", 20, 20, 3},
    {"]:->", 28, 24, 170},
    {"*USTAL*", 20, 20, 1},
    {"@}-->--", 40, 40, 19},
    {"*KLASS*", 38, 20, 2},
    {"*DRINK*", 58, 30, 49},
    {"*HELP*", 35, 25, 12},
    {"%)", 35, 29, 5},
    {"*BRAVO*", 31, 25, 6},
    {"*LOL*", 28, 20, 26},
    {"*NO*", 20, 20, 4},
    {"*CRAZY*", 20, 20, 8},
    {"*CHITAU*", 23, 24, 6},
    {"*DUMAU*", 25, 23, 4},
    {"*NA_KOSTILIAH*", 76, 25, 31},
    {"*MIR*", 52, 39, 8},
    {"*ZLOI*", 20, 20, 1},
    {"*POKA*", 26, 18, 4},
    {"*UDIVLEN*", 20, 20, 1},
    {"*DEISTVITELNO?*", 20, 20, 7},
    {"*GRABLI*", 53, 29, 27},
    {"*NEDOUMENIE*", 20, 20, 7},
    {"*NE_DOGADALSIA*", 24, 30, 8},
    {"*BEEEEE*", 20, 20, 8},
    {"*HOROSHO*", 29, 20, 2},
    {"*PLOHO*", 29, 20, 2},
    {"*I_MNE*", 24, 50, 14},
    {"*PODLII*", 20, 20, 1},
    {"*ZEVAU*", 18, 18, 28},
    {"*O_GURU*", 30, 30, 2},
    {"*VOT_ETO_DA*", 25, 42, 12},
    {"*SILEN*", 32, 20, 13},
    {"*I_NE_DUMAI*", 23, 25, 2},
    {"*KAK_OB_STENU*", 30, 23, 5},
    {"*KUDA_RINOK?*", 52, 43, 1},
    {"*PROFIT*", 56, 51, 1},
    {"*SOGLASEN*", 60, 39, 1},
    {"*KAKIE_PROGNOZI*", 50, 53, 1},
    {"*NE_PRAVDA*", 46, 51, 1},
    {"*LOSS*", 27, 31, 1},
    {"*ISHU_INVESTORA*", 56, 51, 1},
    {"*POMOGITE*", 56, 44, 1},
    {"*NUGEN_TREND*", 46, 51, 1},
    {"*HVATIT*", 35, 45, 6},
    {"*OTKAT*", 50, 52, 4},
    {"*STOP*", 58, 46, 1},
    {"*HOROSHO_SKAZAL*", 48, 51, 1},
    {"*TREND_VNIZ*", 54, 46, 1},
    {"*TREND_VVERH*", 54, 46, 1},
    {"*CHTO_TAKOE*", 78, 40, 1},
}};

struct SmileyAlias {
  std::string_view code;
  int slot;
};

// Registered after the primary codes.
inline constexpr std::array<SmileyAlias, 6> kAliases{{
    {"O=)", 0},
    {":)", 1},
    {"=)", 1},
    {":(", 2},
    {";(", 2},
    {"@}--''--", 13},
}};

}  // namespace smileys
