#include "tickets/ticket_columnas.h"

#include <cctype>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <unordered_map>

#include "platform/db/query.h"
#include "platform/text.h"
#include "portfolio/conjunto_importes_fp.h"
#include "sales/linea_venta.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

namespace ticket_columnas {
namespace {

using Lector = std::function<Variant(const TTicket&)>;

Variant SN(bool v) { return Variant(v ? "S" : "N"); }
bool Blanco(const std::string& s) { return text::IsBlankText(s, text::Blanks::Space); }
Variant TextoONulo(const std::string& s) { return Blanco(s) ? Variant::Null() : Variant(s); }
Variant FechaConDia(TDateTime f) {
  return std::trunc(f.value) == 0 ? Variant::Null() : Variant(f);
}
Variant Positivo(int v) { return v > 0 ? Variant(v) : Variant::Null(); }
bool SinLocalizador(const TTicket& t) { return t.Localizador.LOCALIZADOR_.empty(); }
bool ConRectificado(const TTicket& t) { return t.SerieTicketRect >= 1 && t.NumeroTicketRect >= 1; }

// The waiter stored with the header: the ticket's, or, when that is blank, the first line's.
Variant VendedorCabecera(const TTicket& t) {
  const std::string& propio = t.Vendedor.GetVendedor();
  if (!Blanco(propio)) return Variant(propio);
  for (const auto& l : *t.Lineas)
    if (l) return Variant(l->Vendedor.GetVendedor());
  return Variant(propio);
}

const std::unordered_map<std::string_view, Lector>& Tabla() {
  static const std::unordered_map<std::string_view, Lector> t = {
      {"TICKET_", [](const TTicket& t) { return Variant(t.Numero); }},
      {"CAJA_", [](const TTicket& t) { return Variant(t.Caja().CAJA_); }},
      {"TURNO", [](const TTicket& t) { return Variant(t.Turno.TURNO); }},
      {"VENDEDOR_", VendedorCabecera},
      {"NOMVENDEDOR", [](const TTicket& t) { return Variant(t.Vendedor.Nombre); }},
      {"ALMACEN_", [](const TTicket& t) { return Variant(t.Caja().Almacen.ALMACEN_); }},
      {"SERIE_", [](const TTicket& t) { return Variant(t.Caja().Serie.SERIE_); }},
      {"FECHA_APERTURA", [](const TTicket& t) { return Variant(t.Turno.FECHA_APERTURA); }},
      {"CLIENTE_", [](const TTicket& t) { return Variant(t.Cliente.CLIENTE_); }},
      {"LOCALIZADOR", [](const TTicket& t) {
         return SinLocalizador(t) ? Variant::Null() : Variant(t.Localizador.LOCALIZADOR_);
       }},
      {"TIPOLOCALIZADOR", [](const TTicket& t) {
         return SinLocalizador(t) ? Variant::Null() : Variant(t.Localizador.TIPO);
       }},
      {"NCOMENSALES", [](const TTicket& t) {
         return SinLocalizador(t) ? Variant::Null() : Variant(t.Localizador.NCOMENSALES);
       }},
      {"FECHAAPERTURA", [](const TTicket& t) { return Variant(t.FechaApertura); }},
      {"FECHACIERRE", [](const TTicket& t) { return Variant(t.FechaCierre); }},
      {"NUMLINEAS", [](const TTicket& t) { return Variant(t.GetNumLineas()); }},
      {"NOMCLI", [](const TTicket& t) { return Variant(t.Cliente.NOMBRE); }},
      {"PORDTO", [](const TTicket& t) { return Variant(t.PorDto); }},
      {"IMPORTEDTO", [](const TTicket& t) { return Variant(t.ImporteDto); }},
      {"PORCOMI_VENDEDOR", [](const TTicket& t) { return Variant(t.PorComiVendedor); }},
      {"BASE", [](const TTicket& t) { return Variant(t.Base); }},
      {"CUANTIAIVA", [](const TTicket& t) { return Variant(t.CuantiaIva); }},
      {"CUANTIARECARGO", [](const TTicket& t) { return Variant(t.CuantiaRecargo); }},
      {"IMPORTETOTAL", [](const TTicket& t) { return Variant(t.ImporteTotal); }},
      {"CONTADO", [](const TTicket& t) { return Variant(t.Contado); }},
      {"CUENTA", [](const TTicket& t) { return Variant(t.Cuenta); }},
      {"TARJETA", [](const TTicket& t) { return Variant(t.Tarjeta); }},
      {"VALE", [](const TTicket& t) { return Variant(t.Vale); }},
      {"OTRASFP", [](const TTicket& t) { return Variant(t.ImportesFP->Total); }},
      {"POSARIN", [](const TTicket& t) { return Variant(static_cast<double>(t.ImportePosarin)); }},
      {"HABITACION_POSARIN", [](const TTicket& t) { return Variant(t.HabitacionPosarin); }},
      {"BASE1", [](const TTicket& t) { return Variant(t.Base1); }},
      {"BASE2", [](const TTicket& t) { return Variant(t.Base2); }},
      {"BASE3", [](const TTicket& t) { return Variant(t.Base3); }},
      {"BASEEXENTA", [](const TTicket& t) { return Variant(t.BaseExenta); }},
      {"IMPORTEIVA1", [](const TTicket& t) { return Variant(t.ImporteIva1); }},
      {"IMPORTEIVA2", [](const TTicket& t) { return Variant(t.ImporteIva2); }},
      {"IMPORTEIVA3", [](const TTicket& t) { return Variant(t.ImporteIva3); }},
      {"RECARGO1", [](const TTicket& t) { return Variant(t.Recargo1); }},
      {"RECARGO2", [](const TTicket& t) { return Variant(t.Recargo2); }},
      {"RECARGO3", [](const TTicket& t) { return Variant(t.Recargo3); }},
      {"CAMBIO", [](const TTicket& t) { return Variant(t.Cambio); }},
      {"IMPRESO", [](const TTicket& t) { return SN(t.Impreso); }},
      {"VALIDADO", [](const TTicket& t) { return SN(t.Validado); }},
      {"BONIFICACION", [](const TTicket& t) { return Variant(t.Bonificacion); }},
      {"APAGAR", [](const TTicket& t) { return Variant(t.APagar); }},
      {"SINCRONIZADO", [](const TTicket& t) { return SN(t.Sincronizado); }},
      {"OBSERVACIONES", [](const TTicket& t) { return Variant(t.Observaciones); }},
      {"NUMCOMANDA", [](const TTicket& t) { return Variant(t.NumComanda); }},
      {"REFERENCIA", [](const TTicket& t) { return Variant(t.Referencia); }},
      {"ID_TERMINAL", [](const TTicket& t) { return TextoONulo(t.IdTerminal); }},
      {"HORAIMPCUENTA", [](const TTicket& t) { return FechaConDia(t.HoraImpCuenta); }},
      {"HORAENVORDEN", [](const TTicket& t) { return FechaConDia(t.HoraEnvOrden); }},
      {"ID", [](const TTicket& t) { return TextoONulo(t.GUID); }},
      {"TFIDE_NUMERO_", [](const TTicket& t) { return TextoONulo(t.NumeroTarjeta); }},
      {"TFIDE_MOV_PUNTOS", [](const TTicket& t) {
         return Blanco(t.NumeroTarjeta) ? Variant::Null() : Variant(t.MovPuntos);
       }},
      {"TPVPC_CECABANK", [](const TTicket& t) { return Variant(t.TpvpcCecabank); }},
      {"TPVPC_REDSYS", [](const TTicket& t) { return Variant(t.TpvpcRedsys); }},
      {"TICKETBAI_ID", [](const TTicket& t) { return Variant(t.TicketBaiId); }},
      {"SERIE_TICKET_RECT", [](const TTicket& t) {
         return ConRectificado(t) ? Variant(t.SerieTicketRect) : Variant::Null();
       }},
      {"NUMERO_TICKET_RECT", [](const TTicket& t) {
         return ConRectificado(t) ? Variant(t.NumeroTicketRect) : Variant::Null();
       }},
      {"ENVIADO_EMAIL", [](const TTicket& t) { return SN(t.EnviadoEmail); }},
      {"IMPRESOBORRADOR", [](const TTicket& t) { return SN(t.ImpresoBorrador); }},
      {"SERIE_DEF", [](const TTicket& t) { return Positivo(t.SerieDef); }},
      {"TICKET_DEF", [](const TTicket& t) { return Positivo(t.TicketDef); }},
      {"MAXORDENVIADO", [](const TTicket& t) { return Variant(t.MaxOrdenEnviado); }},
  };
  return t;
}

}  // namespace

Variant Valor(const TTicket& ticket, std::string_view columna) {
  return Tabla().at(columna)(ticket);
}

void Enlazar(const TTicket& ticket, db::SqlCommand& command) {
  const auto& tabla = Tabla();
  for (int i = 0; i < command.ParamCount(); ++i) {
    db::Param& p = command.Params(i);
    std::string nombre = p.name();
    for (char& c : nombre) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto it = tabla.find(nombre);
    if (it != tabla.end()) p.Set(it->second(ticket));
  }
}

std::string SqlInsert(std::string_view tabla, const std::vector<std::string_view>& columnas) {
  std::string cols, vals;
  for (std::string_view c : columnas) {
    if (!cols.empty()) {
      cols += ", ";
      vals += ", ";
    }
    cols += c;
    vals += ":";
    vals += c;
  }
  return "INSERT INTO " + std::string(tabla) + " (" + cols + ") VALUES (" + vals + ")";
}

void LeerImportes(TTicket& t, db::DataSet& fila) {
  auto importe = [&](const char* n) { return fila.FieldByName(n).AsDouble(); };
  auto marca = [&](const char* n) { return fila.FieldByName(n).AsString() == "S"; };
  t.PorDto = importe("PORDTO");
  t.ImporteDto = importe("IMPORTEDTO");
  t.PorComiVendedor = importe("PORCOMI_VENDEDOR");
  t.Base = importe("BASE");
  t.CuantiaIva = importe("CUANTIAIVA");
  t.CuantiaRecargo = importe("CUANTIARECARGO");
  t.ImporteTotal = importe("IMPORTETOTAL");
  t.Contado = importe("CONTADO");
  t.Cuenta = importe("CUENTA");
  t.Tarjeta = importe("TARJETA");
  t.Vale = importe("VALE");
  t.ImportePosarin = static_cast<float>(importe("POSARIN"));
  t.HabitacionPosarin = fila.FieldByName("HABITACION_POSARIN").AsString();
  t.Base1 = importe("BASE1");
  t.Base2 = importe("BASE2");
  t.Base3 = importe("BASE3");
  t.BaseExenta = importe("BASEEXENTA");
  t.ImporteIva1 = importe("IMPORTEIVA1");
  t.ImporteIva2 = importe("IMPORTEIVA2");
  t.ImporteIva3 = importe("IMPORTEIVA3");
  t.Recargo1 = importe("RECARGO1");
  t.Recargo2 = importe("RECARGO2");
  t.Recargo3 = importe("RECARGO3");
  t.Cambio = importe("CAMBIO");
  t.Impreso = marca("IMPRESO");
  t.Validado = marca("VALIDADO");
}

}  // namespace ticket_columnas
