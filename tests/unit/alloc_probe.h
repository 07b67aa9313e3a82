#pragma once
// Replaces the test program's operator new and delete to watch and steer its allocations:
// the bytes held and their peak, a cap past which an allocation is refused (so a reader that
// would take gigabytes is caught without the machine paying for it), and one failure
// injected at the n-th allocation of the thread that asks for it or of the other threads.
// Include in exactly one source file of a test program.
#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace alloc_probe {

enum class Scope { ThisThread, OtherThreads };

inline std::atomic<int64_t> g_held{0};
inline std::atomic<int64_t> g_peak{0};
inline std::atomic<int64_t> g_cap{0};  // bytes held at most; 0 = no cap
inline std::atomic<int64_t> g_refused{0};
inline std::atomic<int64_t> g_countdown{0};  // counted allocations until the one that fails
inline std::atomic<bool> g_armed{false};
inline std::atomic<bool> g_tripped{false};
inline std::atomic<Scope> g_scope{Scope::ThisThread};
inline thread_local bool t_owner = false;

inline void* allocate(std::size_t n) {
  if (g_armed.load(std::memory_order_relaxed) && t_owner == (g_scope.load() == Scope::ThisThread) &&
      g_countdown.fetch_sub(1) == 1) {
    g_armed = false;
    g_tripped = true;
    throw std::bad_alloc();
  }
  const int64_t cap = g_cap.load(std::memory_order_relaxed);
  if (cap > 0 && g_held.load() + static_cast<int64_t>(n) > cap) {
    g_refused.fetch_add(1);
    throw std::bad_alloc();
  }
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  const int64_t held = g_held.fetch_add(static_cast<int64_t>(malloc_usable_size(p))) +
                       static_cast<int64_t>(malloc_usable_size(p));
  int64_t peak = g_peak.load();
  while (held > peak && !g_peak.compare_exchange_weak(peak, held)) {
  }
  return p;
}

inline void release(void* p) noexcept {
  if (p == nullptr) return;
  g_held.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)));
  std::free(p);
}

// Fails the n-th allocation (1 = the next) of the calling thread, or of every other thread.
inline void arm(int64_t n, Scope scope) {
  t_owner = true;
  g_tripped = false;
  g_scope = scope;
  g_countdown = n;
  g_armed = true;
}

// Whether the armed failure happened; no failure is pending afterwards.
inline bool disarm() {
  g_armed = false;
  return g_tripped.exchange(false);
}

// While it lives: allocations that would hold more than `bytes` on top of what is held now
// are refused, and the peak is measured from now.
struct Cap {
  int64_t base;
  explicit Cap(int64_t bytes) : base(g_held.load()) {
    g_refused = 0;
    g_peak = base;
    g_cap = base + bytes;
  }
  ~Cap() { g_cap = 0; }
  int64_t refused() const { return g_refused.load(); }
  int64_t peak() const { return g_peak.load() - base; }
};

}  // namespace alloc_probe

void* operator new(std::size_t n) { return alloc_probe::allocate(n); }
void* operator new[](std::size_t n) { return alloc_probe::allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return alloc_probe::allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return alloc_probe::allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { alloc_probe::release(p); }
void operator delete[](void* p) noexcept { alloc_probe::release(p); }
void operator delete(void* p, std::size_t) noexcept { alloc_probe::release(p); }
void operator delete[](void* p, std::size_t) noexcept { alloc_probe::release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { alloc_probe::release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { alloc_probe::release(p); }
