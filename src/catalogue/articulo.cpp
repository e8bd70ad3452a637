/*
 * Loads, copies and links an article with its child lists. Definicion maps the plain columns once;
 * Clear, LoadFromDataSet, Assign and CopiarCargado work from that map and then treat the remaining
 * members by hand. SelectPerfil reads one article, and SelectPerfiles reaches the same state for
 * many with fewer reads. The other child lists are loaded on request, each replacing what was in
 * memory. The insert and delete methods write the link tables through a statement the caller
 * passes, with articulo_ as the key, so the code has to be set before them.
 */
#include "catalogue/articulo.h"

#include <algorithm>
#include <array>
#include <map>

#include "catalogue/alergeno.h"
#include "catalogue/codigo_barras.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/conjunto_propiedades.h"
#include "catalogue/desglose.h"
#include "catalogue/extra_articulo.h"
#include "catalogue/familia.h"
#include "platform/db/rows.h"
#include "catalogue/grupo_extra_articulo.h"
#include "catalogue/iva.h"
#include "catalogue/magnitud.h"
#include "catalogue/marca.h"
#include "catalogue/oferta.h"
#include "catalogue/propiedad.h"
#include "catalogue/ref_proveedor.h"
#include "catalogue/sub_familia.h"
#include "catalogue/tasa.h"
#include "foundation/ficheros.h"
#include "foundation/string_utils.h"
#include "platform/db/query.h"
#include "platform/text.h"
#include "purchasing/proveedor.h"
#include "stock/almacen.h"
#include "tills/impresora.h"
#include "tills/monitor_cocina.h"

namespace {

// The list emptied and filled with a copy of each element of `origen`.
template <class T>
void CopiarLista(std::vector<std::unique_ptr<T>>& lista, const std::vector<std::unique_ptr<T>>& origen) {
  // The old elements are destroyed here, so a raw pointer into the list, such as one
  // AddExtraArticulo returned, is void after the copy.
  lista.clear();
  for (const auto& e : origen) lista.emplace_back(std::make_unique<T>())->Assign(*e);
}

// Copies of the warehouses of `origen` pointed at `articulo`; with `conocidos`, only those whose
// stock row their copy knows.
std::vector<std::unique_ptr<TAlmacen>> CopiasAlmacenes(const std::vector<std::unique_ptr<TAlmacen>>& origen,
                                                       TArticulo* articulo, bool conocidos) {
  // The copies grow in a vector of their own, so the caller's old list stays whole until the
  // returned one replaces it.
  std::vector<std::unique_ptr<TAlmacen>> copias;
  for (const auto& al : origen) {
    if (conocidos && !al->StockConocido()) continue;
    auto copia = std::make_unique<TAlmacen>();
    copia->Assign(*al);
    // Comes after Assign so that the copy ends up pointing at its new owner, whatever article link
    // Assign may have left in it.
    copia->SetArticulo(articulo);
    copias.push_back(std::move(copia));
  }
  return copias;
}

// Empties a list and returns how many elements it held, which is what most Clear methods hand
// back; the size has to be taken before the clear.
template <class L>
int Vaciar(L& lista) {
  const int n = static_cast<int>(lista.size());
  lista.clear();
  return n;
}

}  // namespace

// Propiedades and Desgloses are created before the body runs, and the methods here use them
// without a null test, so neither may be left null.
TArticulo::TArticulo()
    : Propiedades(std::make_unique<TConjuntoPropiedades>()),
      Desgloses(std::make_unique<TConjuntoDesgloses>()) {
  // The breakdown set keeps a pointer back to its article; Assign and CopiarCargado must set it
  // again after copying the set.
  Desgloses->Articulo = this;
  Tabla = "ARTICULO";
  CamposClave = "ARTICULO_";
  LongitudCodigo = 14;
  NombreEntidad = "Artículo";
  CodigoEntidad = "ARTIC";
  Ficheros = std::make_unique<TConjuntoFicherosObjeto>(this, "FICHERO_ARTICULO", "ARTICULO_");
  Inicializar();
  // Comes after Inicializar so that the current time stands whatever that call leaves in the
  // field.
  fechaalta = TDateTime::Now();
}

TArticulo::~TArticulo() = default;

// The columns read and written as they stand. The rest of the row (family, supplier, withdrawal
// date, button colour and font, tax, the two always-NULL columns) is bound by hand in
// EnlazarFila and read in LoadFromDataSet.
const Columnas<TArticulo>& TArticulo::Definicion() {
  using A = TArticulo;
  // Built on the first call and shared by all articles from then on. It holds member pointers and
  // no values, so it needs no instance. A modifier such as Clave, Opcional or Defecto qualifies
  // the column written just before it, so a new column must not be slipped in between.
  static const Columnas<A> c =
      Columnas<A>()
          .Texto("ARTICULO_", &A::articulo_).Clave()
          .Relacion("MAGNITUD_", &A::Magnitud, &TMagnitud::MAGNITUD_)
          .Relacion("IVA_", &A::Iva, &TIva::IVA_)
          .Relacion("IVACOMPRA_", &A::IvaCompra, &TIva::IVA_)
          .Relacion("SUBFAMILIA_", &A::SubFamilia, &TSubFamilia::SUBFAMILIA_)
          .Relacion("FAMILIA_", &A::Familia, &TFamilia::FAMILIA_).SoloLectura()
          .Texto("NOMBRE", &A::nombre).Descripcion()
          .Texto("ARTALIAS", &A::ARTALIAS).Opcional()
          .Fecha("FECHAALTA", &A::fechaalta, Nulo::Nunca).DefectoAhora()
          .Fecha("FECHABAJA", &A::fechabaja).SoloLectura()
          .Numero("TARIFA1", &A::tarifa1).Numero("TARIFA1S", &A::tarifa1s)
          .Numero("TARIFA2", &A::tarifa2).Numero("TARIFA2S", &A::tarifa2s)
          .Numero("TARIFA3", &A::tarifa3).Numero("TARIFA3S", &A::tarifa3s)
          .Numero("PTP", &A::ptp).Numero("PRECIOCOSTE", &A::preciocoste)
          .Numero("PUNTOVERDE", &A::puntoverde)
          .Logico("MARGENFIJO", &A::MARGENFIJO)
          .Numero("MARGENT1", &A::MARGENT1).Numero("MARGENT2", &A::MARGENT2)
          .Numero("MARGENT3", &A::MARGENT3).Numero("MARGENT1S", &A::MARGENT1S)
          .Numero("MARGENT2S", &A::MARGENT2S).Numero("MARGENT3S", &A::MARGENT3S)
          .Numero("MARGENCOMT1", &A::MARGENCOMT1).Numero("MARGENCOMT2", &A::MARGENCOMT2)
          .Numero("MARGENCOMT3", &A::MARGENCOMT3).Numero("MARGENCOMT1S", &A::MARGENCOMT1S)
          .Numero("MARGENCOMT2S", &A::MARGENCOMT2S).Numero("MARGENCOMT3S", &A::MARGENCOMT3S)
          .Numero("FACTOR", &A::factor).Defecto(Variant(1.0))
          .Numero("FACTORCOMPRA", &A::factorcompra).Defecto(Variant(1.0))
          .Texto("TEXTO", &A::texto)
          .Texto("CTACONVEN", &A::ctaconven)
          .Texto("CTACONCOM", &A::ctaconcom)
          .Relacion("ULTPROVEEDOR", &A::Proveedor, &TProveedor::PROVEEDOR_).SoloLectura()
          .Texto("REFPROVEEDOR", &A::refproveedor)
          .Texto("GRUPO_", &A::grupo_, Nulo::Vacio)
          .Entero("POSICION", &A::posicion)
          .Entero("POSICIONGAMV", &A::PosicionGAMV).Opcional()
          .Texto("IMAGEN", &A::imagen)
          .Numero("PORTASA", &A::portasa).SoloLectura()
          .Numero("IMPTASA", &A::imptasa).SoloLectura()
          .Texto("CTACONTASAVEN", &A::ctacontasaven).SoloLectura()
          .Texto("CTACONTASACOM", &A::ctacontasacom).SoloLectura()
          .Texto("TEXTOAMPLIADO", &A::textoampliado)
          .Numero("PESO", &A::peso).Numero("PORTES", &A::portes).Numero("FIANZA", &A::fianza)
          .Texto("ART_ASOCIADO_", &A::art_asociado_)
          .Flag("SINCRONIZADO", &A::sincronizado)
          .Fecha("TIMEUPDATE", &A::timeupdate, Nulo::Nunca).DefectoAhora()
          .Entero("INTST_CN8", &A::intst_cn8, Nulo::Cero)
          .Numero("DTO_COMPRA", &A::dto_compra)
          .Numero("COSTE_BRUTO", &A::coste_bruto)
          .Numero("DTO_MATERIALREP", &A::DTO_MATERIALREP).Opcional()
          .Numero("LITROS", &A::litros)
          .Numero("PORDTO_MAXIMO", &A::pordto_maximo, Nulo::MenosUno).Defecto(Variant(-1.0))
          .Entero("ORDART", &A::ordart).Opcional().Defecto(Variant(1))
          .Logico("EXTRASAUTO", &A::extrasauto).Opcional().Defecto(Variant(true))
          .Flag("AFECTA_STOCK", &A::AFECTA_STOCK).Opcional().Defecto(Variant(true))
          .Flag("CANJEABLE", &A::CANJEABLE).Opcional()
          .Entero("PUNTOS_CANJE", &A::puntos_canje).Opcional()
          .Relacion("MARCA_", &A::Marca, &TMarca::MARCA_)
          .Texto("FORMULASTOCK", &A::formulastock).Opcional()
          .Logico("ARTWEB", &A::artweb)
          .Flag("ART_GASTOHOTEL", &A::art_gastohotel).Opcional()
          .Texto("FACTURABLE", &A::facturable).Opcional().Defecto(Variant("S"))
          .Texto("REGISTRO_MAPA", &A::REGISTRO_MAPA).Opcional()
          .Flag("IMPPARALELA", &A::IMPPARALELA).Opcional()
          .Flag("DENOMCOMUN", &A::DENOMCOMUN).Opcional()
          .Entero("TIEMPOPREPARACION", &A::TIEMPOPREPARACION).Opcional();
  return c;
}

