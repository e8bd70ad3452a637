#include "service/notas_por_atar.h"

#include <map>
#include <utility>
#include <vector>

#include "platform/db/database.h"
#include "platform/db/query.h"
#include "service/recuerdo_mesas.h"

namespace notas_por_atar {
namespace {

using Nota = TRecuerdoMesas::NotaPorAtar;

// The parked ticket of GUID `guid`; numero 0 when none is parked.
TMesaAparcada AparcadaDeGUID(db::Query& q, const std::string& bd, const std::string& guid) {
  q.Close();
  q.SetSql("SELECT FIRST 1 TICKET_, SERIE_ FROM TICKET_APARCADO WHERE ID = :ID ORDER BY TICKET_, SERIE_");
  q.ParamByName("ID").SetString(guid);
  q.Open();
  TMesaAparcada mesa{bd, 0, 0};
  if (q.RecordCount() > 0) mesa = {bd, q.FieldByName("TICKET_").AsInteger(), q.FieldByName("SERIE_").AsInteger()};
  q.Close();
  return mesa;
}

// The table of `nota` as the till says it: numero 0 when no parked ticket is.
TMesaAparcada MesaDe(db::Query& q, const Nota& nota) {
  if (nota.lista == TRecuerdoMesas::kFallidos) return AparcadaDeGUID(q, nota.envio.bd, nota.envio.guid);
  const TDocumentoFinal& d = nota.documento;
  q.Close();
  q.SetSql(d.factura ? "SELECT ID FROM FACTURA WHERE FACTURA_ = :NUMERO AND SERIE_ = :SERIE"
                     : "SELECT ID FROM TICKET WHERE TICKET_ = :NUMERO AND SERIE_ = :SERIE");
  q.ParamByName("NUMERO").SetInteger(d.numero);
  q.ParamByName("SERIE").SetInteger(d.serie);
  q.Open();
  const std::string guid =
      q.RecordCount() > 0 && !q.FieldByName("ID").IsNull() ? q.FieldByName("ID").AsString() : std::string();
  q.Close();
  // A collection never committed stored nothing, and a repeat is looked for by the sale's GUID:
  // without either the note answers nothing, and names no table.
  if (guid.empty()) return {d.bd, 0, 0};
  return AparcadaDeGUID(q, d.bd, guid);
}

}  // namespace

void Atar(TRecuerdoMesas& recuerdo, const AbrirBD& abrir, const std::function<void(const std::string&)>& registro) noexcept {
  const auto avisar = [&](const std::string& texto) {
    try {
      if (registro) registro(texto);
    } catch (...) {
    }
  };
  std::map<std::string, std::vector<Nota>> porBD;
  try {
    for (Nota& nota : recuerdo.NotasPorAtar()) porBD[nota.Bd()].push_back(std::move(nota));
  } catch (const std::exception& e) {
    avisar(std::string("No se han podido leer las notas sin mesa del almacén: ") + e.what());
    return;
  }
  for (const auto& [bd, notas] : porBD) {
    std::vector<std::pair<Nota, TMesaAparcada>> atar;
    try {
      const std::unique_ptr<db::Database> base = abrir(bd);
      db::Transaction tr(*base, {.readOnly = true});
      tr.Start();
      db::Query q(tr);
      for (const Nota& nota : notas) atar.emplace_back(nota, MesaDe(q, nota));
      tr.Commit();
      recuerdo.AtarNotas(atar);
    } catch (const std::exception& e) {
      avisar("No se han podido atar a sus mesas las notas de " + bd + ": " + e.what() +
             ". Se conservan y se intentará en el próximo arranque.");
    }
  }
}

}  // namespace notas_por_atar
