/*
 * Keeps rebate agreements and their tiers in the database and works out what an agreement has
 * earned. Select reads the agreement, then the objects it points to, then the tiers; Insert,
 * Update and Delete carry the tier rows along with the agreement's own. Calcular sums the
 * customer's sales, picks one tier by that sum and stores the result through Update.
 * GetImporteLinea prices a single line at the tier of the stored measure, so it follows the last
 * recount and not the sales made since.
 */
#include "customers/rapel.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "catalogue/articulo_propio.h"
#include "catalogue/familia.h"
#include "catalogue/sub_familia.h"
#include "customers/cliente.h"
#include "platform/db/rows.h"
#include "platform/notifier.h"

// ---- tier ----

TRapelTramo::TRapelTramo() {
  Tabla = "RAPEL_TRAMO";
  CamposClave = "RAPEL_;TRAMO_";
  Inicializar();
}

TRapelTramo::~TRapelTramo() = default;

// Bounds are whole numbers in the table: the INSERT cuts a fraction toward zero (a plain
// conversion would round 10.7 up to 11).
const Columnas<TRapelTramo>& TRapelTramo::Definicion() {
  using T = TRapelTramo;
  static const Columnas<T> c = Columnas<T>()
      .Entero("RAPEL_", &T::RAPEL_).Clave()
      .Entero("TRAMO_", &T::TRAMO_).Clave()
      .Numero("UDS_INICIAL", &T::UDS_INICIAL)
          .AlInsertar("TRUNC(CAST(:UDS_INICIAL AS DOUBLE PRECISION))")
      .Numero("UDS_FINAL", &T::UDS_FINAL)
          .AlInsertar("TRUNC(CAST(:UDS_FINAL AS DOUBLE PRECISION))")
      .Numero("CUANTIA", &T::CUANTIA);
  return c;
}

bool TRapelTramo::LoadFromDataSet(db::DataSet& data) {
  try {
    TObjetoTabla<TRapelTramo>::LoadFromDataSet(data);
  } catch (const std::exception&) {
  }
  return true;
}

// The lower bound is outside and the upper one inside, so adjoining tiers share a number without
// overlapping: with 0 to 10 and 10 to 20, a measure of 10 falls in the first and 10.5 in the
// second. A second tier starting at 11 would leave 10.5 in neither.
bool TRapelTramo::Contiene(double medida) const {
  return UDS_INICIAL < medida && (UDS_FINAL >= medida || UDS_FINAL == 0);
}

// ---- agreement ----

TRapel::TRapel() {
  Tabla = "RAPEL";
  CamposClave = "RAPEL_";
  CodigoSecuencial = true;
  Inicializar();
  FECHAINI = TDateTime();
  FECHAFIN = TDateTime();
}

// Defined here because the header only forward-declares the owned classes, and unique_ptr needs
// the complete type to delete them.
TRapel::~TRapel() = default;

// A cleared agreement's window covers every day the till can hold.
const Columnas<TRapel>& TRapel::Definicion() {
  using T = TRapel;
  static const Columnas<T> c = Columnas<T>()
      .Entero("RAPEL_", &T::RAPEL_).Clave()
      .Texto("NOMBRE", &T::NOMBRE).Descripcion()
      .Relacion("CLIENTE_", &T::Cliente, &TCliente::CLIENTE_)
      .Fecha("FECHAINI", &T::FECHAINI).Defecto(Variant(TDateTime::FromParts(1899, 1, 1)))
      .Fecha("FECHAFIN", &T::FECHAFIN).Defecto(Variant(TDateTime::FromParts(2999, 1, 1)))
      .Texto("PERIODICIDAD", &T::PERIODICIDAD)
      .Relacion("ARTICULO_", &T::Articulo, &TArticulo::articulo_)
      .Relacion("SUBFAMILIA_", &T::SubFamilia, &TSubFamilia::SUBFAMILIA_)
      .Relacion("FAMILIA_", &T::Familia, &TFamilia::FAMILIA_)
      .Entero("TIPO_RAPEL", &T::TIPO_RAPEL)
      .Numero("IMPORTE_GENERADO", &T::IMPORTE_GENERADO)
      .Numero("IMPORTE_PAGADO", &T::IMPORTE_PAGADO)
      .Texto("REFERENCIA_PAGO", &T::REFERENCIA_PAGO)
      .Numero("CANTIDAD_VENDIDA", &T::CANTIDAD_VENDIDA)
      .Flag("CERRADO", &T::CERRADO);
  return c;
}

