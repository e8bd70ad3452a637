#include "service/nota_de_cambio.h"

#include <algorithm>
#include <map>
#include <utility>

#include "platform/db/database.h"
#include "platform/db/lectura_confirmada.h"
#include "platform/db/query.h"
#include "platform/db/transaction_number.h"
#include "service/recuerdo_mesas.h"

namespace {

// The committed version of the row `sql` selects (RDB$RECORD_VERSION first; with `guid` bound
// instead of the number and series when given), read outside the caller's transaction
// (db::LeerConfirmado) on `database`; 0 when no committed row is there. With several rows (one
// GUID parked twice), the change's own `cambio` when any has it, else the highest.
int64_t VersionConfirmada(db::Database& database, const char* sql, const TTestigo& t, int64_t cambio = 0) {
  int64_t version = 0;
  db::LeerConfirmado(database, [&](db::Transaction& lectura) {
    db::Query q(lectura);
    q.SetSql(sql);
    if (t.fila == TTestigo::Fila::MesaPorGUID) {
      q.ParamByName("GUID").SetString(t.guid);
    } else {
      q.ParamByName("NUMERO").SetInteger(t.numero);
      q.ParamByName("SERIE").SetInteger(t.serie);
    }
    for (q.Open(); !q.Eof(); q.Next()) {
      const int64_t v = q.Fields(0).AsInt64();
      if (cambio != 0 && v == cambio) {
        version = v;
        break;
      }
      version = std::max(version, v);
    }
    q.Close();
  });
  return version;
}

const char* SqlDe(TTestigo::Fila fila) {
  switch (fila) {
    case TTestigo::Fila::MesaEscrita:
    case TTestigo::Fila::MesaQuitada:
      return "SELECT RDB$RECORD_VERSION FROM TICKET_APARCADO WHERE TICKET_ = :NUMERO AND SERIE_ = :SERIE";
    case TTestigo::Fila::MesaPorGUID:
      return "SELECT RDB$RECORD_VERSION FROM TICKET_APARCADO WHERE ID = :GUID";
    case TTestigo::Fila::Ticket:
      return "SELECT RDB$RECORD_VERSION FROM TICKET WHERE TICKET_ = :NUMERO AND SERIE_ = :SERIE";
    case TTestigo::Fila::Factura:
      return "SELECT RDB$RECORD_VERSION FROM FACTURA WHERE FACTURA_ = :NUMERO AND SERIE_ = :SERIE";
    case TTestigo::Fila::Ninguna:
      break;
  }
  return nullptr;
}

}  // namespace

FinCambio FinPorVersion(int64_t cambio, int64_t antes, int64_t confirmada) {
  if (confirmada == cambio) return FinCambio::Hecho;
  if (confirmada == antes) return FinCambio::NoHecho;
  return FinCambio::NoSe;
}

TTestigo TTestigo::MesaEscrita(db::Transaction& transaction, const std::string& bd, int numero, int serie) {
  TTestigo t{Fila::MesaEscrita, bd, numero, serie, {}};
  t.cambio = db::TransactionNumber(transaction);
  t.antes = VersionConfirmada(transaction.database(), SqlDe(t.fila), t);
  return t;
}

TTestigo TTestigo::MesaQuitada(const std::string& bd, int numero, int serie) {
  return TTestigo{Fila::MesaQuitada, bd, numero, serie, {}};
}

TTestigo TTestigo::MesaPorGUID(db::Transaction& transaction, const std::string& bd, const std::string& guid) {
  TTestigo t{Fila::MesaPorGUID, bd, 0, 0, guid};
  t.cambio = db::TransactionNumber(transaction);
  t.antes = VersionConfirmada(transaction.database(), SqlDe(t.fila), t);
  return t;
}

TTestigo TTestigo::Documento(db::Transaction& transaction, const std::string& bd, bool factura, int serie,
                             int numero) {
  TTestigo t{factura ? Fila::Factura : Fila::Ticket, bd, numero, serie, {}};
  t.cambio = db::TransactionNumber(transaction);
  return t;
}

FinCambio TTestigo::Leer(db::Database& database) const {
  if (fila == Fila::Ninguna) return FinCambio::Hecho;
  const int64_t version = VersionConfirmada(database, SqlDe(fila), *this, cambio);
  switch (fila) {
    case Fila::MesaQuitada:
      // A parked ticket that left is never parked again under its number.
      return version == 0 ? FinCambio::Hecho : FinCambio::NoHecho;
    case Fila::Ticket:
    case Fila::Factura:
      // A document the change did not store is not there; one written since by another
      // transaction (or a number the change gave up and another took) does not tell.
      if (version == cambio) return FinCambio::Hecho;
      return version == 0 ? FinCambio::NoHecho : FinCambio::NoSe;
    default:
      return FinPorVersion(cambio, antes, version);
  }
}

void SeguirCambio(db::Transaction& transaction, const TTestigo& testigo, std::function<void(FinCambio)> asentar) {
  // Told only that the transaction ended: whether it committed is read from its rows.
  transaction.OnEnd([&database = transaction.database(), testigo, asentar = std::move(asentar)](bool) {
    FinCambio fin = FinCambio::NoSe;
    try {
      fin = testigo.Leer(database);
    } catch (...) {
      // Not known now (the attachment lost with the commit's reply): settled later.
    }
    asentar(fin);
  });
}

void TNotaDeCambio::Seguir(db::Transaction& transaction) const {
  if (!recuerdo_ || nota_ == 0) return;
  SeguirCambio(transaction, testigo_, [recuerdo = recuerdo_, nota = nota_](FinCambio fin) { recuerdo->Asentar(nota, fin); });
}

void TNotaDeCambio::Asentar(FinCambio fin) const noexcept {
  if (recuerdo_) recuerdo_->Asentar(nota_, fin);
}

void AsentarPendientes(TRecuerdoMesas& recuerdo,
                       const std::function<std::unique_ptr<db::Database>(const std::string& bd)>& abrir) noexcept {
  try {
    std::map<std::string, std::unique_ptr<db::Database>> bases;
    const auto limite = recuerdo.Ahora() - TRecuerdoMesas::kDuracion;
    for (const TRecuerdoMesas::CambioPendiente& p : recuerdo.CambiosPendientes()) {
      FinCambio fin = FinCambio::NoSe;
      try {
        auto [it, nueva] = bases.try_emplace(p.testigo.bd);
        if (nueva) it->second = abrir(p.testigo.bd);
        if (it->second) fin = p.testigo.Leer(*it->second);
      } catch (...) {
        // Not reachable now: settled at the next try.
      }
      // What is still not known a day's service later stands, as a note read before its rows.
      if (fin == FinCambio::NoSe && p.cuando < limite) fin = FinCambio::Hecho;
      recuerdo.Asentar(p.nota, fin);
    }
  } catch (...) {
    // The store could not be read: it reported why, and the next try reads it again.
  }
}
