// The delivery note of either side: the operations both notes run alike.
#include "stock_documents/albaran_almacen.h"

#include <cfenv>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "foundation/string_utils.h"
#include "platform/db/fila_de_copia.h"
#include "platform/db/query.h"
#include "platform/db/savepoint.h"
#include "platform/notifier.h"
#include "portfolio/forma_pago.h"
#include "stock/almacen.h"
#include "tills/serie.h"
#include "sales/forma_envio.h"
#include "stock_documents/nota_almacen.h"
#include "stock_documents/nota_facturada.h"
#include "stock_documents/pedido_almacen.h"
#include "stock_documents/stock_guardado.h"

template <class D>
TAlbaranAlmacen<D>::TAlbaranAlmacen() : FormaEnvio(std::make_unique<TFormaEnvio>()) {
  this->Tipo = tipo_documento::Albaran;
}

template <class D>
TAlbaranAlmacen<D>::~TAlbaranAlmacen() = default;

template <class D>
std::string TAlbaranAlmacen<D>::GetDescripcion() {
  char texto[96];
  std::snprintf(texto, sizeof texto, "%s : %04d/%07d", NombreNota(), this->GetSerieCodigo(), this->Numero);
  return texto;
}

template <class D>
std::string TAlbaranAlmacen<D>::DescripcionEn(int serie, int numero) {
  const int serieActual = this->Serie->SERIE_, numeroActual = this->Numero;
  this->Serie->SERIE_ = serie;
  this->Numero = numero;
  std::string texto = this->GetDescripcion();
  this->Serie->SERIE_ = serieActual;
  this->Numero = numeroActual;
  return texto;
}

template <class D>
std::string TAlbaranAlmacen<D>::PrefijoError(const std::string& operacion) const {
  const char* documento = this->Tipo == tipo_documento::Albaran      ? "Albarán"
                          : this->Tipo == tipo_documento::Pedido      ? "Pedido"
                          : this->Tipo == tipo_documento::Presupuesto ? "Presupuesto"
                                                                      : nullptr;
  return documento ? operacion + " - " + documento + " de " + this->Lado.nombre + ": \n\n" : std::string();
}

template <class D>
int TAlbaranAlmacen<D>::SetDatos(db::DataSet& r) {
  try {
    auto* consulta = dynamic_cast<db::SqlCommand*>(&r);
    if (!consulta) throw std::runtime_error("SetDatos: the row has no database behind it");
    db::Query busqueda(consulta->transaction());
    LeerDatos(r, busqueda);
  } catch (const std::exception& e) {
    if (this->Tipo == tipo_documento::Albaran || this->Tipo == tipo_documento::Pedido)
      Notifier::Current().Message(Notifier::Kind::Error, nota_almacen::kTitulo, PrefijoError("SetDatos") + e.what());
  }
  return 0;
}

template <class D>
int TAlbaranAlmacen<D>::LoadByKey(db::Query& q) {
  this->CargarVersion(q.transaction());
  const int filas = nota_almacen::AbrirPorClave(q, *this, {});
  if (filas > 0) LeerClave(q);
  q.Close();
  this->Nuevo = false;
  this->Modificado = false;
  return filas;
}

template <class D>
void TAlbaranAlmacen<D>::UnionesCabecera(std::vector<nota_almacen::ParteSelect>&, std::vector<std::string>&) const {}

template <class D>
void TAlbaranAlmacen<D>::LeerCabecera(db::Query& q) {
  SetDatos(q);
}

