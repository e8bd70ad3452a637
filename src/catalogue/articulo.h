// The article: the sales item that sale lines, menus, kitchen orders, barcodes and stock rows
// refer to, with its prices, its button on the till, where its kitchen orders go and what it
// contains.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/columnas.h"
#include "foundation/diferido.h"
#include "platform/date_time.h"
#include "foundation/reciclado.h"

class TAlergeno;
class TAlmacen;
class TCodigoBarras;
class TConjuntoDesgloses;
class TConjuntoPropiedades;
class TDesglose;
class TExtraArticulo;
class TFamilia;
class TGrupo;
class TGrupoExtraArticulo;
class TImpresora;
class TIva;
class TMagnitud;
class TMarca;
class TMonitorCocina;
class TOferta;
class TProveedor;
class TRefProveedor;
class TSubFamilia;
class TTasa;

// The font of an article's button. Style bits: 1 bold, 2 italic, 4 underlined, 8 struck out.
struct TFuenteBoton {
  static constexpr int Negrita = 1, Cursiva = 2, Subrayada = 4, Tachada = 8;
  std::string Nombre = "Tahoma";
  int32_t Color = static_cast<int32_t>(0xFF000008u);  // the system's window-text colour
  int Tamano = 8;
  int Estilo = 0;
  // How the style is stored in FONTSTYLE, the single code the till program reads: 3 when struck
  // out, else 2 when underlined, else 1 when italic, else 0 when bold; NULL without style.
  static Variant ColumnaDeEstilo(int estilo);
  // The style of a FONTSTYLE value (its low 8 bits count): 0 bold, 1 italic, 2 underlined,
  // 3 struck out; any other value gives none.
  static int EstiloDeColumna(int columna);
  friend bool operator==(const TFuenteBoton&, const TFuenteBoton&) = default;
};

class TArticulo : public TObjetoTabla<TArticulo>, public Reciclado<TArticulo> {
 public:
  TArticulo();
  ~TArticulo() override;
  static const Columnas<TArticulo>& Definicion();
  static constexpr unsigned kLanzan = Errores::Existe | Errores::Consulta;

  // ---- record ----
  // Back to the defaults; the borrowed objects are cleared and stay attached. The button colour,
  // font, allergens, profile and attachments are kept.
  void Clear() override;
  // Reads the current row: every column of ARTICULO the row carries (the ones other documents'
  // joins may lack are optional), the unit, VAT rates, tax, subfamily and family codes. Absent
  // borrowed objects are skipped.
  bool LoadFromDataSet(db::DataSet& data) override;
  // Deep copy of the columns, the classification objects (where both articles have them), the
  // stock rows, properties, breakdowns (pointing to this article), extras, printers, monitors,
  // allergens, tax and sale-line state; not the font, offers, barcodes, supplier references,
  // attachments or flags.
  TArticulo& Assign(const TArticulo& origen);
  // What SelectPerfil leaves in `cargado`, an article it loaded, given to this one, built the
  // same way and not loaded yet, so that this one ends as its own load of that code would leave
  // it (a document naming one dish on many lines reads it once): the columns, colour and font,
  // the codes of the classification objects and the unit, VAT rates and additional tax the row
  // carries, the properties with their values, the breakdowns with their values, stock and
  // barcodes, the attached files and the flags, each object this article's own and pointing to
  // it. What a load does not set (extras, offers, lists, the menu course, sale-line state) stays
  // as it is here.
  TArticulo& CopiarCargado(const TArticulo& cargado);
  std::string GetImagen() override { return imagen; }

  // ---- relations ----
  // The article as seen from PerfilTerminal: by code (or by name, case-blind, when the code is
  // empty and the name is not), with the profile's group and position where it has its own;
  // then its properties, its breakdowns (only the stored ones with `soloGuardados`; a failure
  // building them leaves the set as far as it got) and attachments. The record count; 0 loads
  // nothing.
  int SelectPerfil(db::Query& query, bool soloGuardados);
  int Select(db::Query& query) override { return SelectPerfil(query, false); }
  // Each of `articulos` (none null) loaded as its own SelectPerfil(query, soloGuardados) loads
  // it, with one profile read, one properties read and one attachments read for all of them
  // (the breakdowns of those with properties are built one by one, as their own loads build
  // them): for a document naming several articles at once, such as a set menu's dishes. Those
  // looked up by name, or of another profile than the first one's, load on their own. The record
  // count of each, in the same order.
  static std::vector<int> SelectPerfiles(db::Query& query, const std::vector<TArticulo*>& articulos,
                                         bool soloGuardados);
  // The SELECT, FROM and joins of SelectPerfil, whose rows LoadFromDataSet reads; the profile is
  // the parameter ":PERFIL_". A caller adds its own WHERE; `columnasExtra` (", expr AS NAME")
  // goes at the end of the select list; `columnasArticulo` stands for the article's own columns.
  static void AddSqlPerfil(db::SqlCommand& command, std::string_view columnasExtra = {},
                           std::string_view columnasArticulo = "A.*");
  // Whether the code is stored; when so, code and name take the stored values.
  bool Exists(db::Query& query) override;
  // Stores group and position for PerfilTerminal or, without a profile, on the article row.
  int SavePerfil(db::Statement& statement);

