/*
 * Keeps sets of script words in character trees, so a lookup takes one step per character and
 * ignores case. The reserved and noise sets are filled from the tables here on first use and
 * handed out as const, while the function names live in one shared set whose operations take a
 * lock because it can change while being read. Insertion and lookup use the same character
 * mapping, so a word with a character outside it is neither stored nor found.
 */
#include "script/el_word_trie.h"

#include <string>

namespace script {
namespace {

// Both cases of a letter share a slot: 'b' and 'B' give 1, '7' gives 33. Callers must test for -1
// before indexing, and a new character needs a slot here that fits the node's child array.
int ChildIndex(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= '0' && c <= '9') return 26 + (c - '0');
  if (c == '_') return 36;
  if (c == '$') return 37;
  return -1;
}

const char* const kReserved[] = {
    "IF", "THEN", "ELSE", "INPUT", "INPUTS", "VARIABLES", "VARIABLE", "VARS", "VAR", "ARRAYS",
    "ARRAY", "CLOSE", "OPEN", "HIGH", "LOW", "VOLUME", "TIME", "DATE", "LASTCALCTIME",
    "LASTCALCDATE", "C", "O", "H", "L", "V", "T", "D", "BEGIN", "END", "OR", "AND", "CURRENTBAR",
    "PLOT", "PLOT1", "PLOT2", "PLOT3", "PLOT4", "ALERT", "FOR", "TO", "DOWNTO", "WHILE", "TRUE",
    "FALSE", "NUMERICSERIES", "NUMERICSIMPLE", "NUMERIC", "STRING", "STRINGSIMPLE",
    "STRINGSERIES", "TRUEFALSE", "TRUEFALSESIMPLE", "TRUEFALSESERIES", "NUMERICARRAY",
    "TRUEFALSEARRAY", "STRINGARRAY", "NUMERICARRAYREF", "TRUEFALSEARRAYREF", "STRINGARRAYREF",
    "SETPLOTCOLOR", "SETPLOTWIDTH", "LOG", "ABSVALUE", "SQUAREROOT", "SQUARE", "FACTORIAL",
    "POWER", "POW", "EXPVALUE", "ARCTANGENT", "ROUND", "INTPORTION", "FRACPORTION", "MOD",
    "FLOOR", "CEILING", "MINLIST", "MAXLIST", "MESSAGELOG", "HALT", "YEAR", "DAYOFMONTH",
    "DAYOFWEEK", "MONTH", "DATETOJULIAN", "JULIANTODATE", "NUMTOSTR", "LEFTSTR", "RIGHTSTR",
    "MIDSTR", "DATACOMPRESSION", "PLAYSOUND", "CROSSES", "CROSS", "ABOVE", "BELOW", "OVER",
    "UNDER", "BLACK", "BLUE", "CYAN", "GREEN", "MAGENTA", "RED", "YELLOW", "WHITE", "DARKBLUE",
    "DARKCYAN", "DARKGREEN", "DARKMAGENTA", "DARKRED", "DARKBROWN", "DARKGRAY", "LIGHTGRAY",
    "ORANGE", "BUY", "SELL", "EXITLONG", "EXITSHORT", "SHARES", "CONTRACTS", "LOTS", "SHARE",
    "CONTRACT", "LOT", "BAR", "THIS", "NEXT", "AT$", "FROM", "TOTAL", "MARKET", "STOP", "LIMIT",
    "LOWER", "HIGHER", "ENTRY", "POINTS", "POINT", "MARKETPOSITION", "BARSSINCEENTRY",
    "ENTRYPRICE", "BARSSINCEEXIT", "EXITPRICE", "CURRENTCONTRACTS", "BIGPOINTVALUE", "TEXT_NEW",
    "TEXT_DELETE", "TEXT_SETLOCATION", "TEXT_SETSTYLE", "TL_NEW", "TL_DELETE", "TL_SETEXTLEFT",
    "TL_SETEXTRIGHT", "TL_GETVALUE", "TL_SETBEGIN", "TL_SETEND", "SETSTOPPOSITION",
    "SETSTOPCONTRACT", "SETPROFITTARGET", "SETSTOPLOSS", "TOMORROW", "SESS1STARTTIME",
    "BARINTERVAL", "ENTRYTIME", "SINE", "COSINE", "TL_SETCOLOR", "INCLUDESYSTEM",
    "INCLUDESIGNAL", "CHECKALERT", "BARS", "AGO", "UPPERSTR", "GETSYMBOLNAME", "SYMBOLNAME",
    "PRINT", "FILE", "NETPROFIT", "GROSSPROFIT", "GROSSLOSS",
};

const char* const kNoise[] = {"ON", "AT", "THE", "OF"};

}  // namespace

