// The sales invoice's totals from its delivery notes, and its receivable due dates with the
// advances taken on the notes and the customer's balance.
#include <algorithm>
#include <cfenv>
#include <cmath>
#include <map>
#include <set>

#include "catalogue/iva.h"
#include "customers/cliente.h"
#include "foundation/modo_redondeo.h"
#include "foundation/string_utils.h"
#include "platform/db/query.h"
#include "portfolio/forma_pago.h"
#include "portfolio/movimiento_cartera.h"
#include "portfolio/vencimiento_cobro.h"
#include "portfolio/vto_anticipo.h"
#include "sales/factura_salida_almacen.h"
#include "stock_documents/documento_almacen.h"
#include "stock_documents/lado_almacen.h"
#include "stock_documents/linea_almacen.h"
#include "tills/caja.h"
#include "tills/serie.h"

namespace {

// What one VAT rate of the invoice adds up to: its base, VAT and surcharge.
struct TramoIvaFactura {
  double iva = 0;
  double base = 0, cuota = 0, recargo = 0;
};

// Adds an amount to the rate's entry, making it when the rate is new.
void SumarTramoFactura(std::vector<TramoIvaFactura>& tramos, double iva, double base, double cuota,
                       double recargo) {
  auto it = std::find_if(tramos.begin(), tramos.end(), [&](const TramoIvaFactura& t) { return t.iva == iva; });
  if (it == tramos.end()) {
    tramos.push_back({iva});
    it = tramos.end() - 1;
  }
  it->base += base;
  it->cuota += cuota;
  it->recargo += recargo;
}

std::string ConceptoVencimientoFactura(bool rectificativa, int serie, int numero, int plazo) {
  return std::string(rectificativa ? "Vto. Fra/Rect. " : "Vto. Fra. ") +
         ZeroFillCode(std::to_string(serie), 4) + "/" + ZeroFillCode(std::to_string(numero), 7) + "-" +
         ZeroFillCode(std::to_string(plazo), 2);
}

// Points a due date at the invoice it belongs to: the invoice's number, series, till, date and
// customer, as the due date's own row and its delete guard read them.
void AsignarFacturaVencimientoVenta(TVencimientoCobro& v, const TFacturaSalidaAlmacen& f) {
  if (!v.Factura) v.Factura = std::make_unique<TFacturaVentaVencimiento>();
  TFacturaVentaVencimiento& datos = *v.Factura;
  datos.EsRectificativa = f.Serie && f.Serie->RECTIFICATIVA;
  datos.Numero = f.Numero;
  datos.Serie = f.GetSerieCodigo();
  datos.Caja = f.Turno.Caja ? f.Caja().CAJA_ : 0;
  datos.FechaCierre = f.FechaCierre;
  datos.Cliente->Assign(f.Cliente);
}

}  // namespace

// ---- totals ----

