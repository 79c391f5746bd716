#pragma once
// A process-wide override (a test seam, a harness's hook) that holds for a
// scope: the constructor installs the value, the destructor puts back what
// was there before. Setters that return the previous value give it
// themselves; for the others the caller names what to put back (by default
// the empty value, which is the program's own behaviour for every setter
// of this kind).
//
//   ScopedSeam<const RatesBoardServices*> services(SetRatesBoardServices, &fake);
//
// Seams are installed and restored on one thread, in reverse order of
// installation (members of a fixture are destroyed in reverse order).
#include <functional>
#include <type_traits>
#include <utility>

template <class T>
class ScopedSeam {
 public:
  // Installs `value`; the destructor installs what the setter returned, or
  // T{} when it returns nothing.
  template <class Setter>
  ScopedSeam(Setter set, T value) : m_set(set) {
    if constexpr (std::is_convertible_v<std::invoke_result_t<Setter&, T>, T>)
      m_restore = set(std::move(value));
    else
      set(std::move(value));
  }
  // Installs `value`; the destructor installs `restore`.
  template <class Setter>
  ScopedSeam(Setter set, T value, T restore) : m_set(std::move(set)), m_restore(std::move(restore)) {
    m_set(std::move(value));
  }
  ~ScopedSeam() { m_set(std::move(m_restore)); }

  ScopedSeam(const ScopedSeam&) = delete;
  ScopedSeam& operator=(const ScopedSeam&) = delete;

 private:
  std::function<void(T)> m_set;
  T m_restore{};
};