// ---- record --------------------------------------------------------------------------------

void TArticulo::Clear() {
  Definicion().Reiniciar(*this);  // the columns, and the classification objects cleared
  Comentario.clear();
  ClearAlmacenes();
  // This list is separate from Almacenes and ClearAlmacenes does not reach it, so the remembered
  // stock of the previous article would stay without this line.
  almacenesConocidos_.clear();
  ClearCodigosBarras();
  ClearOfertas();
  ClearRefsProveedor();
  Propiedades->Clear();
  ClearDesgloses();
  Tasa.reset();
  OrdenEnviado = ComandaImpresa = ActCom = false;
  PosComensal = 0;
  ClearExtras();
  ClearGruposExtras();
  ImporteExtras = 0;
  ClearImpresoras();
  ClearMonitores();
  UdsConsumidas = 0;
  Cantidad = 1.0;
  ModoNumeracion = 0;
  DatoAuxiliar = 0;
  NumLinComanda = -1;
  // Marks the object as not yet stored. LoadFromDataSet sets the opposite, so after a Clear a
  // search that finds no row leaves the article still marked as new.
  Nuevo = true;
  Modificado = false;
  Cargado = false;
}

// Reads the row the data set already stands on; nothing here opens or moves it. The same row is
// handed to the unit, VAT and rate objects, so the query has to join their tables as SqlPerfil
// does. The result is true in every case that does not throw.
bool TArticulo::LoadFromDataSet(db::DataSet& d) {
  Definicion().Cargar(*this, d);
  if (Magnitud) Magnitud->LoadFromDataSet(d);
  if (Iva) Iva->LoadFromDataSet(d);
  // The purchase VAT has a loader of its own because the joined row carries the IVA table more
  // than once under the same column names, and the purchase columns must be told from the sale
  // ones.
  IvaCompra->LoadCompraFromDataSet(d);
  // The subfamily's family is the article's family when it has none of its own; otherwise the
  // family code read goes to the subfamily's family as well.
  if (Familia && SubFamilia) {
    // Once both point at one family object there is nothing left to copy. The last branch runs
    // only for a different object, and then changes its code alone.
    if (!SubFamilia->Familia)
      SubFamilia->Familia = Familia;
    else if (SubFamilia->Familia != Familia)
      SubFamilia->Familia->FAMILIA_ = Familia->FAMILIA_;
  }
  db::Field& color = d.FieldByName("COLORBOTON");
  // A NULL colour is kept apart from a stored number by its own marker instead of being read as an
  // integer.
  colorboton = color.IsNull() ? kColorSinColor : color.AsInteger();
  const std::string fuente = d.FieldByName("FONTNAME").AsString();
  if (fuente.empty()) {
    // Without a font name the other font columns are ignored: the button gets bold Arial and the
    // marker size, and keeps the colour it had, since Fuente.Color is read before the whole value
    // is replaced.
    Fuente = TFuenteBoton{"Arial", Fuente.Color, kTamanoSinFuente, TFuenteBoton::Negrita};
  } else {
    Fuente.Nombre = fuente;
    Fuente.Color = d.FieldByName("FONTCOLOR").AsInteger();
    Fuente.Tamano = d.FieldByName("FONTSIZE").AsInteger();
    db::Field& estilo = d.FieldByName("FONTSTYLE");
    // A named font with a NULL style gets 0, not the bold used when no font is named.
    Fuente.Estilo = estilo.IsNull() ? 0 : TFuenteBoton::EstiloDeColumna(estilo.AsInteger());
  }
  // The old rate goes first, so an article loaded again from a row whose TASA_ is NULL ends
  // without one instead of keeping the previous.
  Tasa.reset();
  if (!d.FieldByName("TASA_").IsNull()) {
    Tasa = std::make_unique<TTasa>();
    Tasa->LoadFromDataSet(d);
  }
  // The flags follow all the reads, so a column that throws does not newly mark the article as
  // loaded.
  Cargado = true;
  Nuevo = false;
  Modificado = false;
  return true;
}

