/*
 * Builds the sentences that refuse a field's text, each in Russian and English, and hands both to
 * LocalizedText. The two number messages share one pattern, FieldAsks, and the price message has
 * its own; all of them word a blank field differently and quote other text through Quoted.
 */
#include "foundation/field_refusal.h"

#include "foundation/localized_text.h"
#include "platform/text/text.h"

namespace {

// A pasted page must not make the box as wide as the page: the typed text
// is quoted up to this many characters, whole characters only.
constexpr std::size_t kMostQuoted = 40;

// Counts characters but cuts at a byte position, so a multi-byte character is not split. Fifty
// Cyrillic letters take 100 bytes: the loop stops at byte 80 and an ellipsis follows. Exactly
// forty characters reach the end and are returned unchanged.
std::string Quoted(const std::string& typed) {
  std::size_t pos = 0;
  std::size_t characters = 0;
  while (pos < typed.size() && characters < kMostQuoted) {
    platform::text::DecodeUtf8(typed, pos);
    ++characters;
  }
  return pos < typed.size() ? typed.substr(0, pos) + "…" : typed;
}

// An empty text has no such character either, so it counts as blank too.
bool Blank(const std::string& typed) { return typed.find_first_not_of(" \t\r\n\v\f") == std::string::npos; }

// "Поле «F»: «typed» — <what>. <ask>" or "Поле «F» пусто. <ask>"
std::string FieldAsks(FieldName field, const std::string& typed, const char* whatRu, const char* askRu,
                      const char* whatEn, const char* askEn) {
  const std::string ru = std::string("Поле «") + field.ru + "»";
  const std::string en = std::string("The field \"") + field.en + "\"";
  if (Blank(typed)) return LocalizedText(ru + " пусто. " + askRu, en + " is empty. " + askEn);
  return LocalizedText(ru + ": «" + Quoted(typed) + "» — " + whatRu + ". " + askRu,
                       en + ": \"" + Quoted(typed) + "\" is " + whatEn + ". " + askEn);
}

}  // namespace

std::string WrongPriceText(FieldName field, const std::string& typed) {
  const std::string ru = std::string("Неверная цена в поле «") + field.ru + "»: ";
  const std::string en = std::string("Wrong price in the field \"") + field.en + "\": ";
  if (Blank(typed)) return LocalizedText(ru + "цена не указана.", en + "no price is given.");
  return LocalizedText(ru + "«" + Quoted(typed) + "».", en + "\"" + Quoted(typed) + "\".");
}

std::string NoWholeNumberText(FieldName field, const std::string& typed) {
  return FieldAsks(field, typed, "не целое число", "Введите целое число.", "no whole number",
                   "Please enter an integer.");
}

std::string NoNumberText(FieldName field, const std::string& typed) {
  return FieldAsks(field, typed, "не число", "Введите число.", "no number", "Please enter a number.");
}
