/*
 * Maps a bank branch to its row in BANCO and keeps with it the list of its accounts from
 * CUENTABANCARIA. Select reads the row, then the accounts, then the province and country, all
 * through the one query it is given. Insert and Update write the row first and the accounts after
 * it. CuentasCargadas links the two directions: it records whether the list is complete, and only
 * then may a save delete stored accounts that the list lacks.
 */
#include "portfolio/banco.h"

#include "platform/db/error.h"
#include "platform/db/query.h"
#include "portfolio/cuenta_bancaria.h"

TBanco::TBanco() {
  NombreEntidad = "Banco";
  CodigoEntidad = "BANCO";
  Tabla = "BANCO";
  CamposClave = "ENTIDAD;SUCURSAL";
  CodigoSecuencial = true;
  Inicializar();
}

TBanco::~TBanco() { ClearCuentas(); }

const Columnas<TBanco>& TBanco::Definicion() {
  // Built once, on the first call, and shared by every TBanco afterwards.
  static const Columnas<TBanco> c = [] {
    Columnas<TBanco> d;
    d.Entero("ENTIDAD", &TBanco::ENTIDAD).Clave().Opcional()
        .Entero("SUCURSAL", &TBanco::SUCURSAL).Clave().Opcional()
        .Texto("NOMBREENTIDAD", &TBanco::NOMBREENTIDAD).Descripcion().Opcional();
    // Plain optional text columns are registered alike by the loop below, so another one needs
    // only its pair here.
    const std::pair<const char*, std::string TBanco::*> textos[] = {
        {"NOMBRESUCURSAL", &TBanco::NOMBRESUCURSAL}, {"DIRECCION", &TBanco::DIRECCION},
        {"POBLACION", &TBanco::POBLACION}, {"PROVINCIA", &TBanco::PROVINCIA},
        {"TELEFONO", &TBanco::TELEFONO}, {"FAX", &TBanco::FAX}, {"EMAIL", &TBanco::EMAIL},
        {"NOMBRECONTACTO1", &TBanco::NOMBRECONTACTO1}, {"CARGOCONTACTO1", &TBanco::CARGOCONTACTO1},
        {"TELEFONOCONTACTO1", &TBanco::TELEFONOCONTACTO1}, {"EMAILCONTACTO1", &TBanco::EMAILCONTACTO1},
        {"NOMBRECONTACTO2", &TBanco::NOMBRECONTACTO2}, {"CARGOCONTACTO2", &TBanco::CARGOCONTACTO2},
        {"TELEFONOCONTACTO2", &TBanco::TELEFONOCONTACTO2}, {"EMAILCONTACTO2", &TBanco::EMAILCONTACTO2},
        {"SUFIJOCUADERNO19", &TBanco::SUFIJOCUADERNO19}, {"SUFIJOCUADERNO58", &TBanco::SUFIJOCUADERNO58},
        {"CTACONTABLE", &TBanco::CTACONTABLE}, {"BIC", &TBanco::BIC}};
    for (const auto& [nombre, miembro] : textos) d.Texto(nombre, miembro).Opcional();
    d.Entero("IDCEDENTECUADERNO32", &TBanco::IDCEDENTECUADERNO32).Opcional()
        .Entero("CODIGO_ABA", &TBanco::CODIGO_ABA).Opcional()
        .Relacion("PROVINCIA_", &TBanco::Provincia, &TProvincia::PROVINCIA_).Opcional()
        .Relacion("PAIS_", &TBanco::Pais, &TPais::PAIS_).Opcional();
    return d;
  }();
  return c;
}

void TBanco::Clear() {
  ClearCuentas();
  // Without this reset, saving after a Clear would take the empty list for the full one and delete
  // the stored accounts of whatever key is set by then.
  CuentasCargadas = false;
  TObjetoTabla<TBanco>::Clear();
}

// Leaves CuentasCargadas as it is: after a full load, emptying the list this way makes the next
// save delete all the branch's accounts.
void TBanco::ClearCuentas() { Cuentas.clear(); }

bool TBanco::LoadFromDataSet(db::DataSet& ds) {
  TObjetoTabla<TBanco>::LoadFromDataSet(ds);
  // The row's one country code serves the province too, and has to be in place before Select reads
  // the province.
  if (ds.FindField("PAIS_")) Provincia.GetPais().SetCodigo(Pais.GetCodigo());
  return true;
}

int TBanco::Select(db::Query& query) {
  const int count = TObjetoTabla<TBanco>::Select(query);
  if (count > 0) {
    // This replaces the query's SQL, so the branch's own fields must have been read out of it by
    // now.
    LoadCuentas(query, false);
    Provincia.Select(query);
    Pais.Select(query);
    query.Close();
  }
  return count;
}