// Takes over the data of another article and makes new child objects, so that later changes to the
// lists of one do not show in the other. The article's own barcodes, offers and supplier
// references are not handled here, nor are the flags Nuevo, Modificado and Cargado; CopiarCargado
// is the copy that brings the state along.
TArticulo& TArticulo::Assign(const TArticulo& a) {
  // Copying onto itself would otherwise reset Tasa and empty the lists before they were read as
  // the source.
  if (&a == this) return *this;
  Definicion().Copiar(*this, a);  // the columns, and the classification objects' content
  fechabaja = a.fechabaja;
  Comentario = a.Comentario;
  colorboton = a.colorboton;
  portasa = a.portasa;
  imptasa = a.imptasa;
  ctacontasaven = a.ctacontasaven;
  ctacontasacom = a.ctacontasacom;
  OrdenEnviado = a.OrdenEnviado;
  ComandaImpresa = a.ComandaImpresa;
  PosComensal = a.PosComensal;
  ActCom = a.ActCom;
  Propiedades->Assign(*a.Propiedades);
  // With false, warehouses whose stock is unknown are copied too; only RecordarAlmacenes filters
  // them out. Both lists get this article as owner.
  Almacenes = CopiasAlmacenes(a.Almacenes, this, false);
  almacenesConocidos_ = CopiasAlmacenes(a.almacenesConocidos_, this, false);
  // The copied breakdowns belong to this article, not to the source.
  Desgloses->Assign(*a.Desgloses);
  Desgloses->Articulo = this;
  for (auto& d : Desgloses->Lista) d->Articulo = this;
  Tasa.reset();
  if (a.Tasa) {
    Tasa = std::make_unique<TTasa>();
    Tasa->Assign(*a.Tasa);
  }
  CopiarLista(Extras, a.Extras);
  CopiarLista(GruposExtras, a.GruposExtras);
  // The stored figure is taken as it stands and not summed again from the copied extras, so a
  // difference between the two in the source is carried over.
  ImporteExtras = a.ImporteExtras;
  CopiarLista(Impresoras, a.Impresoras);
  CopiarLista(Monitores, a.Monitores);
  CopiarLista(Alergenos, a.Alergenos);
  Cantidad = a.Cantidad;
  UdsConsumidas = a.UdsConsumidas;
  ModoNumeracion = a.ModoNumeracion;
  DatoAuxiliar = a.DatoAuxiliar;
  NumLinComanda = a.NumLinComanda;
  return *this;
}

// Leaves this article as a load of the same row would, but takes the data from an article already
// loaded and needs no query. Columns come first, then classification, rate, properties and
// breakdowns, with the state at the end. Lists that SelectPerfil does not read, such as extras,
// printers and warehouses, keep what they had.
TArticulo& TArticulo::CopiarCargado(const TArticulo& a) {
  if (&a == this) return *this;
  // The columns; of the relation columns a load sets only the object's code (the unit and VAT
  // rates are read whole just below).
  Definicion().Copiar(*this, a, false);
  if (Magnitud && a.Magnitud) {
    CopiarConEstado(*Magnitud, *a.Magnitud);
  }
  if (Iva && a.Iva) {
    CopiarConEstado(*Iva, *a.Iva);
  }
  // Asks first whether the source ever created its purchase VAT. When it did not, the second test
  // is skipped and this article's own holder is not touched either.
  if (a.IvaCompra.Creado() && IvaCompra) {
    CopiarConEstado(*IvaCompra, *a.IvaCompra);
  }
  if (SubFamilia && a.SubFamilia) SubFamilia->SUBFAMILIA_ = a.SubFamilia->SUBFAMILIA_;
  if (Familia && a.Familia) Familia->FAMILIA_ = a.Familia->FAMILIA_;
  // The same linking as after a load. The codes above were copied into this article's own objects,
  // and CodigoFamiliaSubFamilia, which the child rows use, reads the family through the subfamily.
  if (Familia && SubFamilia) {
    if (!SubFamilia->Familia)
      SubFamilia->Familia = Familia;
    else if (SubFamilia->Familia != Familia)
      SubFamilia->Familia->FAMILIA_ = Familia->FAMILIA_;
  }
  // Existente can give null, as in CodigoProveedor; there is then no supplier code to copy.
  if (const TProveedor* p = a.Proveedor.Existente())
    if (TProveedor* propio = Proveedor.get()) propio->PROVEEDOR_ = p->PROVEEDOR_;
  if (a.Marca.Creado() && Marca) Marca->MARCA_ = a.Marca->MARCA_;
  colorboton = a.colorboton;
  Fuente = a.Fuente;
  Tasa.reset();
  if (a.Tasa) {
    Tasa = std::make_unique<TTasa>();
    CopiarConEstado(*Tasa, *a.Tasa);
    // The state of the rate's two VAT objects is copied one by one, and only where both articles
    // have the object.
    if (Tasa->IvaVenta && a.Tasa->IvaVenta) Tasa->IvaVenta->CopiarEstado(*a.Tasa->IvaVenta);
    if (Tasa->IvaCompra && a.Tasa->IvaCompra) Tasa->IvaCompra->CopiarEstado(*a.Tasa->IvaCompra);
  }
  Propiedades->Assign(*a.Propiedades);
  // Pairs the properties by position: the loop runs over this list and uses the same index in the
  // source, so it relies on Assign having left equal length and order.
  for (size_t i = 0; i < Propiedades->Lista.size(); ++i) Propiedades->Lista[i]->CopiarEstado(*a.Propiedades->Lista[i]);
  // The breakdowns, their values' own properties, stock and barcodes belong to this article.
  Desgloses->Assign(*a.Desgloses);
  Desgloses->Articulo = this;
  // Breakdowns are paired by position too: number i here is the copy of number i there.
  for (size_t i = 0; i < Desgloses->Lista.size(); ++i) {
    TDesglose& d = *Desgloses->Lista[i];
    const TDesglose& origen = *a.Desgloses->Lista[i];
    d.Articulo = this;
    d.CopiarEstado(origen);
    // Barcodes that Assign may have brought are dropped and rebuilt field by field, because their
    // pointers have to be redirected below.
    d.ClearCodigosBarras();
    for (const auto& c : origen.CodigosBarras) {
      TCodigoBarras& copia = *d.CodigosBarras.emplace_back(std::make_unique<TCodigoBarras>());
      copia.codigo_ = c->codigo_;
      copia.tipo = c->tipo;
      copia.ArticuloEncontrado = c->ArticuloEncontrado;
      copia.DesgloseEncontrado = c->DesgloseEncontrado;
      // A barcode pointing at its own source breakdown, or at the source article, is turned to the
      // copy. A pointer to anything else is kept as it is, so its target has to outlive this
      // article's use of it.
      copia.Desglose = c->Desglose == &origen ? &d : c->Desglose;
      copia.Articulo = c->Articulo == &a ? this : c->Articulo;
    }
  }
  CopiarEstado(a);  // the flags and the attached files
  return *this;
}

// ---- classification the child rows copy ---------------------------------------------------

std::string TArticulo::CodigoMagnitud() const { return Magnitud ? Magnitud->MAGNITUD_ : std::string(); }
// -1 stands for no VAT object; ClaveIvaONulo binds it as NULL.
int TArticulo::CodigoIva() const { return Iva ? Iva->IVA_ : -1; }
// An empty code stands for no subfamily, and TextoONulo turns it into NULL when it is bound.
std::string TArticulo::CodigoSubFamilia() const {
  return SubFamilia ? SubFamilia->SUBFAMILIA_ : std::string();
}
// Goes through the subfamily and not through Familia: without a subfamily the result is empty even
// when the article has a family.
std::string TArticulo::CodigoFamiliaSubFamilia() const {
  return SubFamilia && SubFamilia->Familia ? SubFamilia->Familia->FAMILIA_ : std::string();
}
// A supplier or brand nobody has reached yet is still the empty one: its code is empty.
std::string TArticulo::CodigoProveedor() const {
  const TProveedor* p = Proveedor.Existente();
  return p ? p->PROVEEDOR_ : std::string();
}
std::string TArticulo::CodigoMarca() const { return Marca.Creado() ? Marca->MARCA_ : std::string(); }