void TFacturaSalidaAlmacen::CalcTotales(db::Query&) {
  const ModoRedondeo modo(FE_UPWARD);
  Notificar(OnAntesCalcTotales);
  BASE = PORTES = ImporteTotal = PorDto = ImporteDto = PorRecFinanciero = ImporteRecFinanciero = 0;
  Base = CuantiaIva = CuantiaRecargo = 0;
  Base1 = Base2 = Base3 = BaseExenta = 0;
  ImporteIva1 = ImporteIva2 = ImporteIva3 = 0;
  Recargo1 = Recargo2 = Recargo3 = 0;
  IMPRETENCION = TOTALTASAS = TOTALIVA_TASAS = TOTALRECARGO_TASAS = 0;

  std::vector<TramoIvaFactura> tramos;
  for (const auto& a : Albaranes) {
    const double dto = a->PORDTO / 100;
    double N = 0, I = 0, R = 0, W = 0, T = 0, IT = 0, RT = 0;
    for (const auto& l : a->Lineas) {
      if (!l) continue;
      l->CalcImportes();
      const double neto = SimpleRound2(l->ImporteNeto);
      N += neto;
      I += l->CUANTIAIVA;
      R += l->RECARGO;
      W += l->IMPRETENCION;
      T += l->IMPORTETASAS;
      IT += l->IMPIVA_TASAS;
      RT += l->IMPRECARGO_TASAS;
      // The line's base by its VAT rate, less the note's global discount.
      const double base = neto + l->IMPRETENCION - l->IMPORTETASAS;
      SumarTramoFactura(tramos, l->IVA, base - base * dto, l->CUANTIAIVA - l->CUANTIAIVA * dto,
                        l->RECARGO - l->RECARGO * dto);
    }
    const double neto = (N + W) - T;
    Base += neto;
    BASE += neto - SimpleRound2(neto * a->PORDTO / 100);
    CuantiaIva += I - SimpleRound2(I * a->PORDTO / 100);
    CuantiaRecargo += R - SimpleRound2(R * a->PORDTO / 100);
    ImporteDto += SimpleRound2(a->IMPORTEDTO);
    ImporteRecFinanciero += SimpleRound2(a->ImporteRecFinanciero);
    PORTES += SimpleRound2(a->PORTES);
    BASE += SimpleRound2(a->PORTES);
    Base -= a->IMPORTEDTO;
    CuantiaIva += SimpleRound2(a->IVAPORTES);
    CuantiaRecargo += SimpleRound2(a->RECPORTES);
    if (a->PORTES != 0)
      SumarTramoFactura(tramos, a->IvaPortes ? a->IvaPortes->IVA : 0, SimpleRound2(a->PORTES),
                        SimpleRound2(a->IVAPORTES), SimpleRound2(a->RECPORTES));
    // Withholding and levies as the notes' lines carry them, less the note's discount.
    IMPRETENCION += W - SimpleRound2(W * a->PORDTO / 100);
    TOTALTASAS += T - SimpleRound2(T * a->PORDTO / 100);
    TOTALIVA_TASAS += IT - SimpleRound2(IT * a->PORDTO / 100);
    TOTALRECARGO_TASAS += RT - SimpleRound2(RT * a->PORDTO / 100);
  }
  BASE = RoundDecimals(BASE, 2);
  CuantiaIva = RoundDecimals(CuantiaIva, 2);
  CuantiaRecargo = RoundDecimals(CuantiaRecargo, 2);
  ImporteRecFinanciero = RoundDecimals(ImporteRecFinanciero, 2);
  IMPRETENCION = RoundDecimals(IMPRETENCION, 2);
  TOTALTASAS = RoundDecimals(TOTALTASAS, 2);
  TOTALIVA_TASAS = RoundDecimals(TOTALIVA_TASAS, 2);
  TOTALRECARGO_TASAS = RoundDecimals(TOTALRECARGO_TASAS, 2);
  ImporteTotal = BASE + CuantiaIva + CuantiaRecargo + ImporteRecFinanciero;
  CuantiaIva = ImporteTotal - BASE - CuantiaRecargo - ImporteRecFinanciero;
  CuantiaRecargo = ImporteTotal - BASE - CuantiaIva - ImporteRecFinanciero;

  // The split by rate: the exempt base apart, the three highest rates in their slots (a fourth
  // rate and beyond adds to the third slot).
  std::vector<TramoIvaFactura> gravados;
  for (const TramoIvaFactura& t : tramos) {
    if (t.iva == 0)
      BaseExenta += t.base;
    else
      gravados.push_back(t);
  }
  std::stable_sort(gravados.begin(), gravados.end(),
                   [](const TramoIvaFactura& x, const TramoIvaFactura& y) { return x.iva > y.iva; });
  double* bases[] = {&Base1, &Base2, &Base3};
  double* cuotas[] = {&ImporteIva1, &ImporteIva2, &ImporteIva3};
  double* recargos[] = {&Recargo1, &Recargo2, &Recargo3};
  for (size_t i = 0; i < gravados.size(); ++i) {
    const size_t k = std::min<size_t>(i, 2);
    *bases[k] += gravados[i].base;
    *cuotas[k] += gravados[i].cuota;
    *recargos[k] += gravados[i].recargo;
  }
  for (double* v : {&Base1, &Base2, &Base3, &BaseExenta, &ImporteIva1, &ImporteIva2, &ImporteIva3,
                    &Recargo1, &Recargo2, &Recargo3})
    *v = RoundDecimals(*v, 2);
  Notificar(OnCambio);
}

// ---- due dates ----