  int LoadGruposExtras(db::Query& query);
  int LoadMonitores(db::Query& query);
  int LoadPropiedades(db::Query& query);
  int LoadAlergenos(db::Query& query);
  int LoadAlmacenes(db::Query& query);
  int InsertGruposExtras(db::Statement& statement);
  int InsertImpresoras(db::Statement& statement);
  int InsertMonitores(db::Statement& statement);
  int InsertAlergenos(db::Statement& statement);
  int InsertPropiedades(db::Statement& statement);
  int DeleteGruposExtras(db::Statement& statement);
  int DeleteImpresoras(db::Statement& statement);
  int DeleteMonitores(db::Statement& statement);
  int DeletePropiedades(db::Statement& statement);
  int DeleteAlergenos(db::Statement& statement);

  bool EsCombinado(db::Query& query);
  bool ExistsEnAlmacen(db::Query& query, const std::string& almacen);
  // Refreshes AFECTA_STOCK from the stored article (false when there is no row); the new value.
  bool LoadAfectaStock(db::Query& query);
  int CountMonitores(db::Statement& statement);
  bool TieneMonitor(const std::string& codigo) const;
  bool TieneValoresDinamicos() const;

  TExtraArticulo* AddExtraArticulo();
  TExtraArticulo* AddExtraComentario();
  double GetImporteExtras() const;

  int ClearExtras();
  int ClearGruposExtras();
  int ClearImpresoras();
  int ClearMonitores();
  int ClearAlergenos();
  int ClearAlmacenes();
  int ClearOfertas();
  int ClearCodigosBarras();
  int ClearRefsProveedor();
  int ClearDesgloses();
  TDesglose* GetDesglose(int index) const;

  // ---- prices and offers ----
  // The price for a tariff code: "1", "2", "3" (blanks around allowed) are the built-in prices;
  // any other code is first looked up in TARIFARTLIN ("1S", "2S", "3S" too), and when it has no
  // line there the built-in price the code names is taken ("1S"/"2S"/"3S" with tax, anything
  // else tariff 1). With a breakdown, its own built-in price when not 0, else the article's.
  // Raised by `incremento` percent. The statement's transaction is left as it was found.
  double GetPrecioTarifa(db::Statement& statement, const std::string& tarifa,
                         const TDesglose* desglose, bool conIva, double incremento);
  // Stores the six built-in prices; afterwards the article counts as loaded.
  int UpdateTarifas(db::Statement& statement);
  // Replaces Ofertas by the offers valid at `momento` (its date and time within the window) on
  // the database server's current weekday (its mask) that name the article, then its brand,
  // then its subfamily; an offer found by several passes is held once. The rows read by the
  // three passes.
  int LoadOfertas(db::Query& query, TDateTime momento);

  // ---- storage ----
  // Writes the row, the profile position, stock rows, barcodes, supplier references, relation
  // rows, breakdowns and attachments. The rows affected by the ARTICULO insert.
  int Insert(db::Statement& statement) override;
  // UpdateCompleto without touching stored stock quantities.
  int Update(db::Statement& statement) override;
  // Rewrites the row and brings every child row in line with the lists in memory; with
  // `conStock` existing stock rows also take the quantities held here. A stock row loaded with
  // the article, or written by it, is written as a write from its copy
  // (TAlmacen::UpdateStockArticulo): only what the copy changed, so a store that did not change
  // the stock never puts back what a till sold. Of the stock rows, only those this copy knows and
  // no longer lists are deleted, each only as the copy knew it (TAlmacen::DeleteStockArticulo): a
  // warehouse stocked since the copy was loaded keeps its row. A changed column or a dropped row
  // stored otherwise since refuses the whole store with the stale-copy warning, 0 and nothing
  // written; so does an article whose row is gone.
  int UpdateCompleto(db::Statement& statement, db::Query& query, bool conStock);
  // Deletes the article's stock rows, every barcode (its breakdowns' too) and its supplier
  // references, then the row; the base's error policy reports a failure of the row delete. The
  // profile, relation, property, breakdown and attachment rows stay.
  int Delete(db::Statement& statement) override;