namespace {
// A statement without a parameter of this name is left alone, so the same binder serves texts that
// use only some of the classification columns. Empty text becomes NULL.
void TextoONulo(db::SqlCommand& c, const char* nombre, const std::string& v) {
  if (db::Param* p = c.FindParam(nombre)) {
    if (v.empty())
      p->SetNull();
    else
      p->SetString(v);
  }
}
// Skips a missing parameter like TextoONulo. Keys count from 1 up: 3 is bound as 3, while 0 and -1
// are bound as NULL.
void ClaveIvaONulo(db::SqlCommand& c, const char* nombre, int v) {
  if (db::Param* p = c.FindParam(nombre)) {
    if (v > 0)
      p->SetInteger(v);
    else
      p->SetNull();
  }
}
}  // namespace

// Fills the classification parameters of a child row's statement where it has them. It neither
// prepares nor runs the statement, so the caller binds the rest and executes it.
void TArticulo::EnlazarClasificacion(db::SqlCommand& c) const {
  TextoONulo(c, "magnitud_", CodigoMagnitud());
  ClaveIvaONulo(c, "iva_", CodigoIva());
  TextoONulo(c, "subfamilia_", CodigoSubFamilia());
  TextoONulo(c, "familia_", CodigoFamiliaSubFamilia());
}

// The counterpart that sets the classification to NULL. It works on the same names as
// EnlazarClasificacion, so a column added to one belongs in the other as well.
void TArticulo::EnlazarSinClasificacion(db::SqlCommand& c) {
  for (const char* p : {"magnitud_", "iva_", "subfamilia_", "familia_"})
    if (db::Param* param = c.FindParam(p)) param->SetNull();
}

// ---- relations -----------------------------------------------------------------------------

namespace {
// The text AddSqlPerfil adds, its lines joined as AddSql joins them.
std::string SqlPerfil(std::string_view columnasExtra, std::string_view columnasArticulo) {
  // Group and position come from the profile's row in ART_PERFIL and fall back on the article's
  // own: a profile position of 7 over an article position of 2 gives 7, and no profile row gives
  // 2. The profile is tested in the join, not in a WHERE, so an article without a row for it is
  // still returned; the other left joins do the same for a missing VAT, unit or rate.
  return "SELECT COALESCE(AP.GRUPO_,A.GRUPO_) AS GRUPO_,COALESCE(AP.POSICION,A.POSICION) AS POSICION, " +
         std::string(columnasArticulo) + ",I.*,IC.*,M.*,T.*,ICT.*,IVT.*" + std::string(columnasExtra) +
         "\nFROM ARTICULO A"
         "\nLEFT OUTER JOIN IVA I ON A.IVA_=I.IVA_ "
         "\nLEFT OUTER JOIN IVA IC ON A.IVACOMPRA_=IC.IVA_ "
         "\nLEFT OUTER JOIN magnitud m on a.magnitud_ = m. magnitud_ "
         "\nLEFT OUTER JOIN TASAS T ON T.TASA_=A.TASA_ "
         "\nLEFT OUTER JOIN IVA ICT ON ICT.IVA_=T.IVACOMPRA_TASA_ "
         "\nLEFT OUTER JOIN IVA IVT ON IVT.IVA_=T.IVAVENTA_TASA_ "
         "\nLEFT OUTER JOIN ART_PERFIL AP ON A.ARTICULO_=AP.ARTICULO_ AND AP.PERFIL_=:PERFIL_";
}
}  // namespace

// The caller adds its WHERE and ORDER BY after this text and has to bind :PERFIL_, which the last
// join uses.
void TArticulo::AddSqlPerfil(db::SqlCommand& q, std::string_view columnasExtra, std::string_view columnasArticulo) {
  q.AddSql(SqlPerfil(columnasExtra, columnasArticulo));
}

// Searches by code, or by name when only a name is set, and returns the number of rows found while
// loading just the first. The name search ignores case and can match several articles, which the
// count reveals. With 0 rows the article and its flags stay as they were.
int TArticulo::SelectPerfil(db::Query& q, bool soloGuardados) {
  static const std::string kPorCodigo = SqlPerfil({}, "A.*") + "\nWHERE A.articulo_ = :articulo_";
  static const std::string kPorNombre = SqlPerfil({}, "A.*") + "\nWHERE UPPER(nombre) = UPPER(:nombre)";
  q.Close();
  // An article with neither code nor name is searched by its empty code, not by an empty name.
  const bool porCodigo = !articulo_.empty() || nombre.empty();
  q.SetSql(porCodigo ? kPorCodigo : kPorNombre);
  q.SetRepeatable();
  if (porCodigo)
    q.ParamByName("articulo_").SetString(Utf8Left(articulo_, 14));
  else
    q.ParamByName("nombre").SetString(Utf8Left(nombre, 60));
  // Bound in both cases, as both texts hold the profile join. SavePerfil and SelectPerfiles cut
  // the profile to the same 10 characters; a different cut here would miss the rows stored there.
  q.ParamByName("PERFIL_").SetString(Utf8Left(PerfilTerminal, 10));
  if (!q.Prepared()) q.Prepare();
  q.Open();
  // Kept in a variable because q is used again below for other reads, while the result is the
  // number of article rows.
  const int count = q.RecordCount();
  if (count > 0) {
    q.First();
    LoadFromDataSet(q);
    // Puts a new text on the same query, so the article's row is gone from here on;
    // LoadFromDataSet has to come before it.
    LoadPropiedades(q);
    // An article whose breakdowns cannot be built is still the article: it loads with the
    // breakdowns read so far.
    try {
      Desgloses->Generar(q, soloGuardados);
    } catch (const std::exception&) {
    }
    Ficheros->Load(q);
    // Set once more after the child loads, so the article ends as loaded and unchanged whatever
    // they did to the flags.
    Cargado = true;
    Nuevo = false;
    Modificado = false;
  }
  q.Close();
  return count;
}

