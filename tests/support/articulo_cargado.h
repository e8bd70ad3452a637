// Everything a load leaves in an article, as text, for tests that compare an article copied from
// a loaded one with one loaded on its own.
#pragma once

#include <string>

#include "catalogue/articulo.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/conjunto_propiedades.h"
#include "catalogue/desglose.h"
#include "catalogue/familia.h"
#include "catalogue/iva.h"
#include "catalogue/magnitud.h"
#include "catalogue/marca.h"
#include "catalogue/propiedad.h"
#include "catalogue/sub_familia.h"
#include "catalogue/tasa.h"
#include "catalogue/codigo_barras.h"
#include "catalogue/combinado.h"
#include "catalogue/valor_propiedad.h"
#include "foundation/ficheros.h"
#include "foundation/columnas.h"
#include "platform/date_time.h"
#include "platform/variant.h"
#include "purchasing/proveedor.h"
#include "stock/almacen.h"
#include "stock/stock.h"

namespace testing_support {

// Every declared column of `o` as it stands, "NAME=value;".
template <class T>
inline std::string Columnas(const T& o) {
  std::string out;
  for (const auto& c : T::Definicion().columnas()) out += c.nombre + "=" + c.natural(o).ToString() + ";";
  return out;
}

inline std::string Estado(const TObjetoGestion& o) {
  return std::string(o.Nuevo ? "N" : "-") + (o.Modificado ? "M" : "-") + (o.Cargado ? "C" : "-") +
         std::to_string(o.ModoNumeracion) + "/" + std::to_string(o.DatoAuxiliar) + "/" + o.TextoAuxiliar;
}

inline std::string Valor(const TValorPropiedad& v, const TPropiedad* propiedad, const TDesglose* desglose) {
  std::string out = "  valor " + Columnas(v) + (v.Desglose == desglose ? " desglose propio" : " otro desglose");
  if (!v.Propiedad) return out + " sin propiedad\n";
  out += v.Propiedad == propiedad ? " de su propiedad\n" : " propiedad " + Columnas(*v.Propiedad) + Estado(*v.Propiedad) + "\n";
  return out;
}

// When the test program started: an article takes the moment it is made as its creation date.
inline const TDateTime kInicioPrueba = TDateTime::Now();

// The columns of article `a`, as Columnas gives them, but for the creation date of an article no
// load gave one to (a code without a row, a part never read): that date is the moment its object
// was made, so two such objects made apart may straddle a second. It reads as made during this
// test program when it is, and as itself otherwise.
inline std::string ColumnasArticulo(const TArticulo& a) {
  std::string out = Columnas(a);
  if (a.Cargado || a.fechaalta < kInicioPrueba) return out;
  const std::string nombre = "FECHAALTA=";
  const size_t desde = out.find(nombre);
  if (desde == std::string::npos) return out;
  const size_t valor = desde + nombre.size();
  return out.replace(valor, out.find(';', valor) - valor, "(hecha durante la prueba)");
}

// Everything a load of an article sets and everything it leaves, as text: the columns, the
// members outside them, the flags, each classification object with its flags (and whether it is
// built), the tax and its VAT rates, the properties with their values, the breakdowns with their
// values, stock and barcodes, the lists, the attached files, and whether each pointer inside
// points at the article's own objects.
inline std::string TodoLoCargado(const TArticulo& a) {
  std::string out = "articulo " + Estado(a) + " " + ColumnasArticulo(a) + "\n";
  out += "resto " + a.Comentario + "|" + (a.TasaIncluida ? "S" : "N") + "|" + a.DescTasa + "|" + FormatNumber(a.IncPrecio) +
         "|" + (a.OrdenEnviado ? "S" : "N") + (a.ComandaImpresa ? "S" : "N") + (a.ActCom ? "S" : "N") + "|" +
         FormatNumber(a.ImporteExtras) + "|" + std::to_string(a.PosComensal) + "|" + FormatNumber(a.Cantidad) + "|" +
         std::to_string(a.NumLinComanda) + "|" + FormatNumber(a.UdsConsumidas) + "|" + a.PerfilTerminal + "|" +
         std::to_string(a.colorboton) + "|" + a.Fuente.Nombre + "/" + std::to_string(a.Fuente.Color) + "/" +
         std::to_string(a.Fuente.Tamano) + "/" + std::to_string(a.Fuente.Estilo) + "|" + a.fechabaja.FormatDateTime() +
         "|" + (a.GrupoMenu ? "en un curso" : "sin curso") + "\n";
  if (a.Magnitud) out += "magnitud " + Estado(*a.Magnitud) + " " + Columnas(*a.Magnitud) + "\n";
  if (a.Iva) out += "iva " + Estado(*a.Iva) + " " + Columnas(*a.Iva) + "\n";
  out += a.IvaCompra.Creado() ? "ivacompra " + Estado(*a.IvaCompra) + " " + Columnas(*a.IvaCompra) + "\n"
                              : "ivacompra sin construir\n";
  if (a.SubFamilia) {
    out += "subfamilia " + Estado(*a.SubFamilia) + " " + Columnas(*a.SubFamilia) + " propiedades " +
           std::to_string(a.SubFamilia->Propiedades->GetCount()) + "\n";
    if (a.SubFamilia->Familia)
      out += std::string(a.SubFamilia->Familia == a.Familia ? "su familia es la del articulo " : "su familia ") +
             Estado(*a.SubFamilia->Familia) + " " + Columnas(*a.SubFamilia->Familia) + "\n";
  }
  if (a.Familia) out += "familia " + Estado(*a.Familia) + " " + Columnas(*a.Familia) + "\n";
  if (const TProveedor* p = a.Proveedor.Existente())
    out += "proveedor " + Estado(*p) + " " + p->PROVEEDOR_ + "|" + p->NOMBRE + "\n";
  else
    out += a.Proveedor ? "proveedor sin construir\n" : "sin proveedor\n";
  out += a.Marca.Creado() ? "marca " + Estado(*a.Marca) + " " + Columnas(*a.Marca) + "\n" : "marca sin construir\n";
  if (a.Tasa) {
    out += "tasa " + Estado(*a.Tasa) + " " + Columnas(*a.Tasa) + "\n";
    for (const TIva* i : {a.Tasa->IvaVenta.get(), a.Tasa->IvaCompra.get()})
      if (i) out += "  iva de la tasa " + Estado(*i) + " " + Columnas(*i) + "\n";
  }
  for (const auto& p : a.Propiedades->Lista) {
    out += "propiedad " + Estado(*p) + " " + Columnas(*p) + "\n";
    for (const auto& v : p->Valores) out += Valor(*v, p.get(), nullptr);
  }
  out += a.Desgloses->Articulo == &a ? "desgloses del articulo\n" : "desgloses de otro\n";
  for (const auto& d : a.Desgloses->Lista) {
    out += "desglose " + Estado(*d) + " " + std::to_string(d->DESGLOSE_) + "|";
    for (double x : {d->TARIFA1, d->TARIFA2, d->TARIFA3, d->TARIFA1S, d->TARIFA2S, d->TARIFA3S, d->MARGENT1, d->MARGENT2,
                     d->MARGENT3, d->MARGENT1S, d->MARGENT2S, d->MARGENT3S, d->MARGENCOMT1, d->MARGENCOMT2,
                     d->MARGENCOMT3, d->MARGENCOMT1S, d->MARGENCOMT2S, d->MARGENCOMT3S, d->FACTOR, d->FACTORCOMPRA,
                     d->CantidadAsignada, d->PRECIOCOSTE, d->IMPTASA, d->PORTASA, d->DTO_COMPRA, d->COSTE_BRUTO})
      out += FormatNumber(x) + "|";
    out += std::string(d->Generado ? "G" : "-") + (d->Seleccionado ? "S" : "-") + (d->VISIBLE ? "V" : "-") + "|" +
           d->IMAGEN + "|" + d->FECHACAD.FormatDateTime() + (d->Articulo == &a ? " del articulo" : " de otro") + "\n";
    for (const auto& v : d->Valores) out += Valor(*v, nullptr, d.get());
    for (const auto& st : d->Stocks)
      out += "  stock " + Columnas(*st->Almacen) + " " + FormatNumber(st->STOCK) + "/" + FormatNumber(st->EXMIN) + "/" +
             FormatNumber(st->EXMAX) + "/" + st->DESGFECHAALTA.FormatDateTime() +
             (st->Desglose == d.get() ? " desglose propio" : " otro desglose") + "\n";
    for (const auto& c : d->CodigosBarras)
      out += "  codigo " + c->codigo_ + "|" + c->tipo + "|" + c->ArticuloEncontrado + "|" +
             std::to_string(c->DesgloseEncontrado) + (c->Desglose == d.get() ? " desglose propio" : " otro desglose") +
             (c->Articulo == &a ? " del articulo" : " de otro") + "\n";
  }
  out += "listas " + std::to_string(a.Almacenes.size()) + " " + std::to_string(a.CodigosBarras.size()) + " " +
         std::to_string(a.Ofertas.size()) + " " + std::to_string(a.RefsProveedor.size()) + " " +
         std::to_string(a.Extras.size()) + " " + std::to_string(a.GruposExtras.size()) + " " +
         std::to_string(a.Impresoras.size()) + " " + std::to_string(a.Monitores.size()) + " " +
         std::to_string(a.Alergenos.size()) + "\n";
  auto& ficheros = const_cast<TConjuntoFicherosObjeto&>(*a.Ficheros);
  for (int i = 0; i < ficheros.GetCount(); ++i) {
    const TFicheroAdjunto& f = ficheros.GetItem(i);
    out += "fichero " + f.Path + "|" + f.Descripcion + "|" + f.Documento.value_or("(null)") + "|" +
           f.Fecha.FormatDateTime() + "\n";
  }
  return out;
}

// Everything LoadComponentes may leave in a combination, as text.
inline std::string PartesCargadas(const TCombinado& c) {
  std::string out = c.Codigo + "|" + c.Nombre + "|" + FormatNumber(c.Precio) + "|" + Estado(c) +
                    "\nprincipal " + TodoLoCargado(*c.Articulo);
  for (const auto& p : c.Componentes) out += "parte " + TodoLoCargado(**p);
  out += "propiedad " + Columnas(*c.Propiedad) + Estado(*c.Propiedad) + "\nvalor " +
         Columnas(*c.ValorPropiedad) + (c.ValorPropiedad->Propiedad == c.Propiedad.get() ? "" : " otra");
  return out;
}

}  // namespace testing_support
