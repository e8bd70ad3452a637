// A restaurant ticket charged to a hotel room: one expense of a stay written into the hotel's own
// database, with its VAT and surcharge, and added to the totals of the room and the reservation.
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "catalogue/articulo.h"
#include "catalogue/iva.h"
#include "engine/cartova_methods.h"
#include "engine/hotel.h"
#include "platform/db/error.h"
#include "platform/db/fila_de_copia.h"
#include "platform/db/lock_retry.h"
#include "platform/db/query.h"
#include "platform/db/rows.h"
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
                                         TTicket* ticket, TDateTime fecha, std::vector<hotel::Gasto>* asentados) {
  try {
    db::Transaction& tr = SessionData.QueryPosarin().transaction();
    tr.EnsureStarted();
    db::Query q(tr);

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
    hotel::Gasto g;
    g.codigoIva = ivaArticulo;
    if (Simple(porIvaArticulo) != Simple(porIva)) {
      q.SetSql("SELECT IVA_ FROM IVA WHERE IVA=:PORIVA");
      q.ParamByName("PORIVA").SetString(FormatNumber(porIva));
      q.Open();
      const bool hay = q.RecordCount() > 0;
      if (hay) g.codigoIva = q.FieldByName("IVA_").AsInteger();
      q.Close();
      if (!hay) {
        g.codigoIva = static_cast<int>(porIva);
        q.SetSql("SELECT IVA_ FROM IVA WHERE IVA_=:IVA_");
        q.ParamByName("IVA_").SetInteger(g.codigoIva);
        q.Open();
        const bool ocupado = q.RecordCount() > 0;
        q.Close();
        if (ocupado) {
          q.SetSql("SELECT MAX(IVA_) AS ULTIMO FROM IVA");
          q.Open();
          g.codigoIva = q.FieldByName("ULTIMO").AsInteger() + 1;
          q.Close();
        }
        g.ivaNuevo = true;
        g.ivaNuevoIva = Simple(porIva);
        g.ivaNuevoRecargo = Simple(porRec);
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
    g.fecha = fecha;
    g.serie = serie;
    g.reserva = reserva;
    g.detalle = detalleHabitacion;
    g.articulo = articuloGasto;
    g.texto = gasto;
    g.cuenta = cuenta;
    g.facturable = facturable;
    g.importe = Simple(importe);
    g.porIva = Simple(porIva);
    g.cuantiaIva = Simple(cuantiaIva);
    g.porRecargo = Simple(recargo ? porRec : 0);
    g.cuantiaRecargo = Simple(cuantiaRecargo);
    g.base = Simple(base);
    g.gasto = hotel::Asentar(tr, g);
    if (asentados) asentados->push_back(std::move(g));
    return true;
  } catch (const db::Error& e) {
    RegistrarHotel(kLogError, "Error en TCartovaMethods:FCargaGastoCartova");
    RegistrarHotel(kLogError, e.what());
    return false;
  }
}

namespace hotel {

int Asentar(db::Transaction& tr, const Gasto& g) {
  db::Statement st(tr);
  if (g.ivaNuevo) {
    // A charge posted again finds the VAT row its first posting made.
    db::Query q(tr);
    q.SetSql("SELECT IVA_ FROM IVA WHERE IVA_=:IVA_");
    q.ParamByName("IVA_").SetInteger(g.codigoIva);
    q.Open();
    const bool hay = q.RecordCount() > 0;
    q.Close();
    if (!hay) {
      st.SetSql("INSERT INTO IVA (IVA_, IVA, REC) VALUES (:IVA_, :IVA, :REC)");
      st.ParamByName("IVA_").SetInteger(g.codigoIva);
      st.ParamByName("IVA").SetDouble(g.ivaNuevoIva);
      st.ParamByName("REC").SetDouble(g.ivaNuevoRecargo);
      st.ExecQuery();
      st.Close();
    }
  }

  // The expense: a first posting is given its row by the hotel and reads it back in the insert
  // itself; a posting again writes the row its first posting was given.
  const bool fila = g.gasto > 0;
  st.ClearSql();
  st.AddSql(std::string("INSERT INTO DETALLERESERVA_GASTO (") + (fila ? "GASTO_, " : "") +
            "fecha, TIPO_, SERIE_, reservaHOTEL_, NUMERO_DETALLE_, "
            "ARTICULO_, tipogasto, unidades, precio, importe, cc, facturaBLE, ");
  st.AddSql("por_iva, iva_, base, impiva, por_rec, imprec, tpv) ");
  st.AddSql(std::string("VALUES (") + (fila ? ":GASTO_, " : "") +
            ":fecha, :TIPO_, :SERIE_, :reservaHOTEL_, :NUMERO_DETALLE_, :ARTICULO_, :tipogasto, "
            ":unidades, :precio, :importe, :cc, :facturaBLE, :por_iva, ");
  st.AddSql(":iva_, :base, :impiva, :por_rec, :imprec, :tpv)");
  st.AddSql("RETURNING GASTO_");
  if (fila) st.ParamByName("GASTO_").SetInteger(g.gasto);
  st.ParamByName("fecha").SetDateTime(g.fecha);
  st.ParamByName("TIPO_").SetInteger(kTipoReserva);
  st.ParamByName("SERIE_").SetInteger(g.serie);
  st.ParamByName("reservaHOTEL_").SetInteger(g.reserva);
  st.ParamByName("NUMERO_DETALLE_").SetInteger(g.detalle);
  st.ParamByName("ARTICULO_").SetString(g.articulo);
  st.ParamByName("tipogasto").SetString(g.texto);
  st.ParamByName("unidades").SetInteger(1);
  st.ParamByName("precio").SetDouble(g.importe);
  st.ParamByName("importe").SetDouble(g.importe);
  st.ParamByName("cc").SetString(g.cuenta);
  st.ParamByName("facturaBLE").SetString(g.facturable);
  st.ParamByName("por_iva").SetDouble(g.porIva);
  st.ParamByName("iva_").SetInteger(g.codigoIva);
  st.ParamByName("base").SetDouble(g.importe);
  st.ParamByName("impiva").SetDouble(g.cuantiaIva);
  st.ParamByName("por_rec").SetDouble(g.porRecargo);
  st.ParamByName("imprec").SetDouble(g.cuantiaRecargo);
  st.ParamByName("tpv").SetString("S");
  st.ExecQuery();
  const int gasto = st.FieldByName("GASTO_").AsInteger();
  st.Close();

  // The totals of the room and of the reservation; a total never counted (NULL) counts from 0.
  // Another till charging the same room holds its rows only until its collection is stored, and
  // a charge that found nothing to change while the row is there runs again, so that every
  // charge counts.
  auto sumar = [&](const std::string& tabla, const std::string& set, const std::string& donde, bool conDetalle) {
    st.SetSql("UPDATE " + tabla + " SET " + set + " WHERE " + donde);
    st.ParamByName("IMPBASE").SetDouble(g.base);
    st.ParamByName("IMPIVA").SetDouble(g.cuantiaIva);
    st.ParamByName("IMPREC").SetDouble(g.cuantiaRecargo);
    st.ParamByName("TIPO_").SetInteger(kTipoReserva);
    st.ParamByName("SERIE_").SetInteger(g.serie);
    st.ParamByName("RESERVAHOTEL_").SetInteger(g.reserva);
    if (conDetalle) st.ParamByName("NUMERO_DETALLE_").SetInteger(g.detalle);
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
             "la habitación " + std::to_string(g.detalle) + " de la reserva " + std::to_string(g.serie) + "/" +
                 std::to_string(g.reserva));
  ExigirFila(sumar("RESERVA_HOTEL",
                   "BASE_GASTOS=COALESCE(BASE_GASTOS,0)+:IMPBASE, "
                   "IMPIVA_GASTOS=COALESCE(IMPIVA_GASTOS,0)+:IMPIVA, IMPREC_GASTOS=COALESCE(IMPREC_GASTOS,0)+:IMPREC, \n"
                   "TOTALBASE=COALESCE(TOTALBASE,0)+:IMPBASE, TOTALIVA=COALESCE(TOTALIVA,0)+:IMPIVA, "
                   "TOTALRECARGO=COALESCE(TOTALRECARGO,0)+:IMPREC, \n"
                   "TOTAL=COALESCE(TOTAL,0)+:IMPBASE+:IMPIVA+:IMPREC",
                   "TIPO_=:TIPO_ AND SERIE_=:SERIE_ AND RESERVAHOTEL_=:RESERVAHOTEL_", false),
             "la reserva " + std::to_string(g.serie) + "/" + std::to_string(g.reserva));
  return gasto;
}

namespace {

// The member of a noted expense that names its row in the hotel, written once the hotel gave it one.
constexpr const char* kMiembroGasto = "gasto";

// The members of a noted charge, each with its name once for writing and reading.
template <class Campo>
void Campos(Campo&& campo, Gasto& g) {
  campo("fecha", g.fecha.value);
  campo("serie", g.serie);
  campo("reserva", g.reserva);
  campo("detalle", g.detalle);
  campo("articulo", g.articulo);
  campo("texto", g.texto);
  campo("cuenta", g.cuenta);
  campo("facturable", g.facturable);
  campo("importe", g.importe);
  campo("por_iva", g.porIva);
  campo("cuantia_iva", g.cuantiaIva);
  campo("por_rec", g.porRecargo);
  campo("cuantia_rec", g.cuantiaRecargo);
  campo("base", g.base);
  campo("iva", g.codigoIva);
  campo("iva_nuevo", g.ivaNuevo);
  campo("iva_nuevo_iva", g.ivaNuevoIva);
  campo("iva_nuevo_rec", g.ivaNuevoRecargo);
}

}  // namespace

std::string Cargo::Texto() const {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  w.Key("bd");
  w.String(bd.c_str(), static_cast<rapidjson::SizeType>(bd.size()));
  w.Key("gastos");
  w.StartArray();
  for (Gasto g : gastos) {
    w.StartObject();
    Campos(
        [&](const char* nombre, auto& v) {
          using T = std::decay_t<decltype(v)>;
          w.Key(nombre);
          if constexpr (std::is_same_v<T, std::string>)
            w.String(v.c_str(), static_cast<rapidjson::SizeType>(v.size()));
          else if constexpr (std::is_same_v<T, bool>)
            w.Bool(v);
          else if constexpr (std::is_same_v<T, int>)
            w.Int(v);
          else
            w.Double(v);
        },
        g);
    if (g.gasto > 0) {
      w.Key(kMiembroGasto);
      w.Int(g.gasto);
    }
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return {buffer.GetString(), buffer.GetSize()};
}

Cargo Cargo::DeTexto(const std::string& texto) {
  rapidjson::Document d;
  d.Parse(texto.c_str(), texto.size());
  const auto falla = [] { return std::runtime_error("cargo a la habitación anotado ilegible"); };
  if (d.HasParseError() || !d.IsObject() || !d.HasMember("bd") || !d["bd"].IsString() || !d.HasMember("gastos") ||
      !d["gastos"].IsArray())
    throw falla();
  Cargo c;
  c.bd = d["bd"].GetString();
  for (const auto& o : d["gastos"].GetArray()) {
    if (!o.IsObject()) throw falla();
    Gasto g;
    Campos(
        [&](const char* nombre, auto& v) {
          using T = std::decay_t<decltype(v)>;
          const auto it = o.FindMember(nombre);
          if (it == o.MemberEnd()) throw falla();
          const rapidjson::Value& x = it->value;
          if constexpr (std::is_same_v<T, std::string>) {
            if (!x.IsString()) throw falla();
            v = x.GetString();
          } else if constexpr (std::is_same_v<T, bool>) {
            if (!x.IsBool()) throw falla();
            v = x.GetBool();
          } else if constexpr (std::is_same_v<T, int>) {
            if (!x.IsInt()) throw falla();
            v = x.GetInt();
          } else {
            if (!x.IsNumber()) throw falla();
            v = x.GetDouble();
          }
        },
        g);
    // A charge noted before notes kept its rows has none.
    if (const auto it = o.FindMember(kMiembroGasto); it != o.MemberEnd()) {
      if (!it->value.IsInt()) throw falla();
      g.gasto = it->value.GetInt();
    }
    c.gastos.push_back(std::move(g));
  }
  return c;
}

bool Asentado(db::Transaction& tr, const Cargo& cargo) {
  if (cargo.gastos.empty()) return true;
  const Gasto& g = cargo.gastos.front();
  db::Query q(tr);
  if (g.gasto > 0) {
    q.SetSql("SELECT 1 FROM DETALLERESERVA_GASTO WHERE GASTO_ = :GASTO_");
    q.ParamByName("GASTO_").SetInteger(g.gasto);
    return db::AnyRow(q);
  }
  q.SetSql(
      "SELECT 1 FROM DETALLERESERVA_GASTO WHERE TIPO_ = :TIPO_ AND SERIE_ = :SERIE_ AND RESERVAHOTEL_ = :RESERVA "
      "AND NUMERO_DETALLE_ = :DETALLE AND TIPOGASTO = :TEXTO AND TPV = 'S'");
  q.ParamByName("TIPO_").SetInteger(kTipoReserva);
  q.ParamByName("SERIE_").SetInteger(g.serie);
  q.ParamByName("RESERVA").SetInteger(g.reserva);
  q.ParamByName("DETALLE").SetInteger(g.detalle);
  q.ParamByName("TEXTO").SetString(g.texto);
  q.Open();
  const bool hay = q.RecordCount() > 0;
  q.Close();
  return hay;
}

void TomarHabitacion(db::Transaction& tr, const Cargo& cargo) {
  if (cargo.gastos.empty()) return;
  const Gasto& g = cargo.gastos.front();
  const db::Fila habitacion{"DETALLERESERVA_HOTEL",
                            {{"TIPO_", Variant(kTipoReserva)},
                             {"SERIE_", Variant(g.serie)},
                             {"RESERVAHOTEL_", Variant(g.reserva)},
                             {"NUMERO_DETALLE_", Variant(g.detalle)}}};
  ExigirFila(db::Retener(tr, habitacion) == db::Retencion::Retenida ? 1 : 0,
             "la habitación " + std::to_string(g.detalle) + " de la reserva " + std::to_string(g.serie) + "/" +
                 std::to_string(g.reserva));
}

bool Terminar(const Cargo& cargo, TMesavantServerData& datos) {
  if (cargo.bd.empty() || cargo.gastos.empty()) throw std::runtime_error("cargo a la habitación anotado vacío");
  const std::unique_ptr<db::Database> bd = db::Database::Attach(datos.Credentials(cargo.bd));
  db::Transaction tr(*bd);
  tr.Start();
  // Held first, so that a collection or another finisher posting this charge has committed (and
  // is seen) or rolled back before the hotel is asked whether it holds the charge.
  TomarHabitacion(tr, cargo);
  if (Asentado(tr, cargo)) return false;
  for (const Gasto& g : cargo.gastos) Asentar(tr, g);
  tr.Commit();
  return true;
}

}  // namespace hotel