namespace {
// The codes one read of SelectPerfiles binds at most, and the places a read of `n` codes binds:
// up to 4 exactly (a set menu's few dishes), else 8, the places left over taking the last code
// again; so each read has few texts and the attachment keeps one prepared statement of each.
constexpr size_t kCodigosPorLecturaPerfiles = 8;
// With 3 codes left the text has 3 places, with 5 it has 8, and with 20 it has 8 as well, of which
// one read takes the first 8 codes. Callers pass at least 1.
size_t PlazasPerfiles(size_t n) { return n <= 4 ? n : kCodigosPorLecturaPerfiles; }

// " IN (:CODIGO0,...)" over `plazas` codes.
std::string EnCodigosPerfiles(size_t plazas) {
  // For 2 places the result is " IN (:CODIGO0,:CODIGO1)". The numbering from 0 must match the
  // names LeerPerfilesPorCodigos binds.
  std::string en = " IN (";
  for (size_t i = 0; i < plazas; ++i) en += (i ? ",:CODIGO" : ":CODIGO") + std::to_string(i);
  return en + ")";
}

// Two codes name the same row when they differ only in trailing spaces, as the server compares
// the key column.
std::string ClavePerfiles(std::string_view codigo) {
  // Both the codes asked for and the codes read back go through this, so "A1" and "A1  " meet
  // under one key. Leading spaces still count.
  return std::string(text::TrimRight(codigo, text::Blanks::Space));
}

// Runs the read `sql(plazas)` gives (repeatable) over `codigos`, kCodigosPorLecturaPerfiles of them at
// most at a time, `perfil` bound as ":PERFIL_" when given, and hands every row to `fila`.
template <class S, class F>
void LeerPerfilesPorCodigos(db::Query& q, const S& sql, const std::vector<std::string>& codigos, const std::string* perfil,
                    F fila) {
  // With 10 codes the first read takes codes 0 to 7, and the second, with 2 left, uses the text
  // with 2 places. An empty list runs no read at all.
  for (size_t desde = 0; desde < codigos.size(); desde += kCodigosPorLecturaPerfiles) {
    const size_t plazas = PlazasPerfiles(codigos.size() - desde);
    q.Close();
    q.SetSql(sql(plazas));
    q.SetRepeatable();
    // With 5 codes there are 8 places: 0 to 4 take their own code and 5 to 7 take code 4 again
    // through the min. A value repeated in an IN list does not return its row twice.
    for (size_t i = 0; i < plazas; ++i)
      q.ParamByName("CODIGO" + std::to_string(i)).SetString(codigos[std::min(desde + i, codigos.size() - 1)]);
    if (perfil) q.ParamByName("PERFIL_").SetString(*perfil);
    if (!q.Prepared()) q.Prepare();
    q.Open();
    const int count = q.RecordCount();
    // The callback runs while q stands on the row, so it must not use q for another read, or the
    // walk would lose its place.
    for (q.First(); count > 0 && !q.Eof(); q.Next()) fila(q);
    q.Close();
  }
}

// The texts of one kind of read, one for each number of places.
class TextosPerfiles {
 public:
  TextosPerfiles(const std::string& antes, const std::string& despues) {
    // The number of places is itself the index, so the array has one slot more than the maximum
    // and slot 0 stays empty. Asking for more than 8 would run past the array, as the access
    // checks no bounds.
    for (size_t plazas = 1; plazas <= kCodigosPorLecturaPerfiles; ++plazas)
      textos_[plazas] = antes + EnCodigosPerfiles(plazas) + despues;
  }
  const std::string& operator()(size_t plazas) const { return textos_[plazas]; }

 private:
  std::array<std::string, kCodigosPorLecturaPerfiles + 1> textos_;
};
}  // namespace

// Gives each article what SelectPerfil would, with its row count at the same index in the result.
// Rows, properties and files are read for up to 8 codes at a time, while the breakdowns are still
// built article by article. Articles searched by name, or with a profile other than the batch's,
// go through SelectPerfil on their own. The pointers must not be null.
std::vector<int> TArticulo::SelectPerfiles(db::Query& q, const std::vector<TArticulo*>& articulos,
                                           bool soloGuardados) {
  static const TextosPerfiles kPerfiles(SqlPerfil({}, "A.*") + "\nWHERE A.ARTICULO_", "\nORDER BY A.ARTICULO_");
  // Each article's properties in the order of its own load, article after article.
  static const TextosPerfiles kPropiedades(
      "SELECT AP.ARTICULO_ AS ARTICULO_DE_PROPIEDAD, P.PROPIEDAD_, P.NOMBRE, P.DESCRIPCION, P.VALORESVARIABLES, "
      "P.VALORESDINAMICOS, P.VALORESNUMERICOS, P.VALORESFECHA, P.VALORESFECHACAD, P.IMAGEN, P.CONTADOR_GA, "
      "P.MASCARA_GA, P.NUMDIGITCONTADOR\nFROM ARTICULO A JOIN ART_PROP AP ON A.ARTICULO_=AP.ARTICULO_ JOIN "
      "PROPIEDAD P ON AP.PROPIEDAD_=P.PROPIEDAD_\nWHERE AP.ARTICULO_",
      "\nORDER BY AP.ARTICULO_ ASC, P.PROPIEDAD_ ASC");
  // An article's own read of its files names no order and so gets them in storage order, the
  // order of their row keys: the same order here, article after article.
  static const TextosPerfiles kFicheros(
      "SELECT F.ARTICULO_ AS ARTICULO_DE_FICHERO, F.PATH, F.DESCRIPCION, F.DOCUMENTO, F.FECHA\nFROM "
      "FICHERO_ARTICULO F\nWHERE F.ARTICULO_",
      "\nORDER BY F.ARTICULO_ ASC, F.RDB$DB_KEY ASC");

  std::vector<int> cuentas(articulos.size(), 0);
  // Tells batch articles from those loaded alone; cuentas cannot, because both kinds write their
  // count there.
  std::vector<bool> enLote(articulos.size(), false);
  // The articles read together, by the key the server compares, and one code bound for each key.
  std::multimap<std::string, size_t> juntos;
  std::vector<std::string> codigos;
  std::string perfil;
  for (size_t i = 0; i < articulos.size(); ++i) {
    TArticulo& a = *articulos[i];
    const std::string suPerfil = Utf8Left(a.PerfilTerminal, 10);
    const bool porCodigo = !a.articulo_.empty() || a.nombre.empty();
    // The first article searched by code sets the profile of the batch, since one read binds a
    // single :PERFIL_. With profiles A, B, A the first and third are read together and the second
    // alone.
    if (juntos.empty() && porCodigo) perfil = suPerfil;
    if (!porCodigo || suPerfil != perfil) {
      cuentas[i] = a.SelectPerfil(q, soloGuardados);
      continue;
    }
    std::string codigo = Utf8Left(a.articulo_, 14);
    std::string clave = ClavePerfiles(codigo);
    // Codes with the same key are bound once, while juntos keeps an entry for each article, so two
    // articles with the same code share one read. The key is computed before the code is moved
    // away.
    if (juntos.find(clave) == juntos.end()) codigos.push_back(std::move(codigo));
    juntos.emplace(std::move(clave), i);
    enLote[i] = true;
  }
  if (codigos.empty()) return cuentas;

  // Each article of a key takes the first row of that key, as its own load does, and counts them.
  LeerPerfilesPorCodigos(q, kPerfiles, codigos, &perfil, [&](db::Query& fila) {
    // The code comes back as stored, and the trimmed key leads to the articles that asked for it.
    // Only the first row loads them, because the count is tested before it is raised; further rows
    // of the key just add to it.
    const auto [desde, hasta] = juntos.equal_range(ClavePerfiles(fila.FieldByName("ARTICULO_").AsString()));
    for (auto it = desde; it != hasta; ++it)
      if (cuentas[it->second]++ == 0) articulos[it->second]->LoadFromDataSet(fila);
  });
  std::vector<std::string> hallados;
  for (const std::string& codigo : codigos) {
    // One article of the key is enough to look at, as each row raised the count of all its
    // articles alike. The search cannot fail, since every bound code had its key put in juntos.
    const auto it = juntos.find(ClavePerfiles(codigo));
    if (cuentas[it->second] > 0) hallados.push_back(codigo);
  }
  if (hallados.empty()) return cuentas;
  // What a read of the key's rows gives to each article of that key that was found.
  auto aCadaUno = [&](const std::string& codigo, const auto& dar) {
    // The code may be a bound one or one read from a row, so it is trimmed to the key here again.
    const auto [desde, hasta] = juntos.equal_range(ClavePerfiles(codigo));
    for (auto it = desde; it != hasta; ++it)
      if (cuentas[it->second] > 0) dar(*articulos[it->second]);
  };

  // Emptied before the read and not during it: an article without properties gets no row and would
  // otherwise keep those of an earlier load. The files below are cleared ahead for the same
  // reason.
  for (const std::string& codigo : hallados) aCadaUno(codigo, [](TArticulo& a) { a.Propiedades->Clear(); });
  LeerPerfilesPorCodigos(q, kPropiedades, hallados, nullptr, [&](db::Query& fila) {
    // The aliased column names the article a row belongs to. Each article of that key gets a
    // property object of its own from the row, so none is shared.
    aCadaUno(fila.FieldByName("ARTICULO_DE_PROPIEDAD").AsString(), [&](TArticulo& a) {
      a.Propiedades->Lista.emplace_back(std::make_unique<TPropiedad>())->LoadFromDataSet(fila);
    });
  });
  for (const std::string& codigo : hallados) aCadaUno(codigo, [](TArticulo& a) { a.Ficheros->Clear(); });
  LeerPerfilesPorCodigos(q, kFicheros, hallados, nullptr, [&](db::Query& fila) {
    aCadaUno(fila.FieldByName("ARTICULO_DE_FICHERO").AsString(), [&](TArticulo& a) { a.Ficheros->AddFila(fila); });
  });
  // The breakdowns need a loop of their own: Generar is handed q, which must not be disturbed
  // while the batch reads walk their rows. They also follow the properties, as in SelectPerfil.
  for (size_t i = 0; i < articulos.size(); ++i) {
    TArticulo& a = *articulos[i];
    // An article loaded alone already has its breakdowns, and one that was not found must stay
    // untouched.
    if (!enLote[i] || cuentas[i] == 0) continue;
    // As in SelectPerfil: the breakdowns read so far when they cannot all be built.
    try {
      a.Desgloses->Generar(q, soloGuardados);
    } catch (const std::exception&) {
    }
    a.Cargado = true;
    a.Nuevo = false;
    a.Modificado = false;
  }
  return cuentas;
}

