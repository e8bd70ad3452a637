// The invoice over delivery notes of either side, as one piece of code: Base is the side's
// document base (sales or purchase), Nota its stock document, V its due date and A its advance.
// It holds the notes, due dates and advances and runs the steps both invoices take the same way
// over the side's description (LadoFactura): storing and rewriting its row, its notes, its due
// dates with the advances and the party's balance, loading and deleting. Each side adds the
// values of its columns, its party, its totals and what it stores beside its row.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/iva.h"
#include "platform/db/query.h"
#include "platform/db/rows.h"
#include "platform/db/savepoint.h"
#include "platform/variant.h"
#include "portfolio/numero_vencimiento.h"
#include "stock_documents/factura_almacen.h"
#include "stock_documents/vencimientos_con_pago.h"
#include "stock_documents/vencimientos_almacen.h"
#include "tills/serie.h"

template <class Base, class Nota, class V, class A>
class TFacturaSobreNotas : public Base {
 public:
  explicit TFacturaSobreNotas(const LadoFactura& lado) : IvaPortes(std::make_unique<TIva>()), lado_(lado) {}
  ~TFacturaSobreNotas() override { ClearLineas(); }

  // The header of the series and number set; rows found (0 loads nothing).
  virtual int LoadByKey(db::Query& query) = 0;

  // Inserts the row (the paid flag first recomputed: paid when every held note is), links the
  // held notes, stores the held due dates with the notes' advances, moving the party's balance,
  // and what the side keeps beside its row. Neither new nor modified afterwards; fires OnCambio.
  // Rows inserted. An advance total with no due date to carry it throws EFacturaSinVencimientos
  // before anything is written; due dates stored under the invoice's key that may not be replaced
  // (see GuardarVencimientos) refuse it with a warning, 0 and nothing written, and so does a held
  // note that another invoice holds, that is gone, or that another connection stored since it was
  // copied (its copy is stale: NotasAlDia, LigarNota), or an advance drawn past its amount
  // (TomarDeAnticipo); database errors reach the caller.
  int Save(db::Statement& statement) override {
    ComprobarVencimientoAnticipo();
    if (!VencimientosQuitables(statement, vencimientos_con_pago::Accion::Modificar)) return 0;
    RecalcularPagado();
    std::string columnas, valores;
    for (const std::string& c : lado_.columnas) {
      columnas += (columnas.empty() ? "" : ", ") + c;
      valores += (valores.empty() ? ":" : ", :") + lado_.Parametro(c);
    }
    // A held note another invoice took since its copy was made, or an advance drawn past its
    // amount, refuses the whole store.
    const int filas = db::EscribirDesdeCopia(statement.transaction(), [&] {
      statement.Close();
      statement.SetSql(std::string("INSERT INTO ") + lado_.tabla + " (" + columnas + ")VALUES (" + valores + ")");
      EnlazarFila(statement, false);
      const int insertadas = db::ExecuteAndClose(statement);
      LigarNotas(statement);
      GuardarVencimientos(statement, true);
      GuardarAnexos(statement);
      return insertadas;
    });
    if (filas == 0) {
      statement.Close();
      return 0;
    }
    this->VersionPropia(statement.transaction());
    this->Nuevo = this->Modificado = false;
    this->Notificar(this->OnCambio);
    return filas;
  }
  // Rewrites the row (the paid flag only when there are no due dates and no advance), releases
  // the notes stored as invoiced by it and links the held ones, and rewrites what the side keeps
  // beside its row. On the purchase side, when the total differs from the stored one and due
  // dates are stored, they are made again from the notes and replace the stored ones; an invoice
  // with a due date that holds a payment (vencimientos_con_pago) refuses a new total instead, with
  // a warning and nothing written (0). The sales side leaves due dates, advances and the customer's balance to its
  // caller (the direct invoice remakes them after its update). A stale copy (of the invoice, or
  // of a held note another invoice took) is refused with a warning: 0, nothing written, no lock
  // kept; so is one whose held note another connection stored since it was copied, or whose copy of
  // a note differs from the note as stored (NotasAlDia), and one that releases a note another
  // connection holds past the wait (LiberarNotas).
  // Rows updated; the sales side answers any failure with the rows counted so far instead
  // of throwing it.
  int Update(db::Statement& statement) override {
    int filas = 0;
    bool completa = false;
    // A store that is refused or fails leaves nothing behind, the row's lock included, so that it
    // makes no other copy stale.
    db::EscribirDesdeCopia(statement.transaction(), [&] {
      // A copy older than what is stored writes nothing over it.
      if (!this->VersionAlDia(statement.transaction())) return 0;
      try {
        Actualizar(statement, filas);
        completa = true;
      } catch (const ECopiaAntigua&) {
        filas = 0;
        throw;
      } catch (const std::exception&) {
        statement.Close();
        if (!lado_.actualizarCallaErrores) throw;
        // The sales side keeps what it wrote before the failure, and answers with its rows.
      }
      return filas;
    });
    statement.Close();
    if (completa && filas > 0) this->VersionPropia(statement.transaction());
    return filas;
  }

