#include "foundation/threads/stack_room.h"

#include <pthread.h>

#include <cstdint>
#include <limits>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORVANT_STACK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CORVANT_STACK_SANITIZED 1
#endif
#endif

namespace foundation {
namespace {

// The low end of this thread's stack, found once per thread (for the main
// thread glibc reads /proc/self/maps); 0 when unknown.
std::uintptr_t StackLowEnd() {
  thread_local const std::uintptr_t low = [] {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return std::uintptr_t{0};
    void* address = nullptr;
    std::size_t size = 0;
    const int rc = pthread_attr_getstack(&attr, &address, &size);
    pthread_attr_destroy(&attr);
    return rc == 0 ? reinterpret_cast<std::uintptr_t>(address) : std::uintptr_t{0};
  }();
  return low;
}

}  // namespace

std::size_t StackLeft() {
  const std::uintptr_t low = StackLowEnd();
  // The frame itself, not a local's address: under the address sanitizer
  // locals may live on a separate heap stack.
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (low == 0) return std::numeric_limits<std::size_t>::max();
  return here > low ? here - low : 0;
}

std::size_t StackReserve() {
#ifdef CORVANT_STACK_SANITIZED
  return 192 * 1024;
#else
  return 64 * 1024;
#endif
}

}  // namespace foundation