// More than a test: when the code is found, articulo_ and nombre are overwritten with the stored
// values. Without a row both stay as they were.
bool TArticulo::Exists(db::Query& q) {
  return Proteger<Errores::Existe>("Existe - %s\n\n", false, [&] {
    q.Close();
    q.SetSql("SELECT articulo_,nombre FROM ARTICULO WHERE articulo_ = :articulo_");
    q.ParamByName("articulo_").SetString(articulo_);
    q.Open();
    const bool found = q.RecordCount() > 0;
    if (found) {
      q.First();
      articulo_ = q.FieldByName("articulo_").AsString();
      nombre = q.FieldByName("nombre").AsString();
    }
    q.Close();
    return found;
  });
}

// Stores the group and position in one of three ways. A profile with a group gets its own row in
// ART_PERFIL; a profile with a blank group loses that row, so reads through SqlPerfil fall back on
// the article's place; without a profile the place is written to ARTICULO itself.
int TArticulo::SavePerfil(db::Statement& s) {
  s.Close();
  if (!PerfilTerminal.empty()) {
    if (!text::IsBlankText(grupo_, text::Blanks::Control)) {
      // puerta-segura: the article's place on a profile's screen, stored with it by its editor alone
      s.SetSql("UPDATE OR INSERT INTO ART_PERFIL (PERFIL_,ARTICULO_,GRUPO_,POSICION) VALUES (:PERFIL_,:ARTICULO_,:GRUPO_,:POSICION) MATCHING (PERFIL_,ARTICULO_);");
      s.ParamByName("GRUPO_").SetString(grupo_);
      s.ParamByName("POSICION").SetInteger(posicion);
    } else {
      // puerta-segura: the article's place on a profile's screen, stored with it by its editor alone
      s.SetSql("DELETE FROM ART_PERFIL WHERE PERFIL_=:PERFIL_ AND ARTICULO_=:ARTICULO_;");
    }
    // Serves both profile texts above; the text without a profile has no such parameter, so this
    // cannot move below the branches.
    s.ParamByName("PERFIL_").SetString(Utf8Left(PerfilTerminal, 10));
  } else {
    // puerta-segura: the article's place on a profile's screen, stored with it by its editor alone
    s.SetSql("UPDATE ARTICULO SET POSICION=:POSICION, GRUPO_=:GRUPO_ WHERE ARTICULO_=:ARTICULO_");
    s.ParamByName("POSICION").SetInteger(posicion);
    if (grupo_.empty())
      s.ParamByName("GRUPO_").SetNull();
    else
      s.ParamByName("GRUPO_").SetString(grupo_);
  }
  s.ParamByName("ARTICULO_").SetString(articulo_);
  return db::ExecuteAndClose(s);
}

namespace {
// Runs `q` (its SQL set, ":ARTICULO_" bound) and hands every row to `fila`; the row count.
template <class F>
int CargarFilas(db::Query& q, F fila) {
  // The count is taken while the query is open, because it is closed before the return. As in the
  // batch reads, the callback must not use q itself.
  q.Open();
  const int count = q.RecordCount();
  for (q.First(); count > 0 && !q.Eof(); q.Next()) fila(q);
  q.Close();
  return count;
}
// Leaves q closed with its text and article code set, ready for CargarFilas. The lines given must
// contain :ARTICULO_, the one parameter bound here.
void PrepararConsulta(db::Query& q, std::initializer_list<const char*> lineas, const std::string& articulo) {
  q.Close();
  q.ClearSql();
  for (const char* l : lineas) q.AddSql(l);
  q.SetRepeatable();
  q.ParamByName("ARTICULO_").SetString(articulo);
}
}  // namespace

// A limit that is NULL for the article takes the group's own: with MINEXTRAS NULL and a group
// MINIMO of 1 the row gives 1. The list keeps the order of ORDENEXTRA.
int TArticulo::LoadGruposExtras(db::Query& q) {
  ClearGruposExtras();
  PrepararConsulta(q,
                   {"SELECT AG.GRUPOEXTRA_, AG.ARTICULO_, AG.ORDENEXTRA, COALESCE (AG.MINEXTRAS, G.MINIMO) AS MINEXTRAS, COALESCE (AG.MAXEXTRAS, G.MAXIMO) AS MAXEXTRAS, G.DESCGRUPOEXTRA",
                    "FROM ARTGRUPOEXTRA AG JOIN GRUPOEXTRA G ON AG.GRUPOEXTRA_=G.GRUPOEXTRA_",
                    "WHERE AG.ARTICULO_ = :ARTICULO_", "ORDER BY AG.ORDENEXTRA ASC;"},
                   articulo_);
  return CargarFilas(q, [&](db::Query& r) {
    GruposExtras.emplace_back(std::make_unique<TGrupoExtraArticulo>())->LoadFromDataSet(r);
  });
}

// Clears first, so a second call does not double the list. The inner join drops a link whose
// monitor has no row in MONITORCOCINA.
int TArticulo::LoadMonitores(db::Query& q) {
  ClearMonitores();
  PrepararConsulta(q,
                   {"SELECT M.*", "FROM ARTMONITOR AM JOIN MONITORCOCINA M ON AM.CODMON_=M.CODMON_",
                    "WHERE AM.ARTICULO_ = :ARTICULO_", "ORDER BY M.CODMON_ ASC;"},
                   articulo_);
  return CargarFilas(q, [&](db::Query& r) {
    Monitores.emplace_back(std::make_unique<TMonitorCocina>())->LoadFromDataSet(r);
  });
}

