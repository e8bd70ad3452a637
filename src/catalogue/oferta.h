// A promotion of the catalogue: a discount or fixed price, a volume price, or buy X pay Y, valid
// between two dates, on some weekdays and in daily time windows, for the articles, brands and
// subfamilies it lists.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/articulo.h"
#include "catalogue/marca.h"
#include "catalogue/sub_familia.h"
#include "foundation/columnas.h"
#include "foundation/excepciones.h"
#include "platform/date_time.h"

// A daily time window of an offer: only the time of day of its two limits counts.
struct THorarioOferta {
  TDateTime DESDE;
  TDateTime HASTA;
};

// An offer refused because another one covers one of its articles, brands or subfamilies in an
// overlapping range of dates.
class EOfertaConflicto : public EExcepcionNegocio {
 public:
  using EExcepcionNegocio::EExcepcionNegocio;
};

// What every kind of offer shares: the common OFERTA row, the scope (OFERTADETALLE), the time
// windows (OFERTAHORARIO), the numbering over all kinds and the overlap check. The validity, the
// weekday mask and the kind's own values live in the kind's table, written by the kind.
//
// Each scope entry carries the two values of its detail row that X-for-Y offers use: APLICADTO
// (above 0: lines of it take the reduced units) in the entry's DatoAuxiliar, and INCOFER (the
// price of a reduced unit; 0 gives it away) in the entry's IncPrecio.
class TOferta : public TObjetoGestion {
 public:
  static constexpr const char* kMensajeConflicto =
      "ESTA OFERTA ENTRA EN CONFLICTO CON ALGUNA OTRA.\n"
      "REVISE CONFIGURACIÓN DE ARTÍCULOS, MARCAS, SUBFAMILIAS Y VALIDEZ!";

  TOferta();
  ~TOferta() override;

  // The kind as OFERTADETALLE.TIPO names it ("DTO", "XY", "VOL").
  virtual std::string Tipo() const = 0;
  // A new offer of the kind named by `tipo` ("XY", "VOL", "DTO"); null for any other text.
  static std::unique_ptr<TOferta> Crear(const std::string& tipo);
  // A new offer of the kind numbered `tipo` (1 discount, 2 X-for-Y, 3 volume); null otherwise.
  static std::unique_ptr<TOferta> CrearTipo(int tipo);
  // A fresh offer of `o`'s kind holding only its key and promotion code, as a copied line
  // carries it; null when `o` is null.
  static std::unique_ptr<TOferta> CopiarClave(const TOferta* o);

  // The smallest positive code no offer of any kind holds (1 with none; at most 9999).
  // Errors reach the caller.
  Variant GetNextCode(db::Query& query) override;
  // Common part of storing a new offer: refuses it with EOfertaConflicto when it overlaps another
  // (nothing written), else writes the OFERTA row and the time windows; rows of the OFERTA insert.
  // The flags are left to the kind. Errors reach the caller.
  int Insert(db::Statement& statement) override;
  // Deletes the OFERTA row (the database takes the kind row, scope and windows with it); rows
  // affected; afterwards loaded, neither new nor modified. Errors reach the caller.
  int Delete(db::Statement& statement) override;
  // Common part of storing an existing offer: the overlap check as Insert, the OFERTA row, the
  // time windows rewritten; rows of the OFERTA update. Errors reach the caller.
  int Update(db::Statement& statement) override;
  Variant GetKey() override { return Variant(OFERTA_); }
  void SetKey(const Variant& key) override { OFERTA_ = static_cast<int>(key.ToInt64()); }

  // Deletes the offer's detail rows; rows affected; afterwards loaded, neither new nor modified.
  int DeleteDetalle(db::Statement& statement);
  // Writes the scope: one all-NULL row when nothing is listed, then one row per subfamily, brand
  // and article, each with APLICADTO (1 when its entry's value is above 0) and INCOFER.
  void InsertDetalle(db::Statement& statement);
  // Stores ENVIADA ("S" / "N") on the OFERTA row; the object's own flag is not changed.
  int SetEnviada(db::Statement& statement, bool enviada);

  void SetCodigo(int codigo) { OFERTA_ = codigo; }
  int GetCodigo() const { return OFERTA_; }
  void SetTipo(int tipo) { TIPO_ = tipo; }
  void SetCodigoPromocion(const std::string& codigo) { CODIGO_PROMOCION = codigo; }

