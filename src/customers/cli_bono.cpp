// The bonos a customer bought: numbering, sale, consumption and reading back, on CLIBONO,
// ARTCLIBONO and CONSUMO_ARTCLIBONO.
#include <chrono>
#include <stdexcept>
#include <thread>

#include "catalogue/bono.h"
#include "platform/db/error.h"
#include "platform/db/lock_retry.h"
#include "platform/db/query.h"
#include "platform/db/rows.h"
#include "platform/text.h"

int TBono::GetSiguienteIdCliBono(db::Statement& s, int bloque, int delegacion) {
  s.Close();
  int candidato = 1;
  int limite = 2147483647;
  if (delegacion == -1 || delegacion == 0) {
    s.SetSql("select IDCLIBONO_ from CLIBONO WHERE IDCLIBONO_>0 ORDER BY IDCLIBONO_ ASC;");
  } else {
    const int base = bloque * 1000000;
    s.SetSql("SELECT IDCLIBONO_ FROM CLIBONO WHERE IDCLIBONO_ >= :MINIMOBONO ORDER BY IDCLIBONO_ ASC;");
    s.ParamByName("MINIMOBONO").SetInteger(base + 1);
    candidato = base + 1;
    limite = base + 999999;
  }
  s.ExecQuery();
  for (s.First(); s.RecordCount() > 0 && !s.Eof() && candidato < limite &&
                  s.FieldByName("IDCLIBONO_").AsInteger() == candidato;
       s.Next())
    ++candidato;
  s.Close();
  idclibono_ = candidato;
  numeroPropio_ = true;
  bloque_ = bloque;
  delegacionNumero_ = delegacion;
  return candidato;
}

int TBono::SelectCliBono(db::Query& q, int numero) {
  if (numero == 0) numero = idclibono_;
  // The join is outer and every row makes a part: a customer bono without articles gives one
  // empty part.
  const int n = CargarConPartes(
      q,
      "SELECT B.IDCLIBONO_, B.BONO_ AS BBONO_, B.NOMBRE AS BNOMBRE, B.FECHACADUCIDAD, B.CONSUMIDO, B.FECHA, CASE "
      "WHEN B.TICKET_ IS NOT NULL THEN 'TICKET' WHEN B.FACTURA_ IS NOT NULL THEN 'FACTURA' ELSE '' END AS "
      "DOCVENTA, B.SERIE_, COALESCE(B.TICKET_,B.FACTURA_) AS NUMDOC, B.DELEGACION, B.OBSERVACIONES, AB.ARTICULO_ "
      "AS ABARTICULO_, AB.UDS AS ABUDS, AB.UDS_CONSUMIDAS AS ABUDS_CONSUMIDAS, ",
      "FROM CLIBONO B LEFT OUTER JOIN ARTCLIBONO AB ON B.IDCLIBONO_=AB.IDCLIBONO_ LEFT OUTER JOIN ARTICULO A ON "
      "A.ARTICULO_=AB.ARTICULO_ LEFT OUTER JOIN IVA I ON A.IVA_=I.IVA_",
      "WHERE B.IDCLIBONO_ = :bono_", [numero](db::SqlCommand& c) { c.ParamByName("bono_").SetInteger(numero); },
      nullptr, [this](db::DataSet& d, TArticulo& c) {
        idclibono_ = d.FieldByName("IDCLIBONO_").AsInteger();
        c.SetFactor(d.FieldByName("ABUDS").AsDouble());
        c.UdsConsumidas = d.FieldByName("ABUDS_CONSUMIDAS").AsDouble();
      });
  if (n > 0) numeroPropio_ = false;
  return n;
}

int TBono::DeleteCliBono(db::Statement& s, int numero) {
  if (numero == 0) numero = idclibono_;
  s.Close();
  // puerta-segura: a delete by key of master data: it puts back nothing a copy loaded
  s.SetSql("DELETE FROM CLIBONO WHERE IDCLIBONO_ = :bono_");
  s.ParamByName("bono_").SetInteger(numero);
  const int rows = db::ExecuteAndClose(s);
  Clear();
  return rows;
}