// The subfamily goes before familiaSubFamilia_, since it holds a plain pointer to that family.
void TRapel::ReleaseObjetos() {
  Cliente.reset();
  Articulo.reset();
  SubFamilia.reset();
  familiaSubFamilia_.reset();
  Familia.reset();
}

void TRapel::Clear() {
  ReleaseObjetos();
  TObjetoTabla<TRapel>::Clear();
  ClearTramos();
  // The blank tier has both bounds 0, so it holds every positive measure, at an amount of 0.
  Tramos.push_back(std::make_unique<TRapelTramo>());
  Tramos.back()->SetTramo(1);
}

bool TRapel::LoadFromDataSet(db::DataSet& data) {
  ReleaseObjetos();
  // The objects have to exist before the base reads the row, because the relation columns put
  // their codes into them.
  Cliente = std::make_unique<TCliente>();
  if (!data.FieldByName("ARTICULO_").IsNull()) Articulo = std::make_unique<TArticuloPropio>();
  if (!data.FieldByName("SUBFAMILIA_").IsNull()) {
    // The subfamily's family lives apart from Familia, which is the agreement's own scope. Alcance
    // looks at Familia before SubFamilia, so sharing that member would turn a subfamily agreement
    // into one on the whole family.
    familiaSubFamilia_ = std::make_unique<TFamilia>();
    SubFamilia = std::make_unique<TSubFamilia>();
    SubFamilia->Familia = familiaSubFamilia_.get();
  }
  if (!data.FieldByName("FAMILIA_").IsNull()) Familia = std::make_unique<TFamilia>();
  TObjetoTabla<TRapel>::LoadFromDataSet(data);
  return true;
}

int TRapel::Select(db::Query& query) {
  const int count = TObjetoTabla<TRapel>::Select(query);
  if (count == 0) return 0;
  // Each owned object reads its own row by the code just loaded; one that is not there leaves
  // the agreement usable with the code alone.
  auto cargar = [&query](TObjetoGestion* objeto) {
    if (!objeto) return;
    try {
      objeto->Select(query);
    } catch (const std::exception&) {
    }
  };
  cargar(Cliente.get());
  cargar(Articulo ? Articulo->articulo.get() : nullptr);
  cargar(SubFamilia.get());
  cargar(Familia.get());
  // The tiers are read outside the catch above, so a failure here reaches the caller: without
  // tiers every rebate would come out as 0.
  LoadTramos(query, RAPEL_);
  Nuevo = Modificado = false;
  return count;
}

int TRapel::Insert(db::Statement& statement) {
  return InsertarConDetalle(statement, [&](db::Statement& s) { InsertTramos(s); });
}

int TRapel::Update(db::Statement& statement) {
  // The stored tiers have to go first: the new ones are numbered from 1 again and would meet the
  // old keys. Tramos itself is untouched by the delete, and the insert writes from it.
  return ActualizarConDetalle(
      statement, [&](db::Statement& s) { DeleteTramos(s); }, [&](db::Statement& s) { InsertTramos(s); });
}

int TRapel::Delete(db::Statement& statement) {
  return BorrarConDetalle(statement, [&](db::Statement& s) { DeleteTramos(s); });
}