  // Loads the invoice of the series and number set: header, notes, due dates; the rows of the
  // header. Neither new nor modified afterwards; the copy stands for the stored version it was
  // loaded at.
  int Select(db::Query& query) override {
    this->CargarVersion(query.transaction());
    const int filas = LoadByKey(query);
    CargarNotas(query);
    LoadVencimientos(query);
    query.Close();
    this->Nuevo = this->Modificado = false;
    return filas;
  }
  // Frees the held notes (each forgets the invoice first); 0.
  int ClearLineas() override {
    for (auto& a : Albaranes) a->Factura = nullptr;
    Albaranes.clear();
    return 0;
  }
  int GetSerieCodigo() const { return this->Serie ? this->Serie->SERIE_ : 0; }
  // The invoice's row by series and number.
  bool FilaGuardada(TFilaDocumento& fila) const override {
    if (this->Numero == 0) return false;
    fila = {lado_.tabla, {{lado_.columnaSerie, GetSerieCodigo()}, {"FACTURA_", this->Numero}}};
    return true;
  }

  // Rebuilds the due dates in memory from the notes' payment methods; with `agrupar` the notes
  // that share a payment method share their instalments, and an advance total becomes a due date
  // of its own, the last of the list. The instalments the notes made; the rounding direction is
  // put back afterwards.
  int CalcVencimientos(db::Query& query, bool agrupar) {
    ClearVencimientos();
    SincronizarDatosFactura();
    return factura_almacen::CalcularVencimientos<V>(
        Albaranes, &datosFactura_, this->ImporteTotal, ANTICIPOTOTAL, agrupar, query, Vencimientos,
        [this](double importe, int numero) { return NuevoVencimiento(importe, numero); },
        lado_.conceptoAnticipo);
  }
  int LoadVencimientos(db::Query& query) {
    ClearVencimientos();
    return factura_almacen::CargarVencimientos<V>(query, lado_, GetSerieCodigo(), this->Numero, Vencimientos,
                                                  [this](V& v, db::Query& fila) { LeerVencimiento(v, fila); });
  }
  // Stores the held due dates, replacing those the invoice stored before, and books the notes'
  // advances against it; with `saldo` the party's DEBE and HABER move by what the due dates owe
  // and the advances cover, and its balance follows (what the replaced ones had posted is taken
  // back first, as DeleteVencimientos does). The due dates inserted. An advance total with no due
  // date to carry it throws EFacturaSinVencimientos before anything is written. While a stored
  // one holds a payment (vencimientos_con_pago), the store is refused with a warning: 0, nothing
  // written, no payment taken back.
  int GuardarVencimientos(db::Statement& statement, bool saldo) {
    ComprobarVencimientoAnticipo();
    if (!VencimientosQuitables(statement, vencimientos_con_pago::Accion::Modificar)) return 0;
    QuitarVencimientosGuardados(statement, saldo);
    int insertados = 0;
    V* deAnticipo = nullptr;
    const double vencido = factura_almacen::InsertarVencimientos<V>(
        Vencimientos, ANTICIPOTOTAL != 0,
        [&](V& v) {
          PrepararVencimiento(v);
          v.Insert(statement);
          ++insertados;
        },
        deAnticipo);
    double anticipado = 0;
    if (deAnticipo)
      anticipado = factura_almacen::TomarAnticipos(statement, lado_, GetSerieCodigo(), this->Numero, Albaranes,
                                                   AnticiposAplicar, *deAnticipo);
    if (saldo) {
      if (lado_.vencimientosAlDebe)
        MoverSaldoEnOrden(statement, CodigoParte(), vencido, anticipado);
      else
        MoverSaldoEnOrden(statement, CodigoParte(), anticipado, vencido);
    }
    return insertados;
  }
  // Gives back what the stored due dates drew on advances, takes what they posted off their
  // party's DEBE and HABER (its balance following), and deletes them; the held ones are freed.
  // Rows deleted. While one holds a payment (vencimientos_con_pago) nothing is touched: a warning
  // and 0.
  int DeleteVencimientos(db::Statement& statement) {
    if (!VencimientosQuitables(statement, vencimientos_con_pago::Accion::Modificar)) return 0;
    return QuitarVencimientos(statement);
  }
  // Frees the due dates and the advances gathered to store them.
  void ClearVencimientos() {
    Vencimientos.clear();
    AnticiposAplicar.clear();
  }
  // The advances booked against the invoice, one per reference.
  void LoadAnticipos(db::Query& query) {
    factura_almacen::CargarAnticipos(query, lado_, GetSerieCodigo(), this->Numero, Anticipos);
  }
  int ClearAnticipos() {
    const int n = static_cast<int>(Anticipos.size());
    Anticipos.clear();
    return n;
  }
  void DeleteReferenciasVto(db::Statement& statement) {
    factura_almacen::BorrarReferencias(statement, lado_, GetSerieCodigo(), this->Numero);
  }
  // One reference per gathered advance with an amount; rows written.
  int InsertReferenciasVto(db::Statement& statement) {
    int filas = 0;
    for (const auto& a : AnticiposAplicar)
      if (a->IMPORTE_REF != 0)
        filas += factura_almacen::InsertarReferencia(statement, lado_, GetSerieCodigo(), this->Numero, *a);
    return filas;
  }