void TBono::InsertConsumo(db::Statement& s, const std::string& vendedor, int numero) {
  if (numero == 0) numero = idclibono_;
  for (const auto& c : Componentes) {
    s.Close();
    s.SetSql(
        "INSERT INTO CONSUMO_ARTCLIBONO (IDCLIBONO_, VENDEDOR_, ARTICULO_, UDS) VALUES (:IDCLIBONO_, :VENDEDOR_, "
        ":ARTICULO_, :UDS)");
    s.ParamByName("IDCLIBONO_").SetInteger(numero);
    s.ParamByName("VENDEDOR_").SetString(vendedor);
    s.ParamByName("ARTICULO_").SetString((*c)->articulo_);
    s.ParamByName("UDS").SetDouble((*c)->UdsConsumidas);
    db::ExecuteAndClose(s);
  }
}

namespace {
// The CLIBONO column that receives the selling document's number: only these two exist, and
// the name becomes part of the statement's text.
const char* ColumnaDocumento(const std::string& docVenta) {
  const std::string_view d = text::Trim(docVenta, text::Blanks::Space);
  if (text::SameText(d, "ticket_")) return "ticket_";
  if (text::SameText(d, "factura_")) return "factura_";
  throw std::invalid_argument("Documento de venta del bono no válido: \"" + docVenta +
                              "\" (se espera ticket_ o factura_)");
}
}  // namespace

int TBono::Vender(db::Statement& s, int cliente) {
  const std::string columna = ColumnaDocumento(DocVenta);
  const auto limite = std::chrono::steady_clock::now() + db::kLockWait;
  for (;;) {
    s.Close();
    s.SetSql(
        "INSERT INTO CLIBONO (idclibono_, cliente_, bono_, nombre, fecha, fechacaducidad, serie_, " + columna +
        ", delegacion, observaciones) VALUES (:idclibono_, :cliente_, :bono_, :nombre, :fecha, :fechacaducidad, "
        ":serie_, :ndoc_, :delegacion, :observaciones)");
    s.ParamByName("idclibono_").SetInteger(idclibono_);
    s.ParamByName("cliente_").SetInteger(cliente);
    s.ParamByName("bono_").SetString(Codigo);
    s.ParamByName("nombre").SetString(Nombre);
    if (static_cast<int>(fechacaducidad.value) != 0)
      s.ParamByName("fechacaducidad").SetDateTime(fechacaducidad);
    else
      s.ParamByName("fechacaducidad").SetNull();
    s.ParamByName("fecha").SetDateTime(static_cast<int>(fecha.value) != 0 ? fecha : TDateTime::Now());
    s.ParamByName("serie_").SetInteger(serie_);
    s.ParamByName("ndoc_").SetInteger(ndoc_);
    s.ParamByName("delegacion").SetInteger(delegacion);
    s.ParamByName("observaciones").SetString(observaciones);
    try {
      db::ExecuteAndClose(s);
      break;
    } catch (const db::Error& e) {
      // Another sale took the number since it was found: once that sale has committed, the next
      // free number of the same block is this one's. A failed insert leaves the transaction as it
      // was, so it runs again.
      s.Close();
      if (!numeroPropio_ || !(e.IsDuplicateKey() || e.IsLockConflict()) || std::chrono::steady_clock::now() >= limite)
        throw;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    GetSiguienteIdCliBono(s, bloque_, delegacionNumero_);
  }
  for (const auto& c : Componentes) {
    s.Close();
    s.SetSql("INSERT INTO ARTCLIBONO (idclibono_, articulo_, uds) VALUES (:idclibono_, :articulo_, :uds)");
    s.ParamByName("idclibono_").SetInteger(idclibono_);
    s.ParamByName("articulo_").SetString((*c)->articulo_);
    s.ParamByName("uds").SetDouble((*c)->factor);
    db::ExecuteAndClose(s);
  }
  return static_cast<int>(Componentes.size());
}