template <class D>
int TAlbaranAlmacen<D>::Select(db::Query& q) {
  using nota_almacen::ParteSelect;
  const LadoAlmacen& lado = this->Lado;
  const std::string numero = lado.columnaNumero;
  std::vector<ParteSelect> partes = {ParteSelect{lado.tablaCabecera, "C", "", ""}, ParteSelect{"FORMAPAGO", "FP", "", ""},
                                     ParteSelect{"FORMAENVIO", "FE", "", ""}};
  std::vector<std::string> uniones;
  UnionesCabecera(partes, uniones);
  partes.push_back(ParteSelect{"INTST_DECLARACION", "INTST", "", ""});
  partes.push_back(nota_almacen::kDescripcionFormaEnvio);
  std::vector<std::string> sql = {
      "SELECT " + nota_almacen::ListaColumnas(q.transaction(), partes) + " FROM " + lado.tablaCabecera + " C ",
      "LEFT OUTER JOIN FORMAPAGO FP ON C.FORMAPAGO_=FP.FORMAPAGO_ ",
      "LEFT OUTER JOIN FORMAENVIO FE ON C.FORMAENVIO_=FE.FORMAENVIO_ "};
  sql.insert(sql.end(), uniones.begin(), uniones.end());
  sql.push_back(std::string("LEFT OUTER JOIN INTST_DECLARACION INTST ON INTST.ES='") + lado.letra +
                "' AND C.TIPO_=INTST.TIPO_ AND C.SERIE_=INTST.SERIE_ AND C." + numero +
                "=INTST.NUMERO_ AND INTST.NUM_LIN=0");
  sql.push_back("WHERE C." + numero + "=:" + numero + " AND C.SERIE_=:SERIE_ AND C.TIPO_=:TIPO_");
  this->CargarVersion(q.transaction());
  const int filas = nota_almacen::AbrirPorClave(q, *this, sql);
  if (filas > 0) LeerCabecera(q);
  LoadLineas(q);
  this->RecordarTomado();
  q.Close();
  this->Nuevo = false;
  this->Modificado = false;
  return filas;
}

template <class D>
void TAlbaranAlmacen<D>::Validar(db::Query& q, bool validar) {
  if (this->Serie->Select(q) <= 0) throw std::runtime_error("¡La serie indicada no existe!");
  if (this->FormaPago->FORMAPAGO_ != 0 && !this->FormaPago->Exists(q))
    throw std::runtime_error("¡La forma de pago indicada no existe!");
  ValidarParte(q, validar);
  if (this->Almacen->Select(q) <= 0) throw std::runtime_error("¡El almacén indicado no existe!");
}

template <class D>
int TAlbaranAlmacen<D>::PonerContador(db::Statement& st, int siguiente) {
  // The series' counters of notes and orders, by side.
  struct Contador {
    int (TSerie::*poner)(db::Statement&, int);
    int TSerie::*valor;
  };
  static const Contador kContadores[2][2] = {
      {{&TSerie::SetSigAlbaranCompra, &TSerie::SIGALBARANCOMPRA}, {&TSerie::SetSigPedidoCompra, &TSerie::SIGPEDIDOCOMPRA}},
      {{&TSerie::SetSigAlbaranVenta, &TSerie::SIGALBARANVENTA}, {&TSerie::SetSigPedidoVenta, &TSerie::SIGPEDIDOVENTA}}};
  const Contador& c = kContadores[this->Lado.salida ? 1 : 0][this->Tipo == tipo_documento::Pedido ? 1 : 0];
  TSerie& serie = *this->Serie;
  (serie.*c.poner)(st, siguiente);
  return serie.*c.valor;
}

template <class D>
std::function<void(db::Statement&)> TAlbaranAlmacen<D>::EnlazarFirma() {
  return [this](db::Statement& s) { this->SetFirmaParams(s, this->Lado.columnaFirma, this->Lado.columnaFechaFirma); };
}

template <class D>
int TAlbaranAlmacen<D>::Save(db::Statement& st) {
  return Guardar(st, true);
}

template <class D>
int TAlbaranAlmacen<D>::Escribir(db::Statement& st, const std::string& operacion, bool validar,
                                 const std::function<int(db::Query&)>& pasos) {
  int filas = 0;
  // A failed store leaves the lines under the numbers their rows and references stay under.
  const auto numeros = this->NumerosGuardados();
  try {
    if (this->Tipo == tipo_documento::Albaran) nota_almacen::ComprobarAnticipo(*this);
    db::Query q(st.transaction());
    Validar(q, validar);
    // Everything written from here on goes together or not at all: a refusal of any of it is the
    // stale-copy warning and nothing written.
    filas = db::EscribirDesdeCopia(st.transaction(), [&] { return pasos(q); });
    if (filas == 0) {
      this->RestaurarNumerosGuardados(numeros);
      return 0;
    }
    this->VersionPropia(st.transaction());
    this->LineasGuardadas();
    // Only a stored note is neither new nor modified: a refused one stays to be stored.
    this->Nuevo = false;
    this->Modificado = false;
  } catch (const ECopiaAntigua& e) {
    filas = 0;
    this->RestaurarNumerosGuardados(numeros);
    AvisarCopiaAntigua(e.Documento());
  } catch (const std::exception& e) {
    filas = 0;
    this->RestaurarNumerosGuardados(numeros);
    nota_almacen::InformarError(*this, PrefijoError(operacion), e.what());
  }
  return filas;
}