std::unique_ptr<TVencimientoCobro> TFacturaSalidaAlmacen::NuevoVencimiento(double importe,
                                                                          int numero) const {
  auto v = std::make_unique<TVencimientoCobro>();
  v->Cliente->Assign(Cliente);
  v->FECHA = FechaCierre;
  v->IMPORTE = importe;
  v->NUMERO = static_cast<uint16_t>(numero);
  v->CONCEPTO = ConceptoVencimientoFactura(Serie && Serie->RECTIFICATIVA, GetSerieCodigo(), Numero, numero);
  return v;
}

int TFacturaSalidaAlmacen::CalcVencimientos(db::Query& query, bool agrupar) {
  const ModoRedondeo modo(FE_UPWARD);
  ClearVencimientos();
  SincronizarDatosFactura();
  const size_t n = Albaranes.size();
  std::vector<std::vector<TVencimiento*>> grupos(n);
  std::vector<bool> conGrupo(n, false);
  int hechos = 0;
  for (size_t i = 0; i < n; ++i) {
    TSalidaAlmacen& a = *Albaranes[i];
    double cubierto = 0;
    for (const auto& v : Vencimientos) cubierto += v->IMPORTE;
    if (RoundDecimals(ImporteTotal - cubierto, 2) == 0) continue;
    conGrupo[i] = true;
    a.Factura = &datosFactura_;
    a.VencimientosFactura = &grupos[i];
    hechos += a.CalcVencimientos(&Vencimientos, query, cubierto);
    a.VencimientosFactura = nullptr;
  }

  if (agrupar) {
    // The list gives up its due dates; those of the groups that survive the merge come back.
    std::vector<std::unique_ptr<TVencimientoCobro>> todos = std::move(Vencimientos);
    Vencimientos.clear();
    for (size_t i = 0; i < n; ++i) {
      const TFormaPago* fp = Albaranes[i]->FormaPago.get();
      if (!conGrupo[i] || !fp || fp->TIPOIMPORTES == 'M') continue;
      for (size_t j = 0; j < n; ++j) {
        const TFormaPago* otra = Albaranes[j]->FormaPago.get();
        if (j == i || !conGrupo[j] || !otra || !fp->Equals(*otra)) continue;
        const size_t plazos = std::min(grupos[i].size(), grupos[j].size());
        for (size_t k = 0; k < plazos; ++k) grupos[i][k]->IMPORTE += grupos[j][k]->IMPORTE;
        conGrupo[j] = false;  // its due dates are freed with `todos`
      }
    }
    for (size_t i = 0; i < n; ++i) {
      if (!conGrupo[i]) continue;
      for (TVencimiento* p : grupos[i]) {
        auto it = std::find_if(todos.begin(), todos.end(), [&](const auto& u) { return u.get() == p; });
        if (it != todos.end()) Vencimientos.push_back(std::move(*it));
      }
    }
    for (size_t k = 0; k < Vencimientos.size(); ++k)
      Vencimientos[k]->NUMERO = static_cast<uint16_t>(ANTICIPOTOTAL == 0 ? k + 1 : k + 2);
    if (ANTICIPOTOTAL != 0) {
      if (Vencimientos.empty()) {
        auto v = NuevoVencimiento(ImporteTotal - ANTICIPOTOTAL, 2);
        v->IMPORTE = SimpleRound2(v->IMPORTE);
        Vencimientos.push_back(std::move(v));
      }
      auto anticipo = NuevoVencimiento(ANTICIPOTOTAL, 1);
      anticipo->CONCEPTO = "Cobro por Anticipo";
      anticipo->IMPORTE = SimpleRound2(anticipo->IMPORTE);
      Vencimientos.push_back(std::move(anticipo));
    }
  }

  // The rounding residue: on the last due date, or, with an advance, the advance spread evenly
  // over the instalments and the residue on the instalment before the advance.
  auto suma = [&] {
    double s = 0;
    for (const auto& v : Vencimientos) s += SimpleRound2(v->IMPORTE);
    return s;
  };
  const double s = suma();
  if (!Vencimientos.empty() && ImporteTotal - s != 0) {
    const size_t cuenta = Vencimientos.size();
    if (ANTICIPOTOTAL == 0 || cuenta < 2) {
      Vencimientos.back()->IMPORTE += ImporteTotal - s;
    } else {
      const double parte = SimpleRound2(ANTICIPOTOTAL / static_cast<double>(cuenta - 1));
      for (size_t k = 0; k + 1 < cuenta; ++k) Vencimientos[k]->IMPORTE -= parte;
      const double s2 = suma();
      Vencimientos[cuenta - 2]->IMPORTE += ImporteTotal - s2;
    }
  }
  return hechos;
}

