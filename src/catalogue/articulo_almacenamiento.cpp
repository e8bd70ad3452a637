// Writing an article: its ARTICULO row, and the child rows brought in line with its lists.
#include <algorithm>
#include <cmath>

#include "catalogue/alergeno.h"
#include "catalogue/articulo.h"
#include "catalogue/codigo_barras.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/conjunto_propiedades.h"
#include "catalogue/desglose.h"
#include "platform/db/fila_de_copia.h"
#include "platform/db/rows.h"
#include "catalogue/iva.h"
#include "catalogue/marca.h"
#include "catalogue/ref_proveedor.h"
#include "catalogue/tasa.h"
#include "foundation/ficheros.h"
#include "platform/db/query.h"
#include "stock/almacen.h"

namespace {

// The columns of the row, in the order of the insert.
constexpr const char* kColumnas[] = {
    "articulo_", "magnitud_", "iva_", "ivacompra_", "subfamilia_", "familia_", "nombre", "ARTALIAS",
    "fechaalta", "fechabaja", "tarifa1", "tarifa1s", "tarifa2", "tarifa2s", "tarifa3", "tarifa3s",
    "ptp", "preciocoste", "puntoverde", "MARGENFIJO", "MARGENT1", "MARGENT2", "MARGENT3",
    "MARGENT1S", "MARGENT2S", "MARGENT3S", "MARGENCOMT1", "MARGENCOMT2", "MARGENCOMT3",
    "MARGENCOMT1S", "MARGENCOMT2S", "MARGENCOMT3S", "factor", "factorcompra", "descripcion2n",
    "tipo2n", "texto", "ctaconven", "ctaconcom", "ultproveedor", "refproveedor", "grupo_",
    "posicion", "PosicionGAMV", "imagen", "proveedor_", "colorboton", "fontname", "fontcolor",
    "fontsize", "fontstyle", "tasa_", "portasa", "imptasa", "ctacontasaven", "ctacontasacom",
    "textoampliado", "peso", "portes", "fianza", "art_asociado_", "sincronizado", "timeupdate",
    "intst_cn8", "dto_compra", "coste_bruto", "DTO_MATERIALREP", "litros", "pordto_maximo",
    "ordart", "extrasauto", "AFECTA_STOCK", "CANJEABLE", "puntos_canje", "marca_",
    "formulastock", "artweb", "art_gastohotel", "facturable", "REGISTRO_MAPA", "IMPPARALELA",
    "DENOMCOMUN", "TIEMPOPREPARACION"};

std::string SqlInsert() {
  std::string cols, vals;
  for (const char* c : kColumnas) {
    cols += (cols.empty() ? "" : ", ") + std::string(c);
    vals += (vals.empty() ? ":" : ", :") + std::string(c);
  }
  return "INSERT INTO ARTICULO (" + cols + ") VALUES (" + vals + ")";
}

std::string SqlUpdate() {
  std::string set;
  for (const char* c : kColumnas)
    if (std::string_view(c) != "articulo_") set += (set.empty() ? "" : ", ") + std::string(c) + "=:" + c;
  // puerta-segura: the article's row, stored whole by its editor; what sales and documents move lives in its stock rows
  return "UPDATE ARTICULO SET " + set + " WHERE articulo_ = :articulo_";
}

Variant NuloSiCero(double v) { return v == 0 ? Variant::Null() : Variant(v); }

using Fila = std::vector<std::string>;

// Reads the stored rows of the article with `consulta` (":articulo_" bound) and deletes, with
// `borrado`, each one that `sigue` does not keep: ":articulo_" and every column the query read
// are bound by name to that row's values.
template <class Sigue>
void BorrarSobrantes(db::Query& q, db::Statement& s, const std::string& articulo, const char* consulta,
                     const char* borrado, Sigue sigue) {
  std::vector<std::string> columnas;
  std::vector<Fila> guardadas;
  q.Close();
  q.SetSql(consulta);
  q.ParamByName("articulo_").SetString(articulo);
  q.Open();
  for (int i = 0; i < q.FieldCount(); ++i) columnas.push_back(q.Fields(i).name());
  for (q.First(); q.RecordCount() > 0 && !q.Eof(); q.Next()) {
    Fila f;
    for (int i = 0; i < q.FieldCount(); ++i) f.push_back(q.Fields(i).AsString());
    guardadas.push_back(std::move(f));
  }
  q.Close();
  for (const Fila& f : guardadas) {
    if (sigue(f)) continue;
    s.Close();
    s.SetSql(borrado);
    s.ParamByName("articulo_").SetString(articulo);
    for (size_t i = 0; i < columnas.size(); ++i) s.ParamByName(columnas[i]).SetString(f[i]);
    db::ExecuteAndClose(s);
  }
}

}  // namespace