int TBanco::Insert(db::Statement& s) {
  const int rows = InsertarFila(s);
  SaveCuentas(s);
  // The marks change only after both writes, so an exception from either leaves them as they were.
  // Cargado ends false here but true after an Update.
  Nuevo = Modificado = Cargado = false;
  return rows;
}

int TBanco::Update(db::Statement& s) {
  const int rows = ActualizarFila(s);
  SaveCuentas(s);
  Cargado = true;
  Nuevo = Modificado = false;
  return rows;
}

int TBanco::LoadCuentas(db::Query& query, bool soloPropias) {
  ClearCuentas();
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT C.ENTIDAD, C.SUCURSAL, C.CUENTA_, C.DC, C.CTACONTABLE, C.PROPIA, C.IBAN");
  query.AddSql("FROM CUENTABANCARIA C JOIN BANCO B ON C.ENTIDAD=B.ENTIDAD AND C.SUCURSAL=B.SUCURSAL");
  query.AddSql("WHERE C.ENTIDAD=:ENTIDAD AND C.SUCURSAL=:SUCURSAL");
  if (soloPropias) query.AddSql("AND C.PROPIA='S'");
  query.AddSql("ORDER BY C.ENTIDAD ASC, C.SUCURSAL ASC, C.CUENTA_ ASC;");
  query.ParamByName("ENTIDAD").SetInteger(ENTIDAD);
  query.ParamByName("SUCURSAL").SetInteger(SUCURSAL);
  if (!query.Prepared()) query.Prepare();
  query.Open();
  const int count = query.RecordCount();
  // The count is tested as well as Eof, so an empty result never enters the loop.
  for (query.First(); count > 0 && !query.Eof(); query.Next()) {
    auto c = std::make_unique<TCuentaBancaria>();
    c->LoadFromDataSet(query);
    // The account points back at this very object, which therefore has to outlive it at the same
    // address.
    c->Banco = this;
    Cuentas.push_back(std::move(c));
  }
  // Only the full list stands for every stored account; the own-only list leaves others out.
  CuentasCargadas = !soloPropias;
  query.Close();
  return count;
}

void TBanco::SaveCuentas(db::Statement& s) {
  // With stored accounts 1, 2 and 3 and a list of 1 and 3, the statement ends in NOT IN (:C0, :C1)
  // and removes 2. After an own-only load this step is skipped, since the accounts left out of the
  // list would be lost.
  if (CuentasCargadas) {
    // The account numbers are bound as parameters, one per account in the list.
    // puerta-segura: one of its owner's own lists, rewritten whole with it by its editor; nothing else writes it
    std::string sql = "DELETE FROM CUENTABANCARIA WHERE entidad=:entidad AND sucursal=:sucursal";
    // An empty list adds no condition, so every account of the branch is deleted.
    if (!Cuentas.empty()) {
      sql += " AND cuenta_ NOT IN (";
      for (size_t i = 0; i < Cuentas.size(); ++i) sql += ":C" + std::to_string(i) + ", ";
      // Drops the ", " left after the last parameter.
      sql.resize(sql.size() - 2);
      sql += ");";
    }
    s.Close();
    s.SetSql(sql);
    s.ParamByName("entidad").SetInteger(ENTIDAD);
    s.ParamByName("sucursal").SetInteger(SUCURSAL);
    for (size_t i = 0; i < Cuentas.size(); ++i)
      s.ParamByName("C" + std::to_string(i))
          .SetInteger(Cuentas[i]->CUENTA_);
    if (!s.Prepared()) s.Prepare();
    s.ExecQuery();
    s.Close();
  }
  for (auto& c : Cuentas) {
    // An account added to the list without an owner gets this branch before it is written.
    if (!c->Banco) c->Banco = this;
    // Nuevo is tested first, so an account both new and changed is inserted; one with neither mark
    // is not written.
    if (c->Nuevo)
      c->Insert(s);
    else if (c->Modificado)
      c->Update(s);
  }
}

// Stores the BIC alone, by key; the accounts and the Nuevo and Modificado marks are not touched
// here.
int TBanco::UpdateBIC(db::Statement& s) {
  s.Close();
  s.ClearSql();
  // puerta-segura: master data stored whole by its editor; no sale, document or other session's mark writes it
  s.AddSql("UPDATE BANCO SET BIC=:BIC WHERE ENTIDAD=:ENTIDAD AND SUCURSAL=:SUCURSAL");
  s.ParamByName("ENTIDAD").SetInteger(ENTIDAD);
  s.ParamByName("SUCURSAL").SetInteger(SUCURSAL);
  s.ParamByName("BIC").SetString(BIC);
  if (!s.Prepared()) s.Prepare();
  return EjecutarUpdate(s);
}