// The columns and their order must match the property read in SelectPerfiles, since the rows of
// both go to TPropiedad::LoadFromDataSet and the results are meant to be alike.
int TArticulo::LoadPropiedades(db::Query& q) {
  Propiedades->Clear();
  PrepararConsulta(q,
                   {"SELECT P.PROPIEDAD_, P.NOMBRE, P.DESCRIPCION, P.VALORESVARIABLES, P.VALORESDINAMICOS, P.VALORESNUMERICOS, P.VALORESFECHA, P.VALORESFECHACAD, P.IMAGEN, P.CONTADOR_GA, P.MASCARA_GA, P.NUMDIGITCONTADOR",
                    "FROM ARTICULO A JOIN ART_PROP AP ON A.ARTICULO_=AP.ARTICULO_ JOIN PROPIEDAD P ON AP.PROPIEDAD_=P.PROPIEDAD_ ",
                    "WHERE AP.ARTICULO_ = :ARTICULO_", "ORDER BY P.PROPIEDAD_ ASC;"},
                   articulo_);
  return CargarFilas(q, [&](db::Query& r) {
    Propiedades->Lista.emplace_back(std::make_unique<TPropiedad>())->LoadFromDataSet(r);
  });
}

// SelectPerfil does not read the allergens, so a caller that needs them asks for them here after
// the article's code is known.
int TArticulo::LoadAlergenos(db::Query& q) {
  ClearAlergenos();
  PrepararConsulta(q,
                   {"SELECT A.*", "FROM ARTALER AA JOIN ALERGENO A ON AA.CODALER_=A.CODALER_",
                    "WHERE AA.ARTICULO_ = :ARTICULO_", "ORDER BY A.CODALER_ ASC;"},
                   articulo_);
  return CargarFilas(q, [&](db::Query& r) {
    Alergenos.emplace_back(std::make_unique<TAlergeno>())->LoadFromDataSet(r);
  });
}

// The join puts the warehouse's data and the article's ARTALMACEN data in one row, so a warehouse
// without a link to this article is not listed.
int TArticulo::LoadAlmacenes(db::Query& q) {
  ClearAlmacenes();
  q.Close();
  q.SetSql("SELECT * FROM ALMACEN A, ARTALMACEN AA WHERE AA.ARTICULO_ = :articulo_ AND A.ALMACEN_ = AA.ALMACEN_ ORDER BY A.ALMACEN_ ASC;");
  q.ParamByName("articulo_").SetString(articulo_);
  const int filas = CargarFilas(q, [&](db::Query& r) {
    auto al = std::make_unique<TAlmacen>();
    al->SetCodigo(r.FieldByName("almacen_").AsString());
    al->SetNombre(r.FieldByName("nombre").AsString());
    al->SetDireccion(r.FieldByName("direccion").AsString());
    al->SetPoblacion(r.FieldByName("poblacion").AsString());
    al->SetCPostal(r.FieldByName("cpostal").AsString());
    al->SetProvincia(r.FieldByName("provincia").AsString());
    al->SetPais(r.FieldByName("pais").AsString());
    al->SetTelefono1(r.FieldByName("telefono1").AsString());
    al->SetTelefono2(r.FieldByName("telefono2").AsString());
    al->SetFax(r.FieldByName("fax").AsString());
    al->SetEmail(r.FieldByName("email").AsString());
    // Takes the stock from the same joined row, so it has to run while r still stands on it.
    al->CargarStock(r);
    al->SetArticulo(this);
    Almacenes.push_back(std::move(al));
  });
  // Runs once the list is complete and keeps separate copies, so later changes to Almacenes do not
  // reach the stock as it was read.
  RecordarAlmacenes();
  return filas;
}

// The true leaves out warehouses whose stock is not known. Calling it again replaces the earlier
// copies.
void TArticulo::RecordarAlmacenes() { almacenesConocidos_ = CopiasAlmacenes(Almacenes, this, true); }

// Runs one INSERT for each element; the article code is bound here and enlazar binds the rest. An
// empty list runs nothing and returns 0. It removes no earlier rows and handles no transaction, so
// when one element throws, the rows already inserted are left to the caller.
template <class L, class F>
int TArticulo::InsertarLista(db::Statement& s, const char* sql, const L& lista, F enlazar) {
  int n = 0;
  for (const auto& e : lista) {
    s.Close();
    s.SetSql(sql);
    s.ParamByName("ARTICULO_").SetString(articulo_);
    enlazar(s, *e);
    s.ExecQuery();
    ++n;
  }
  s.Close();
  return n;
}

int TArticulo::InsertGruposExtras(db::Statement& s) {
  return InsertarLista(s, "INSERT INTO ARTGRUPOEXTRA (GRUPOEXTRA_, ARTICULO_, ORDENEXTRA, MINEXTRAS, MAXEXTRAS) VALUES (:GRUPOEXTRA_, :ARTICULO_, :ORDENEXTRA, :MINEXTRAS, :MAXEXTRAS)",
                       GruposExtras, [](db::Statement& st, const TGrupoExtraArticulo& g) {
                         st.ParamByName("GRUPOEXTRA_").SetString(g.GRUPOEXTRA_);
                         st.ParamByName("ORDENEXTRA").SetInteger(g.ORDENEXTRA);
                         // 0 is stored as NULL, meaning no limit of the article's own;
                         // LoadGruposExtras then gives the group's limit, so 0 over a group
                         // minimum of 2 reads back as 2.
                         st.ParamByName("MINEXTRAS").Set(g.MINEXTRAS == 0 ? Variant::Null() : Variant(g.MINEXTRAS));
                         st.ParamByName("MAXEXTRAS").Set(g.MAXEXTRAS == 0 ? Variant::Null() : Variant(g.MAXEXTRAS));
                       });
}

// Writes only the links, in list order; nothing of a printer but its code is used.
int TArticulo::InsertImpresoras(db::Statement& s) {
  return InsertarLista(s, "INSERT INTO ARTIMPRE (ARTICULO_, CODIMPRE_) VALUES (:ARTICULO_, :CODIMPRE_)", Impresoras,
                       [](db::Statement& st, const TImpresora& i) { st.ParamByName("CODIMPRE_").SetString(i.Codigo); });
}

int TArticulo::InsertMonitores(db::Statement& s) {
  return InsertarLista(s, "INSERT INTO ARTMONITOR(ARTICULO_, CODMON_) VALUES (:ARTICULO_, :CODMON_)", Monitores,
                       [](db::Statement& st, const TMonitorCocina& m) { st.ParamByName("CODMON_").SetString(m.Codigo); });
}

int TArticulo::InsertAlergenos(db::Statement& s) {
  return InsertarLista(s, "INSERT INTO ARTALER(ARTICULO_, CODALER_) VALUES (:ARTICULO_, :CODALER_)", Alergenos,
                       [](db::Statement& st, const TAlergeno& a) { st.ParamByName("CODALER_").SetString(a.Codigo); });
}