  void SetReferencia(const std::string& v) { REFERENCIA = v; }
  void SetPortes(double v) { PORTES = v; }
  void SetObservaciones(const std::string& v) { OBSERVACIONES = v; }
  void SetPorRetencion(double v) { PORRETENCION = v; }
  void SetImpRetencion(double v) { IMPRETENCION = v; }
  void SetTotalTasas(double v) { TOTALTASAS = v; }
  void SetTotalIvaTasas(double v) { TOTALIVA_TASAS = v; }
  void SetTotalRecargoTasas(double v) { TOTALRECARGO_TASAS = v; }
  void SetAnticipoTotal(double v) { ANTICIPOTOTAL = v; }

  // ---- what both invoices keep of their row ----
  std::string REFERENCIA;
  double PORTES = 0;
  std::unique_ptr<TIva> IvaPortes;  // CODIVAPORTES: the carriage's VAT, key -1 while not set
  std::string OBSERVACIONES;
  double PORRETENCION = 0, IMPRETENCION = 0, TOTALTASAS = 0;  // the percentage is stored as 0
  double ANTICIPOFAC = 0;
  double ANTICIPOTOTAL = 0;  // what advances already cover: it becomes a due date of its own
  int CCARTANTICIPO = 0;     // stored as its decimal text
  double TOTALIVA_TASAS = 0, TOTALRECARGO_TASAS = 0;
  char CRITERIOCAJA = 'N';  // the cash-accounting flag
  std::vector<std::unique_ptr<V>> Vencimientos;
  std::vector<std::unique_ptr<A>> AnticiposAplicar;  // gathered on storing
  std::vector<std::unique_ptr<A>> Anticipos;         // booked, as loaded
  std::vector<std::unique_ptr<Nota>> Albaranes;

 protected:
  // The invoice's date, which the notes' due dates count from.
  virtual TDateTime FechaFactura() const = 0;
  // A due date of the invoice carrying an amount (its party, date and concept).
  virtual std::unique_ptr<V> NuevoVencimiento(double importe, int numero) const = 0;
  // Completes a stored due date from its row (its party and settled mark).
  virtual void LeerVencimiento(V& v, db::Query& fila) const = 0;
  // Points a due date about to be stored at this invoice and its party.
  virtual void PrepararVencimiento(V& v) const = 0;
  // The value of a column of the invoice row as it is stored.
  virtual Variant Valor(const std::string& columna) const = 0;
  // The code of the invoice's party as its due dates store it.
  virtual std::string CodigoParte() const = 0;
  // Moves the party's DEBE and HABER by the amounts given and its SALDO after them; the
  // invoice's own party, when it is that one, follows.
  virtual void MoverSaldo(db::Statement& statement, const std::string& parte, double debe, double haber) = 0;
  // What the side stores beside its row, after it (nothing by default).
  virtual void GuardarAnexos(db::Statement&) {}