void TFacturaSalidaAlmacen::InsertarVencimiento(db::Statement& statement, TVencimientoCobro& v) {
  AsignarFacturaVencimientoVenta(v, *this);
  v.Insert(statement);
}

void TFacturaSalidaAlmacen::ComprobarVencimientoAnticipo() const {
  if (ANTICIPOTOTAL != 0 && Vencimientos.empty())
    throw EFacturaSinVencimientos(
        "La factura tiene un anticipo pero ningún vencimiento que lo recoja: calcule sus "
        "vencimientos agrupados antes de guardarla");
}

void TFacturaSalidaAlmacen::InsertVencimientos(db::Statement& statement, bool saldo) {
  ComprobarVencimientoAnticipo();
  db::Query query(statement.transaction());
  // The customer's stored figures, so that the row moves by exactly what this invoice posts.
  if (saldo) Cliente.LoadSaldo(query);
  double debe = Cliente.DEBE, haber = Cliente.HABER;
  for (const auto& v : Vencimientos) v->Cliente->SetCodigo(Cliente.CLIENTE_);

  if (ANTICIPOTOTAL == 0) {
    for (const auto& v : Vencimientos) {
      InsertarVencimiento(statement, *v);
      debe += v->IMPORTE;
    }
  } else {
    TVencimientoCobro& deAnticipo = *Vencimientos.back();
    InsertarVencimiento(statement, deAnticipo);
    debe += deAnticipo.IMPORTE;
    for (size_t k = 0; k + 1 < Vencimientos.size(); ++k) {
      const double importe = SimpleRound2(Vencimientos[k]->IMPORTE);
      if (importe == 0) continue;
      InsertarVencimiento(statement, *Vencimientos[k]);
      debe += importe;
    }

    // The advances taken on the notes and those referenced to them are booked against the
    // invoice.
    for (const auto& a : Albaranes) {
      auto nota = CrearDocumentoAlmacen(LadoAlmacen::Salida, a->GetTipo() ? a->GetTipo() : tipo_documento::Albaran,
                                        a->GetSerieCodigo(), a->Numero);
      nota->LoadAnticipos(query);
      auto recoger = [&](std::vector<std::unique_ptr<TVtoAnticipo>>& lista, bool propios) {
        if (lista.empty()) return;
        for (auto& v : lista) {
          auto* cobro = dynamic_cast<TVtoAnticipoCobro*>(v.get());
          if (!cobro) continue;
          v.release();
          std::unique_ptr<TVtoAnticipoCobro> anticipo(cobro);
          anticipo->SetSerieRef(GetSerieCodigo());
          anticipo->SetFacturaRef(Numero);
          if (propios) anticipo->SetImporteRef(anticipo->IMPORTE);
          AnticiposAplicar.push_back(std::move(anticipo));
        }
        lista.clear();
        db::Statement referencias(statement.transaction());
        DeleteReferenciasVto(referencias);
        InsertReferenciasVto(referencias);
      };
      recoger(nota->Anticipos, true);
      recoger(nota->AnticiposAplicados, false);
    }

    // Each advance is drawn once, on its payment movement.
    std::set<int> hechos;
    for (const auto& a : AnticiposAplicar) {
      if (!hechos.insert(a->VENCIMIENTO_).second) continue;
      a->LoadMovimientos(query);
      for (const auto& m : a->Movimientos) {
        if (m->NUMERO <= 1) continue;
        const double usado = a->GetSumaUsado(query, 0, GetSerieCodigo(), 0, Numero, 'S');
        m->UpdateUsado(statement, usado);
        deAnticipo.AplicarAnticipo(query, *m, usado);
        haber += usado;
        break;
      }
    }
  }

  if (saldo) {
    Cliente.UpdateDebeHaber(statement, debe, haber);
    Cliente.SetSaldo(debe - haber);
    Cliente.UpdateSaldo(statement);
    Cliente.SetDebe(debe);
    Cliente.HABER = haber;
  }
}