Variant TFuenteBoton::ColumnaDeEstilo(int estilo) {
  if (estilo & Tachada) return Variant(3);
  if (estilo & Subrayada) return Variant(2);
  if (estilo & Cursiva) return Variant(1);
  if (estilo & Negrita) return Variant(0);
  return Variant::Null();
}

int TFuenteBoton::EstiloDeColumna(int columna) {
  switch (columna & 0xFF) {
    case 0: return Negrita;
    case 1: return Cursiva;
    case 2: return Subrayada;
    case 3: return Tachada;
    default: return 0;
  }
}

void TArticulo::EnlazarFila(db::Statement& s) const {
  Definicion().Enlazar(*this, s);
  EnlazarClasificacion(s);
  s.ParamByName("fechabaja").Set(std::floor(fechabaja.value) == 0 ? Variant::Null() : Variant(fechabaja.DatePart()));
  s.ParamByName("descripcion2n").SetNull();
  s.ParamByName("tipo2n").SetNull();
  s.ParamByName("ultproveedor").SetString(CodigoProveedor());
  s.ParamByName("proveedor_").SetString(CodigoProveedor());
  s.ParamByName("colorboton").SetInteger(colorboton);
  s.ParamByName("fontname").SetString(Fuente.Nombre);
  s.ParamByName("fontcolor").SetInteger(Fuente.Color);
  s.ParamByName("fontsize").SetInteger(Fuente.Tamano);
  s.ParamByName("fontstyle").Set(TFuenteBoton::ColumnaDeEstilo(Fuente.Estilo));
  if (Tasa) {
    s.ParamByName("tasa_").SetDouble(Tasa->TASA_);
    s.ParamByName("portasa").Set(NuloSiCero(portasa));
    s.ParamByName("imptasa").Set(NuloSiCero(imptasa));
    s.ParamByName("ctacontasaven").SetString(ctacontasaven);
    s.ParamByName("ctacontasacom").SetString(ctacontasacom);
  } else {
    for (const char* p : {"tasa_", "portasa", "imptasa", "ctacontasaven", "ctacontasacom"})
      s.ParamByName(p).SetNull();
  }
}

int TArticulo::Insert(db::Statement& s) {
  s.Close();
  s.SetSql(SqlInsert());
  EnlazarFila(s);
  const int rows = db::ExecuteAndClose(s);
  // The row is stored: from here on the article is no longer new, so its breakdown set writes
  // the breakdowns with it.
  Nuevo = false;
  SavePerfil(s);
  s.transaction().EnsureStarted();
  for (auto& al : Almacenes) {
    al->SetArticulo(this);
    al->InsertStockArticulo(s);
  }
  RecordarAlmacenes();
  for (auto& cb : CodigosBarras) {
    if (!cb->Desglose) cb->Articulo = this;
    cb->Insert(s);
  }
  for (auto& r : RefsProveedor) {
    r->SetArticulo(this);
    r->Insert(s);
  }
  InsertGruposExtras(s);
  InsertImpresoras(s);
  InsertMonitores(s);
  InsertAlergenos(s);
  InsertPropiedades(s);
  // A failure reaches the caller like any other write of the article: dropping it would report
  // an article as stored whose variants were not.
  Desgloses->Insert(s);
  Ficheros->Save(s);
  Cargado = Nuevo = Modificado = false;
  return rows;
}

int TArticulo::Update(db::Statement& s) {
  db::Query q(s.transaction());
  return UpdateCompleto(s, q, false);
}

int TArticulo::UpdateCompleto(db::Statement& s, db::Query& q, bool conStock) {
  // One write from the copy of the article and its stock rows: a stock row found otherwise than
  // the copy knew it (a till sold meanwhile) refuses the whole store, nothing written.
  return db::EscribirDesdeCopia(s.transaction(), [&] { return GuardarCompleto(s, q, conStock); });
}

