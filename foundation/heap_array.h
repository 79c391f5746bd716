#pragma once
// A heap block of T with its element count. The owner frees it with
// release(), which leaves the count as it is.
#include <cstddef>
#include <memory>

template <typename T>
class KHeapArray {
 public:
  KHeapArray() = default;
  explicit KHeapArray(std::size_t count) : m_data(count ? new T[count]() : nullptr), m_count(count) {}
  KHeapArray(const KHeapArray&) = delete;
  KHeapArray& operator=(const KHeapArray&) = delete;
  KHeapArray(KHeapArray&& other) noexcept : m_data(other.m_data), m_count(other.m_count) {
    other.m_data = nullptr;
    other.m_count = 0;
  }
  KHeapArray& operator=(KHeapArray&& other) noexcept {
    if (this != &other) {
      delete[] m_data;
      m_data = other.m_data;
      m_count = other.m_count;
      other.m_data = nullptr;
      other.m_count = 0;
    }
    return *this;
  }
  ~KHeapArray() { delete[] m_data; }

  void release() {
    delete[] m_data;
    m_data = nullptr;
  }

  T* get() const { return m_data; }
  std::size_t count() const { return m_count; }
  T& operator[](std::size_t i) const { return m_data[i]; }

 private:
  T* m_data = nullptr;
  std::size_t m_count = 0;
};
