// What the stored rows of a parked ticket were when it was read, to tell later whether that read
// still stands: the header as the parked ticket's read gives it, and the version of its header,
// line and property-value rows (RDB$RECORD_VERSION, the number of the transaction that wrote the
// row version, which no other transaction ever has). A collection reads its table before it takes
// the series row every device of the till waits for; holding that row and the table's own lock,
// it only checks that nothing was written on the table since, and reads it again when something
// was.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace db {
class Query;
}

class THuellaAparcado {
 public:
  // The fingerprint of parked ticket `numero` of series `serie` as `query`'s transaction sees it
  // now; one that does not Existe when no such ticket is parked.
  static THuellaAparcado Tomar(db::Query& query, int numero, int serie);

  bool Existe() const { return existe_; }
  // Nothing committed was written on the ticket's rows between the two reads.
  bool Igual(const THuellaAparcado& otra) const;
  // The same, for this fingerprint taken once the caller's own transaction has locked the header
  // row, which writes it again unchanged: its header is compared by what it holds.
  bool IgualTrasBloquear(const THuellaAparcado& antes) const;
  // The table's state as a device sees it, in a short text: what its header holds and the version
  // of each line and property-value row, leaving out what no device's copy writes (the hold mark,
  // the kitchen's preparation state, the final ticket the bill was made into) and the header's own
  // version, which a lock or a take writes without changing the table. Two fingerprints of one
  // ticket give the same text only when no line was written between them and its header holds the
  // same; a write of the lines always gives another. Empty when the ticket is not parked.
  std::string Estado() const;
  // The version of the header row as read (0 when the ticket is not parked).
  int64_t VersionCabecera() const { return versionCabecera_; }

  // The transaction `query` reads and writes in (CURRENT_TRANSACTION): the version every row it
  // writes carries, until and after it commits.
  static int64_t Transaccion(db::Query& query);
  // The version of parked ticket `numero`/`serie`'s header row as last committed, read outside
  // `query`'s transaction on its attachment (db::LeerConfirmado), so that a lock or write of
  // `query`'s own transaction does not hide it; 0 when no committed row is there.
  static int64_t VersionConfirmada(db::Query& query, int numero, int serie);
  // Makes `query`'s transaction write the header row of parked ticket `numero`/`serie` (a lock,
  // which writes it again unchanged), so that the row carries that transaction's number once it
  // commits. Waits for a writer that holds the row.
  static void Marcar(db::Query& query, int numero, int serie);

 private:
  bool existe_ = false;
  std::vector<std::optional<std::string>> cabecera_;
  std::vector<bool> deLaMesa_;  // for each header column, whether a device's copy writes it
  int64_t versionCabecera_ = 0;
  std::vector<std::array<int64_t, 3>> filas_;  // table (1 lines, 2 property values), line, version
};
