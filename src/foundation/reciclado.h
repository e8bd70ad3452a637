// Memory for the objects of one class that are made and freed by the hundred: the lines of a
// ticket read from a device, each with its article, the article's classification objects and its
// supplier. Each thread keeps the blocks of the objects of that class it frees, up to kGuardados,
// and gives them to the next ones it makes, instead of handing every block back to the allocator,
// which serves blocks over 1 KiB, or many blocks of one size at once, through its slow path.
//
// A class opts in by deriving from Reciclado<itself>. A class derived from it, of another size,
// is served by the allocator as before. Blocks are plain blocks of the global operator new, so
// one made on a thread may be freed on another. What a thread keeps is freed when it ends; an
// object freed after that (a static one at the program's exit) goes back to the allocator.
//
// What all threads keep, of every class, is bounded for the process (reciclado::kTope): a service
// that runs many worker threads at a peak would otherwise keep up to a megabyte on each, memory
// no budget counts, until those threads end.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>

namespace reciclado {

// The most the threads of the process keep, in bytes, of all classes together.
inline constexpr std::size_t kTope = std::size_t{32} << 20;

// What the threads keep now, in bytes.
inline std::atomic<std::size_t> guardados{0};

// Takes `n` bytes of the process's bound for a block about to be kept; false, taking nothing,
// when the bound would be passed.
inline bool Tomar(std::size_t n) {
  if (guardados.fetch_add(n, std::memory_order_relaxed) + n <= kTope) return true;
  guardados.fetch_sub(n, std::memory_order_relaxed);
  return false;
}

// Gives back `n` bytes of the bound: a kept block was reused or freed.
inline void Soltar(std::size_t n) { guardados.fetch_sub(n, std::memory_order_relaxed); }

}  // namespace reciclado

template <class T, std::size_t kGuardados = 128>
class Reciclado {
 public:
  static void* operator new(std::size_t n) {
    static_assert(sizeof(T) >= sizeof(void*), "a kept block holds the next one's address");
    Lista& l = Guardados();
    if (n == sizeof(T) && !l.cerrados && l.primero) {
      void* p = l.primero;
      l.primero = *static_cast<void**>(p);
      --l.cuantos;
      reciclado::Soltar(sizeof(T));
      return p;
    }
    return ::operator new(n);
  }
  static void operator delete(void* p, std::size_t n) noexcept {
    Lista& l = Guardados();
    if (n == sizeof(T) && !l.cerrados && l.cuantos < kGuardados && reciclado::Tomar(sizeof(T))) {
      static thread_local Cierre cierre;  // frees the thread's blocks when it ends
      *static_cast<void**>(p) = l.primero;
      l.primero = p;
      ++l.cuantos;
      return;
    }
    ::operator delete(p);
  }

 private:
  // Plain data, valid for the whole life of its thread, even while thread-local objects are
  // being destroyed.
  struct Lista {
    void* primero;
    std::size_t cuantos;
    bool cerrados;  // the thread is ending: nothing more is kept
  };
  struct Cierre {
    ~Cierre() {
      Lista& l = Guardados();
      l.cerrados = true;
      while (l.primero) {
        void* siguiente = *static_cast<void**>(l.primero);
        ::operator delete(l.primero);
        reciclado::Soltar(sizeof(T));
        l.primero = siguiente;
      }
      l.cuantos = 0;
    }
  };
  static Lista& Guardados() {
    static thread_local Lista l{nullptr, 0, false};
    return l;
  }
};
