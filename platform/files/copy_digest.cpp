#include "platform/files/copy_digest.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/files/read_file.h"

namespace platform::files {
namespace {

// Where the digest is kept, and the version of its text: a value of
// another form is no digest.
constexpr const char* kAttribute = "user.corvant.digest";
constexpr const char* kForm = "d1";

// Four lanes of 64-bit words, so that the multiplications of a block do
// not wait on each other; the bytes are taken as the machine stores them.
class Digester {
 public:
  void Update(const char* data, std::size_t size) {
    m_length += size;
    if (m_held) {
      const std::size_t take = std::min(size, kBlock - m_held);
      std::memcpy(m_block.data() + m_held, data, take);
      m_held += take;
      data += take;
      size -= take;
      if (m_held < kBlock) return;
      Block(m_block.data());
      m_held = 0;
    }
    for (; size >= kBlock; data += kBlock, size -= kBlock) Block(data);
    std::memcpy(m_block.data(), data, size);
    m_held = size;
  }

  std::uint64_t Finish() {
    std::uint64_t h = m_length * kPrime1;
    for (std::uint64_t lane : m_lanes) h = Mix(h, lane);
    std::size_t at = 0;
    for (; at + 8 <= m_held; at += 8) h = Mix(h, Word(m_block.data() + at));
    std::uint64_t last = 0;
    std::memcpy(&last, m_block.data() + at, m_held - at);
    h = Mix(h, last ^ (static_cast<std::uint64_t>(m_held - at) << 56));
    // The finish of splitmix64: every bit of the state reaches every bit.
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    return h ^ (h >> 31);
  }

 private:
  static constexpr std::size_t kBlock = 32;
  static constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
  static constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;

  static std::uint64_t Word(const char* at) {
    std::uint64_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
  }
  static std::uint64_t Mix(std::uint64_t h, std::uint64_t w) {
    h ^= w * kPrime2;
    h = (h << 31) | (h >> 33);
    return h * kPrime1;
  }
  void Block(const char* at) {
    for (std::size_t i = 0; i < 4; ++i) m_lanes[i] = Mix(m_lanes[i], Word(at + 8 * i));
  }

  std::array<std::uint64_t, 4> m_lanes{1, 2, 3, 4};
  std::array<char, kBlock> m_block{};
  std::size_t m_held = 0;
  std::uint64_t m_length = 0;
};

std::atomic<std::uint64_t> g_bytesRead{0};

// The largest file a digest is made of: the set-aside compares nothing
// longer.
constexpr std::uint64_t kMaxDigestBytes = 256u << 20;

}  // namespace

std::uint64_t BytesDigest(std::string_view bytes) {
  Digester d;
  d.Update(bytes.data(), bytes.size());
  return d.Finish();
}

std::optional<std::uint64_t> FileDigest(const std::filesystem::path& path) {
  int fd = -1;
  std::uint64_t size = 0;
  if (OpenRegularFile(path, kMaxDigestBytes, fd, size).status != FileRead::Status::Read) return std::nullopt;
  Digester d;
  std::vector<char> piece(256 * 1024);
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    CountCopyBytesRead(static_cast<std::uint64_t>(n));
    d.Update(piece.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  return d.Finish();
}

std::optional<std::uint64_t> KeptDigest(const std::filesystem::path& path, const struct stat& info) {
  char value[128];
  const ssize_t n = ::lgetxattr(path.c_str(), kAttribute, value, sizeof value - 1);
  if (n <= 0) return std::nullopt;
  value[n] = '\0';
  char form[8] = {};
  unsigned long long size = 0, seconds = 0, nanos = 0, digest = 0;
  if (std::sscanf(value, "%7s %llu %llu %llu %llx", form, &size, &seconds, &nanos, &digest) != 5 ||
      std::strcmp(form, kForm) != 0)
    return std::nullopt;
  // Bytes written since the digest was made leave it behind.
  if (size != static_cast<unsigned long long>(info.st_size) ||
      seconds != static_cast<unsigned long long>(info.st_mtim.tv_sec) ||
      nanos != static_cast<unsigned long long>(info.st_mtim.tv_nsec))
    return std::nullopt;
  return digest;
}

void KeepDigest(const std::filesystem::path& path, std::uint64_t digest) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  char value[128];
  const int n = std::snprintf(value, sizeof value, "%s %llu %llu %llu %016" PRIx64, kForm,
                              static_cast<unsigned long long>(info.st_size),
                              static_cast<unsigned long long>(info.st_mtim.tv_sec),
                              static_cast<unsigned long long>(info.st_mtim.tv_nsec), digest);
  // A file system without extended attributes (or a full one) keeps none:
  // the digest is made again when it is needed.
  if (n > 0) ::lsetxattr(path.c_str(), kAttribute, value, static_cast<std::size_t>(n), 0);
}

std::uint64_t CopyBytesRead() { return g_bytesRead.load(); }
void CountCopyBytesRead(std::uint64_t bytes) { g_bytesRead += bytes; }

}  // namespace platform::files