int TFacturaSalidaAlmacen::DeleteVencimientos(db::Statement& statement) {
  const int serie = GetSerieCodigo();
  auto enlazar = [&](db::SqlCommand& c) {
    c.ParamByName("FACTURA_").SetInteger(Numero);
    c.ParamByName("SERIE_").SetInteger(serie);
  };
  db::Query query(statement.transaction());
  {
    // The advances get back what the invoice's due dates drew on them.
    db::Statement segunda(statement.transaction());
    query.ClearSql();
    query.AddSql("SELECT M.VTO_REF, M.NUM_REF, M.HABER from MOVIMIENTOCARTERA M");
    query.AddSql(
        "WHERE (M.VENCIMIENTO_ IN (select V.VENCIMIENTO_ FROM VENCIMIENTO V JOIN VENCIMIENTOCOBRO C "
        "ON C.VENCIMIENTO_=V.VENCIMIENTO_ AND C.FACTURA_=:FACTURA_ AND C.SERIE_=:SERIE_)) ");
    query.AddSql("AND M.NUMERO > 1");
    enlazar(query);
    query.Open();
    for (query.First(); !query.Eof(); query.Next()) {
      if (query.FieldByName("VTO_REF").IsNull()) continue;
      const int vto = query.FieldByName("VTO_REF").AsInteger();
      const int num = query.FieldByName("NUM_REF").AsInteger();
      statement.Close();
      statement.ClearSql();
      statement.AddSql("SELECT USADO FROM MOVIMIENTOCARTERA");
      statement.AddSql("WHERE VENCIMIENTO_=:VTO_REF AND NUMERO=:NUM_REF");
      statement.ParamByName("VTO_REF").SetInteger(vto);
      statement.ParamByName("NUM_REF").SetInteger(num);
      statement.ExecQuery();
      const double usado = statement.RecordCount() ? statement.FieldByName("USADO").AsDouble() : 0;
      statement.Close();
      segunda.Close();
      segunda.ClearSql();
      segunda.AddSql("UPDATE MOVIMIENTOCARTERA SET USADO=:USADO ");
      segunda.AddSql("WHERE VENCIMIENTO_=:VTO_REF AND NUMERO=:NUM_REF");
      segunda.ParamByName("USADO").SetDouble(usado - query.FieldByName("HABER").AsDouble());
      segunda.ParamByName("VTO_REF").SetInteger(vto);
      segunda.ParamByName("NUM_REF").SetInteger(num);
      segunda.ExecQuery();
      segunda.Close();
    }
    query.Close();
  }

  // What the stored due dates posted to the customer's account (their amounts on DEBE, the
  // advances drawn on HABER) is taken back off it, so that rewriting an invoice's due dates
  // moves the balance once.
  query.ClearSql();
  query.AddSql("SELECT SUM(M.DEBE) AS DEBE, SUM(M.HABER) AS HABER, MAX(C.CLIENTE_) AS CLIENTE_ ");
  query.AddSql(
      "FROM MOVIMIENTOCARTERA M JOIN VENCIMIENTOCOBRO C ON C.VENCIMIENTO_=M.VENCIMIENTO_ AND "
      "C.FACTURA_=:FACTURA_ AND C.SERIE_=:SERIE_");
  enlazar(query);
  query.Open();
  query.First();
  const bool hay = !query.FieldByName("CLIENTE_").IsNull();
  const double sumaDebe = query.FieldByName("DEBE").AsDouble();
  const double sumaHaber = query.FieldByName("HABER").AsDouble();
  const int codigo = hay ? query.FieldByName("CLIENTE_").AsInteger() : 0;
  query.Close();

  statement.Close();
  statement.SetSql(
      "delete from VENCIMIENTO where VENCIMIENTO_ IN (select V.VENCIMIENTO_ FROM VENCIMIENTO V JOIN "
      "VENCIMIENTOCOBRO C ON C.VENCIMIENTO_=V.VENCIMIENTO_ AND C.FACTURA_=:FACTURA_ AND "
      "C.SERIE_=:SERIE_)");
  enlazar(statement);
  statement.ExecQuery();
  const int filas = statement.RowsAffected();
  statement.Close();
  ClearVencimientos();

  if (hay) {
    // The customer the due dates were posted to, as stored now.
    TCliente cliente;
    cliente.SetCodigo(codigo);
    cliente.LoadSaldo(query);
    const double debe = cliente.DEBE - sumaDebe, haber = cliente.HABER - sumaHaber;
    cliente.UpdateDebeHaber(statement, debe, haber);
    cliente.SetSaldo(debe - haber);
    cliente.UpdateSaldo(statement);
    if (Cliente.CLIENTE_ == codigo) Cliente.LoadSaldo(query);
  }
  return filas;
}