int TArticulo::GuardarCompleto(db::Statement& s, db::Query& q, bool conStock) {
  s.Close();
  s.SetSql(SqlUpdate());
  EnlazarFila(s);
  const int rows = db::ExecuteAndClose(s);
  if (rows == 0) return 0;  // the article is gone: nothing of it to bring in line
  SavePerfil(s);

  // A stock row goes only when this copy knew it and no longer lists it, and only as the copy
  // knew it: a warehouse stocked since the copy was loaded is none of its business, and one a
  // till sold from since refuses the store.
  for (auto& conocido : almacenesConocidos_) {
    const auto sigue = std::find_if(Almacenes.begin(), Almacenes.end(),
                                    [&](const auto& al) { return al->GetCodigo() == conocido->GetCodigo(); });
    if (sigue != Almacenes.end()) continue;
    conocido->SetArticulo(this);
    conocido->DeleteStockArticulo(s);
  }
  for (auto& al : Almacenes) {
    al->SetArticulo(this);
    if (al->ExistsStockArticulo(q))
      al->UpdateStockArticulo(s, conStock);
    else
      al->InsertStockArticulo(s);
  }
  // Each other list deletes the stored rows it no longer holds, one bound delete per stored row,
  // so no code is ever pasted into the SQL text; then writes what it holds. Only the article's
  // own barcodes (breakdown 0); its breakdowns' are theirs.
  // puerta-segura: a barcode the article's copy no longer lists; only the article's editor writes them
  BorrarSobrantes(q, s, articulo_, "SELECT codigo_ FROM CODIGOBARRAS WHERE articulo_ = :articulo_ AND desglose_ = 0",
                  "DELETE FROM CODIGOBARRAS WHERE articulo_ = :articulo_ AND desglose_ = 0 AND codigo_ = :codigo_",
                  [&](const Fila& f) {
                    for (const auto& cb : CodigosBarras)
                      if (cb->codigo_ == f[0]) return true;
                    return false;
                  });
  for (auto& cb : CodigosBarras) {
    if (!cb->Desglose) cb->Articulo = this;
    if (cb->Exists(q))
      cb->Update(s);
    else
      cb->Insert(s);
  }
  // puerta-segura: a supplier reference the article's copy no longer lists; only its editor writes them
  BorrarSobrantes(q, s, articulo_, "SELECT refarticulo_, proveedor_ FROM REFSPROVEEDOR WHERE articulo_ = :articulo_",
                  "DELETE FROM REFSPROVEEDOR WHERE articulo_ = :articulo_ AND refarticulo_ = :refarticulo_ AND proveedor_ = :proveedor_",
                  [&](const Fila& f) {
                    for (const auto& r : RefsProveedor)
                      if (r->refarticulo_ == f[0] && r->PROVEEDOR_ == f[1]) return true;
                    return false;
                  });
  for (auto& r : RefsProveedor) {
    r->SetArticulo(this);
    if (!r->Exists(q)) r->Insert(s);
  }
  DeleteGruposExtras(s);
  InsertGruposExtras(s);
  DeleteImpresoras(s);
  InsertImpresoras(s);
  DeleteMonitores(s);
  InsertMonitores(s);
  DeleteAlergenos(s);
  InsertAlergenos(s);
  DeletePropiedades(s);
  InsertPropiedades(s);
  Desgloses->Update(s);
  Ficheros->Delete(s);
  Ficheros->Save(s);
  RecordarAlmacenes();
  Cargado = true;
  Nuevo = Modificado = false;
  return rows;
}

// The article's stock rows, barcodes (its breakdowns' included) and supplier references, then
// the row. Its profile, relation, property, breakdown and attachment rows are not deleted here.
int TArticulo::Delete(db::Statement& s) {
  // puerta-segura: the article's delete takes its rows as stored; it puts back nothing
  for (const char* sql : {"DELETE FROM ARTALMACEN WHERE articulo_ = :articulo_",
                          "DELETE FROM CODIGOBARRAS WHERE articulo_ = :articulo_",
                          "DELETE FROM REFSPROVEEDOR WHERE articulo_ = :articulo_"})
    EjecutarPorArticulo(s, sql);
  return TObjetoTabla<TArticulo>::Delete(s);
}