  // Whether the stored due dates may be replaced or removed for `accion`
  // (vencimientos_con_pago::PuedenQuitarse, which shows the refusal).
  bool VencimientosQuitables(db::Statement& statement, vencimientos_con_pago::Accion accion) {
    db::Query query(statement.transaction());
    return vencimientos_con_pago::PuedenQuitarse(query, lado_, GetSerieCodigo(), this->Numero, accion);
  }
  // Refuses (EFacturaSinVencimientos) an advance total with no due date to carry it.
  void ComprobarVencimientoAnticipo() const {
    if (ANTICIPOTOTAL != 0 && Vencimientos.empty())
      throw EFacturaSinVencimientos(
          "La factura tiene un anticipo pero ningún vencimiento que lo recoja: calcule sus "
          "vencimientos agrupados antes de guardarla");
  }
  // Binds every parameter of the statement that stands for a column of the row, the signature
  // through its own binding; an update stores the row as not synchronised where the side says so.
  void EnlazarFila(db::Statement& statement, bool actualizando) {
    for (const std::string& c : lado_.columnas) {
      if (c == lado_.columnaFirma || c == lado_.columnaFechaFirma) continue;
      db::Param* p = statement.FindParam(lado_.Parametro(c));
      if (!p) continue;
      if (actualizando && lado_.columnaSincronizado && c == lado_.columnaSincronizado)
        p->SetString("N");
      else
        p->Set(Valor(c));
    }
    this->SetFirmaParams(statement, lado_.columnaFirma, lado_.columnaFechaFirma);
  }
  // The steps of Update; `filas` holds the rows updated as soon as they are known.
  void Actualizar(db::Statement& statement, int& filas) {
    db::Query query(statement.transaction());
    const int serie = GetSerieCodigo();
    const bool rehacer = lado_.actualizarRehaceVencimientos &&
                         factura_almacen::ImporteCambiado(query, lado_, serie, this->Numero, this->ImporteTotal);
    if (rehacer && !vencimientos_con_pago::PuedenQuitarse(query, lado_, serie, this->Numero,
                                                          vencimientos_con_pago::Accion::Modificar))
      return;
    // The held notes are compared before the stored ones are released, which writes their rows;
    // they stay held until the transaction ends, so linking them compares nothing again.
    factura_almacen::NotasAlDia(statement.transaction(), Albaranes);
    this->Nuevo = this->Modificado = false;
    // puerta-segura: the invoice's header, rewritten only inside TFacturaSobreNotas::Update, after VersionAlDia
    std::string sql = std::string("UPDATE ") + lado_.tabla + " SET ";
    bool primera = true;
    for (const std::string& c : lado_.columnas) {
      if (lado_.Fija(c)) continue;
      sql += (primera ? "" : ", ") + c + "=:" + lado_.Parametro(c);
      primera = false;
    }
    if (Vencimientos.empty() && ANTICIPOTOTAL == 0)
      sql += std::string(",") + lado_.columnaPagado + "=:" + lado_.Parametro(lado_.columnaPagado);
    sql += std::string(" WHERE ") + lado_.columnaSerie + "=:" + lado_.Parametro(lado_.columnaSerie) +
           " AND FACTURA_=:" + lado_.Parametro("FACTURA_");
    statement.Close();
    statement.SetSql(sql);
    EnlazarFila(statement, true);
    filas = db::ExecuteAndClose(statement);
    LiberarNotas(statement);
    LigarNotas(statement, false);
    GuardarAnexos(statement);
    if (rehacer) {
      CalcVencimientos(query, factura_almacen::AgruparVencimientosFP(statement.transaction()));
      GuardarVencimientos(statement, true);
    }
  }
  // DeleteVencimientos once its check is made: the stored due dates go, the held ones are freed.
  int QuitarVencimientos(db::Statement& statement) {
    const int filas = QuitarVencimientosGuardados(statement, true);
    ClearVencimientos();
    return filas;
  }
  // Gives back what the stored due dates drew on advances, with `saldo` takes what they posted
  // off their party, and deletes them (the held ones stay); rows deleted.
  int QuitarVencimientosGuardados(db::Statement& statement, bool saldo) {
    int filas = 0;
    const factura_almacen::AsientoFactura asiento =
        factura_almacen::DeshacerVencimientos(statement, lado_, GetSerieCodigo(), this->Numero, filas);
    if (saldo && asiento.hay) MoverSaldoEnOrden(statement, asiento.parte, -asiento.debe, -asiento.haber);
    return filas;
  }