int TFacturaSalidaAlmacen::LoadVencimientos(db::Query& query) {
  ClearVencimientos();
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT * FROM VENCIMIENTO V JOIN VENCIMIENTOCOBRO C ON V.VENCIMIENTO_=C.VENCIMIENTO_");
  query.AddSql("WHERE C.SERIE_=:SERIE_ AND C.FACTURA_=:FACTURA_");
  query.AddSql("ORDER BY NUMERO ASC;");
  query.ParamByName("SERIE_").SetInteger(GetSerieCodigo());
  query.ParamByName("FACTURA_").SetInteger(Numero);
  query.Open();
  int filas = 0;
  for (query.First(); !query.Eof(); query.Next()) {
    auto v = std::make_unique<TVencimientoCobro>();
    v->LoadFromDataSet(query);
    v->Cliente->SetCodigo(query.FieldByName("CLIENTE_").AsInteger());
    AsignarFacturaVencimientoVenta(*v, *this);
    const std::string cobrado = query.FieldByName("COBRADO").AsString();
    v->COBRADO = cobrado == "S" ? 'S' : 'N';
    Vencimientos.push_back(std::move(v));
    ++filas;
  }
  query.Close();
  return filas;
}

void TFacturaSalidaAlmacen::ClearVencimientos() {
  Vencimientos.clear();
  AnticiposAplicar.clear();
}

void TFacturaSalidaAlmacen::ClearAnticipos() { Anticipos.clear(); }

void TFacturaSalidaAlmacen::LoadAnticipos(db::Query& query) {
  ClearAnticipos();
  AnticiposLeidos leidos;  // one row comes per advance movement: each advance is read once
  auto leer = [&](db::Query& q, bool siempreDocumento) {
    for (q.First(); !q.Eof(); q.Next()) {
      if (!leidos.Primera(q)) continue;
      auto a = std::make_unique<TVtoAnticipoCobro>();
      a->LoadFromDataSet(q);
      if (db::Field* f = q.FindField("CON_CARTERA"); f && !f->IsNull()) a->SetConceptoCartera(f->AsInteger());
      const int tipo = q.FieldByName("TIPODOC_").AsInteger();
      if (siempreDocumento || tipo == tipo_documento::Albaran) {
        a->Documento.Asignado = true;
        a->Documento.Tipo = tipo;
        a->Documento.Serie = q.FieldByName("SERIE_").AsInteger();
        a->Documento.Numero = q.FieldByName("NUMERODOC_").AsInteger();
        a->Documento.Parte = q.FieldByName("CLIENTE_").AsString();
      }
      Anticipos.push_back(std::move(a));
    }
  };
  auto cabecera = [&](db::Query& q, const char* sangria) {
    q.Close();
    q.ClearSql();
    q.AddSql("SELECT V.*, C.*, R.*, M.CONCEPTO_ AS CON_CARTERA FROM VENCIMIENTO V ");
    q.AddSql("JOIN VTOANTICOBRO C ON V.VENCIMIENTO_=C.VENCIMIENTO_");
    q.AddSql(std::string(sangria) + "JOIN REFERENCIASVTO R ON R.VENCIMIENTO_=V.VENCIMIENTO_");
    q.AddSql(std::string(sangria) + "JOIN MOVIMIENTOCARTERA M ON M.VENCIMIENTO_=V.VENCIMIENTO_ AND M.NUMERO>1");
  };
  cabecera(query, " ");
  query.AddSql(
      "WHERE R.SERIE_REF=:SERIE_REF AND R.FACTURA_REF=:FACTURA_REF AND (R.TIPODOC_=10 OR "
      "R.TIPODOC_=24 OR R.TIPODOC_=40)");
  query.AddSql("ORDER BY R.TIPODOC_, R.SERIE_, R.NUMERODOC_ ASC;");
  query.ParamByName("SERIE_REF").SetInteger(GetSerieCodigo());
  query.ParamByName("FACTURA_REF").SetInteger(Numero);
  query.Open();
  leer(query, false);
  query.Close();

  // The advances of customer orders referenced to the invoice's delivery notes.
  db::Query notas(query.transaction());
  notas.ClearSql();
  notas.AddSql("SELECT SERIE_, NUMEROSALIDA_ FROM SALIDAALMACEN ");
  notas.AddSql("WHERE TIPO_=10 AND SERIEFAC_=:SERIE_FACTURA AND NUMEROFAC_=:NUMERO_FACTURA");
  notas.AddSql("ORDER BY TIPO_, SERIE_, NUMEROSALIDA_ ASC;");
  notas.ParamByName("SERIE_FACTURA").SetInteger(GetSerieCodigo());
  notas.ParamByName("NUMERO_FACTURA").SetInteger(Numero);
  notas.Open();
  for (notas.First(); !notas.Eof(); notas.Next()) {
    cabecera(query, "");
    query.AddSql(
        "WHERE R.TIPO_REF=10 AND R.SERIE_REF=:SERIE_REF AND R.NUMDOC_REF=:NUMDOC_REF AND R.TIPODOC_=9");
    query.AddSql("ORDER BY R.TIPODOC_, R.SERIE_, R.NUMERODOC_ ASC;");
    query.ParamByName("SERIE_REF").SetInteger(notas.FieldByName("SERIE_").AsInteger());
    query.ParamByName("NUMDOC_REF").SetInteger(notas.FieldByName("NUMEROSALIDA_").AsInteger());
    query.Open();
    leer(query, true);
    query.Close();
  }
  notas.Close();
}

