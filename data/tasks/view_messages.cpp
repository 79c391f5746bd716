/*
 * Logs a payload type mismatch with readable type names, keeping the logger and the demangler out
 * of the envelope's header template.
 */
#include "data/tasks/view_messages.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "foundation/log.h"

namespace view_msg {
namespace {

std::string Readable(const std::type_info& type) {
  int status = 0;
  // The demangler allocates its result with malloc, hence the free; if it fails, the raw type name
  // is returned.
  const std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                    std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

}  // namespace

void Envelope::LogKindMismatch(const std::type_info& sent, const std::type_info& expected) {
  Log("View message refused: the window expects " + Readable(expected) + " but was sent " + Readable(sent));
}

}  // namespace view_msg
