#pragma once
// The four-byte address field of the connection settings (in place of the
// platform's IP address control): dotted text, each number 0..255.
#include <QLineEdit>
#include <array>
#include <optional>
#include <string>

class IpAddressEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit IpAddressEdit(QWidget* parent = nullptr);

  // Four decimal numbers separated by dots, each taken modulo 256; any other
  // text clears the field (it never shows undefined bytes).
  void SetAddressText(const std::string& text);
  // The four bytes, or nullopt while the field is not a whole address.
  std::optional<std::array<unsigned, 4>> Bytes() const;
  // "%u.%u.%u.%u" of the bytes; empty while not a whole address.
  std::string AddressText() const;
};
