// What an article costs: its price for a tariff and the offers valid at a moment.
#include "catalogue/articulo.h"
#include "catalogue/desglose.h"
#include "catalogue/marca.h"
#include "catalogue/oferta.h"
#include "catalogue/sub_familia.h"
#include "platform/db/query.h"
#include "platform/text.h"

namespace {

// The built-in price a tariff code names among six prices.
double PrecioIncorporado(const std::string& t, bool conIva, double t1, double t2, double t3,
                         double t1s, double t2s, double t3s) {
  if (conIva) {
    if (t == "2" || t == "2S") return t2s;
    if (t == "3" || t == "3S") return t3s;
    return t1s;
  }
  if (t == "2") return t2;
  if (t == "3") return t3;
  if (t == "1S") return t1s;
  if (t == "2S") return t2s;
  if (t == "3S") return t3s;
  return t1;
}

// The price line of a sales tariff, when there is one.
bool BuscarLinea(db::Statement& s, const std::string& tarifa, const std::string& articulo,
                 const TDesglose* desglose, bool conIva, double& precio) {
  db::Transaction& tr = s.transaction();
  const bool activa = tr.InTransaction();
  tr.EnsureStarted();
  s.Close();
  s.ClearSql();
  s.AddSql("SELECT PTV, PTVS");
  s.AddSql("FROM TARIFARTLIN");
  s.AddSql("WHERE TARIFART_=:TARIFART_ AND ARTICULO_=:ARTICULO_");
  s.AddSql(desglose ? "AND DESGLOSE_=:DESGLOSE_" : "AND DESGLOSE_ IS NULL");
  s.ParamByName("TARIFART_").SetString(tarifa);
  s.ParamByName("ARTICULO_").SetString(articulo);
  if (desglose) s.ParamByName("DESGLOSE_").SetInteger(desglose->DESGLOSE_);
  s.ExecQuery();
  const bool found = s.RecordCount() > 0;
  if (found) precio = s.FieldByName(conIva ? "PTVS" : "PTV").AsDouble();
  s.Close();
  // The look-up only reads: a transaction started for it ends with it.
  if (!activa) tr.Commit();
  return found;
}

}  // namespace

double TArticulo::GetPrecioTarifa(db::Statement& s, const std::string& tarifa,
                                  const TDesglose* desglose, bool conIva, double incremento) {
  const std::string t(text::Trim(tarifa, text::Blanks::Control));
  const bool incorporada = t == "1" || t == "2" || t == "3";
  double precio = 0;
  bool found = !incorporada && BuscarLinea(s, tarifa, articulo_, desglose, conIva, precio);
  if (!found) {
    if (desglose) {
      precio = PrecioIncorporado(t, conIva, desglose->TARIFA1, desglose->TARIFA2, desglose->TARIFA3,
                                 desglose->TARIFA1S, desglose->TARIFA2S, desglose->TARIFA3S);
      // A breakdown without a price of its own sells at the article's.
      if (precio == 0) precio = GetPrecioTarifa(s, tarifa, nullptr, conIva, 0);
    } else {
      precio = PrecioIncorporado(t, conIva, tarifa1, tarifa2, tarifa3, tarifa1s, tarifa2s, tarifa3s);
    }
  }
  if (incremento != 0) precio = (incremento / 100 + 1) * precio;
  return precio;
}

int TArticulo::UpdateTarifas(db::Statement& s) {
  s.Close();
  // puerta-segura: the article's prices from its editor's copy; no sale or document writes the article's row
  s.SetSql("UPDATE ARTICULO SET tarifa1=:tarifa1, tarifa1s=:tarifa1s, tarifa2=:tarifa2, tarifa2s=:tarifa2s, tarifa3=:tarifa3, tarifa3s=:tarifa3s WHERE articulo_=:articulo_");
  Definicion().Enlazar(*this, s);
  return EjecutarUpdate(s);
}

int TArticulo::LoadOfertas(db::Query& q, TDateTime momento) {
  ClearOfertas();
  struct Pasada {
    const char* filtro;
    const char* parametro;
    std::string valor;
  };
  const Pasada pasadas[] = {{"AND (ARTICULO = :articulo)", "articulo", articulo_},
                            {"AND (MARCA_=:MARCA_)", "MARCA_", CodigoMarca()},
                            {"AND (SUBFAMILIA = :subfamilia)", "subfamilia", CodigoSubFamilia()}};
  int total = 0;
  for (const Pasada& p : pasadas) {
    q.Close();
    q.ClearSql();
    for (const char* tabla : {"OFERTA_XY", "OFERTA_VOL", "OFERTA_DTO"}) {
      const std::string t(tabla);
      q.AddSql((t == "OFERTA_XY" ? "SELECT DISTINCT " : "UNION SELECT DISTINCT ") + t + ".OFERTA_, TIPO FROM " + t +
               " JOIN OFERTADETALLE ON (" + t + ".OFERTA_ = OFERTADETALLE.OFERTA_) ");
      q.AddSql("WHERE (CAST(FECHAINI + HORAINI AS TIMESTAMP) <= :fechahoy AND CAST(FECHAFIN + HORAFIN AS TIMESTAMP) >= :fechahoy)");
      // The weekday is the database server's today (Sunday 0 there), Monday first in the mask,
      // whatever day `momento` falls on.
      q.AddSql("AND SUBSTRING(DIASEMANA FROM mod(EXTRACT(WEEKDAY FROM CURRENT_DATE) + 6, 7)+1 FOR 1)='1'");
      q.AddSql(p.filtro);
    }
    q.ParamByName("fechahoy").SetDateTime(momento);
    q.ParamByName(p.parametro).SetString(p.valor);
    q.Open();
    const int count = q.RecordCount();
    total += count;
    if (count > 0) {
      db::Query detalle(q.transaction());
      for (q.First(); !q.Eof(); q.Next()) {
        const int codigo = q.FieldByName("OFERTA_").AsInteger();
        const std::string tipo = q.FieldByName("TIPO").AsString();
        std::unique_ptr<TOferta> o = TOferta::Crear(tipo);
        if (!o) continue;
        bool repetida = false;
        for (const auto& ya : Ofertas) repetida = repetida || (ya->OFERTA_ == codigo && ya->Tipo() == o->Tipo());
        if (repetida) continue;
        o->SetCodigo(codigo);
        o->Select(detalle);
        Ofertas.push_back(std::move(o));
      }
    }
    q.Close();
  }
  return total;
}