// The text names :articulo_ in lower case while InsertarLista binds ARTICULO_, so this relies on
// parameter names being matched without regard to case.
int TArticulo::InsertPropiedades(db::Statement& s) {
  return InsertarLista(s, "INSERT INTO ART_PROP (articulo_, propiedad_) VALUES (:articulo_, :propiedad_)",
                       Propiedades->Lista,
                       [](db::Statement& st, const TPropiedad& p) { st.ParamByName("propiedad_").SetString(p.PROPIEDAD_); });
}

// Shared by the Delete methods. The article code is the only filter, so one call removes all the
// article's rows in that table, and the lists in memory are left as they are.
int TArticulo::EjecutarPorArticulo(db::Statement& s, const char* sql) {
  s.Close();
  s.SetSql(sql);
  s.ParamByName("ARTICULO_").SetString(articulo_);
  return db::ExecuteAndClose(s);
}

// When a list is rewritten this goes before its insert method, which adds rows without removing
// the old ones.
int TArticulo::DeleteGruposExtras(db::Statement& s) {
  // puerta-segura: one of its owner's own lists, rewritten whole with it by its editor; nothing else writes it
  return EjecutarPorArticulo(s, "DELETE FROM ARTGRUPOEXTRA WHERE ARTICULO_ = :ARTICULO_");
}
int TArticulo::DeleteImpresoras(db::Statement& s) {
  // puerta-segura: one of its owner's own lists, rewritten whole with it by its editor; nothing else writes it
  return EjecutarPorArticulo(s, "DELETE FROM ARTIMPRE WHERE ARTICULO_ = :ARTICULO_");
}
int TArticulo::DeleteMonitores(db::Statement& s) {
  // puerta-segura: one of its owner's own lists, rewritten whole with it by its editor; nothing else writes it
  return EjecutarPorArticulo(s, "DELETE FROM ARTMONITOR WHERE ARTICULO_ = :ARTICULO_");
}
int TArticulo::DeletePropiedades(db::Statement& s) {
  // puerta-segura: one of its owner's own lists, rewritten whole with it by its editor; nothing else writes it
  return EjecutarPorArticulo(s, "DELETE FROM ART_PROP WHERE ARTICULO_ = :ARTICULO_");
}
int TArticulo::DeleteAlergenos(db::Statement& s) {
  // puerta-segura: one of its owner's own lists, rewritten whole with it by its editor; nothing else writes it
  return EjecutarPorArticulo(s, "DELETE FROM ARTALER WHERE ARTICULO_ = :ARTICULO_");
}

// Asks only whether the article's code is also a key of COMBINADO; the article itself does not
// change.
bool TArticulo::EsCombinado(db::Query& q) {
  q.Close();
  q.SetSql("SELECT COMBINADO_ FROM COMBINADO WHERE COMBINADO_ = :articulo_");
  q.SetRepeatable();
  q.ParamByName("articulo_").SetString(articulo_);
  return db::AnyRow(q);
}

// Asks the database and not the Almacenes list, so the answer does not depend on LoadAlmacenes
// having run.
bool TArticulo::ExistsEnAlmacen(db::Query& q, const std::string& almacen) {
  q.Close();
  q.SetSql("SELECT articulo_ FROM ARTALMACEN AA WHERE AA.ARTICULO_ = :articulo_ AND AA.ALMACEN_ = :almacen_");
  q.ParamByName("articulo_").SetString(articulo_);
  q.ParamByName("almacen_").SetString(almacen);
  return db::AnyRow(q);
}

// Refreshes this one flag and returns it. An unknown article, NULL or anything but "S" gives
// false, although the column's default in Definicion is true.
bool TArticulo::LoadAfectaStock(db::Query& q) {
  q.Close();
  q.SetSql("SELECT AFECTA_STOCK FROM ARTICULO WHERE ARTICULO_=:ART_");
  q.ParamByName("ART_").SetString(articulo_);
  q.Open();
  // The count is tested first so that the field is not read from an empty result.
  AFECTA_STOCK = q.RecordCount() > 0 && q.FieldByName("AFECTA_STOCK").AsString() == "S";
  q.Close();
  return AFECTA_STOCK;
}

// Counts the stored links, not the Monitores list. COUNT without grouping gives one row even when
// there are none, so the field is read without testing for a row. A link to a monitor missing from
// MONITORCOCINA counts here, though LoadMonitores leaves it out.
int TArticulo::CountMonitores(db::Statement& s) {
  s.Close();
  s.ClearSql();
  s.AddSql("SELECT COUNT(*) TOTALMON");
  s.AddSql("FROM ARTMONITOR AM");
  s.AddSql("WHERE AM.ARTICULO_ = :ARTICULO_");
  s.ParamByName("ARTICULO_").SetString(articulo_);
  s.ExecQuery();
  const int n = s.FieldByName("TOTALMON").AsInteger();
  s.Close();
  return n;
}

// Looks only in the list in memory: an article whose monitors were not loaded gives false even
// when links are stored.
bool TArticulo::TieneMonitor(const std::string& codigo) const {
  for (const auto& m : Monitores)
    if (m->Codigo == codigo) return true;
  return false;
}

bool TArticulo::TieneValoresDinamicos() const { return Propiedades->TieneValoresDinamicos(); }

// Appends an extra with an article of its own. The returned pointer stays owned by Extras; adding
// more extras keeps it valid, while clearing or copying over the list does not.
TExtraArticulo* TArticulo::AddExtraArticulo() {
  auto e = std::make_unique<TExtraArticulo>();
  e->Articulo = std::make_unique<TArticuloPropio>();
  Extras.push_back(std::move(e));
  // Taken after the push, so the numbering starts at 1 and the third extra gets 3.
  Extras.back()->Orden = static_cast<int>(Extras.size());
  return Extras.back().get();
}

// Like AddExtraArticulo, but the extra holds a comment and no article. Both kinds share one list
// and one numbering.
TExtraArticulo* TArticulo::AddExtraComentario() {
  auto e = std::make_unique<TExtraArticulo>();
  e->Comentario = std::make_unique<TComentario>();
  Extras.push_back(std::move(e));
  Extras.back()->Orden = static_cast<int>(Extras.size());
  return Extras.back().get();
}

// Sums the extras on the spot and neither reads nor updates the ImporteExtras field. Extras of
// 0.50 and 1.20 give 1.70, an empty list gives 0, and the article's Cantidad plays no part.
double TArticulo::GetImporteExtras() const {
  double total = 0;
  for (const auto& e : Extras) total += e->IncPrecio;
  return total;
}

int TArticulo::ClearExtras() { return Vaciar(Extras); }
int TArticulo::ClearGruposExtras() { return Vaciar(GruposExtras); }
int TArticulo::ClearImpresoras() { return Vaciar(Impresoras); }
int TArticulo::ClearMonitores() { return Vaciar(Monitores); }
int TArticulo::ClearAlergenos() { return Vaciar(Alergenos); }
int TArticulo::ClearAlmacenes() { return Vaciar(Almacenes); }
int TArticulo::ClearOfertas() { return Vaciar(Ofertas); }
int TArticulo::ClearCodigosBarras() { return Vaciar(CodigosBarras); }
int TArticulo::ClearRefsProveedor() { return Vaciar(RefsProveedor); }
// The set empties itself, while the set object and its link to this article stay in place.
int TArticulo::ClearDesgloses() { return Desgloses->Clear(); }
// The index is passed on untested, so what an index out of range gives is up to GetItem. The set
// keeps ownership of the breakdown.
TDesglose* TArticulo::GetDesglose(int index) const { return Desgloses->GetItem(index); }