int TRapel::LoadTramos(db::Query& query, int codigo) {
  query.Close();
  query.SetSql("SELECT RAPEL_, TRAMO_, UDS_INICIAL, UDS_FINAL, CUANTIA FROM RAPEL_TRAMO "
               "WHERE RAPEL_ = :RAPEL_ ORDER BY TRAMO_ ASC");
  query.ParamByName("RAPEL_").SetInteger(codigo);
  query.Open();
  const int count = query.RecordCount();
  if (count > 0) {
    ClearTramos();
    for (query.First(); !query.Eof(); query.Next()) {
      Tramos.push_back(std::make_unique<TRapelTramo>());
      Tramos.back()->LoadFromDataSet(query);
      // Set from the parameter because a tier's reading can stop early without a sign.
      Tramos.back()->SetRapel(codigo);
    }
  }
  query.Close();
  return count;
}

int TRapel::InsertTramos(db::Statement& statement) {
  int posicion = 0;
  for (const auto& t : Tramos) {
    t->SetRapel(RAPEL_);
    // Numbers follow the place in the list, so gaps close: tiers 1 and 3, left after removing the
    // second, are stored as 1 and 2.
    t->SetTramo(++posicion);
    t->Insert(statement);
  }
  return static_cast<int>(Tramos.size());
}

int TRapel::DeleteTramos(db::Statement& statement) {
  statement.Close();
  // puerta-segura: one of its owner's own lists, rewritten whole with it by its editor; nothing else writes it
  statement.SetSql("DELETE FROM RAPEL_TRAMO WHERE RAPEL_=:RAPEL_");
  statement.ParamByName("RAPEL_").SetInteger(RAPEL_);
  const int rows = db::ExecuteAndClose(statement);
  // These are the agreement's own flags, not the tiers': after a direct call the agreement no
  // longer counts as loaded.
  Nuevo = Modificado = Cargado = false;
  return rows;
}

namespace {

// One branch of the recount per kind of stored sale, each summing its lines of the customer in
// the window: delivery notes that moved stock (by their date), tickets and till invoices (by
// their opening day). `alias` is the line table's, for the scope condition.
struct Rama {
  const char* alias;
  const char* sql;
};
// The branches give the same four columns in the same order, as the union needs, and end inside
// their WHERE so that Calcular can append the scope condition. SUM skips NULL, so a line whose
// article is not found still adds units and amounts but no litres.
constexpr Rama kRamas[] = {
    {"LS",
     "SELECT SUM(LS.CANTIDAD) AS CANTIDAD, SUM(LS.CANTIDAD*A.LITROS) AS LITROS, "
     "SUM(LS.BASE) AS NETO, SUM(LS.BASE)+SUM(LS.IMPORTEIVA) AS BRUTO "
     "FROM LINEASALIDA LS "
     "LEFT JOIN SALIDAALMACEN SA ON SA.TIPO_=LS.TIPO_ AND SA.SERIE_=LS.SERIE_ AND "
     "SA.NUMEROSALIDA_=LS.NUMERO_ "
     "LEFT JOIN CLIENTE C ON C.CLIENTE_ = SA.CLIENTE_ "
     "LEFT JOIN ARTICULO A ON A.ARTICULO_ = LS.ARTICULO_ "
     "WHERE (SA.TIPO_=10 AND SA.STOCK = 'S') AND (:FECHAINICIAL <= SA.FECHA AND SA.FECHA <= :FECHAFINAL) "
     "AND (C.CLIENTE_ = :CLIENTE_) "},
    {"LV",
     "SELECT SUM(LV.CANTIDAD) AS CANTIDAD, SUM(LV.CANTIDAD*A.LITROS) AS LITROS, "
     "SUM(LV.BASE) AS NETO, SUM(LV.BASE)+SUM(LV.CUANTIAIVA) AS BRUTO "
     "FROM LINEAVENTA LV "
     "LEFT JOIN TICKET TI ON TI.TICKET_=LV.TICKET_ AND TI.SERIE_=LV.SERIE_ AND TI.CAJA_=LV.CAJA_ "
     "LEFT JOIN CLIENTE C ON C.CLIENTE_ = TI.CLIENTE_ "
     "LEFT JOIN ARTICULO A ON A.ARTICULO_ = LV.ARTICULO_ "
     "WHERE (:FECHAINICIAL <= TI.FECHA_APERTURA AND TI.FECHA_APERTURA <= :FECHAFINAL) "
     "AND (C.CLIENTE_ = :CLIENTE_) "},
    {"LF",
     "SELECT SUM(LF.CANTIDAD) AS CANTIDAD, SUM(LF.CANTIDAD*A.LITROS) AS LITROS, "
     "SUM(LF.BASE) AS NETO, SUM(LF.BASE)+SUM(LF.CUANTIAIVA) AS BRUTO "
     "FROM LINEAFACTURA LF "
     "LEFT JOIN FACTURA F ON F.FACTURA_=LF.FACTURA_ AND F.SERIE_=LF.SERIE_ "
     "LEFT JOIN ARTICULO A ON A.ARTICULO_ = LF.ARTICULO_ "
     "WHERE (:FECHAINICIAL <= F.FECHA_APERTURA AND F.FECHA_APERTURA <= :FECHAFINAL) "
     "AND (F.CLIENTE_ = :CLIENTE_) "},
};

// The scope's column and code, the first that applies: article, family, subfamily; none for an
// agreement on everything the customer buys.
std::pair<const char*, std::string> Alcance(const TRapel& r) {
  // An object counts as the scope by being present, even if its code is empty. A null column at
  // the end tells Calcular to add no condition and bind no code.
  if (r.Articulo) return {"ARTICULO_", r.Articulo->articulo->articulo_};
  if (r.Familia) return {"FAMILIA_", r.Familia->FAMILIA_};
  if (r.SubFamilia) return {"SUBFAMILIA_", r.SubFamilia->SUBFAMILIA_};
  return {nullptr, {}};
}

}  // namespace