template <class D>
int TAlbaranAlmacen<D>::Guardar(db::Statement& st, bool validar) {
  const bool albaran = this->Tipo == tipo_documento::Albaran;
  const int filas = Escribir(st, "Save", validar, [&](db::Query& q) {
    if (this->Numero == 0 && (albaran || this->Tipo == tipo_documento::Pedido)) {
      const int n = this->GetSiguienteNumero(q).ToInt();
      this->Numero = PonerContador(st, n + 1) - 1;
    }
    // Nothing is applied to stock for a note not stored yet, and no invoice holds it, whatever its
    // copy's flags say (a copy of an applied or invoiced note): it is stored as neither, its
    // ActualizarStock applies it and the invoice that takes it links it (factura_almacen::LigarNota).
    this->Stock = false;
    this->Facturado = false;
    const int insertadas = nota_almacen::InsertarCabecera(st, *this, FilaCabecera(true), EnlazarFirma());
    this->InsertLineas(st);
    if (albaran) nota_almacen::GuardarAnticipos(st, *this);
    return insertadas;
  });
  this->Notificar(this->OnCambio);
  return filas;
}

template <class D>
int TAlbaranAlmacen<D>::Update(db::Statement& st) {
  // A store that fails or is refused leaves no lock on the row either, so that it makes no other
  // copy stale; only a refusal of the side's question keeps it (the side may have loaded the copy
  // again meanwhile, at the version the lock gave the row).
  db::EscrituraDeCopia intento(st.transaction());
  // A copy older than what is stored writes nothing over it; a row another connection holds
  // past the lock wait is reported as any failed update is.
  try {
    if (!this->VersionAlDia(st.transaction())) return 0;
    // What an invoice's totals stand on is not rewritten while the note is invoiced as stored: the
    // row held, then read (nota_facturada); the direct invoice rewriting its own note is the
    // exception, as it rewrites the invoice with it.
    if (this->Tipo == tipo_documento::Albaran) {
      db::Query q(st.transaction());
      if (!nota_facturada::PuedeReescribirse(q, *this, ConFactura.numero > 0 ? &ConFactura : nullptr)) return 0;
    }
    // Serving or ordering from an order's or quotation's line moves only the line's row: a copy
    // loaded before that sets no line's quantity without knowing what was taken of it.
    const bool origen = this->Tipo == tipo_documento::Pedido || this->Tipo == tipo_documento::Presupuesto;
    if (origen && !pedido_almacen::LineasTomadasAlDia(*this, st.transaction())) {
      AvisarCopiaAntigua(this->GetDescripcion());
      return 0;
    }
  } catch (const std::exception& e) {
    nota_almacen::InformarError(*this, PrefijoError("Update"), e.what());
    return 0;
  }
  if (!PuedeActualizar(st)) {
    intento.Hecha();
    return 0;
  }
  const bool albaran = this->Tipo == tipo_documento::Albaran;
  const int filas = Escribir(st, "Update", true, [&](db::Query& q) {
    // What a note has applied to stock is what it stored, read before the rewrite; the stock flag
    // is written by the stock moves only, never from the copy.
    std::optional<TStockGuardado<D>> antes;
    if (albaran && MueveStock()) antes.emplace(q, *this);
    const int actualizadas = nota_almacen::ActualizarCabecera(
        st, *this, FilaCabecera(false), {"FACTURADO", "SERVIDO", "PEDIDO", "COMPRADO", "STOCK"}, EnlazarFirma());
    if (albaran) nota_almacen::GuardarAnticipos(st, *this);
    if (albaran || this->Tipo == tipo_documento::Pedido || this->Tipo == tipo_documento::Presupuesto)
      this->UpdateLineas(st);
    DespuesDeActualizar(st);
    if (antes) antes->Reaplicar(st, q, *this);
    return actualizadas;
  });
  if (filas > 0) intento.Hecha();
  return filas;
}