  // ---- what child rows copy from the article ----
  // Binds ":magnitud_", ":iva_", ":subfamilia_" and ":familia_" (each only when the command
  // has it) from the attached objects: NULL for an empty code, a VAT key not above 0 or an
  // absent object.
  void EnlazarClasificacion(db::SqlCommand& command) const;
  static void EnlazarSinClasificacion(db::SqlCommand& command);
  std::string CodigoMagnitud() const;
  int CodigoIva() const;
  std::string CodigoSubFamilia() const;
  std::string CodigoFamiliaSubFamilia() const;
  std::string CodigoProveedor() const;
  std::string CodigoMarca() const;

  // ---- setters ----
  void SetCodigo(const std::string& v) { articulo_ = v; }
  void SetNombre(const std::string& v) { nombre = v; }
  void SetTarifa1(double v) { tarifa1 = v; }
  void SetTarifa2(double v) { tarifa2 = v; }
  void SetTarifa3(double v) { tarifa3 = v; }
  void SetPTP(double v) { ptp = v; }
  void SetPtp(double v) { ptp = v; }
  void SetPrecioCoste(double v) { preciocoste = v; }
  void SetPuntoVerde(double v) { puntoverde = v; }
  void SetFactor(double v) { factor = v; }
  void SetFactorCompra(double v) { factorcompra = v; }
  void SetComentario(const std::string& v) { Comentario = v; }
  void SetGrupo(const std::string& v) { grupo_ = v; }
  void SetColorBoton(int32_t v) { colorboton = v; }
  void SetFechaAlta(TDateTime v) { fechaalta = v; }
  void SetPorTasa(double v) { portasa = v; }
  void SetImpTasa(double v) { imptasa = v; }
  void SetOrdArt(int v) { ordart = v; }
  void SetOrdenEnviado(bool v) { OrdenEnviado = v; }
  void SetComandaImpresa(bool v) { ComandaImpresa = v; }
  void SetActCom(bool v) { ActCom = v; }
  void SetExtrasAuto(bool v) { extrasauto = v; }
  void SetAfectaStock(bool v) { AFECTA_STOCK = v; }
  void SetNumLinComanda(int v) { NumLinComanda = v; }
  void SetImporteExtras(double v) { ImporteExtras = v; }

