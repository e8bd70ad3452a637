// The requests of the road of a table's ticket as a waiter's device makes them, on the bar's till
// 1 and series 1, shift 1 opened today by seller "0001": five lines added one by one to a new
// ticket (each call sending the whole ticket back), the kitchen send that parks it, the list of
// parked tickets, the take-back of the parked ticket and its collection in cash. Each function
// gives the arguments that follow the device's login object, the trailing error text included;
// nothing here talks to a server.
#pragma once

#include <string>

#include <rapidjson/document.h>

#include "platform/date_time.h"
#include "platform/rest/json_text.h"
#include "platform/variant.h"

namespace camino_ticket {

// The calls of the road in their order, and the articles its five lines sell (one unit each).
inline const char* const kLlamadas[] = {"AddLineaTicket_v2", "EnviarComandaV5JSON", "GetTicketsAparcadosJSON",
                                        "AparcarYRecuperarTicketJSON", "CobrarTicketJSON"};
inline const char* const kArticulos[] = {"CANA", "PATATAS", "CROQUETAS", "CAFE", "AGUA"};

// Today at midnight, as the ticket document carries its dates.
inline std::string Hoy() { return TDateTime::Today().FormatDate() + " 00:00:00"; }

// An empty ticket at table `mesa` with the GUID `guid`.
inline std::string TicketNuevo(const std::string& mesa, const std::string& guid) {
  return R"({"b":1,"c":1,"d":"001","e":1,"f":"0001","g":")" + mesa + R"(","j":")" + Hoy() + R"(","k":")" + Hoy() +
         R"(","ID":")" + guid + R"(","D":[]})";
}

// AddLineaTicket_v2: one unit of `articulo` on `ticket` (the ticket document the last reply
// carried).
inline std::string AnadirLinea(const std::string& ticket, const std::string& articulo) {
  return ticket + R"(,{"art":")" + articulo + R"(","uds":"1"},[],"")";
}

// EnviarComandaV5JSON: the kitchen order of `ticket`, which parks it afterwards ("ap" goes after
// the document's own members).
inline std::string EnviarYAparcar(std::string ticket) {
  ticket.insert(ticket.size() - 1, R"(,"ap":"S")");
  return ticket + ",\"\"";
}

// GetTicketsAparcadosJSON: every till's parked tickets.
inline std::string ListaAparcados() { return R"("S",1,"","")"; }

// AparcarYRecuperarTicketJSON: the device hands in no ticket of its own and takes the parked
// ticket `numero` of series `serie`.
inline std::string Recuperar(int serie, int numero) {
  return R"({"D":[]},)" + std::to_string(serie) + "," + std::to_string(numero) + R"(,1,1,"",0,0,0,"")";
}

// CobrarTicketJSON: `ticket` (the take-back's reply) paid in cash with its whole total ("s"),
// neither invoiced, split nor printed.
inline std::string CobrarEnEfectivo(const rapidjson::Value& ticket) {
  std::string texto = rest::ToJsonText(ticket);
  const double total = ticket.HasMember("s") ? ticket["s"].GetDouble() : 0;
  texto.insert(texto.size() - 1, R"(,"F":)" + FormatNumber(total));
  return texto + R"(,0,0,0,"","")";
}

}  // namespace camino_ticket
