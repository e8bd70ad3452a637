// A restaurant ticket charged to a hotel room: one expense of a stay written into the hotel's own
// database, with its VAT and surcharge, and added to the totals of the room and the reservation.
#include <string>

#include "catalogue/articulo.h"
#include "catalogue/iva.h"
#include "engine/cartova_methods.h"
#include "platform/db/error.h"
#include "platform/db/lock_retry.h"
#include "platform/db/query.h"
#include "platform/variant.h"
#include "sales/linea_venta.h"
#include "service/mesavant_server_data.h"
#include "service/mesavant_session_data.h"
#include "tickets/ticket.h"

namespace {

// The reservations a restaurant charges to are of this kind in the hotel.
constexpr int kTipoReserva = 40;

// Money and rates reach the hotel in single precision, as the hotel keeps them.
double Simple(double v) { return static_cast<double>(static_cast<float>(v)); }

void RegistrarHotel(LogLevel nivel, const std::string& mensaje) {
  if (TMesavantServerData* d = TMesavantServerData::Instance()) d->WriteLog(nivel, "Posarin", mensaje);
}

// A statement whose rows must all exist: a room or reservation that is not there gets no expense.
void ExigirFila(int filas, const std::string& que) {
  if (filas == 0) throw db::Error("No existe en el hotel " + que);
}

}  // namespace

