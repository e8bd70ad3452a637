// The operation log: user operations of the server methods as rows of the working database's
// LOG table, kept apart from the call's own work so that neither commits the other.

#include "foundation/config_file_storage.h"
#include "foundation/string_utils.h"
#include "platform/db/query.h"
#include "platform/rest/session.h"
#include "platform/text.h"
#include "service/mesavant_server_data.h"
#include "service/mesavant_session_data.h"
#include "service/sesion_dispositivo.h"

namespace {

// A code must match a whole item of the list, not a part of one; a list that yields no items
// matches nothing.
bool EnLista(const std::string& lista, const std::string& codigo) {
  for (const std::string& item : SplitCommaText(lista))
    if (text::SameText(item, codigo)) return true;
  return false;
}

}  // namespace

// Checks the session's log settings first, then inserts one row in a transaction of its own.
// Whatever throws on the way, settings included, ends in the catch-all, so the caller's operation
// goes on and is not told that no row was written.
void TMesavantServerData::WriteOperationLog(const std::string& login, const std::string& terminal,
                                            const std::string& operacion, const std::string& objeto,
                                            const std::string& descripcion, bool visible,
                                            TMesavantSessionData& sesion) noexcept {
  try {
    const TSesionDispositivo claves(sesion.DSSession);
    if (!claves.LogActivo()) return;
    // Both lists have to agree: a listed operation on an object that is not listed leaves no row.
    if (!EnLista(claves.LogOperaciones(), operacion) || !EnLista(claves.LogObjetos(), objeto)) return;
    db::Transaction tr(sesion.MesavantDB());
    db::Statement st(tr);
    st.SetSql(
        "INSERT INTO LOG (LOGIN, CODOPER, DESCOPER, ID_TERMINAL, APP, VISIBLE) VALUES "
        "(:LOGIN,:CODOPER,:DESCOPER,:ID_TERMINAL,:APP,:VISIBLE)");
    st.ParamByName("LOGIN").SetString(login);
    // The two codes are joined with no separator: "ALTA" and "MESA" are stored as "ALTAMESA".
    st.ParamByName("CODOPER").SetString(operacion + objeto);
    // Description and terminal are shortened to their limits; login and codes go in whole.
    st.ParamByName("DESCOPER").SetString(Utf8Left(descripcion, 150));
    st.ParamByName("ID_TERMINAL").SetString(Utf8Left(terminal, 50));
    st.ParamByName("APP").SetString("KSRV");
    st.ParamByName("VISIBLE").SetInteger(visible ? 1 : 0);
    st.ExecQuery();
    tr.Commit();
  } catch (...) {
  }
}
