/*
 * Converts between the field's dotted text and four numbers, with one strict parser behind both
 * directions: writing wraps each number to a byte, while reading rejects any above 255.
 */
#include "shell/ui/ip_address_edit.h"

#include <QRegularExpressionValidator>

#include "platform/text/text.h"

namespace {

// "a.b.c.d" as four numbers; nullopt for anything else.
std::optional<std::array<unsigned long long, 4>> Numbers(const std::string& text) {
  std::array<unsigned long long, 4> out{};
  std::size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    const auto dot = i < 3 ? text.find('.', pos) : text.size();
    // At most eighteen digits keep std::stoull within 64 bits, so it cannot throw here; an empty
    // part, as in "1..2.3", fails as well.
    if (dot == std::string::npos || dot == pos || dot - pos > 18) return std::nullopt;
    for (std::size_t k = pos; k < dot; ++k)
      if (text[k] < '0' || text[k] > '9') return std::nullopt;
    out[i] = std::stoull(text.substr(pos, dot - pos));
    pos = dot + 1;
  }
  return out;
}

}  // namespace

IpAddressEdit::IpAddressEdit(QWidget* parent) : QLineEdit(parent) {
  static const QString byte = "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])";
  // Each further byte is optional, so a half-typed "10.2" already counts as acceptable input; only
  // Bytes tells whether the address is whole.
  setValidator(new QRegularExpressionValidator(
      QRegularExpression("^(" + byte + "(\\." + byte + "(\\." + byte + "(\\." + byte + ")?)?)?)?$"), this));
}

void IpAddressEdit::SetAddressText(const std::string& text) {
  const auto numbers = Numbers(text);
  if (!numbers) {
    clear();
    return;
  }
  setText(QString::fromStdString(platform::text::FormatC("%llu.%llu.%llu.%llu", (*numbers)[0] % 256,
                                                         (*numbers)[1] % 256, (*numbers)[2] % 256,
                                                         (*numbers)[3] % 256)));
}

std::optional<std::array<unsigned, 4>> IpAddressEdit::Bytes() const {
  const auto numbers = Numbers(text().toStdString());
  if (!numbers) return std::nullopt;
  std::array<unsigned, 4> out{};
  for (int i = 0; i < 4; ++i) {
    if ((*numbers)[i] > 255) return std::nullopt;
    out[i] = static_cast<unsigned>((*numbers)[i]);
  }
  return out;
}

std::string IpAddressEdit::AddressText() const {
  const auto b = Bytes();
  return b ? platform::text::FormatC("%u.%u.%u.%u", (*b)[0], (*b)[1], (*b)[2], (*b)[3]) : std::string();
}
