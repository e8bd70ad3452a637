/*
 * Turns a ticket into SQL parameter values and reads stored header rows back into a ticket. On the
 * way out, Propio looks a column name up in a table of small reader functions, then in
 * cabecera_venta, and the Variant found is bound to the parameter of that name. The SQL builders
 * name parameters after their columns, so the text they produce can be bound by this same lookup.
 * On the way in, the amount readers nest: LeerImportes calls LeerTotales, which first calls its
 * cabecera_venta namesake. LeerCabecera stands apart and reads no amounts.
 */
#include "tickets/ticket_columnas.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "platform/db/query.h"
#include "platform/text.h"
#include "sales/cabecera_venta.h"
#include "sales/linea_venta.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

namespace ticket_columnas {
namespace {

using Lector = std::function<Variant(const TTicket&)>;
using cabecera_venta::FechaConDia;
using cabecera_venta::SN;
using cabecera_venta::TextoONulo;

bool Blanco(const std::string& s) { return text::IsBlankText(s, text::Blanks::Space); }
// Zero and negative values are stored as NULL: Positivo(0) gives NULL, Positivo(7) gives 7.
Variant Positivo(int v) { return v > 0 ? Variant(v) : Variant::Null(); }
// Both columns of the pair use this one test, so they are NULL together: series 3 with number 0
// stores neither.
bool ConRectificado(const TTicket& t) { return t.SerieTicketRect >= 1 && t.NumeroTicketRect >= 1; }

// The waiter stored with the header: the ticket's, or, when that is blank, the first line's.
Variant VendedorCabecera(const TTicket& t) {
  const std::string& propio = t.Vendedor.GetVendedor();
  if (!Blanco(propio)) return Variant(propio);
  // The first non-null line decides, even when its own seller is blank; later lines are not
  // consulted. Without such a line the blank text itself is returned, not NULL.
  for (const auto& l : *t.Lineas)
    if (l) return Variant(l->Vendedor.GetVendedor());
  return Variant(propio);
}

const std::unordered_map<std::string_view, Lector>& Tabla() {
  // Built on the first call and kept. The keys are views of string literals, so they stay valid,
  // and a name must match exactly, case included.
  static const std::unordered_map<std::string_view, Lector> t = {
      {"TICKET_", [](const TTicket& t) { return Variant(t.Numero); }},
      {"VENDEDOR_", VendedorCabecera},
      {"FECHAAPERTURA", [](const TTicket& t) { return Variant(t.FechaApertura); }},
      {"NUMLINEAS", [](const TTicket& t) { return Variant(t.GetNumLineas()); }},
      {"POSARIN", [](const TTicket& t) { return Variant(static_cast<double>(t.ImportePosarin)); }},
      {"HABITACION_POSARIN", [](const TTicket& t) { return Variant(t.HabitacionPosarin); }},
      {"IMPRESO", [](const TTicket& t) { return SN(t.Impreso); }},
      {"NUMCOMANDA", [](const TTicket& t) { return Variant(t.NumComanda); }},
      {"REFERENCIA", [](const TTicket& t) { return Variant(t.Referencia); }},
      {"HORAIMPCUENTA", [](const TTicket& t) { return FechaConDia(t.HoraImpCuenta); }},
      {"HORAENVORDEN", [](const TTicket& t) { return FechaConDia(t.HoraEnvOrden); }},
      {"ID", [](const TTicket& t) { return TextoONulo(t.GUID); }},
      {"TPVPC_CECABANK", [](const TTicket& t) { return Variant(t.TpvpcCecabank); }},
      {"TPVPC_REDSYS", [](const TTicket& t) { return Variant(t.TpvpcRedsys); }},
      {"SERIE_TICKET_RECT", [](const TTicket& t) {
         return ConRectificado(t) ? Variant(t.SerieTicketRect) : Variant::Null();
       }},
      {"NUMERO_TICKET_RECT", [](const TTicket& t) {
         return ConRectificado(t) ? Variant(t.NumeroTicketRect) : Variant::Null();
       }},
      {"IMPRESOBORRADOR", [](const TTicket& t) { return SN(t.ImpresoBorrador); }},
      {"SERIE_DEF", [](const TTicket& t) { return Positivo(t.SerieDef); }},
      {"TICKET_DEF", [](const TTicket& t) { return Positivo(t.TicketDef); }},
      {"MAXORDENVIADO", [](const TTicket& t) { return Variant(t.MaxOrdenEnviado); }},
  };
  return t;
}

// The ticket's own columns first, then those it stores like a till invoice.
std::optional<Variant> Propio(const TTicket& ticket, std::string_view columna) {
  const auto& tabla = Tabla();
  auto it = tabla.find(columna);
  // A column found here ends the search even when its value is NULL. An empty optional therefore
  // means that the column is unknown, which Valor turns into an exception.
  if (it != tabla.end()) return it->second(ticket);
  return cabecera_venta::Valor(ticket, columna);
}

}  // namespace

Variant Valor(const TTicket& ticket, std::string_view columna) {
  std::optional<Variant> v = Propio(ticket, columna);
  if (!v) throw std::out_of_range("no ticket column " + std::string(columna));
  return *v;
}

void Enlazar(const TTicket& ticket, db::SqlCommand& command) {
  cabecera_venta::Enlazar(command, [&](std::string_view c) { return Propio(ticket, c); });
}

void EnlazarAbierto(const TTicket& ticket, db::SqlCommand& command) {
  // Must run first: it binds VENDEDOR_ with the fallback to the first line's seller, and the next
  // statement overwrites that. With a blank ticket seller and "5" on the first line, "5" is bound
  // and then replaced by the blank.
  Enlazar(ticket, command);
  command.ParamByName("VENDEDOR_").SetString(ticket.Vendedor.GetVendedor());
}

std::string SqlInsert(std::string_view tabla, const std::vector<std::string_view>& columnas) {
  std::string cols, vals;
  for (std::string_view c : columnas) {
    // Both strings grow in step, so testing one is enough for both separators. The list needs at
    // least one column, or the statement comes out with empty parentheses.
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

std::string SqlUpdate(std::string_view tabla, const std::vector<std::string_view>& columnas,
                      std::string_view clave) {
  std::string sql = "UPDATE " + std::string(tabla) + " SET ";
  for (size_t i = 0; i < columnas.size(); ++i) {
    if (i) sql += ", ";
    sql += std::string(columnas[i]) + " = :" + std::string(columnas[i]);
  }
  // The key is bound by name too, so the WHERE looks for the value the ticket holds at binding
  // time, not one it had earlier.
  return sql + " WHERE " + std::string(clave) + " = :" + std::string(clave);
}

void LeerTotales(TTicket& t, db::DataSet& fila) {
  cabecera_venta::LeerTotales(t, fila);
  // Narrowed to float here and widened to double when bound, so about seven significant digits
  // survive.
  t.ImportePosarin = static_cast<float>(fila.FieldByName("POSARIN").AsDouble());
  t.HabitacionPosarin = fila.FieldByName("HABITACION_POSARIN").AsString();
}

void LeerImportes(TTicket& t, db::DataSet& fila) {
  LeerTotales(t, fila);
  t.Cambio = fila.FieldByName("CAMBIO").AsDouble();
  // Exactly "S" reads as true; "N", "s" or an empty text reads as false.
  t.Validado = fila.FieldByName("VALIDADO").AsString() == "S";
  t.Impreso = fila.FieldByName("IMPRESO").AsString() == "S";
}

void LeerCabecera(TTicket& t, db::DataSet& fila) {
  auto campo = [&](const char* n) -> db::Field& { return fila.FieldByName(n); };
  t.Numero = campo("TICKET_").AsInteger();
  t.Turno.SetTurno(campo("TURNO").AsInteger());
  t.Vendedor.SetVendedor(campo("VENDEDOR_").AsString());
  t.Vendedor.Nombre = campo("NOMVENDEDOR").AsString();
  t.Caja().SetCaja(campo("CAJA_").AsInteger());
  t.Caja().Almacen.ALMACEN_ = campo("ALMACEN_").AsString();
  t.Turno.FECHA_APERTURA = campo("FECHA_APERTURA").AsDateTime();
  t.Localizador.SetLocalizador(campo("LOCALIZADOR").AsString());
  t.Localizador.SetTipo(campo("TIPOLOCALIZADOR").AsString());
  t.Localizador.SetNComensales(campo("NCOMENSALES").AsInteger());
  t.FechaApertura = campo("FECHAAPERTURA").AsDateTime();
  t.FechaCierre = campo("FECHACIERRE").AsDateTime();
  // When the row has no such column, the ticket keeps the value it already had.
  if (db::Field* f = fila.FindField("REFERENCIA")) t.SetReferencia(f->AsString());
  if (db::Field* f = fila.FindField("ID_TERMINAL")) t.SetIdTerminal(f->AsString());
  t.NomCli = campo("NOMCLI").AsString();
  t.Cliente.SetCodigo(campo("CLIENTE_").AsInteger());
  t.Cliente.SetNombre(t.NomCli);
}

}  // namespace ticket_columnas