  // MoverSaldo once the due-date drawers' lock is held (numero_vencimiento::TomarTurno): the
  // party's row is always taken after it, so that a store holding the party's row never waits to
  // draw while another holding the drawers' lock waits for that row.
  void MoverSaldoEnOrden(db::Statement& statement, const std::string& parte, double debe, double haber) {
    numero_vencimiento::TomarTurno(statement.transaction());
    MoverSaldo(statement, parte, debe, haber);
  }

  // Refreshes the date, series and number the held notes read.
  void SincronizarDatosFactura() {
    datosFactura_.Fecha = FechaFactura();
    datosFactura_.Serie = GetSerieCodigo();
    datosFactura_.Numero = this->Numero;
  }
  // The first free number from `inicio`, under the series lock; it becomes the number.
  Variant PrimerNumeroLibre(db::Query& query, int inicio) {
    this->Numero = factura_almacen::PrimerNumeroLibre(query, lado_, GetSerieCodigo(), inicio);
    return Variant(this->Numero);
  }
  // Paid when every held note is paid (so also when none is held).
  void RecalcularPagado() {
    bool pagado = true;
    for (const auto& a : Albaranes) pagado = pagado && a->GetCobrado();
    this->SetCobrado(pagado);
  }
  int CargarNotas(db::Query& query) {
    SincronizarDatosFactura();
    return factura_almacen::CargarNotas(query, lado_, GetSerieCodigo(), this->Numero, &datosFactura_, Albaranes);
  }
  int LiberarNotas(db::Statement& statement) {
    return factura_almacen::LiberarNotas(statement, lado_, GetSerieCodigo(), this->Numero);
  }
  // Links the held notes, each copy first compared with its stored row (NotasAlDia) unless
  // `comparar` is false: already compared, and held, in this transaction.
  int LigarNotas(db::Statement& statement, bool comparar = true) {
    if (comparar) factura_almacen::NotasAlDia(statement.transaction(), Albaranes);
    int filas = 0;
    for (const auto& a : Albaranes)
      filas += factura_almacen::LigarNota(statement, lado_, GetSerieCodigo(), this->Numero, FechaFactura(),
                                          this->GetCobrado(), *a);
    return filas;
  }
  // Takes a note that fits into the invoice (see factura_almacen::TomarNota).
  void Tomar(Nota& albaran, TIva& ivaPortes) {
    SincronizarDatosFactura();
    factura_almacen::TomarNota(Albaranes, albaran, &datosFactura_, ivaPortes);
  }
  // Removes the invoice. A due date that holds a payment (vencimientos_con_pago) refuses it, with a
  // warning and 0, before anything is asked or touched; a note another connection holds past the
  // wait refuses it with the stale-copy warning, 0 and nothing written (LiberarNotas). The notes go too with `siempreNotas`, or
  // for a direct invoice when the user says so ("No" being the safe answer); a note that goes and
  // whose own advance carries a payment refuses the delete before anything is written
  // (TDocumentoAlmacen::AnticiposSinPago). The rows of the notes
  // are released, the due dates go (taken off the party's balance, giving back what they drew on
  // advances) with the advance references, then the notes that go (out of stock first), then the
  // row; rows deleted.
  int Eliminar(db::Statement& statement, bool siempreNotas) {
    if (!VencimientosQuitables(statement, vencimientos_con_pago::Accion::Eliminar)) return 0;
    db::Query query(statement.transaction());
    const bool conNotas = siempreNotas || (this->FDirecta == 1 && factura_almacen::PreguntarBorrarNotas());
    if (conNotas) {
      CargarNotas(query);
      // The notes go too: one whose advance carries a payment refuses the whole delete.
      for (const auto& a : Albaranes)
        if (!a->AnticiposSinPago(query, "Eliminar factura")) return 0;
    }
    // A note another connection holds past the wait refuses the delete with nothing written.
    const bool liberadas = db::EscribirDesdeCopia(statement.transaction(), [&] {
      LiberarNotas(statement);
      return 1;
    }) > 0;
    if (!liberadas) {
      statement.Close();
      return 0;
    }
    this->Nuevo = this->Modificado = false;
    QuitarVencimientos(statement);
    DeleteReferenciasVto(statement);
    factura_almacen::SoltarNotas(Albaranes, statement, conNotas);
    return factura_almacen::BorrarFila(statement, lado_, GetSerieCodigo(), this->Numero);
  }

  const LadoFactura& lado_;
  // The invoice as the held notes' due dates read it: date, series, number.
  TFacturaDocumento datosFactura_;
};