template <class D>
int TAlbaranAlmacen<D>::Delete(db::Statement& st) {
  ComprobarBorrado();
  // A refused delete keeps nothing of its checks' holds either.
  return db::EscribirDesdeCopia(st.transaction(), [&] {
    // A copy older than the stored note would delete lines and advances another session stored
    // since, which its user never saw: refused as stale, nothing deleted. Compared (and the header
    // held) before the checks below hold the note's row, which moves its version on; told after
    // their own refusals, which say more.
    const bool alDia = this->AlDia(st.transaction());
    {
      db::Query q(st.transaction());
      if (!nota_facturada::PuedeBorrarse(q, *this)) return 0;
      // A delete never takes back a payment: the note's paid advances keep it.
      if (!this->AnticiposSinPago(q, "Eliminar albarán")) return 0;
      if (!alDia) throw ECopiaAntigua(this->GetDescripcion());
    }
    this->Nuevo = false;
    this->Modificado = false;
    if (MueveStock()) {
      // What the stored lines applied to stock goes back before they go.
      db::Query q(st.transaction());
      TStockGuardado<D>(q, *this).Devolver(st, *this);
    }
    // The source orders keep what they had served: the note's lines go with their references
    // only.
    DeleteReferenciasYLineas(st);
    this->DeleteVencimientosAnticipo(st);
    this->DeleteReferenciasVto(st);
    // puerta-segura: the note's attached files, by its key, gone with its delete: it puts back nothing
    nota_almacen::EjecutarClave(st, std::string("DELETE FROM ") + this->Lado.tablaFicheros +
                                        " WHERE TIPO_=:TIPO_ AND SERIE_=:SERIE_ AND NUMERO_=:NUMERO_",
                                *this);
    AntesDeBorrarCabecera(st);
    return nota_almacen::BorrarCabecera(st, *this);
  });
}

template <class D>
void TAlbaranAlmacen<D>::MoverStockNota(db::Statement& st, bool aplicar) {
  if (this->Stock == aplicar || !MueveStock()) return;
  db::Query q(st.transaction());
  if (!Exists(q)) return;
  // A copy that another connection's store or stock move has left behind moves nothing; a current
  // one holds the header row until the transaction ends, so the stored form read next stays as read.
  if (!this->VersionAlDia(st.transaction())) return;
  if (TStockGuardado<D>(q, *this).Mover(st, aplicar) && GuardaSincronizado()) this->Sincronizado = false;
  this->Stock = aplicar;
  this->VersionPropia(st.transaction());
  this->Notificar(this->OnCambio);
}

template <class D>
void TAlbaranAlmacen<D>::MoverLineas(db::Statement& st, bool aplicar) {
  {
    db::Query q(st.transaction());
    AntesDeMoverStock(q);
  }
  nota_almacen::MoverStock(st, *this, aplicar);
  this->Stock = aplicar;
  if (GuardaSincronizado()) this->Sincronizado = false;
  UpdateEstadoStock(st);
  DespuesDeMoverStock(st, aplicar);
}

template <class D>
void TAlbaranAlmacen<D>::ActualizarStock(db::Statement& st) {
  MoverStockNota(st, true);
}

template <class D>
void TAlbaranAlmacen<D>::RevertirStock(db::Statement& st) {
  MoverStockNota(st, false);
}

template <class D>
int TAlbaranAlmacen<D>::CargarOrigenes(db::Statement& st, Lista& lista, int tipo, const std::string& prefijo) {
  try {
    return nota_almacen::CargarOrigenes(st, *this, tipo, [&lista](std::unique_ptr<TDocumentoAlmacen> d) {
      lista.emplace_back(static_cast<D*>(d.release()));
    });
  } catch (const std::exception& e) {
    Notifier::Current().Message(Notifier::Kind::Error, nota_almacen::kTitulo, prefijo + e.what());
    return 0;
  }
}

template <class D>
int TAlbaranAlmacen<D>::LoadReferencias(db::Statement& st, Lista& lista) {
  return CargarOrigenes(st, lista, tipo_documento::Pedido, std::string("Update - ") + NombreNota() + ": \n\n");
}

