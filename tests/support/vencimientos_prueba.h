// A due date of each kind for tests of two sessions writing due dates, what another session
// commits on one (a remittance, a posting, a full payment), and everything stored of one in one
// comparable text.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "customers/cliente.h"
#include "platform/db/query.h"
#include "portfolio/vencimiento_cobro.h"
#include "portfolio/vencimiento_pago.h"
#include "portfolio/vencimiento_tpv.h"
#include "portfolio/vto_anticipo.h"
#include "purchasing/proveedor.h"
#include "support/consultas.h"

namespace testing_support::vencimientos_prueba {

// Customer 5 "Ana" and supplier "P01" "Lácteos", the parties of the due dates below.
inline constexpr const char* kParteYFacturas =
    "INSERT INTO CLIENTE (CLIENTE_, NOMBRE, CTACONTABLE, CTACONANTICIPOS) VALUES (5, 'Ana', '430000005', "
    "'438000005');"
    "INSERT INTO PROVEEDOR (PROVEEDOR_, NOMBRE, CTACON, CTACONANTICIPOS) VALUES ('P01', 'Lácteos', '400000001', "
    "'407000001');";

// Another session's writes on the due date %V, statements split by ';'.
inline constexpr const char* kRemesar = "UPDATE VENCIMIENTO SET REMESADO='S' WHERE VENCIMIENTO_=%V";
inline constexpr const char* kContabilizar = "UPDATE VENCIMIENTO SET CONTABILIZADO='S' WHERE VENCIMIENTO_=%V";
inline constexpr const char* kCobrarEntero =
    "INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, DEBE, HABER) SELECT VENCIMIENTO_, 2, 'C', 0, "
    "IMPORTE FROM VENCIMIENTO WHERE VENCIMIENTO_=%V;"
    "UPDATE VENCIMIENTOCOBRO SET COBRADO='S' WHERE VENCIMIENTO_=%V";
inline constexpr const char* kPagarEntero =
    "INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, DEBE, HABER) SELECT VENCIMIENTO_, 2, 'P', "
    "IMPORTE, 0 FROM VENCIMIENTO WHERE VENCIMIENTO_=%V;"
    "UPDATE VENCIMIENTOPAGO SET PAGADO='S' WHERE VENCIMIENTO_=%V";

// `sql` with every %V replaced by the key `v`.
inline std::string ConClave(std::string sql, int v) {
  for (auto at = sql.find("%V"); at != std::string::npos; at = sql.find("%V")) sql.replace(at, 2, std::to_string(v));
  return sql;
}

// Runs the statements of `sql` (split by ';', %V the key `v`) on `tr`.
inline void Escribir(db::Transaction& tr, const std::string& sql, int v) {
  const std::string todo = ConClave(sql, v);
  for (size_t desde = 0; desde < todo.size();) {
    size_t hasta = todo.find(';', desde);
    if (hasta == std::string::npos) hasta = todo.size();
    db::Statement s(tr);
    s.SetSql(todo.substr(desde, hasta - desde));
    s.ExecQuery();
    s.Close();
    desde = hasta + 1;
  }
}

// A new due date, not stored, of the kind `tipo`: 'C' a sales instalment of 60 owed by customer 5,
// 'P' a purchase instalment of 40 owed to supplier P01 (neither on an invoice), 'T' and 'U' a till
// due date of 80 for a ticket of till 1 left on customer 5's account, in series 2 and 3, 'A' and
// 'B' an advance of 50 of customer 5 and of supplier P01, on no document.
inline std::unique_ptr<TVencimiento> Nuevo(char tipo) {
  std::unique_ptr<TVencimiento> v;
  switch (tipo) {
    case 'C': {
      auto x = std::make_unique<TVencimientoCobro>();
      x->Cliente->SetCodigo(5);
      x->IMPORTE = 60;
      v = std::move(x);
      break;
    }
    case 'P': {
      auto x = std::make_unique<TVencimientoPago>();
      x->Proveedor->SetCodigo("P01");
      x->IMPORTE = 40;
      v = std::move(x);
      break;
    }
    case 'T':
    case 'U': {
      auto x = std::make_unique<TVencimientoTPV>();
      x->Ticket = std::make_unique<TDocumentoVencimientoTPV>();
      x->Ticket->Caja = 1;
      x->Ticket->Serie = tipo == 'T' ? 2 : 3;
      x->Ticket->Numero = 345;
      x->Ticket->Cliente->SetCodigo(5);
      x->IMPORTE = 80;
      v = std::move(x);
      break;
    }
    case 'A': {
      auto x = std::make_unique<TVtoAnticipoCobro>();
      x->Cliente->SetCodigo(5);
      x->IMPORTE = 50;
      v = std::move(x);
      break;
    }
    case 'B': {
      auto x = std::make_unique<TVtoAnticipoPago>();
      x->Proveedor->SetCodigo("P01");
      x->IMPORTE = 50;
      v = std::move(x);
      break;
    }
    default:
      throw std::invalid_argument(std::string("no such kind of due date: ") + tipo);
  }
  v->FECHA = TDateTime::FromParts(2027, 1, 10);
  v->NUMERO = 1;
  v->CONCEPTO = "Vto. prueba";
  return v;
}

// Everything stored of due date `v` as `tr` reads it: its kind, remitted and posted marks, its
// kind's collected or paid mark and its movements (number, DEBE, HABER); empty once it is gone.
inline std::string Guardado(db::Transaction& tr, int v) {
  return FilaTexto(tr,
                   "SELECT V.TIPO, V.REMESADO, V.CONTABILIZADO, COALESCE(C.COBRADO, P.PAGADO, T.COBRADO), "
                   "(SELECT LIST(M.NUMERO || ':' || M.DEBE || ':' || M.HABER, ' ') FROM MOVIMIENTOCARTERA M "
                   "WHERE M.VENCIMIENTO_=V.VENCIMIENTO_) FROM VENCIMIENTO V "
                   "LEFT JOIN VENCIMIENTOCOBRO C ON C.VENCIMIENTO_=V.VENCIMIENTO_ "
                   "LEFT JOIN VENCIMIENTOPAGO P ON P.VENCIMIENTO_=V.VENCIMIENTO_ "
                   "LEFT JOIN VENCIMIENTOTPV T ON T.VENCIMIENTO_=V.VENCIMIENTO_ WHERE V.VENCIMIENTO_=" +
                       std::to_string(v));
}

}  // namespace testing_support::vencimientos_prueba