EL_WordTrie::EL_WordTrie() : m_root(std::make_unique<Node>()) {}
EL_WordTrie::~EL_WordTrie() = default;

// Creates the missing nodes along the word's path and marks the last one. An unmapped character
// ends the walk early: "AB-C" leaves nodes for A and B but marks neither, so the set and its count
// stay the same.
void EL_WordTrie::Insert(std::string_view word) {
  Node* node = m_root.get();
  for (const char c : word) {
    const int i = ChildIndex(c);
    if (i < 0) return;
    if (!node->child[i]) node->child[i] = std::make_unique<Node>();
    node = node->child[i].get();
  }
  // Counts a word only when first marked, so "Open" after "OPEN" adds nothing.
  if (!node->terminal) ++m_count;
  node->terminal = true;
}

bool EL_WordTrie::Contains(std::string_view word) const {
  const Node* node = m_root.get();
  for (const char c : word) {
    const int i = ChildIndex(c);
    if (i < 0 || !node->child[i]) return false;
    node = node->child[i].get();
  }
  // Reaching a node is not enough: with only "PLOT1" stored, "PLOT" has a path but no mark.
  return node->terminal;
}

void EL_WordTrie::Clear() {
  // A fresh root, not null, because the walks dereference it unchecked.
  m_root = std::make_unique<Node>();
  m_count = 0;
}

void EL_SharedWordTrie::Add(std::string_view word) {
  std::lock_guard lock(m_lock);
  m_words.Insert(word);
}

bool EL_SharedWordTrie::Contains(std::string_view word) const {
  std::lock_guard lock(m_lock);
  return m_words.Contains(word);
}

void EL_SharedWordTrie::Clear() {
  std::lock_guard lock(m_lock);
  m_words.Clear();
}

// Clears and refills under one lock, so readers see the old set or the new one, not a partial one.
// It works on the inner tree because this class's own Clear and Add would lock again.
void EL_SharedWordTrie::Replace(const std::vector<std::string>& words) {
  std::lock_guard lock(m_lock);
  m_words.Clear();
  for (const auto& w : words) m_words.Insert(w);
}

int EL_SharedWordTrie::Count() const {
  std::lock_guard lock(m_lock);
  return m_words.Count();
}

const EL_WordTrie& EL_GetNoiseWords() {
  static const EL_WordTrie* const words = [] {
    // Never deleted, so the set stays usable while other statics are destroyed at exit.
    auto* t = new EL_WordTrie;
    for (const char* w : kNoise) t->Insert(w);
    return t;
  }();
  return *words;
}

const EL_WordTrie& EL_GetReservedWords() {
  static const EL_WordTrie* const words = [] {
    auto* t = new EL_WordTrie;
    for (const char* w : kReserved) t->Insert(w);
    // Adds DATA1 to DATA50; "DATA" alone and "DATA51" stay unreserved.
    for (int n = 1; n <= 50; ++n) t->Insert("DATA" + std::to_string(n));
    return t;
  }();
  return *words;
}

const EL_WordTrie& EL_GetExtraWords() {
  static const EL_WordTrie words;
  return words;
}

EL_SharedWordTrie& EL_GetFunctionNames() {
  static EL_SharedWordTrie words;
  return words;
}

}  // namespace script