template <class D>
int TAlbaranAlmacen<D>::UpdateServido(db::Statement& st, Lista& lista) {
  int filas = 0;
  try {
    db::Query q(st.transaction());
    filas = nota_almacen::ActualizarServidoLista(st, q, lista, tipo_documento::Pedido);
  } catch (const std::exception& e) {
    Notifier::Current().Message(Notifier::Kind::Error, nota_almacen::kTitulo,
                                std::string("Update - ") + NombreNota() + ": \n\n" + e.what());
  }
  return filas;
}

template <class D>
std::vector<nota_almacen::TablaDocumento> TAlbaranAlmacen<D>::TablasPropias() const {
  return {};
}

template <class D>
int TAlbaranAlmacen<D>::UpdateNumeracion(db::Statement& st, int serieAnterior, int numeroAnterior) {
  try {
    // A refused or failed renumber leaves no lock on the row either.
    return db::EscribirDesdeCopia(st.transaction(), [&] {
      // The copy moves the row it stands for only while that row is as the copy knows it:
      // compared under the row's lock at its old key before anything moves, so that a stale copy
      // neither moves what another session stored nor takes the moved row's version as its own.
      const TFilaDocumento anterior{
          this->Lado.tablaCabecera,
          {{"TIPO_", this->Tipo}, {"SERIE_", serieAnterior}, {this->Lado.columnaNumero, numeroAnterior}}};
      if (!this->Version.ComprobarBloqueando(st.transaction(), anterior))
        throw ECopiaAntigua(DescripcionEn(serieAnterior, numeroAnterior));
      this->Nuevo = false;
      this->Modificado = false;
      // The document's own kind moves, so that an order or quotation moves its own rows.
      const int filas = nota_almacen::Renumerar(st, *this, serieAnterior, numeroAnterior, TablasPropias());
      if (filas > 0) this->VersionPropia(st.transaction());
      return filas;
    });
  } catch (const std::exception& e) {
    Notifier::Current().Message(Notifier::Kind::Error, nota_almacen::kTitulo,
                                std::string("UpdateNumeración - ") + NombreNota() + ": \n\n" + e.what());
    return 0;
  }
}

template <class D>
void TAlbaranAlmacen<D>::CalcDescuentosLinea(TLineaAlmacen& l) {
  nota_almacen::CalcDescuentosLinea(l);
}

template <class D>
int TAlbaranAlmacen<D>::DeleteReferenciasYLineas(db::Statement& st) {
  return nota_almacen::DeleteReferenciasYLineas(st, *this);
}

template <class D>
bool TAlbaranAlmacen<D>::Exists(db::Query& q) {
  return nota_almacen::Existe(q, *this);
}

template <class D>
int TAlbaranAlmacen<D>::UpdateEstadoStock(db::Statement& st) {
  return nota_almacen::GuardarEstadoStock(st, *this, GuardaSincronizado() ? &this->Sincronizado : nullptr);
}

template <class D>
void TAlbaranAlmacen<D>::EmpezarTotales() {
  std::fesetround(FE_UPWARD);
  this->Notificar(this->OnAntesCalcTotales);
  this->TOTALBASE = 0;
  this->TOTALIVA = 0;
  this->TOTALRECARGO = 0;
  this->TOTALIVA_TASAS = 0;
  this->TOTALRECARGO_TASAS = 0;
}

template <class D>
void TAlbaranAlmacen<D>::RedondearTotales() {
  this->SUBTOTAL = RoundDecimals(this->SUBTOTAL, 2);
  this->TOTALBASE = RoundDecimals(this->TOTALBASE, 2);
  this->TOTALIVA = RoundDecimals(this->TOTALIVA, 2);
  this->TOTALRECARGO = RoundDecimals(this->TOTALRECARGO, 2);
  this->ImporteRecFinanciero = RoundDecimals(this->ImporteRecFinanciero, 2);
  this->IMPORTEDTO = RoundDecimals(this->IMPORTEDTO, 2);
}

template <class D>
void TAlbaranAlmacen<D>::TerminarTotales() {
  std::fesetround(FE_TONEAREST);
  this->Notificar(this->OnCambio);
}

template class TAlbaranAlmacen<TSalidaAlmacen>;
template class TAlbaranAlmacen<TEntradaAlmacen>;