bool TRapel::Calcular(db::Query& query) {
  try {
    if (!Cliente) throw std::runtime_error("sin cliente");
    const auto [columna, codigo] = Alcance(*this);
    std::string sql = "SELECT SUM(CANTIDAD) AS CANTIDAD, SUM(LITROS) AS LITROS, SUM(NETO) AS NETO, "
                      "SUM(BRUTO) AS BRUTO FROM ( ";
    bool primera = true;
    for (const Rama& rama : kRamas) {
      // UNION ALL keeps equal rows: if tickets and invoices both summed 10 units, 0 litres, 50 net
      // and 60.5 gross, a plain UNION would count them once.
      if (!primera) sql += "UNION ALL ";
      primera = false;
      sql += rama.sql;
      // For a family agreement the first branch gets "AND (LS.FAMILIA_ = :FAMILIA_) ". The
      // parameter has the column's name in all the branches and is bound once below.
      if (columna)
        sql += std::string("AND (") + rama.alias + "." + columna + " = :" + columna + ") ";
    }
    sql += ") ";
    query.Close();
    query.SetSql(sql);
    query.ParamByName("FECHAINICIAL").SetDateTime(FECHAINI);
    query.ParamByName("FECHAFINAL").SetDateTime(FECHAFIN);
    query.ParamByName("CLIENTE_").SetInteger(Cliente->CLIENTE_);
    if (columna) query.ParamByName(columna).SetString(codigo);
    query.Open();
    query.First();
    double sumas[4] = {0, 0, 0, 0};
    // A sum over no lines is NULL and stays 0 here. The columns come in the order of Tipo, so kind
    // 1 is at index 0 and kind 4 at index 3.
    for (int i = 0; i < 4; ++i)
      if (!query.Fields(i).IsNull()) sumas[i] = query.Fields(i).AsDouble();
    query.Close();

    double generado = 0;
    // A kind outside 1 to 4 keeps the stored measure and generates 0.
    double medida = CANTIDAD_VENDIDA;
    if (TIPO_RAPEL >= Unidades && TIPO_RAPEL <= Bruto) {
      medida = sumas[TIPO_RAPEL - 1];
      // The whole measure earns the rate of the tier it reaches, not each part its own. With tiers
      // 0 to 10 at 1 and 10 upwards at 2, 25 units give 25 * 2 = 50. For net and gross the rate is
      // a percentage: 1000 at 3 gives 3 / 100 * 1000 = 30.
      const double c = GetCuantiaTramo(medida);
      generado = TIPO_RAPEL <= Litros ? medida * c : c / 100 * medida;
    }
    // A failed write puts both figures back as they were read: the caller never copies a figure
    // the stored agreement does not carry.
    const double generadoAntes = IMPORTE_GENERADO, medidaAntes = CANTIDAD_VENDIDA;
    IMPORTE_GENERADO = generado;
    CANTIDAD_VENDIDA = medida;
    try {
      db::Statement statement(query.transaction());
      // Update stores the whole agreement, tiers included, so other pending changes in the object
      // are written too.
      Update(statement);
    } catch (...) {
      IMPORTE_GENERADO = generadoAntes;
      CANTIDAD_VENDIDA = medidaAntes;
      throw;
    }
    return true;
  } catch (const std::exception& e) {
    notifier().Message(Notifier::Kind::Warning, "Rappel",
                       "Rappel " + std::to_string(RAPEL_) + " no recalculado: " + e.what());
    return false;
  }
}

