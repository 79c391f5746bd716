#pragma once
// OwnedPtr: holds one object (a response above all) and deletes it when it
// is reset, given another object or destroyed. An empty holder means "no
// answer".
#include <utility>

template <typename T>
class OwnedPtr {
 public:
  explicit OwnedPtr(T* object = nullptr) : m_object(object) {}
  virtual ~OwnedPtr() { Reset(); }
  OwnedPtr(const OwnedPtr&) = delete;
  OwnedPtr& operator=(const OwnedPtr&) = delete;
  OwnedPtr(OwnedPtr&& other) noexcept : m_object(other.Release()) {}
  OwnedPtr& operator=(OwnedPtr&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  // Deletes the held object (nothing when empty) and holds `object` instead.
  void Reset(T* object = nullptr) {
    T* old = std::exchange(m_object, object);
    if (old != object) delete old;
  }
  // Gives the object to a new owner; the holder is empty afterwards.
  T* Release() { return std::exchange(m_object, nullptr); }

  bool IsNull() const { return m_object == nullptr; }
  T* Get() const { return m_object; }
  T* operator->() const { return m_object; }
  T& operator*() const { return *m_object; }

 private:
  T* m_object;
};