  // Whether the scope lists the article, subfamily or brand of exactly this code.
  bool ContieneArticulo(const std::string& codigo) const { return GetArticulo(codigo) != nullptr; }
  bool ContieneSubFamilia(const std::string& codigo) const { return GetSubFamilia(codigo) != nullptr; }
  bool ContieneMarca(const std::string& codigo) const { return GetMarca(codigo) != nullptr; }
  // The first entry of exactly this code, or null.
  TArticulo* GetArticulo(const std::string& codigo) const;
  TSubFamilia* GetSubFamilia(const std::string& codigo) const;
  TMarca* GetMarca(const std::string& codigo) const;
  TArticulo* GetArticuloIdx(int i) const { return Articulos.at(i).get(); }
  TSubFamilia* GetSubFamiliaIdx(int i) const { return SubFamilias.at(i).get(); }
  TMarca* GetMarcaIdx(int i) const { return Marcas.at(i).get(); }
  // New entries of the scope, owned by the offer (code, name, APLICADTO and INCOFER).
  TArticulo& AddArticulo(const std::string& codigo, const std::string& nombre = {}, int aplicaDto = 0,
                         double incOfer = 0);
  TSubFamilia& AddSubFamilia(const std::string& codigo, const std::string& nombre = {}, int aplicaDto = 0,
                             double incOfer = 0);
  TMarca& AddMarca(const std::string& codigo, const std::string& nombre = {}, int aplicaDto = 0,
                   double incOfer = 0);
  void ClearArticulos() { Articulos.clear(); }
  void ClearSubFamilias() { SubFamilias.clear(); }
  void ClearMarcas() { Marcas.clear(); }
  void ClearHorario() { Horario.clear(); }

  // Whether the time of day of `momento` lies in one of the windows, both limits included; true
  // when there are none. A window whose start lies after its end matches no time.
  bool EnHorario(TDateTime momento) const;
  // Seven characters, "1" for a day the offer runs and "0" for one it does not, Monday first.
  std::string GetDiasSemana() const;
  // Day i becomes (character i is "1") for the first seven characters; later days keep their value.
  void SetDiasSemana(const std::string& dias);

  // Appends the stored windows in time order (the list is not emptied first); rows read.
  int LoadHorario(db::Query& query);
  void InsertHorario(db::Statement& statement);
  void DeleteHorario(db::Statement& statement);

  // Whether any sale, delivery, invoice, parked, reserved, working or kitchen-order line refers to
  // the offer. A line table the database does not have holds no line.
  bool EstaAplicada(db::Query& query);
  // Whether another offer of any kind covers one of this offer's articles, brands or subfamilies
  // in an overlapping range of dates: one that starts before this one's start and ends after it,
  // or starts between this one's start and end, both included. Times, weekdays and windows play
  // no part.
  bool EntraEnConflicto(db::Query& query);

  // ---- fields ----
  bool SINCRONIZADO = false;
  int TIPO_ = 0;  // 1 discount, 2 X-for-Y, 3 volume
  std::string CODIGO_PROMOCION;  // stored NULL when empty
  bool ACUMULA_POR_ART = true;
  std::string TEXTO_MAILING;
  bool ENVIADA = false;
  std::array<bool, 7> DiasSemana{true, true, true, true, true, true, true};  // Monday first
  std::vector<std::unique_ptr<TSubFamilia>> SubFamilias;
  std::vector<std::unique_ptr<TArticulo>> Articulos;
  std::vector<std::unique_ptr<TMarca>> Marcas;
  std::vector<THorarioOferta> Horario;
  int OFERTA_ = 0;
  TDateTime FECHAINI;
  TDateTime FECHAFIN;
  TDateTime HORAINI;
  TDateTime HORAFIN;
  // What the X-for-Y form of applying an offer to a document works on; set by the caller, who
  // keeps ownership. Either may be absent.
  TArticulo* ArticuloAplicar = nullptr;
  TSubFamilia* SubFamiliaAplicar = nullptr;

 protected:
  // The shared columns of both tables (OFERTA and the kind's), the kind's own appended by it.
  template <class T>
  static Columnas<T> ColumnasComunes(int tipo);
  // Copies the scope and windows of `otra` (deep copies of the entries).
  void CopiarDetalle(const TOferta& otra);
  // Reads the scope of the stored offer into the lists (emptied first) and, when it has detail
  // rows, the time windows; the number of detail rows. With `valoresXY` each entry also takes its
  // row's APLICADTO and INCOFER.
  int SelectDetalle(db::Query& query, bool valoresXY);
  // Refuses the offer with EOfertaConflicto when EntraEnConflicto finds another one.
  void ComprobarConflicto(db::Statement& statement);
  // Insert and Update without the overlap check.
  int InsertarComun(db::Statement& statement);
  int ActualizarComun(db::Statement& statement);

 private:
  int EscribirFilaOferta(db::Statement& statement, const char* sql);
};