  // ---- members ----
  std::string articulo_;  // the key, at most 14 characters
  std::string nombre;
  std::string ARTALIAS;
  double tarifa1 = 0, tarifa2 = 0, tarifa3 = 0;     // built-in tariffs without tax
  double tarifa1s = 0, tarifa2s = 0, tarifa3s = 0;  // the same with tax
  bool MARGENFIJO = false;
  double MARGENT1 = 0, MARGENT2 = 0, MARGENT3 = 0, MARGENT1S = 0, MARGENT2S = 0, MARGENT3S = 0;
  double MARGENCOMT1 = 0, MARGENCOMT2 = 0, MARGENCOMT3 = 0;
  double MARGENCOMT1S = 0, MARGENCOMT2S = 0, MARGENCOMT3S = 0;
  double ptp = 0;
  double preciocoste = 0;
  double puntoverde = 0;
  double factor = 1.0;        // sales unit factor
  double factorcompra = 1.0;  // purchase unit factor
  std::string texto;
  std::string ctaconven;
  std::string ctaconcom;
  std::string refproveedor;
  std::string Comentario;  // carried on a sale line; not stored
  std::string imagen;
  std::string grupo_;  // touch-button group
  int posicion = 0;
  int PosicionGAMV = 0;
  int32_t colorboton = 0x65CB85;
  TFuenteBoton Fuente;
  // What the load gives a row without a button colour (blue-green-red), and the font size it
  // gives a row without a font name.
  static constexpr int32_t kColorSinColor = 0x5F9E08;
  static constexpr int kTamanoSinFuente = 7;
  TDateTime fechaalta;
  TDateTime fechabaja;  // 0: not withdrawn
  double portasa = 0;
  double imptasa = 0;
  bool TasaIncluida = true;  // not stored
  std::string DescTasa;      // not stored
  std::string ctacontasaven;
  std::string ctacontasacom;
  std::string textoampliado;
  double peso = 0;
  double fianza = 0;
  double portes = 0;
  std::string art_asociado_;
  TDateTime timeupdate;
  bool sincronizado = false;
  int intst_cn8 = 0;  // 0: none
  double dto_compra = 0;
  double coste_bruto = 0;
  double DTO_MATERIALREP = 0;
  double litros = 0;
  double pordto_maximo = -1.0;  // -1: no maximum discount
  double IncPrecio = 0;         // as a menu dish; not stored
  int ordart = 1;               // course order in kitchen orders
  bool OrdenEnviado = false;    // sale-line state, not stored
  bool ComandaImpresa = false;  // sale-line state, not stored
  bool ActCom = false;          // sale-line state, not stored
  double ImporteExtras = 0;     // sale-line state, not stored
  bool extrasauto = true;
  int TIEMPOPREPARACION = 0;
  int PosComensal = 0;          // sale-line state, not stored
  double Cantidad = 1.0;        // quantity within a menu course or document line, not stored
  int NumLinComanda = -1;       // kitchen-order line, -1 none; not stored
  bool AFECTA_STOCK = true;     // the article moves stock
  bool CANJEABLE = false;
  int puntos_canje = 0;
  double UdsConsumidas = 0;     // of a customer bono's component; not stored
  std::string formulastock;
  std::string PerfilTerminal;   // first 10 characters used; not stored
  bool artweb = false;
  bool art_gastohotel = false;
  std::string facturable = "S";
  std::string REGISTRO_MAPA;
  bool IMPPARALELA = false;
  bool DENOMCOMUN = false;

  // Borrowed: whoever builds the article attaches them and frees them after it. Each may be
  // absent; reads and writes then skip it (its codes are written as NULL).
  TMagnitud* Magnitud = nullptr;
  TIva* Iva = nullptr;
  TSubFamilia* SubFamilia = nullptr;  // its family gives FAMILIA_ on writes
  TFamilia* Familia = nullptr;        // filled from FAMILIA_ on loads
  Enlace<TProveedor> Proveedor;       // usual supplier
  TGrupo* GrupoMenu = nullptr;        // course of a menu dish, set by the menu

  // Owned; the purchase VAT rate and the brand are built the first time they are reached.
  Diferido<TIva> IvaCompra;
  Diferido<TMarca> Marca;
  std::unique_ptr<TTasa> Tasa;  // none when the article carries no additional tax
  std::unique_ptr<TConjuntoPropiedades> Propiedades;
  std::vector<std::unique_ptr<TAlmacen>> Almacenes;
  std::vector<std::unique_ptr<TCodigoBarras>> CodigosBarras;  // its own (breakdown 0)
  std::vector<std::unique_ptr<TOferta>> Ofertas;
  std::vector<std::unique_ptr<TRefProveedor>> RefsProveedor;
  std::vector<std::unique_ptr<TExtraArticulo>> Extras;
  std::vector<std::unique_ptr<TGrupoExtraArticulo>> GruposExtras;
  std::vector<std::unique_ptr<TImpresora>> Impresoras;
  std::vector<std::unique_ptr<TMonitorCocina>> Monitores;
  std::vector<std::unique_ptr<TAlergeno>> Alergenos;
  std::unique_ptr<TConjuntoDesgloses> Desgloses;  // its set points back to this article

 private:
  // UpdateCompleto's writes; a stale stock row throws ECopiaAntigua.
  int GuardarCompleto(db::Statement& statement, db::Query& query, bool conStock);
  // Takes the stock rows Almacenes now knows (loaded or written) as those this copy knows.
  void RecordarAlmacenes();
  // The stock rows this copy knows as loaded or last written, each with what it held then: a
  // warehouse left out of Almacenes since is deleted by the next store only from here.
  std::vector<std::unique_ptr<TAlmacen>> almacenesConocidos_;
  void EnlazarFila(db::Statement& statement) const;
  int EjecutarPorArticulo(db::Statement& statement, const char* sql);
  template <class L, class F>
  int InsertarLista(db::Statement& statement, const char* sql, const L& lista, F enlazar);
};