bool TCartovaMethods::FCargaGastoCartova(const std::string& /*habitacion*/, const std::string& gasto,
                                         int detalleHabitacion, int reserva, int serie,
                                         const std::string& articuloGasto, TLineaVenta* linea,
                                         TTicket* ticket, TDateTime fecha) {
  try {
    db::Transaction& tr = SessionData.QueryPosarin().transaction();
    tr.EnsureStarted();
    db::Query q(tr);
    db::Statement st(tr);

    // 1. The expense article, live and marked as a hotel expense.
    q.SetSql(
        "SELECT A.ARTICULO_ AS CODGASTO, A.CTACONVEN AS CC, A.FACTURABLE, A.IVA_, I.IVA, I.REC FROM "
        "ARTICULO A LEFT OUTER JOIN IVA I ON A.iva_=I.iva_ \n"
        "WHERE A.ART_GASTOHOTEL='S' AND A.FECHABAJA IS NULL AND A.ARTICULO_=:CODIGO_GASTO");
    q.ParamByName("CODIGO_GASTO").SetString(articuloGasto);
    q.Open();
    if (q.RecordCount() == 0) {
      RegistrarHotel(kLogError, "El gasto " + articuloGasto + " no existe o está inactivo");
      return false;
    }
    const std::string cuenta = q.FieldByName("CC").AsString();
    const std::string facturable = q.FieldByName("FACTURABLE").AsString();
    const int ivaArticulo = q.FieldByName("IVA_").AsInteger();
    const double porIvaArticulo = q.FieldByName("IVA").AsDouble();
    q.Close();

    // 2. The guest's tax flags; a reservation without a guest pays VAT and no surcharge.
    q.SetSql(
        "SELECT C.EXENTOIVA AS EXENTO, C.CONRECARGO AS CONRECARGO FROM RESERVA_HOTEL RH JOIN "
        "CLIENTE C ON C.CLIENTE_=RH.CLIENTE_ \n"
        "WHERE RH.TIPO_=40 AND RH.SERIE_=:SERIE_ AND RH.RESERVAHOTEL_=:RESERVA_");
    q.ParamByName("SERIE_").SetInteger(serie);
    q.ParamByName("RESERVA_").SetInteger(reserva);
    q.Open();
    bool exento = false, recargo = false;
    if (q.RecordCount() > 0) {
      exento = q.FieldByName("EXENTO").AsString() == "S";
      recargo = q.FieldByName("CONRECARGO").AsString() == "S";
    }
    q.Close();

    // 3. The rates: those of the charged line, or of the ticket's first line.
    const TLineaVenta* origen = linea;
    if (!origen && ticket)
      for (const auto& l : ticket->GetListaLineas())
        if (l) {
          origen = l.get();
          break;
        }
    double porIva = origen ? origen->IVA : 0;
    double porRec = origen ? origen->PorRecargo : 0;
    const TIva* ivaVenta = origen ? origen->Articulo->Iva : nullptr;
    if (!exento && porIva == 0 && ivaVenta) porIva = ivaVenta->IVA;
    if (recargo && porRec == 0 && ivaVenta) porRec = ivaVenta->REC;

    // 4. The hotel's code of that VAT rate: the expense article's own, another row of the
    // hotel with that rate, or a new row for it (under the rate's whole part when that code is
    // free, else after the largest code).
    int codigoIva = ivaArticulo;
    if (Simple(porIvaArticulo) != Simple(porIva)) {
      q.SetSql("SELECT IVA_ FROM IVA WHERE IVA=:PORIVA");
      q.ParamByName("PORIVA").SetString(FormatNumber(porIva));
      q.Open();
      const bool hay = q.RecordCount() > 0;
      if (hay) codigoIva = q.FieldByName("IVA_").AsInteger();
      q.Close();
      if (!hay) {
        codigoIva = static_cast<int>(porIva);
        q.SetSql("SELECT IVA_ FROM IVA WHERE IVA_=:IVA_");
        q.ParamByName("IVA_").SetInteger(codigoIva);
        q.Open();
        const bool ocupado = q.RecordCount() > 0;
        q.Close();
        if (ocupado) {
          q.SetSql("SELECT MAX(IVA_) AS ULTIMO FROM IVA");
          q.Open();
          codigoIva = q.FieldByName("ULTIMO").AsInteger() + 1;
          q.Close();
        }
        st.SetSql("INSERT INTO IVA (IVA_, IVA, REC) VALUES (:IVA_, :IVA, :REC)");
        st.ParamByName("IVA_").SetInteger(codigoIva);
        st.ParamByName("IVA").SetDouble(Simple(porIva));
        st.ParamByName("REC").SetDouble(Simple(porRec));
        st.ExecQuery();
        st.Close();
      }
    }

    // 5, 6. The amounts of a line, or of the whole ticket.
    double importe = 0, base = 0, cuantiaIva = 0, cuantiaRecargo = 0;
    if (linea) {
      importe = base = linea->BASE;
      if (!exento) cuantiaIva = linea->CUANTIAIVA != 0 ? linea->CUANTIAIVA : linea->BASE * linea->IVA / 100;
      if (recargo)
        cuantiaRecargo = linea->RECARGO != 0 ? linea->RECARGO : linea->BASE * linea->PorRecargo / 100;
    } else if (ticket) {
      base = ticket->Base;
      importe = ticket->ImporteTotal != 0 ? ticket->ImporteTotal / (1 + porIva / 100) : ticket->Base;
      if (!exento) cuantiaIva = ticket->CuantiaIva != 0 ? ticket->CuantiaIva : ticket->Base * porIva / 100;
      if (recargo)
        cuantiaRecargo = ticket->CuantiaRecargo != 0 ? ticket->CuantiaRecargo : ticket->Base * porRec / 100;
    }

    // 7. The expense.
    st.ClearSql();
    st.AddSql(
        "INSERT INTO DETALLERESERVA_GASTO (fecha, TIPO_, SERIE_, reservaHOTEL_, NUMERO_DETALLE_, "
        "ARTICULO_, tipogasto, unidades, precio, importe, cc, facturaBLE, ");
    st.AddSql("por_iva, iva_, base, impiva, por_rec, imprec, tpv) ");
    st.AddSql(
        "VALUES (:fecha, :TIPO_, :SERIE_, :reservaHOTEL_, :NUMERO_DETALLE_, :ARTICULO_, :tipogasto, "
        ":unidades, :precio, :importe, :cc, :facturaBLE, :por_iva, ");
    st.AddSql(":iva_, :base, :impiva, :por_rec, :imprec, :tpv)");
    st.ParamByName("fecha").SetDateTime(fecha);
    st.ParamByName("TIPO_").SetInteger(kTipoReserva);
    st.ParamByName("SERIE_").SetInteger(serie);
    st.ParamByName("reservaHOTEL_").SetInteger(reserva);
    st.ParamByName("NUMERO_DETALLE_").SetInteger(detalleHabitacion);
    st.ParamByName("ARTICULO_").SetString(articuloGasto);
    st.ParamByName("tipogasto").SetString(gasto);
    st.ParamByName("unidades").SetInteger(1);
    st.ParamByName("precio").SetDouble(Simple(importe));
    st.ParamByName("importe").SetDouble(Simple(importe));
    st.ParamByName("cc").SetString(cuenta);
    st.ParamByName("facturaBLE").SetString(facturable);
    st.ParamByName("por_iva").SetDouble(Simple(porIva));
    st.ParamByName("iva_").SetInteger(codigoIva);
    st.ParamByName("base").SetDouble(Simple(importe));
    st.ParamByName("impiva").SetDouble(Simple(cuantiaIva));
    st.ParamByName("por_rec").SetDouble(Simple(recargo ? porRec : 0));
    st.ParamByName("imprec").SetDouble(Simple(cuantiaRecargo));
    st.ParamByName("tpv").SetString("S");
    st.ExecQuery();
    st.Close();

    // 8, 9. The totals of the room and of the reservation; a total never counted (NULL) counts
    // from 0. Another till charging the same room holds its rows only until its collection is
    // stored, and a charge that found nothing to change while the row is there runs again, so
    // that every charge counts.
    auto sumar = [&](const std::string& tabla, const std::string& set, const std::string& donde,
                     bool conDetalle) {
      st.SetSql("UPDATE " + tabla + " SET " + set + " WHERE " + donde);
      st.ParamByName("IMPBASE").SetDouble(Simple(base));
      st.ParamByName("IMPIVA").SetDouble(Simple(cuantiaIva));
      st.ParamByName("IMPREC").SetDouble(Simple(cuantiaRecargo));
      st.ParamByName("TIPO_").SetInteger(kTipoReserva);
      st.ParamByName("SERIE_").SetInteger(serie);
      st.ParamByName("RESERVAHOTEL_").SetInteger(reserva);
      if (conDetalle) st.ParamByName("NUMERO_DETALLE_").SetInteger(detalleHabitacion);
      const int filas = db::ExecuteOnExistingRow(st, "SELECT 1 FROM " + tabla + " WHERE " + donde);
      st.Close();
      return filas;
    };
    ExigirFila(sumar("DETALLERESERVA_HOTEL",
                     "BASE_GASTOS=COALESCE(BASE_GASTOS,0)+:IMPBASE, "
                     "IMPIVA_GASTOS=COALESCE(IMPIVA_GASTOS,0)+:IMPIVA, IMPREC_GASTOS=COALESCE(IMPREC_GASTOS,0)+:IMPREC, "
                     "TOTAL_GASTOS=COALESCE(TOTAL_GASTOS,0)+:IMPBASE+:IMPIVA+:IMPREC, "
                     "BASE_TOTAL=COALESCE(BASE_TOTAL,0)+:IMPBASE, IMPIVA_TOTAL=COALESCE(IMPIVA_TOTAL,0)+:IMPIVA, "
                     "IMPREC_TOTAL=COALESCE(IMPREC_TOTAL,0)+:IMPREC, TOTAL=COALESCE(TOTAL,0)+:IMPBASE+:IMPIVA+:IMPREC",
                     "TIPO_=:TIPO_ AND SERIE_=:SERIE_ AND RESERVAHOTEL_=:RESERVAHOTEL_ AND "
                     "NUMERO_DETALLE_=:NUMERO_DETALLE_",
                     true),
               "la habitación " + std::to_string(detalleHabitacion) + " de la reserva " +
                   std::to_string(serie) + "/" + std::to_string(reserva));
    ExigirFila(sumar("RESERVA_HOTEL",
                     "BASE_GASTOS=COALESCE(BASE_GASTOS,0)+:IMPBASE, "
                     "IMPIVA_GASTOS=COALESCE(IMPIVA_GASTOS,0)+:IMPIVA, IMPREC_GASTOS=COALESCE(IMPREC_GASTOS,0)+:IMPREC, \n"
                     "TOTALBASE=COALESCE(TOTALBASE,0)+:IMPBASE, TOTALIVA=COALESCE(TOTALIVA,0)+:IMPIVA, "
                     "TOTALRECARGO=COALESCE(TOTALRECARGO,0)+:IMPREC, \n"
                     "TOTAL=COALESCE(TOTAL,0)+:IMPBASE+:IMPIVA+:IMPREC",
                     "TIPO_=:TIPO_ AND SERIE_=:SERIE_ AND RESERVAHOTEL_=:RESERVAHOTEL_", false),
               "la reserva " + std::to_string(serie) + "/" + std::to_string(reserva));
    return true;
  } catch (const db::Error& e) {
    RegistrarHotel(kLogError, "Error en TCartovaMethods:FCargaGastoCartova");
    RegistrarHotel(kLogError, e.what());
    return false;
  }
}