int TRapel::Buscar(db::Query& query, int cliente, const std::string& articulo,
                  const std::string& familia, const std::string& subfamilia, TDateTime momento,
                  bool soloAbiertos) {
  query.Close();
  // The lowest code wins, not the narrowest scope: a family agreement with code 3 comes before an
  // article agreement with code 7. One whose three scope columns are NULL never matches, since
  // NULL equals nothing in SQL.
  query.SetSql(std::string("SELECT RAPEL_ FROM RAPEL R WHERE (CLIENTE_ = :CLIENTE_) "
                           "AND (ARTICULO_ = :ARTICULO_ OR FAMILIA_ = :FAMILIA_ OR SUBFAMILIA_ = :SUBFAMILIA_) "
                           "AND (FECHAINI <= :FECHA AND :FECHA <= FECHAFIN) ") +
               (soloAbiertos ? "AND (CERRADO <> 'S') " : "") + "ORDER BY RAPEL_");
  query.ParamByName("CLIENTE_").SetInteger(cliente);
  query.ParamByName("ARTICULO_").SetString(articulo);
  query.ParamByName("FAMILIA_").SetString(familia);
  query.ParamByName("SUBFAMILIA_").SetString(subfamilia);
  // The time is dropped because the window is kept in days: 18:30 on the last day would otherwise
  // fall after FECHAFIN.
  query.ParamByName("FECHA").SetDateTime(TDateTime(std::trunc(momento.value)));
  query.Open();
  int codigo = 0;
  if (query.RecordCount() > 0) {
    query.First();
    codigo = query.Fields(0).AsInteger();
  }
  query.Close();
  return codigo;
}

double TRapel::GetCuantiaTramo(double medida) const {
  // Where tiers overlap, the earlier in the list wins.
  for (const auto& t : Tramos)
    if (t->Contiene(medida)) return t->CUANTIA;
  return 0;
}

double TRapel::GetImporteLinea(double cantidad, double litrosArticulo, double base,
                               double cuantiaIva) const {
  // The tier comes from the accumulated measure, not from this line: at a stored measure of 25
  // whose tier pays 2, a line of 5 units gives 10.
  const double c = GetCuantiaTramo(CANTIDAD_VENDIDA);
  switch (TIPO_RAPEL) {
    case Unidades: return c * cantidad;
    case Litros: return c * cantidad * litrosArticulo;
    case Neto: return c / 100 * base;
    case Bruto: return c / 100 * (base + cuantiaIva);
    default: return 0;
  }
}
