#pragma once
// A value with one writer thread that other threads may read at any time
// (counters, ticks). Loads and stores are relaxed atomics: plain moves on
// x86, but no data race in the language's sense.
#include <atomic>

namespace zentrio {

template <class T>
class Relaxed {
  public:
    Relaxed(T v = T{}) : v_(v) {}  // NOLINT: used like the plain value
    Relaxed(const Relaxed& o) : v_(o.load()) {}
    Relaxed& operator=(const Relaxed& o) {
        store(o.load());
        return *this;
    }
    operator T() const { return load(); }  // NOLINT
    Relaxed& operator=(T v) {
        store(v);
        return *this;
    }
    // Single-writer updates: no read-modify-write instruction needed.
    Relaxed& operator+=(T d) {
        store(static_cast<T>(load() + d));
        return *this;
    }
    Relaxed& operator|=(T d) {
        store(static_cast<T>(load() | d));
        return *this;
    }
    T load() const { return v_.load(std::memory_order_relaxed); }
    void store(T v) { v_.store(v, std::memory_order_relaxed); }

  private:
    std::atomic<T> v_;
};

}  // namespace zentrio