void TFacturaSalidaAlmacen::DeleteReferenciasVto(db::Statement& statement) {
  statement.Close();
  statement.ClearSql();
  statement.AddSql("DELETE FROM REFERENCIASVTO ");
  statement.AddSql("WHERE SERIE_REF=:serie and FACTURA_REF=:doc and ES='S'");
  statement.ParamByName("serie").SetInteger(GetSerieCodigo());
  statement.ParamByName("doc").SetInteger(Numero);
  statement.ExecQuery();
  statement.Close();
}

int TFacturaSalidaAlmacen::InsertReferenciasVto(db::Statement& statement) {
  int filas = 0;
  for (const auto& a : AnticiposAplicar) {
    if (a->IMPORTE_REF == 0) continue;
    statement.Close();
    statement.ClearSql();
    statement.AddSql("INSERT INTO REFERENCIASVTO (VENCIMIENTO_, SERIE_, ");
    statement.AddSql("NUMERODOC_, TIPODOC_, TIPO_REF, SERIE_REF, NUMDOC_REF, ");
    statement.AddSql("FACTURA_REF, IMPORTE_REF, ES) ");
    statement.AddSql("VALUES (:VENCIMIENTO_, :SERIE_, :NUMERODOC_, :TIPODOC_, ");
    statement.AddSql(":TIPO_REF, :SERIE_REF, :NUMDOC_REF, :FACTURA_REF, :IMPORTE_REF, 'S')");
    statement.ParamByName("VENCIMIENTO_").SetInteger(a->VENCIMIENTO_);
    const TDocumentoAnticipo& d = a->Documento;
    auto doc = [&](const char* p, int v) {
      if (d.Asignado) statement.ParamByName(p).SetInteger(v); else statement.ParamByName(p).SetNull();
    };
    doc("SERIE_", d.Serie);
    doc("NUMERODOC_", d.Numero);
    doc("TIPODOC_", d.Tipo);
    statement.ParamByName("TIPO_REF").SetNull();
    statement.ParamByName("SERIE_REF").SetInteger(GetSerieCodigo());
    statement.ParamByName("NUMDOC_REF").SetNull();
    statement.ParamByName("FACTURA_REF").SetInteger(Numero);
    statement.ParamByName("IMPORTE_REF").SetDouble(a->IMPORTE_REF);
    statement.ExecQuery();
    filas += statement.RowsAffected();
    statement.Close();
  }
  return filas;
}
