#include "portfolio/numero_vencimiento.h"

#include <climits>

#include "platform/db/database.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/row_queue.h"
#include "platform/db/rows.h"
#include "portfolio/vencimiento.h"

namespace numero_vencimiento {
namespace {

bool ClaveGuardada(db::Query& query, int clave) {
  query.Close();
  query.SetSql("SELECT 1 FROM VENCIMIENTO WHERE VENCIMIENTO_ = :VENCIMIENTO_");
  query.ParamByName("VENCIMIENTO_").SetInteger(clave);
  return db::AnyRow(query);
}

}  // namespace

int PrimerLibre(db::Query& query, int desde) {
  query.Close();
  query.SetSql("SELECT VENCIMIENTO_ FROM VENCIMIENTO WHERE VENCIMIENTO_ >= :DESDE ORDER BY VENCIMIENTO_ ASC");
  query.ParamByName("DESDE").SetInteger(desde);
  return PrimerNumeroLibre(query, desde);
}

void TomarTurno(db::Transaction& transaction) { db::QueueForRow(transaction, kFilaNumeroVencimiento); }

int Insertar(db::Transaction& transaction, int propuesta, const std::function<int(int)>& insertar) {
  TomarTurno(transaction);
  db::Query query(transaction);
  int clave = propuesta > 0 && !ClaveGuardada(query, propuesta) ? propuesta : PrimerLibre(query);
  for (;;) {
    try {
      return insertar(clave);
    } catch (const db::Error& e) {
      // Another program's transaction has the key, committed or not: the next free one is drawn.
      if (!(e.IsDuplicateKey() || e.IsLockConflict()) || clave == INT_MAX) throw;
    }
    clave = PrimerLibre(query, clave + 1);
  }
}

}  // namespace numero_vencimiento
