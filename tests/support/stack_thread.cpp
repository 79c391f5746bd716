#include "tests/support/stack_thread.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

namespace testsupport {
namespace {

constexpr unsigned char kPattern = 0xA5;

// glibc keeps a thread's static thread-local block at the top of a stack it
// is given. The thread sanitizer's runtime has a large one and refuses a
// stack that cannot hold it: room for it comes on top of the size asked
// for, so the work keeps that much for its own frames.
#if defined(__SANITIZE_THREAD__)
constexpr std::size_t kRuntimeRoom = 1024 * 1024;
#else
constexpr std::size_t kRuntimeRoom = 0;
#endif

struct Job {
  const std::function<void()>* work;
  std::exception_ptr thrown;
  // The thread's first frame of ours: what lies above it (the thread's
  // control block and thread-local data) is not the work's use.
  const unsigned char* top = nullptr;
};

void* RunJob(void* arg) {
  auto* job = static_cast<Job*>(arg);
  job->top = static_cast<const unsigned char*>(__builtin_frame_address(0));
  try {
    (*job->work)();
  } catch (...) {
    job->thrown = std::current_exception();
  }
  return nullptr;
}

// The stack's lowest byte that no longer holds the pattern. The address
// sanitizer may have left the shadow of frames it unwound poisoned: this
// scan reads the bytes as they are, past its checks.
__attribute__((no_sanitize_address)) const unsigned char* LowestTouched(const unsigned char* low,
                                                                          const unsigned char* high) {
  const unsigned char* p = low;
  while (p < high && *p == kPattern) ++p;
  return p;
}

}  // namespace

std::size_t RunOnStack(std::size_t stackBytes, const std::function<void()>& work) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  stackBytes = (stackBytes + page - 1) / page * page + kRuntimeRoom;
  const std::size_t mapped = stackBytes + page;
  void* block = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (block == MAP_FAILED) throw std::runtime_error("RunOnStack: cannot map a stack");
  auto* guard = static_cast<unsigned char*>(block);
  unsigned char* low = guard + page;
  ::mprotect(guard, page, PROT_NONE);
  std::memset(low, kPattern, stackBytes);

  Job job{&work, nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, low, stackBytes);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, RunJob, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    ::munmap(block, mapped);
    throw std::runtime_error("RunOnStack: cannot start a thread: " + std::string(std::strerror(rc)));
  }
  pthread_join(thread, nullptr);
  const unsigned char* top = job.top ? job.top : low + stackBytes;
  const std::size_t used = static_cast<std::size_t>(top - LowestTouched(low, top));
  ::munmap(block, mapped);
  if (job.thrown) std::rethrow_exception(job.thrown);
  return used;
}

}  // namespace testsupport
