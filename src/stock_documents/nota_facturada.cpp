#include "stock_documents/nota_facturada.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "catalogue/articulo.h"
#include "catalogue/iva.h"
#include "platform/db/fila_de_copia.h"
#include "platform/db/lock_retry.h"
#include "platform/db/query.h"
#include "platform/notifier.h"
#include "stock_documents/documento_almacen.h"
#include "stock_documents/factura_almacen.h"
#include "stock_documents/linea_almacen.h"

namespace nota_facturada {

namespace {

std::string ClaveNotaFacturada(const LadoAlmacen& lado) {
  return std::string(" WHERE TIPO_=:TIPO_ AND SERIE_=:SERIE_ AND ") + lado.columnaNumero + "=:NUMERO";
}

void EnlazarNotaFacturada(db::SqlCommand& c, const TDocumentoAlmacen& documento) {
  c.ParamByName("TIPO_").SetInteger(documento.GetTipo());
  c.ParamByName("SERIE_").SetInteger(documento.GetSerieCodigo());
  c.ParamByName("NUMERO").SetInteger(documento.GetNumero());
}

// The invoice the stored row of `documento` names (numero 0: none, or no row), read once the row
// is held until the caller's transaction ends: an invoice storing over the document at that moment
// is waited for and then read, and none takes or releases it until then.
Factura FacturaGuardada(db::Query& query, const TDocumentoAlmacen& documento) {
  const LadoAlmacen& lado = documento.Lado;
  const LadoFactura& factura = lado.salida ? LadoFactura::Venta : LadoFactura::Compra;
  const std::string clave = ClaveNotaFacturada(lado);
  db::Retener(query.transaction(), {lado.tablaCabecera,
                                    {{"TIPO_", Variant(documento.GetTipo())},
                                     {"SERIE_", Variant(documento.GetSerieCodigo())},
                                     {lado.columnaNumero, Variant(documento.GetNumero())}}});
  query.Close();
  query.SetSql(std::string("SELECT SERIEFAC_, ") + factura.columnaFacturaNota + " AS FACTURA FROM " +
               lado.tablaCabecera + clave);
  EnlazarNotaFacturada(query, documento);
  query.Open();
  Factura f;
  if (!query.IsEmpty()) {
    query.First();
    db::Field& numero = query.FieldByName("FACTURA");
    if (!numero.IsNull() && numero.AsInteger() > 0) {
      f.numero = numero.AsInteger();
      f.serie = query.FieldByName("SERIEFAC_").IsNull() ? 0 : query.FieldByName("SERIEFAC_").AsInteger();
    }
  }
  query.Close();
  return f;
}

// The refusal of a write to `documento` while invoice `f` covers it: `accion` ("eliminar",
// "modificar") in its text, `titulo` its caption.
void AvisarFacturada(const TDocumentoAlmacen& documento, const Factura& f, const char* accion, const char* titulo) {
  char texto[200];
  std::snprintf(texto, sizeof texto, "No se puede %s %s %04d/%07d.\r\nEstá asociado a la factura %04d/%07d", accion,
                documento.GetTipo() == tipo_documento::Albaran ? "el albarán" : "el documento",
                documento.GetSerieCodigo(), documento.GetNumero(), f.serie, f.numero);
  Notifier::Current().Message(Notifier::Kind::Warning, titulo, texto);
}

bool IgualImporte(double a, double b) { return std::fabs(a - b) < 1e-6; }

// Whether the copy's header amounts that an invoice's totals take are those of the stored row.
bool CabeceraComoGuardada(db::Query& query, const TDocumentoAlmacen& copia) {
  query.Close();
  query.SetSql(std::string("SELECT PORDTO, IMPORTEDTO, PORRECFINANCIERO, IMPORTERECFINANCIERO, PORTES, "
                           "CODIVAPORTES, IVAPORTES, RECPORTES FROM ") +
               copia.Lado.tablaCabecera + ClaveNotaFacturada(copia.Lado));
  EnlazarNotaFacturada(query, copia);
  query.Open();
  bool igual = !query.IsEmpty();
  if (igual) {
    query.First();
    auto doble = [&](const char* c) { return query.FieldByName(c).AsDouble(); };
    const db::Field& ivaPortes = query.FieldByName("CODIVAPORTES");
    igual = IgualImporte(doble("PORDTO"), copia.PORDTO) && IgualImporte(doble("IMPORTEDTO"), copia.IMPORTEDTO) &&
            IgualImporte(doble("PORRECFINANCIERO"), copia.GetPorRecFinanciero()) &&
            IgualImporte(doble("IMPORTERECFINANCIERO"), copia.GetImporteRecFinanciero()) &&
            IgualImporte(doble("PORTES"), copia.PORTES) && IgualImporte(doble("IVAPORTES"), copia.IVAPORTES) &&
            IgualImporte(doble("RECPORTES"), copia.RECPORTES) &&
            (ivaPortes.IsNull() ? 0 : ivaPortes.AsInteger()) == copia.IvaPortes->IVA_;
  }
  query.Close();
  return igual;
}

// The columns of a line that an invoice's totals take, the amounts of its line made from them.
// The rates of VAT and surcharge are also those of the line's article on its side (`delIva`): the
// sales invoice recomputes the line's amounts with the article's rates, the purchase invoice adds
// up the amounts the copy made with them.
struct ColumnaImporte {
  const char* nombre;
  double (*deCopia)(const TLineaAlmacen&);
  double (*delIva)(const TIva&) = nullptr;
};
const ColumnaImporte kColumnasImporte[] = {
    {"CANTIDAD", [](const TLineaAlmacen& l) { return l.CANTIDAD; }},
    {"PRECIO", [](const TLineaAlmacen& l) { return l.PRECIO; }},
    {"DTO", [](const TLineaAlmacen& l) { return l.DTO; }},
    {"DTO2", [](const TLineaAlmacen& l) { return l.DTO2; }},
    {"DTO3", [](const TLineaAlmacen& l) { return l.DTO3; }},
    {"DTO4", [](const TLineaAlmacen& l) { return l.DTO4; }},
    {"IVA", [](const TLineaAlmacen& l) { return l.IVA; }, [](const TIva& i) { return i.IVA; }},
    {"RECARGO", [](const TLineaAlmacen& l) { return l.PorRecargo; }, [](const TIva& i) { return i.REC; }},
    {"PORRETENCION", [](const TLineaAlmacen& l) { return l.PORRETENCION; }},
    {"IMPORTETASAS", [](const TLineaAlmacen& l) { return l.IMPORTETASAS; }},
};
constexpr size_t kNumColumnasImporte = std::size(kColumnasImporte);

// What the stored line holds of those columns, with its article.
struct ImportesLinea {
  std::string articulo;
  double valores[kNumColumnasImporte];
};

// The VAT of the line's article on the line's side (the sales rate on an exit line, the purchase
// rate on an entry line); none when the article carries none.
const TIva* IvaDelLado(const TLineaAlmacen& l) {
  if (l.SalidaAlmacen) return l.Articulo->Iva;
  if (l.EntradaAlmacen) return l.Articulo->IvaCompra.get();
  return nullptr;
}

// Whether the copy's lines are the stored lines, each under the number it is stored under, with
// what an invoice's totals take of them as stored.
bool LineasComoGuardadas(db::Query& query, const TDocumentoAlmacen& copia) {
  std::string columnas;
  for (const ColumnaImporte& c : kColumnasImporte) columnas += std::string(", ") + c.nombre;
  query.Close();
  query.SetSql("SELECT NUM_LIN, ARTICULO_" + columnas + " FROM " + copia.Lado.tablaLineas +
               " WHERE TIPO_=:TIPO_ AND SERIE_=:SERIE_ AND NUMERO_=:NUMERO");
  EnlazarNotaFacturada(query, copia);
  query.Open();
  std::map<int, ImportesLinea> guardadas;
  for (query.First(); !query.Eof(); query.Next()) {
    ImportesLinea l;
    l.articulo = query.FieldByName("ARTICULO_").IsNull() ? std::string() : query.FieldByName("ARTICULO_").AsString();
    for (size_t i = 0; i < kNumColumnasImporte; ++i) {
      db::Field& f = query.FieldByName(kColumnasImporte[i].nombre);
      l.valores[i] = f.IsNull() ? 0 : f.AsDouble();
    }
    guardadas[query.FieldByName("NUM_LIN").AsInteger()] = l;
  }
  query.Close();
  if (guardadas.size() != copia.Lineas.size()) return false;
  for (const auto& linea : copia.Lineas) {
    if (!linea || linea->NumLinGuardada < 0) return false;
    const auto guardada = guardadas.find(linea->NumLinGuardada);
    if (guardada == guardadas.end()) return false;
    if (linea->Articulo->articulo_ != guardada->second.articulo) return false;
    const TIva* iva = IvaDelLado(*linea);
    for (size_t i = 0; i < kNumColumnasImporte; ++i) {
      const ColumnaImporte& c = kColumnasImporte[i];
      const double guardado = guardada->second.valores[i];
      if (!IgualImporte(c.deCopia(*linea), guardado)) return false;
      if (iva && c.delIva && !IgualImporte(c.delIva(*iva), guardado)) return false;
    }
  }
  return true;
}

}  // namespace

bool PuedeBorrarse(db::Query& query, const TDocumentoAlmacen& documento) {
  const Factura f = FacturaGuardada(query, documento);
  if (f.numero <= 0) return true;
  AvisarFacturada(documento, f, "eliminar", "Eliminar albarán");
  return false;
}

bool PuedeReescribirse(db::Query& query, const TDocumentoAlmacen& copia, const Factura* conFactura) {
  const Factura f = FacturaGuardada(query, copia);
  if (f.numero <= 0) return true;
  if (conFactura && conFactura->serie == f.serie && conFactura->numero == f.numero) return true;
  if (CabeceraComoGuardada(query, copia) && LineasComoGuardadas(query, copia)) return true;
  AvisarFacturada(copia, f, "modificar", "Modificar albarán");
  return false;
}

bool ComoGuardada(db::Query& query, const TDocumentoAlmacen& copia) {
  FacturaGuardada(query, copia);
  return CabeceraComoGuardada(query, copia) && LineasComoGuardadas(query, copia);
}

bool PuedeTomarLineas(db::Query& query, const TDocumentoAlmacen& nota) {
  const Factura f = FacturaGuardada(query, nota);
  if (f.numero <= 0) return true;
  AvisarFacturada(nota, f, "modificar", "Modificar albarán");
  return false;
}

}  // namespace nota_facturada
