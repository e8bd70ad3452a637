// The steps both sides' delivery notes share, run over the document's side description.
#include "stock_documents/nota_almacen.h"

#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <tuple>

#include "catalogue/articulo.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/conjunto_propiedades.h"
#include "catalogue/desglose.h"
#include "catalogue/iva.h"
#include "catalogue/familia.h"
#include "catalogue/kit.h"
#include "catalogue/magnitud.h"
#include "catalogue/pack.h"
#include "catalogue/sub_familia.h"
#include "catalogue/tasa.h"
#include "catalogue/propiedad.h"
#include "catalogue/valor_propiedad.h"
#include "foundation/string_utils.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/savepoint.h"
#include "platform/notifier.h"
#include "portfolio/forma_pago.h"
#include "tills/serie.h"
#include "tills/vendedor.h"
#include "purchasing/proveedor.h"
#include "sales/forma_envio.h"
#include "stock/almacen.h"
#include "stock/stock.h"
#include "stock_documents/documento_almacen.h"
#include "stock_documents/linea_almacen.h"

namespace nota_almacen {


namespace {

// The columns of each table in order, per database (by its path or server address): read once
// from the metadata, then shared by every attachment of the process.
using ColumnasPorTabla = std::map<std::string, std::vector<std::string>>;
// Guards `columnasTablas`. It is held while names are copied in or out and not during the metadata
// query, so two threads that miss the same table may both read it; the second then stores its own
// reading over the first.
std::mutex columnasTablasMutex;
std::map<std::string, ColumnasPorTabla> columnasTablas;

// Copies what the cache already has for this database, asks the metadata for the remaining tables
// in one query, and stores the answer. The result is a copy, so the caller walks it without
// holding the lock.
ColumnasPorTabla ColumnasDeTablas(db::Transaction& transaction, const std::set<std::string>& tablas) {
  const std::string base = transaction.database().settings().database;
  ColumnasPorTabla columnas;
  std::set<std::string> faltan;
  {
    std::lock_guard<std::mutex> bloqueo(columnasTablasMutex);
    // The index operator creates an empty entry the first time a database is seen, so every table
    // then falls into `faltan`. The reference points into the shared map and may be used only
    // inside this block.
    const ColumnasPorTabla& conocidas = columnasTablas[base];
    for (const auto& t : tablas) {
      auto c = conocidas.find(t);
      if (c != conocidas.end())
        columnas[t] = c->second;
      else
        faltan.insert(t);
    }
  }
  if (faltan.empty()) return columnas;
  db::Query meta(transaction);
  std::string lista;
  // One parameter per missing table: two tables give ":T0, :T1". The binding loop below walks the
  // same set with the same count, so each parameter gets a value.
  for (size_t i = 0; i < faltan.size(); ++i) lista += (i ? ", :T" : ":T") + std::to_string(i);
  meta.AddSql("SELECT TRIM(RDB$RELATION_NAME), TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS");
  meta.AddSql("WHERE RDB$RELATION_NAME IN (" + lista + ")");
  meta.AddSql("ORDER BY RDB$RELATION_NAME, RDB$FIELD_POSITION");
  int i = 0;
  for (const auto& t : faltan) meta.ParamByName("T" + std::to_string(i++)).SetString(t);
  meta.Open();
  ColumnasPorTabla leidas;
  // The catalogue pads its names with blanks, hence the TRIM in the query; untrimmed, the names
  // would not match the keys looked up later. Rows come by field position, so appending them keeps
  // each table's column order.
  for (meta.First(); !meta.Eof(); meta.Next()) leidas[meta.Fields(0).AsString()].push_back(meta.Fields(1).AsString());
  meta.Close();
  std::lock_guard<std::mutex> bloqueo(columnasTablasMutex);
  ColumnasPorTabla& conocidas = columnasTablas[base];
  // A table the database does not have is asked for again next time.
  for (auto& [tabla, nombres] : leidas) {
    // The cache takes its copy before the names are moved into the result; in the opposite order
    // it would keep an empty list for the table.
    conocidas[tabla] = nombres;
    columnas[tabla] = std::move(nombres);
  }
  return columnas;
}

}  // namespace

// Builds a select list in which each column name appears once. A part with a table stands for its
// columns under its alias, and a part without one gives an expression and the name it answers to.
// The first part to give a name keeps it: if L and A both have ARTICULO_, with L first, the list
// has L.ARTICULO_ alone. The order of `partes` therefore decides which table a reader by name gets
// its value from.
std::string ListaColumnas(db::Transaction& transaction, const std::vector<ParteSelect>& partes) {
  std::set<std::string> tablas;
  for (const auto& p : partes)
    if (!p.tabla.empty()) tablas.insert(p.tabla);
  ColumnasPorTabla columnas = ColumnasDeTablas(transaction, tablas);
  std::set<std::string> dados;
  std::string lista;
  auto anadir = [&](const std::string& nombre, const std::string& texto) {
    // A name already given is dropped together with its text, so an expression placed early hides
    // the plain column of the same name.
    if (!dados.insert(nombre).second) return;
    if (!lista.empty()) lista += ", ";
    lista += texto;
  };
  for (const auto& p : partes) {
    if (p.tabla.empty()) {
      anadir(p.nombre, p.expresion);
      continue;
    }
    // A table the metadata did not return has an empty list here and adds nothing to the select.
    for (const auto& c : columnas[p.tabla]) anadir(c, p.alias + "." + c);
  }
  return lista;
}


// FE_DESCRIPCION, when the query carries it, replaces the description taken by the general load,
// so it has to be read after it. Without that column the loaded description stays; a NULL in it
// gives an empty text.
void CargarFormaEnvio(TFormaEnvio& forma, db::DataSet& r) {
  forma.LoadFromDataSet(r);
  if (db::Field* f = r.FindField("FE_DESCRIPCION")) forma.DESCRIPCION = f->IsNull() ? std::string() : f->AsString();
}

namespace {

// "A, B" and ":A, :B" of a row's columns.
void EnlazarColumnas(db::Statement& st, const std::vector<Columna>& fila,
                     const std::function<void(db::Statement&)>& enlazar) {
  // The caller's `enlazar` runs after the row's values, so it can replace one of them as well as
  // bind a parameter of its own.
  for (const auto& c : fila) st.ParamByName(c.parametro) = c.valor;
  if (enlazar) enlazar(st);
}

// The number's parameter is named after the side's own column, not NUMERO_. Whoever uses this
// condition binds it with EnlazarClaveCabecera, which follows the same naming.
std::string ClaveCabecera(const TDocumentoAlmacen& d) {
  return std::string(d.Lado.columnaNumero) + " =:" + d.Lado.columnaNumero + " AND SERIE_ =:SERIE_ AND TIPO_ =:TIPO_";
}

void EnlazarClaveCabecera(db::SqlCommand& c, const TDocumentoAlmacen& d) {
  c.ParamByName(d.Lado.columnaNumero).SetInteger(d.GetNumero());
  c.ParamByName("SERIE_").SetInteger(d.GetSerieCodigo());
  c.ParamByName("TIPO_").SetInteger(d.GetTipo());
}

}  // namespace

// The header values that both sides store, taken from the document at the moment of the call:
// totals, line count and settled mark have to be final by then. SERVIDO and PEDIDO are 0 and
// CCARTANTICIPO is NULL whatever the document holds, so an update that must keep the stored ones
// names them in the `fuera` set of ActualizarCabecera. A payment method with key 0 is stored as
// NULL.
std::vector<Columna> ColumnasComunes(const TDocumentoAlmacen& a) {
  const char* numero = a.Lado.columnaNumero;
  return {
      {numero, numero, Variant(a.GetNumero())},
      {"SERIE_", "SERIE_", Variant(a.GetSerieCodigo())},
      {"TIPO_", "TIPO_", Variant(a.GetTipo())},
      {"ALMACEN_", "ALMACEN_", Variant(a.Almacen->ALMACEN_)},
      {"NOMVENDEDOR", "NOMVENDEDOR", Variant(a.Vendedor->Nombre)},
      {"FECHA", "FECHA", Variant(a.GetFecha())},
      {"NUMLINEAS", "NUMLINEAS", Variant(static_cast<int>(a.Lineas.size()))},
      {"STOCK", "STOCK", Variant(SN(a.GetStock()))},
      {"REFERENCIA", "REFERENCIA", Variant(a.REFERENCIA)},
      {"FACTURADO", "FACTURADO", Variant(SN(a.GetFacturado()))},
      {"NUMBULTOS", "NUMBULTOS", Variant(a.NUMBULTOS)},
      {"FINALIZADO", "FINALIZADO", Variant(SN(a.FINALIZADO))},
      {"SUBTOTAL", "SUBTOTAL", Variant(a.SUBTOTAL)},
      {"PORTES", "PORTES", Variant(a.PORTES)},
      // The carriage VAT's key as held: -1 while none is set.
      {"CODIVAPORTES", "CODIVAPORTES", Variant(a.IvaPortes->IVA_)},
      {ColumnasDe(a.Lado).saldado, ColumnasDe(a.Lado).saldado, Variant(SN(a.GetCobrado()))},
      {"IVAPORTES", "IVAPORTES", Variant(a.IVAPORTES)},
      {"RECPORTES", "RECPORTES", Variant(a.RECPORTES)},
      {"FORMAPAGO_", "FORMAPAGO_",
       a.FormaPago->FORMAPAGO_ == 0 ? Variant::Null() : Variant(static_cast<int>(a.FormaPago->FORMAPAGO_))},
      {"SERVIDO", "SERVIDO", Variant(0)},
      {"PEDIDO", "PEDIDO", Variant(0)},
      {"OBSERVACIONES", "OBSERVACIONES", Variant(a.OBSERVACIONES)},
      {"PORRETENCION", "PORRETENCION", Variant(0.0)},  // never stored
      {"IMPRETENCION", "IMPRETENCION", Variant(a.IMPRETENCION)},
      {"TOTALTASAS", "TOTALTASAS", Variant(a.TOTALTASAS)},
      {"ANTICIPO", "ANTICIPO", Variant(a.ANTICIPO)},
      {"CCARTANTICIPO", "CCARTANTICIPO", Variant::Null()},
      {"ANTICIPOTOTAL", "ANTICIPOTOTAL", Variant(a.ANTICIPOTOTAL)},
      {"TOTALIVA_TASAS", "TOTALIVA_TASAS", Variant(a.TOTALIVA_TASAS)},
      {"TOTALRECARGO_TASAS", "TOTALRECARGO_TASAS", Variant(a.TOTALRECARGO_TASAS)},
      {"PORDTO", "PORDTO", Variant(a.PORDTO)},
      {"IMPORTEDTO", "IMPORTEDTO", Variant(a.IMPORTEDTO)},
      {"PORRECFINANCIERO", "PORRECFINANCIERO", Variant(a.GetPorRecFinanciero())},
      {"IMPORTERECFINANCIERO", "IMPORTERECFINANCIERO", Variant(a.GetImporteRecFinanciero())},
      {"BASE1", "BASE1", Variant(a.BASE1)},
      {"BASE2", "BASE2", Variant(a.BASE2)},
      {"BASE3", "BASE3", Variant(a.BASE3)},
      {"BASEEXENTA", "BASEEXENTA", Variant(a.BASEEXENTA)},
      {"IVA1", "IVA1", Variant(a.IVA1)},
      {"IVA2", "IVA2", Variant(a.IVA2)},
      {"IVA3", "IVA3", Variant(a.IVA3)},
      {"RECARGO1", "RECARGO1", Variant(a.RECARGO1)},
      {"RECARGO2", "RECARGO2", Variant(a.RECARGO2)},
      {"RECARGO3", "RECARGO3", Variant(a.RECARGO3)},
      {"TOTALBASE", "TOTALBASE", Variant(a.TOTALBASE)},
      {"TOTALIVA", "TOTALIVA", Variant(a.TOTALIVA)},
      {"TOTALRECARGO", "TOTALRECARGO", Variant(a.TOTALRECARGO)},
      {"TOTAL", "TOTAL", Variant(a.ImporteTotal)},
  };
}

// Writes the header from a row of columns and returns the rows affected. Both lists grow in the
// same pass, so the nth parameter stands under the nth column: "SERIE_, TIPO_" goes with ":SERIE_,
// :TIPO_". `st` is closed and its text replaced, so nothing pending in it survives the call.
int InsertarCabecera(db::Statement& st, const TDocumentoAlmacen& d, const std::vector<Columna>& fila,
                     const std::function<void(db::Statement&)>& enlazar) {
  std::string columnas, parametros;
  for (const auto& c : fila) {
    columnas += (columnas.empty() ? "" : ", ") + c.columna;
    parametros += (parametros.empty() ? ":" : ", :") + c.parametro;
  }
  st.Close();
  st.ClearSql();
  st.AddSql(std::string("INSERT INTO ") + d.Lado.tablaCabecera + " (" + columnas + ")");
  st.AddSql(" VALUES(" + parametros + ")");
  EnlazarColumnas(st, fila, enlazar);
  st.Execute();
  const int filas = st.RowsAffected();
  st.Close();
  return filas;
}

// Updates the header found by the document's current key and returns the rows affected, 0 when
// there is no such header. Columns named in `fuera` keep their stored value. At least one column
// has to remain, or the SET clause would be empty.
int ActualizarCabecera(db::Statement& st, const TDocumentoAlmacen& d, const std::vector<Columna>& fila,
                       const std::set<std::string>& fuera, const std::function<void(db::Statement&)>& enlazar) {
  std::string asignaciones;
  std::vector<Columna> enlazadas;
  for (const auto& c : fila) {
    // The key columns appear in the WHERE under these same parameter names, so assigning them here
    // could not change the key. Moving a document to another key is the work of Renumerar.
    if (c.columna == d.Lado.columnaNumero || c.columna == "SERIE_" || c.columna == "TIPO_" || fuera.count(c.columna))
      continue;
    asignaciones += (asignaciones.empty() ? "" : ", ") + c.columna + "=:" + c.parametro;
    // Just the assigned columns are bound: one that was left out has no parameter in the
    // statement. The same holds for what `enlazar` binds.
    enlazadas.push_back(c);
  }
  st.Close();
  st.ClearSql();
  // puerta-segura: the header of a note, order or quotation, written only by TAlbaranAlmacen::Update after VersionAlDia
  st.AddSql(std::string("UPDATE ") + d.Lado.tablaCabecera + " SET " + asignaciones);
  st.AddSql("WHERE " + ClaveCabecera(d));
  EnlazarColumnas(st, enlazadas, enlazar);
  // The key is bound last, so neither the row nor `enlazar` can point the update at another
  // header.
  EnlazarClaveCabecera(st, d);
  st.Execute();
  const int filas = st.RowsAffected();
  st.Close();
  return filas;
}

// The two header columns whose names differ by side beyond the number: the one with the invoice's
// number and the one with the settled mark.
ColumnasCabecera ColumnasDe(const LadoAlmacen& lado) {
  return lado.salida ? ColumnasCabecera{"NUMEROFAC_", "COBRADO"} : ColumnasCabecera{"FACTURA_", "PAGADO"};
}

// Reads the document's type, number, date and amounts from a header row. The invoice's series,
// number and date are filled in just for an invoiced document; otherwise they stay as they were,
// so an object used again keeps its earlier ones.
void LeerImportes(TDocumentoAlmacen& d, db::DataSet& r) {
  const char* columnaFactura = ColumnasDe(d.Lado).factura;
  d.SetTipo(Entero(r, "TIPO_"));
  d.SetNumero(Entero(r, d.Lado.columnaNumero));
  d.BASE1 = Doble(r, "BASE1");
  d.BASE2 = Doble(r, "BASE2");
  d.BASE3 = Doble(r, "BASE3");
  d.BASEEXENTA = Doble(r, "BASEEXENTA");
  d.TOTALIVA = Doble(r, "TOTALIVA");
  d.TOTALRECARGO = Doble(r, "TOTALRECARGO");
  d.TOTALBASE = Doble(r, "TOTALBASE");
  d.SetFacturado(Marca(r, "FACTURADO"));
  if (d.GetFacturado()) {
    // An invoice already attached to the document takes precedence over the row, and then the row
    // needs no invoice columns.
    if (d.Factura) {
      d.SERIEFAC_ = d.Factura->Serie;
      d.NumeroFactura = d.Factura->Numero;
      d.FECHAFAC = d.Factura->Fecha;
    } else {
      d.SERIEFAC_ = Entero(r, "SERIEFAC_");
      d.NumeroFactura = Entero(r, columnaFactura);
      d.FECHAFAC = r.FieldByName("FECHAFAC").AsDateTime();
    }
  }
  d.SetFecha(r.FieldByName("FECHA").AsDateTime());
  d.IMPORTEDTO = Doble(r, "IMPORTEDTO");
  d.SetImporteRecFinanciero(Doble(r, "IMPORTERECFINANCIERO"));
  d.IVA1 = Doble(r, "IVA1");
  d.IVA2 = Doble(r, "IVA2");
  d.IVA3 = Doble(r, "IVA3");
  d.SetImporteTotal(Doble(r, "TOTAL"));
}

// `busqueda` chooses between two ways of loading. With it, the carriage VAT and the series are
// looked up whole by their keys; without it, they get their keys alone, and SERVIDO and PEDIDO are
// taken from the row. It has to be a query other than the one behind `r`, which is still being
// read.
void LeerPortes(TDocumentoAlmacen& d, db::DataSet& r, db::Query* busqueda) {
  d.NUMBULTOS = Entero(r, "NUMBULTOS");
  d.SetNumLineas(Entero(r, "NUMLINEAS"));
  d.PORDTO = Doble(r, "PORDTO");
  d.SetPorRecFinanciero(Doble(r, "PORRECFINANCIERO"));
  d.IvaPortes->IVA_ = Entero(r, "CODIVAPORTES");
  // A document without carriage VAT is stored with -1 as its key, so there is nothing to look up
  // for it.
  if (busqueda && d.IvaPortes->IVA_ > 0) d.IvaPortes->Select(*busqueda);
  d.PORTES = Doble(r, "PORTES");
  d.IVAPORTES = Doble(r, "IVAPORTES");
  d.RECPORTES = Doble(r, "RECPORTES");
  d.RECARGO1 = Doble(r, "RECARGO1");
  d.RECARGO2 = Doble(r, "RECARGO2");
  d.RECARGO3 = Doble(r, "RECARGO3");
  d.REFERENCIA = Texto(r, "REFERENCIA");
  d.SUBTOTAL = Doble(r, "SUBTOTAL");
  d.SetStock(Marca(r, "STOCK"));
  d.SetCobrado(Marca(r, ColumnasDe(d.Lado).saldado));
  if (!busqueda) {
    d.SetServido(Entero(r, "SERVIDO"));
    d.SetPedido(Entero(r, "PEDIDO"));
  }
  d.Serie->SERIE_ = Entero(r, "SERIE_");
  if (busqueda) d.Serie->Select(*busqueda);
}

// Follows the same rule as LeerPortes: keys alone without `busqueda`, whole records with it. The
// payment method is the exception, as it is read from `r` itself, so a caller that passes
// `busqueda` must have its columns in the row.
void LeerAlmacenVendedor(TDocumentoAlmacen& d, db::DataSet& r, db::Query* busqueda) {
  d.Almacen->ALMACEN_ = Texto(r, "ALMACEN_");
  if (busqueda) d.Almacen->Select(*busqueda);
  d.CodigoVendedor = Texto(r, "VENDEDOR_");
  d.Vendedor->SetVendedor(d.CodigoVendedor);
  if (busqueda) {
    d.Vendedor->Select(*busqueda);
    d.FormaPago->LoadFromDataSet(r);
  }
}

// Reads back four of the amounts that ColumnasComunes writes. PORRETENCION is not read, since it
// is stored as 0.
void LeerTasas(TDocumentoAlmacen& d, db::DataSet& r) {
  d.IMPRETENCION = Doble(r, "IMPRETENCION");
  d.TOTALTASAS = Doble(r, "TOTALTASAS");
  d.TOTALIVA_TASAS = Doble(r, "TOTALIVA_TASAS");
  d.TOTALRECARGO_TASAS = Doble(r, "TOTALRECARGO_TASAS");
}

// Opens a query on the document's key and leaves it open on its first row; closing it is up to the
// caller. An empty `sql` reads the whole header. Given text must contain the side's number column,
// SERIE_ and TIPO_ as parameters, because those three are bound in either case.
int AbrirPorClave(db::Query& q, const TDocumentoAlmacen& d, const std::vector<std::string>& sql) {
  q.Close();
  q.ClearSql();
  if (sql.empty()) q.AddSql(std::string("SELECT * FROM ") + d.Lado.tablaCabecera + " WHERE " + ClaveCabecera(d));
  for (const auto& linea : sql) q.AddSql(linea);
  EnlazarClaveCabecera(q, d);
  if (!q.Prepared()) q.Prepare();
  q.Open();
  const int filas = q.RecordCount();
  if (filas > 0) q.First();
  return filas;
}

// Deletes the header row alone. The lines and the references in both directions are removed by
// DeleteReferenciasYLineas.
int BorrarCabecera(db::Statement& st, const TDocumentoAlmacen& d) {
  st.Close();
  st.ClearSql();
  // puerta-segura: a document's header deleted by key, once its delete checks held and read it: it puts back nothing
  st.AddSql(std::string("DELETE FROM ") + d.Lado.tablaCabecera + " WHERE " + ClaveCabecera(d));
  EnlazarClaveCabecera(st, d);
  st.Execute();
  const int filas = st.RowsAffected();
  st.Close();
  return filas;
}

// Compares the advance with the total, both at two decimals, so that noise in the sums does not
// decide. With a total of 100.00, an advance of 100.004 counts as 100.00 and marks the document as
// settled, 100.01 throws, and 40 changes nothing. Any advance on a total of zero or less throws.
// The mark is set but not cleared here, and has to be set before ColumnasComunes reads it.
void ComprobarAnticipo(TDocumentoAlmacen& d) {
  const double anticipo = RoundDecimals(d.ANTICIPOTOTAL, 2);
  const double total = RoundDecimals(d.ImporteTotal, 2);
  if (anticipo > 0 && anticipo > total) throw std::runtime_error("El anticipo no puede superar el total del documento");
  if (anticipo > 0 && total > 0 && anticipo >= total) d.SetCobrado(true);
}

// Replaces the document's stored advances. The removal comes first and runs even when there is
// nothing to save, so an emptied list leaves none behind. The document's own advances win:
// references to applied ones are written only when `Anticipos` is empty.
void GuardarAnticipos(db::Statement& st, TDocumentoAlmacen& d) {
  d.QuitarAnticiposParaGuardar(st);
  if (!d.Anticipos.empty())
    d.SaveAnticipos(st);
  else if (!d.AnticiposAplicados.empty())
    d.InsertReferenciasVto(st);
}

// On a delivery note, a text containing "anticipo" is shown as information, without the prefix and
// even when the prefix is empty. Any other text is shown as an error if there is a prefix, and an
// empty prefix keeps it silent. The search is case-sensitive and matches the message thrown by
// ComprobarAnticipo, so rewording that message can change how it is shown.
void InformarError(const TDocumentoAlmacen& d, const std::string& prefijo, const std::string& texto) {
  if (d.GetTipo() == tipo_documento::Albaran && texto.find("anticipo") != std::string::npos) {
    Notifier::Current().Message(Notifier::Kind::Information, kTitulo, texto);
    return;
  }
  if (!prefijo.empty()) Notifier::Current().Message(Notifier::Kind::Error, kTitulo, prefijo + texto);
}

// Runs a statement on tables whose number column is bound as NUMERO_, whichever the side; header
// conditions made by ClaveCabecera use another parameter name and do not fit here. `sql` must use
// all three parameters, and may repeat them, as they are bound by name.
int EjecutarClave(db::Statement& st, const std::string& sql, const TDocumentoAlmacen& d) {
  st.Close();
  st.ClearSql();
  st.AddSql(sql);
  st.ParamByName("TIPO_").SetInteger(d.GetTipo());
  st.ParamByName("SERIE_").SetInteger(d.GetSerieCodigo());
  st.ParamByName("NUMERO_").SetInteger(d.GetNumero());
  if (!st.Prepared()) st.Prepare();
  st.Execute();
  const int filas = st.RowsAffected();
  st.Close();
  return filas;
}

// Looks for the header with the key the document holds now, which need not be the one it was
// loaded with; Renumerar relies on this to test the new number. Rows still open in `q` are lost.
bool Existe(db::Query& q, const TDocumentoAlmacen& d) {
  q.Close();
  q.ClearSql();
  q.AddSql(std::string("SELECT ") + d.Lado.columnaNumero + " FROM " + d.Lado.tablaCabecera + " WHERE " +
           ClaveCabecera(d));
  EnlazarClaveCabecera(q, d);
  q.Open();
  const bool existe = q.RecordCount() == 1;
  q.Close();
  return existe;
}

// Writes the document's stock flag and, if `sincronizado` is given, that flag too. A null pointer
// leaves the stored SINCRONIZADO alone, which is different from passing false.
int GuardarEstadoStock(db::Statement& st, const TDocumentoAlmacen& d, const bool* sincronizado) {
  st.Close();
  st.ClearSql();
  // puerta-segura: the stock flag, set by the stock move itself after VersionAlDia held the header
  st.AddSql(std::string("UPDATE ") + d.Lado.tablaCabecera + " SET STOCK = :STOCK" +
            (sincronizado ? ", SINCRONIZADO = :SINCRONIZADO" : "") + " WHERE " + ClaveCabecera(d));
  st.ParamByName("STOCK").SetString(SN(d.GetStock()));
  if (sincronizado) st.ParamByName("SINCRONIZADO").SetString(SN(*sincronizado));
  EnlazarClaveCabecera(st, d);
  st.Execute();
  const int filas = st.RowsAffected();
  st.Close();
  return filas;
}

// Removes the links this document makes, the links others make to it, and then its lines. A sale
// and a purchase can share type, series and number, so links pointing here are also filtered by
// ES_REF: without it, deleting sales order 25 would take links to purchase order 25 of the same
// series. The result counts the lines, not the references.
int DeleteReferenciasYLineas(db::Statement& st, const TDocumentoAlmacen& d) {
  const LadoAlmacen& lado = d.Lado;
  const LadoAlmacen& otro = lado.salida ? LadoAlmacen::Entrada : LadoAlmacen::Salida;
  // puerta-segura: a document's references, by its key, rewritten in its store or gone with its delete
  EjecutarClave(st,
                std::string("DELETE FROM ") + lado.tablaReferencias +
                    " WHERE (TIPO_=:TIPO_ AND SERIE_=:SERIE_ AND NUMERO_=:NUMERO_) "
                    "OR (TIPO_REF=:TIPO_ AND SERIE_REF=:SERIE_ AND NUMERO_REF=:NUMERO_ AND ES_REF='" +
                    lado.letra + "')",
                d);
  // References that documents of the other side make to this one's lines.
  // puerta-segura: a document's references, by its key, rewritten in its store or gone with its delete
  EjecutarClave(st,
                std::string("DELETE FROM ") + otro.tablaReferencias +
                    " WHERE TIPO_REF=:TIPO_ AND SERIE_REF=:SERIE_ AND NUMERO_REF=:NUMERO_ AND ES_REF='" + lado.letra +
                    "'",
                d);
  // DeleteLineas is not a const member, hence the cast; the document passed must not be an object
  // defined as const.
  return const_cast<TDocumentoAlmacen&>(d).DeleteLineas(st);
}

// Moves a stored document from its old series and number to those `d` already holds, so the caller
// sets the new key first and passes the old one. Returns the header rows moved: 0 if the key did
// not change or no header had the old one. Throws if the new key is taken.
int Renumerar(db::Statement& st, const TDocumentoAlmacen& d, int serieAnterior, int numeroAnterior,
              const std::vector<TablaDocumento>& otras) {
  const int serie = d.GetSerieCodigo();
  const int numero = d.GetNumero();
  if (serie == serieAnterior && numero == numeroAnterior) return 0;
  {
    // The check uses a query of its own on the statement's transaction, so it sees what that
    // transaction has written, and the block ends it before the updates start.
    db::Query q(st.transaction());
    if (Existe(q, d))
      throw std::runtime_error("El número " + std::to_string(numero) + " de la serie " + std::to_string(serie) +
                               " ya existe");
  }
  const LadoAlmacen& lado = d.Lado;
  const LadoAlmacen& otro = lado.salida ? LadoAlmacen::Entrada : LadoAlmacen::Salida;
  // INTST_DECLARACION holds rows of both sides and the ES letter tells them apart; without this
  // condition, renumbering a sale would also move the rows of a purchase with the same key.
  const std::string es = std::string(" AND ES='") + lado.letra + "'";
  const std::string esRef = std::string(" AND ES_REF='") + lado.letra + "'";
  // The side's own reference table appears twice, once for the links the document makes and once
  // for the links that point to it. The other side's table needs just the second. A table left out
  // of this list would keep rows under the old key.
  std::vector<TablaDocumento> tablas = {
      {lado.tablaCabecera, "TIPO_", "SERIE_", lado.columnaNumero, ""},
      {lado.tablaLineas, "TIPO_", "SERIE_", "NUMERO_", ""},
      {lado.tablaValores, "TIPO_", "SERIE_", "NUMERO_", ""},
      {"INTST_DECLARACION", "TIPO_", "SERIE_", "NUMERO_", es},
      {lado.tablaReferencias, "TIPO_", "SERIE_", "NUMERO_", ""},
      {lado.tablaReferencias, "TIPO_REF", "SERIE_REF", "NUMERO_REF", esRef},
      {otro.tablaReferencias, "TIPO_REF", "SERIE_REF", "NUMERO_REF", esRef},
      {lado.tablaFicheros, "TIPO_", "SERIE_", "NUMERO_", ""},
      {lado.salida ? "VTOANTICOBRO" : "VTOANTIPAGO", "TIPO_", "SERIE_", lado.columnaNumero, ""},
      {"REFERENCIASVTO", "TIPODOC_", "SERIE_", "NUMERODOC_", es},
      {"REFERENCIASVTO", "TIPO_REF", "SERIE_REF", "NUMDOC_REF", es},
  };
  if (lado.salida) tablas.push_back({"FACE_AMP_LIN_FAC", "TIPO_", "SERIE_", "NUMERO_", ""});
  tablas.insert(tablas.end(), otras.begin(), otras.end());
  // Every row keyed by the document moves with it, or none does.
  db::Savepoint punto(st.transaction());
  // The savepoint is released after the last update, so an exception from any of them leaves this
  // function without releasing it.
  int filas = 0;
  for (const TablaDocumento& m : tablas) {
    st.Close();
    st.ClearSql();
    // puerta-segura: a renumbering, moved only after ComprobarBloqueando held the row at its old key (UpdateNumeracion)
    st.AddSql("UPDATE " + m.tabla + " SET ");
    // The same columns are set and compared, so old and new values need separate parameters.
    // Moving 1/25 to 2/7 sets series 2 and number 7 where the number is 25 and the series is 1.
    // The type does not change and is bound once.
    st.AddSql(m.serie + "=:NEW_SERIE , " + m.numero + "=:NEW_NUMERO");
    st.AddSql("WHERE " + m.numero + "=:OLD_NUMERO AND " + m.serie + "=:OLD_SERIE AND " + m.tipo + "=:TIPO_" + m.extra);
    st.ParamByName("NEW_SERIE").SetInteger(serie);
    st.ParamByName("NEW_NUMERO").SetInteger(numero);
    st.ParamByName("OLD_NUMERO").SetInteger(numeroAnterior);
    st.ParamByName("OLD_SERIE").SetInteger(serieAnterior);
    st.ParamByName("TIPO_").SetInteger(d.GetTipo());
    st.Execute();
    // The header's count is the one returned; the other tables may move no row or many.
    if (m.tabla == lado.tablaCabecera) filas = st.RowsAffected();
    st.Close();
  }
  punto.Release();
  return filas;
}

// Hands `anadir` one new document for each distinct source of the given type, created on this
// document's side from its key. The result counts the sources of every type: with two orders and
// one quotation, asking for orders calls `anadir` twice and returns 3. `anadir` receives ownership
// and must not use `st`, whose rows are still being read.
int CargarOrigenes(db::Statement& st, const TDocumentoAlmacen& d, int tipo,
                   const std::function<void(std::unique_ptr<TDocumentoAlmacen>)>& anadir) {
  st.Close();
  st.ClearSql();
  st.AddSql("SELECT DISTINCT TIPO_REF, SERIE_REF, NUMERO_REF ");
  st.AddSql(std::string("FROM ") + d.Lado.tablaReferencias + " ");
  st.AddSql("WHERE NUMERO_=:NUMERO_ AND SERIE_=:SERIE_ AND TIPO_=:TIPO_");
  st.ParamByName("NUMERO_").SetInteger(d.GetNumero());
  st.ParamByName("SERIE_").SetInteger(d.GetSerieCodigo());
  st.ParamByName("TIPO_").SetInteger(d.GetTipo());
  st.Execute();
  const int filas = st.RecordCount();
  for (st.First(); !st.Eof(); st.Next()) {
    if (st.FieldByName("TIPO_REF").AsInteger() != tipo) continue;
    anadir(CrearDocumentoAlmacen(d.Lado, tipo, st.FieldByName("SERIE_REF").AsInteger(),
                                 st.FieldByName("NUMERO_REF").AsInteger()));
  }
  st.Close();
  return filas;
}

// Reads the source again and stores the served state it then has, so changes to its lines' served
// quantities must be written before this call. `origen` is overwritten by the reading.
int ActualizarServido(db::Statement& st, db::Query& q, TDocumentoAlmacen& origen, int tipo) {
  origen.Select(q);
  st.Close();
  st.ClearSql();
  // puerta-segura: the source's served state, from its rows read again in this transaction, not from the copy
  st.AddSql(std::string("UPDATE ") + origen.Lado.tablaCabecera + " SET SERVIDO =:SERVIDO WHERE " +
            std::string(origen.Lado.columnaNumero) + " =:NUMERO_ AND SERIE_ =:SERIE_ AND TIPO_ =:TIPO_");
  st.ParamByName("SERVIDO").SetInteger(origen.GetServido());
  st.ParamByName("NUMERO_").SetInteger(origen.GetNumero());
  st.ParamByName("SERIE_").SetInteger(origen.GetSerieCodigo());
  st.ParamByName("TIPO_").SetInteger(tipo);
  st.Execute();
  const int filas = st.RowsAffected();
  st.Close();
  return filas;
}

namespace {

// The columns every stock-document line query reads alike, on both sides.
void LeerLineaComun(TDocumentoAlmacen& d, TLineaAlmacen& l, db::Query& q, db::Query& segunda) {
  // Fills one line from the current row of `q`, using `segunda` for lookups so that `q` keeps its
  // place. The order matters: the article is loaded first and the values stored with the line go
  // over it. The breakdown comes last, because rebuilding it moves `q`.
  const bool salida = d.Lado.salida;
  TArticulo& a = *l.Articulo;
  db::DataSet& r = q;
  a.articulo_ = Texto(r, "ARTICULO_");
  l.CONCEPTO = Texto(r, "CONCEPTO");
  if (salida) {
    // The sales loader passes over a failure of the article's own columns: the line keeps what it
    // read of its own row. On the entry side such an error reaches the caller like any other.
    try {
      a.LoadFromDataSet(r);
    } catch (const std::exception&) {
    }
  } else {
    a.LoadFromDataSet(r);
  }
  if (!salida) {
    // The article's sales and purchase VAT as the article names them, each loaded whole; the
    // line's own VAT goes to the purchase one below.
    auto cargarIva = [&](TIva* iva, const char* columna) {
      // A missing column or VAT object leaves the article as it was. The column names are the
      // aliases CargarLineas gives, as plain IVA_ in this result is the line's key.
      db::Field* f = r.FindField(columna);
      if (!iva || !f) return;
      iva->IVA_ = f->IsNull() ? 0 : f->AsInteger();
      iva->Select(segunda);
    };
    cargarIva(a.Iva, "ARTIVAVENTA_");
    cargarIva(a.IvaCompra.get(), "ARTIVACOMPRA_");
  }
  if (a.Magnitud) {
    a.Magnitud->MAGNITUD_ = Texto(r, "MAGNITUD_");
    a.Magnitud->PORCAJAS = Texto(r, "PORCAJAS") == "S";
  }
  // The line's VAT goes to the article's VAT of the side.
  if (TIva* iva = salida ? a.Iva : a.IvaCompra.get()) {
    // Written after the article's own VAT is loaded, so the stored line prevails: a line saved at
    // 16 stays at 16 even if its article now carries 21.
    iva->IVA_ = Entero(r, "IVA_");
    iva->IVA = Doble(r, "IVA");
    iva->REC = Doble(r, "RECARGO");
  }
  l.LeerColumnasFila(r);
  (salida ? a.factor : a.factorcompra) = Doble(r, d.Lado.columnaFactor);
  l.Vendedor.SetVendedor(d.CodigoVendedor);
  l.Almacen->ALMACEN_ = Texto(r, "ALMACEN_");
  l.Almacen->Assign(*d.Almacen);
  // With CANTIDAD 10, CANT_PEDIDA 12 and CANT_SERVIDA 4, the line stands for 12 in an order, 4 in
  // a delivery note and 10 in a quotation. An ordered or served quantity of 0 falls back to the
  // 10.
  const double cantidad = Doble(r, "CANTIDAD");
  double servida = Doble(r, "CANT_SERVIDA");
  double pedida = Doble(r, "CANT_PEDIDA");
  if (!salida) {
    // Rounding also decides the fallback below: a remainder such as 0.000000000001 becomes 0 and
    // no longer counts as a served or ordered quantity.
    servida = RoundDecimals(servida, 10);
    pedida = RoundDecimals(pedida, 10);
  }
  // The quantity a line stands for by its document's kind; a kind without one leaves it unset.
  if (d.GetTipo() == tipo_documento::Pedido)
    l.CANTIDAD = pedida > 0 ? pedida : cantidad;
  else if (d.GetTipo() == tipo_documento::Albaran)
    l.CANTIDAD = servida > 0 ? servida : cantidad;
  else if (d.GetTipo() == tipo_documento::Presupuesto)
    l.CANTIDAD = cantidad;
  l.CANT_SERVIDA = servida;
  l.CANT_PEDIDA = pedida;
  {
    // A line is a kit if its article's code exists as a pack; the line then owns the loaded pack,
    // whose components MoverStock walks.
    auto pack = std::make_unique<TPack>();
    pack->SetCodigo(a.articulo_);
    if (pack->Exists(segunda)) {
      pack->Select(segunda);
      l.Kit = std::move(pack);
      l.EsKit = true;
    }
  }
  // Stored again by every update of the line: read, so that loading and saving keeps them.
  l.CODBARRAS = Texto(r, "CODBARRAS");
  if (salida) {
    l.EsManoObra = Texto(r, "ES_MANO_OBRA") == "S";
    l.VendedorManoObra = l.EsManoObra ? Texto(r, "VENDEDOR_") : std::string();
  }
  l.BULTOSLIN = Entero(r, "BULTOSLIN");
  // The picture too is stored again by every update of the line.
  if (db::Field* imagen = r.FindField("LSIMG"); imagen && !imagen->IsNull())
    l.Imagen = Picture::Decode(imagen->AsString());
  // The properties have to be loaded before the breakdown, which copies their names and
  // descriptions. An article without properties skips it, and `q` stays where it was.
  a.LoadPropiedades(segunda);
  if (a.Propiedades && !a.Propiedades->Lista.empty()) ReconstruirDesglose(l, q, segunda, d.Lado.columnaFactor);
}

}  // namespace

// Loads the document's lines with one query that gives a row per line and property value. Each
// turn of the loop creates a line, LeerLineaComun takes in its value rows and leaves `q` on the
// last of them, and Next goes on to the following line. The result counts rows: one line with two
// values gives 2. Lines held before are destroyed, so pointers to them must not be kept.
int CargarLineas(db::Query& q, TDocumentoAlmacen& d, const std::vector<ParteSelect>& partes,
                 const std::vector<std::string>& uniones,
                 const std::function<void(TLineaAlmacen&, db::DataSet&, db::Query&)>& leerLado) {
  const LadoAlmacen& lado = d.Lado;
  d.ClearLineas();
  std::vector<ParteSelect> todas;
  // On the entry side the served quantity comes rounded by the database; its name reaches it
  // first. The article's two VAT keys come under names of their own.
  if (!lado.salida) {
    todas.push_back({"", "", "ROUND(L.CANT_SERVIDA,10) AS CANT_SERVIDA", "CANT_SERVIDA"});
    todas.push_back({"", "", "I.IVA_ AS ARTIVAVENTA_", "ARTIVAVENTA_"});
    todas.push_back({"", "", "IC.IVA_ AS ARTIVACOMPRA_", "ARTIVACOMPRA_"});
  }
  const std::vector<ParteSelect> comunes = {
      {lado.tablaLineas, "L", "", ""}, {"ARTICULO", "A", "", ""}, {"IVA", "I", "", ""},
      {"IVA", "IC", "", ""}, {"IVA", "IVT", "", ""}, {"IVA", "ICT", "", ""}, {"MAGNITUD", "M", "", ""},
      {lado.tablaValores, "V", "", ""},
      {"", "", "D.FACTOR AS FACTOR_DESG_V", "FACTOR_DESG_V"},
      {"", "", "D.FACTORCOMPRA AS FACTOR_DESG_C", "FACTOR_DESG_C"},
      {"", "", "D.PORTASA AS PORTASA_DESG", "PORTASA_DESG"},
      {"", "", "D.IMPTASA AS IMPTASA_DESG", "IMPTASA_DESG"}};
  todas.insert(todas.end(), comunes.begin(), comunes.end());
  // The caller's parts come last, so they cannot replace a common column; one with a name already
  // in use must come as an expression with an alias of its own.
  todas.insert(todas.end(), partes.begin(), partes.end());
  const std::string columnas = ListaColumnas(q.transaction(), todas);
  q.Close();
  q.ClearSql();
  q.AddSql("SELECT " + columnas);
  // The article is an inner join, so a line without its article's row does not come back. The
  // joins that follow are outer ones: a line without VAT, magnitude or property values is still
  // loaded.
  q.AddSql(std::string("FROM ") + lado.tablaLineas + " L JOIN ARTICULO A ON L.ARTICULO_=A.ARTICULO_");
  q.AddSql("LEFT OUTER JOIN IVA I ON A.IVA_=I.IVA_ ");
  q.AddSql("LEFT OUTER JOIN IVA IC ON A.IVACOMPRA_=IC.IVA_ ");
  q.AddSql("LEFT OUTER JOIN IVA IVT ON A.IVAVENTATASAS_=IVT.IVA_ ");
  q.AddSql("LEFT OUTER JOIN IVA ICT ON A.IVACOMPRATASAS_=ICT.IVA_ ");
  q.AddSql(std::string("LEFT OUTER JOIN MAGNITUD M ON A.MAGNITUD_=M.MAGNITUD_ LEFT OUTER JOIN ") + lado.tablaValores +
           " V ON (L.TIPO_=V.TIPO_ AND L.SERIE_=V.SERIE_ AND L.NUMERO_=V.NUMERO_ AND L.NUM_LIN=V.NUM_LIN AND "
           "L.ARTICULO_=V.ARTICULO_)");
  q.AddSql("LEFT OUTER JOIN DESGLOSE D ON (V.DESGLOSE_=D.DESGLOSE_ AND L.TIPO_=V.TIPO_ AND L.SERIE_=V.SERIE_ AND "
           "L.NUMERO_=V.NUMERO_ AND L.NUM_LIN=V.NUM_LIN AND L.ARTICULO_=D.ARTICULO_)");
  for (const auto& u : uniones) q.AddSql(u);
  q.AddSql("WHERE L.NUMERO_ = :NUMERO_ AND L.SERIE_ = :SERIE_ AND L.TIPO_ = :TIPO_ ");
  // The breakdown reader takes consecutive rows with the same NUM_LIN as one line, so this order
  // is required. The order by property also fixes the positions at which ReconstruirDesglose
  // compares values.
  q.AddSql("ORDER BY L.NUM_LIN ASC, V.PROPIEDAD_ ASC");
  q.ParamByName("NUMERO_").SetInteger(d.GetNumero());
  q.ParamByName("SERIE_").SetInteger(d.GetSerieCodigo());
  q.ParamByName("TIPO_").SetInteger(d.GetTipo());
  if (!q.Prepared()) q.Prepare();
  q.Open();
  const int filas = q.RecordCount();
  if (filas > 0) {
    db::Query segunda(q.transaction());
    for (q.First(); !q.Eof(); q.Next()) {
      d.Lineas.push_back(std::make_unique<TLineaAlmacen>());
      TLineaAlmacen& l = *d.Lineas.back();
      l.SetPropietario(&d);
      LeerLineaComun(d, l, q, segunda);
      // The side's own reader gets `q` on the line's last row, after the common columns are in
      // place and can be overridden.
      if (leerLado) leerLado(l, q, segunda);
    }
  }
  // An order's query stays open after its last row; the order's own loader closes it.
  if (d.GetTipo() != tipo_documento::Pedido) q.Close();
  d.SetServido(d.GetEstadoServido());
  return filas;
}

void EscribirReferenciasEnlazadas(db::Statement& st, TDocumentoAlmacen& d) {
  d.NumerarLineasEnlazadas(st.transaction());
  for (auto& l : d.Lineas) {
    if (!l->LineaEnlazada) continue;
    TLineaAlmacen* otra = l->LineaEnlazada;
    l->InsertReferencia(st, l.get(), otra);
    l->InsertReferencia(st, otra, l.get());
    // Both ends are cleared once written, so another save, from this document or the other, does
    // not insert the same pair again.
    otra->LineaEnlazada = nullptr;
    l->LineaEnlazada = nullptr;
  }
}

// Each discount applies to what the previous ones left, not to the gross amount. For 100 gross
// with 10, 5, 2 and 0 percent, the amounts are 10, 4.5 (5% of 90), 1.71 (2% of 85.5) and 0.
// Nothing is rounded here.
void CalcDescuentosLinea(TLineaAlmacen& l) {
  const double bruto = l.PRECIO * l.CANTIDAD;
  l.ImporteDto = bruto * l.DTO / 100;
  l.IMPDTO2 = (bruto - l.ImporteDto) * l.DTO2 / 100;
  l.IMPDTO3 = (bruto - l.ImporteDto - l.IMPDTO2) * l.DTO3 / 100;
  l.IMPDTO4 = (bruto - l.ImporteDto - l.IMPDTO2 - l.IMPDTO3) * l.DTO4 / 100;
}

// Adds to `nuevo` one value per row of the current line. It starts on the line's first row and
// leaves `q` on the first row of the next line, or at the end.
void LeerValoresDesglose(const TArticulo& a, TDesglose& nuevo, db::Query& q) {
  const int numLin = Entero(q, "NUM_LIN");
  // The end is tested before NUM_LIN is read, since there is no current row to read past the last
  // one.
  while (!q.Eof() && Entero(q, "NUM_LIN") == numLin) {
    TPropiedad buscada;
    buscada.PROPIEDAD_ = Texto(q, "PROPIEDAD_");
    TValorPropiedad& v = nuevo.AddValor(buscada.PROPIEDAD_, Texto(q, "VALOR_"), Texto(q, "VALOR_LIN"));
    // A property the article does not have gives -1; its value is still added, without the name
    // and description taken from the article.
    const int i = a.Propiedades ? a.Propiedades->IndexOf(buscada) : -1;
    if (i >= 0 && v.Propiedad) {
      const TPropiedad& p = *a.Propiedades->Lista[i];
      v.Propiedad->NOMBRE = p.NOMBRE;
      v.Propiedad->DESCRIPCION = p.DESCRIPCION;
      v.Propiedad->VALORESVARIABLES = p.VALORESVARIABLES;
    }
    q.Next();
  }
}

// Selects in the article the breakdown stored with the line, adding it if none of those loaded has
// the same values. On return `q` is on the line's last row.
void ReconstruirDesglose(TLineaAlmacen& linea, db::Query& q, db::Query& segunda, const char* columnaFactor) {
  TArticulo& a = *linea.Articulo;
  db::Field& codigo = q.FieldByName("DESGLOSE_");
  const int desglose = codigo.IsNull() ? 0 : codigo.AsInteger();
  // The outer join leaves both columns empty for a line without property values. Returning here
  // leaves `q` unmoved and no breakdown selected by this call.
  if (desglose <= 0 && std::string(TPropiedad::Recortado(Texto(q, "PROPIEDAD_"))).empty()) return;
  auto nuevo = std::make_unique<TDesglose>();
  nuevo->DESGLOSE_ = desglose;
  if (linea.EsSalida()) {
    nuevo->FACTOR = Doble(q, columnaFactor);
    nuevo->FACTORCOMPRA = Doble(q, "FACTOR_DESG_C");
  } else {
    nuevo->FACTORCOMPRA = Doble(q, columnaFactor);
    nuevo->FACTOR = Doble(q, "FACTOR_DESG_V");
  }
  nuevo->PORTASA = Doble(q, "PORTASA_DESG");
  nuevo->IMPTASA = Doble(q, "IMPTASA_DESG");
  LeerValoresDesglose(a, *nuevo, q);
  TDesglose* igual = nullptr;
  for (auto& d : a.Desgloses->Lista) {
    // A candidate with fewer values than the breakdown read does not match it.
    if (d->Valores.size() < nuevo->Valores.size()) continue;
    bool iguales = true;
    // Values are compared by position and without surrounding blanks, so both lists must hold
    // their properties in the same order.
    for (size_t k = 0; k < nuevo->Valores.size() && iguales; ++k)
      iguales = std::string(TPropiedad::Recortado(d->Valores[k]->VALOR)) ==
                std::string(TPropiedad::Recortado(nuevo->Valores[k]->VALOR));
    if (iguales) {
      igual = d.get();
      break;
    }
  }
  // On a match the article's own object is selected, and the one just read, with its factors, is
  // discarded.
  if (igual) {
    igual->Seleccionado = true;
  } else {
    nuevo->Seleccionado = true;
    nuevo->Cargado = true;
    nuevo->Nuevo = false;
    nuevo->Articulo = &a;
    // The stock is loaded while `nuevo` still owns the breakdown and after its article is set; the
    // next line hands it to the article's list and leaves `nuevo` empty.
    if (a.AFECTA_STOCK) nuevo->LoadStock(segunda);
    a.Desgloses->Add(std::move(nuevo));
  }
  // Back to the line's last row: the rest of its columns are read there.
  if (!q.Eof())
    q.Prior();
  else
    q.Last();
}

// Applies the document's quantities to the stock, or takes them back when `aplicar` is false. For
// 3 units with factor 12, an applied sale passes 36 to DescontarStock and its undoing -36; an
// applied purchase passes -36 and its undoing 36. The document's stock flag is not touched:
// GuardarEstadoStock stores it.
void MoverStock(db::Statement& st, TDocumentoAlmacen& doc, bool aplicar) {
  const bool salida = doc.Lado.salida;
  // A positive amount takes stock out.
  const double signo = (salida ? 1 : -1) * (aplicar ? 1 : -1);
  // Missing stock rows are created just when a purchase is applied; a sale, or an undoing on
  // either side, works on what is there.
  const bool crearFilas = aplicar && !salida;
  db::Query busqueda(st.transaction());
  for (auto& l : doc.Lineas) {
    TArticulo& a = *l->Articulo;
    // This passes over the whole line, including the components if it is a kit.
    if (!a.AFECTA_STOCK) continue;
    TAlmacen& almacen = *l->Almacen;
    if (almacen.ALMACEN_.empty()) almacen.Assign(*doc.Almacen);
    // The warehouse object acts on the article it points to, so the article is set before each
    // stock call that depends on it. It is changed for each kit component and cleared afterwards,
    // so the line's warehouse does not keep the pointer.
    almacen.SetArticulo(&a);
    almacen.SetSincronizado(false);
    if (crearFilas && !a.ExistsEnAlmacen(busqueda, almacen.ALMACEN_)) almacen.InsertStockArticulo(st);
    TDesglose* d = a.Desgloses ? a.Desgloses->GetSeleccionado() : nullptr;
    const double q = l->CANTIDAD;
    const double factorArticulo = salida ? a.factor : a.factorcompra;
    // Without a breakdown this 0 is not used: the article's factor applies instead. With a
    // breakdown that has no fixed values, neither branch below moves the article's stock and the
    // quantity goes to ActualizarStock alone.
    const double factorDesglose = d ? (salida ? d->FACTOR : d->FACTORCOMPRA) : 0;
    if (!d)
      almacen.DescontarStock(st, q * factorArticulo * signo);
    else if (d->TieneValoresFijos())
      almacen.DescontarStock(st, q * factorDesglose * signo);
    if (l->EsKit && l->Kit) {
      for (int i = 0; i < l->Kit->CountComponentes(); ++i) {
        // Components use their sales factor on both sides: 3 kits with a component of factor 2
        // move 6 of it.
        TArticulo* componente = l->Kit->GetComponente(i);
        almacen.SetArticulo(componente);
        almacen.DescontarStock(st, componente->factor * q * signo);
      }
    }
    almacen.SetArticulo(nullptr);
    if (!d) continue;
    if (crearFilas) {
      // The breakdown is stored before its stock row, which refers to it.
      if (!d->Exists(busqueda)) d->Insert(st);
      if (d->TieneValoresFijos()) {
        // An existing row is loaded; a missing one is inserted and joins the breakdown's list,
        // which then owns it. Either way this comes before ActualizarStock, so that the warehouse
        // has its row by then.
        if (d->ExistsStockAlmacen(busqueda, almacen)) {
          d->LoadStock(busqueda);
        } else {
          auto fila = std::make_unique<TStock>();
          fila->Almacen->Assign(almacen);
          fila->Desglose = d;
          fila->Insert(st);
          d->Stocks.push_back(std::move(fila));
        }
      }
    }
    // Moves the breakdown's stock by the signed amount worked out with its own factor, the same
    // one passed to DescontarStock when its values are fixed.
    d->ActualizarStock(st, almacen, q * factorDesglose * signo);
  }
}

}  // namespace nota_almacen
