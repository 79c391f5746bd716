#pragma once
// The exception of the protocol and its buffers, thrown by value: where it
// happened ("CIOBuffer::GetData") and what went wrong.
#include <exception>
#include <string>

namespace SOCKETSERVER {

class CException : public std::exception {
 public:
  CException(std::string where, std::string message)
      : m_where(std::move(where)), m_message(std::move(message)), m_what(m_where + ": " + m_message) {}
  virtual ~CException() = default;

  virtual std::string GetWhere() const { return m_where; }
  virtual std::string GetMessage() const { return m_message; }
  const char* what() const noexcept override { return m_what.c_str(); }

 private:
  std::string m_where;
  std::string m_message;
  std::string m_what;
};

}  // namespace SOCKETSERVER
