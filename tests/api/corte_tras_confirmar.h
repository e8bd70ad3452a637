// What a service killed just after it committed a change leaves of its own store, for the tests
// that stand in for a kill without timing it: the service's store commits a note by syncing its
// journal ("mesas.db-wal"), so a test that watches those syncs knows the store as it stood at any
// commit of the working database.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace testing_support {

// While set (null: no longer), `vigia` sees each sync of the store's journal (the journal's path)
// in the writing thread, before it is made, the note's frames written. It runs under a lock that
// every other call of this header takes too.
void VigilarDiario(std::function<void(const std::string& diario)> vigia);

// The store and its journal as last synced before a change was committed. While this object
// lasts, each sync of the journal asks `hecho` (a read of the database at that moment) whether the
// change is committed yet, and keeps the store as it is until it is.
class CorteTrasConfirmar {
 public:
  struct Almacen {
    std::string base;
    std::string diario;
  };
  CorteTrasConfirmar(const std::filesystem::path& almacen, std::function<bool()> hecho);
  ~CorteTrasConfirmar();
  CorteTrasConfirmar(const CorteTrasConfirmar&) = delete;
  CorteTrasConfirmar& operator=(const CorteTrasConfirmar&) = delete;

  Almacen Copia() const;
  // Puts `copia` in the stopped service's data folder, as the kill left it.
  static void Dejar(const std::filesystem::path& almacen, const Almacen& copia);

 private:
  Almacen Leer() const;
  std::filesystem::path almacen_;
  std::function<bool()> hecho_;
  Almacen copia_;
};

}  // namespace testing_support
