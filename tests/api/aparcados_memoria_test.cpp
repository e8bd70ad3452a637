// What the list of parked tickets holds while it is made: a busy evening keeps hundreds of tables
// open, and every device reads their list, so the memory a call holds must not grow with the
// tables listed (a ticket object takes some dozens of kilobytes; its entry's text, a few hundred
// bytes).
//
// The memory is counted by this program's own operator new: what the server's threads hold through
// it on top of what they held when the count began, at its highest. The test's thread, which is
// the device reading the reply, is not counted.
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "api/servidor_tickets.h"

namespace {

std::atomic<bool> contandoLista{false};
std::atomic<long long> enUsoLista{0}, maximoLista{0};
thread_local bool delDispositivoLista = false;

void ContarReserva(void* p) {
  if (!p || !contandoLista.load(std::memory_order_relaxed) || delDispositivoLista) return;
  const long long ahora = enUsoLista.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                          static_cast<long long>(malloc_usable_size(p));
  long long visto = maximoLista.load();
  while (ahora > visto && !maximoLista.compare_exchange_weak(visto, ahora)) {
  }
}

void ContarLiberacion(void* p) {
  if (!p || !contandoLista.load(std::memory_order_relaxed) || delDispositivoLista) return;
  enUsoLista.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
}

}  // namespace

void* operator new(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  ContarReserva(p);
  return p;
}
void* operator new[](size_t n) { return operator new(n); }
// This program's operator new takes its memory from malloc, so free() is the matching release;
// the compiler, which sees only a replaced operator delete calling free(), says otherwise.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  ContarLiberacion(p);
  std::free(p);
}
#pragma GCC diagnostic pop
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }
// Every other form is replaced too, so that whatever one allocates, ours frees (a sanitizer
// stops a program that frees with free() what the library's own operator new gave).
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  void* p = std::malloc(n ? n : 1);
  ContarReserva(p);
  return p;
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void* operator new(size_t n, std::align_val_t a) {
  const size_t alineacion = static_cast<size_t>(a);
  // aligned_alloc takes a size that is a multiple of the alignment.
  const size_t tam = n == 0 ? alineacion : (n + alineacion - 1) / alineacion * alineacion;
  void* p = std::aligned_alloc(alineacion, tam);
  if (!p) throw std::bad_alloc();
  ContarReserva(p);
  return p;
}
void* operator new[](size_t n, std::align_val_t a) { return operator new(n, a); }
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return operator new(n, a);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t& t) noexcept { return operator new(n, a, t); }
void operator delete(void* p, std::align_val_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::align_val_t) noexcept { operator delete(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { operator delete(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { operator delete(p); }

namespace {

using testing_support::ServidorTickets;

class MemoriaAparcados : public ServidorTickets {
 protected:
  // `n` tickets parked at the bar's tables, numbered 1 to n.
  void Aparcar(int n) {
    working->Exec("SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(n) +
                  ") DO BEGIN INSERT INTO TICKET_APARCADO (TICKET_, SERIE_, CAJA_, TURNO, VENDEDOR_, NOMVENDEDOR, "
                  "ALMACEN_, LOCALIZADOR, TIPOLOCALIZADOR, NCOMENSALES, BASE, IMPORTETOTAL, ID) VALUES (:I, 1, 1, 1, "
                  "'0001', 'Ana', '001', 'M01', 'MESA', 2, 10, 11, 'g-' || :I); I = I + 1; END END^\nSET TERM ; ^\n");
  }

  // The most the server's threads held at once, over what they held before, while the list of
  // every till's parked tickets was made; the entries listed in `listados`.
  long long MaximoDeLaLista(size_t& listados) {
    delDispositivoLista = true;
    enUsoLista = 0;
    maximoLista = 0;
    contandoLista = true;
    auto r = Llamar(tablet, "GetTicketsAparcadosJSON", R"("S",1,"")");
    contandoLista = false;
    listados = r.result()[0].Size();
    return maximoLista.load();
  }
};

TEST_F(MemoriaAparcados, ListingThreeHundredTablesHoldsWhatOneTicketAndTheReplyTake) {
  constexpr int kMesas = 300;
  Aparcar(kMesas);
  size_t listados = 0;
  MaximoDeLaLista(listados);  // the statements prepared and the caches filled once
  ASSERT_EQ(listados, static_cast<size_t>(kMesas));
  const long long maximo = MaximoDeLaLista(listados);
  EXPECT_EQ(listados, static_cast<size_t>(kMesas));
  // Every ticket object held until the end took some 12 MB here; one ticket at a time and the
  // entries' text take under half a megabyte.
  EXPECT_LT(maximo, 2 << 20) << "bytes held at most: " << maximo;
}

}  // namespace