// The frame shared by the three kinds: T gives its table, kind number and detail text in its
// constructor, its columns in Definicion() and the names of its kind table's columns, in order,
// in kColumnasTipo.
template <class T>
class TOfertaDe : public TOferta {
 public:
  // Every column to its construction value (dates to now, end time 23:59:59, own values 0, the
  // kind's number), every weekday, empty scope and windows. New, not modified, not loaded.
  void Clear() override;
  // Every column but OFERTA_ read only when present; the kind is this class's unless the row
  // names one; DIASEMANA through SetDiasSemana. Loaded, neither new nor modified.
  bool LoadFromDataSet(db::DataSet& data) override;
  // The OFERTA row joined with the kind's, then the scope and windows; 0 leaves the object as it
  // was. Errors reach the caller.
  int Select(db::Query& query) override;
  // Refuses an overlapping offer before writing; writes OFERTA, windows, the kind row and the
  // scope, all or nothing. Rows of the kind row; afterwards all three flags false.
  int Insert(db::Statement& statement) override;
  // An offer some line refers to is changed in place; one no line refers to is deleted and
  // written again under its code. Either way the overlap check comes first and a failure leaves
  // the stored offer as it was. Rows of the kind row; afterwards loaded, neither new nor modified.
  int Update(db::Statement& statement) override;
  // Copies every column, the scope and the windows; not the flags nor the references to apply to.
  T& Assign(const T& otra);

 protected:
  void Inicializar();

 private:
  int InsertarTipo(db::Statement& statement);
  int ActualizarTipo(db::Statement& statement);
  T& self() { return static_cast<T&>(*this); }
  const T& self() const { return static_cast<const T&>(*this); }
};

// Sells at a fixed unit price (PRECIO, when above 0) or with a percentage discount (DTO).
class TOfertaDto : public TOfertaDe<TOfertaDto> {
 public:
  static constexpr int kTipo = 1;
  static constexpr const char* kColumnasTipo =
      "OFERTA_, FECHAINI, HORAINI, FECHAFIN, HORAFIN, DTO, PRECIO, SINCRONIZADO, TIPO_, DIASEMANA";
  TOfertaDto();
  static const Columnas<TOfertaDto>& Definicion();
  std::string Tipo() const override { return "DTO"; }

  double DTO = 0;
  double PRECIO = 0;
};

// A fixed price or a discount once the quantity bought lies between VOLVENTAMIN and VOLVENTAMAX
// (0 or less: no upper bound).
class TOfertaVol : public TOfertaDe<TOfertaVol> {
 public:
  static constexpr int kTipo = 3;
  static constexpr const char* kColumnasTipo =
      "OFERTA_, FECHAINI, HORAINI, FECHAFIN, HORAFIN, VOLVENTAMIN, VOLVENTAMAX, DTO, PRECIO, SINCRONIZADO, "
      "TIPO_, DIASEMANA";
  TOfertaVol();
  static const Columnas<TOfertaVol>& Definicion();
  std::string Tipo() const override { return "VOL"; }
  // Whether a counted quantity lies in the offer's range.
  bool EnVolumen(double cantidad) const { return cantidad >= VOLVENTAMIN && (VOLVENTAMAX <= 0 || cantidad <= VOLVENTAMAX); }

  double VOLVENTAMIN = 0;
  double VOLVENTAMAX = 0;
  double DTO = 0;
  double PRECIO = 0;
};

// The customer takes X units and pays Y. With the 2x1 switch X is 2 and Y 1 and the scope entries
// marked APLICADTO are the ones whose lines take the reduced units.
class TOfertaXY : public TOfertaDe<TOfertaXY> {
 public:
  static constexpr int kTipo = 2;
  static constexpr const char* kColumnasTipo =
      "OFERTA_, FECHAINI, HORAINI, FECHAFIN, HORAFIN, X, Y, SINCRONIZADO, TIPO_, TIPO2X1DTOARTCHECKED, "
      "DIASEMANA";
  TOfertaXY();
  static const Columnas<TOfertaXY>& Definicion();
  std::string Tipo() const override { return "XY"; }
  // As TOfertaDe's, then the 2x1 switch forces X 2 and Y 1.
  bool LoadFromDataSet(db::DataSet& data) override;

  // The first entry of that code decides: true without `soloReducidas`, else only when its
  // APLICADTO is above 0. No entry: false.
  bool ContieneArticulo(const std::string& codigo, bool soloReducidas) const;
  bool ContieneSubFamilia(const std::string& codigo, bool soloReducidas) const;
  bool ContieneMarca(const std::string& codigo, bool soloReducidas) const;
  using TOferta::ContieneArticulo;
  using TOferta::ContieneMarca;
  using TOferta::ContieneSubFamilia;

  // Whether the offer can act: X above 0 and Y from 0 to below X. Any other pair gives nothing
  // away.
  bool Activa() const { return X > 0 && Y >= 0 && Y < X; }
  // The whole sets of X in `cantidad` times (X - Y); 0 for an offer that is not active.
  double GetUnidadesGratis(double cantidad) const;

  int X = 0;
  int Y = 0;
  bool TIPO2X1DTOARTCHECKED = false;
};
