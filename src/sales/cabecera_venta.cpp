/*
 * Moves the header columns of a sale between TDocumentoVenta and the database. On the way out,
 * Enlazar walks a command's parameters and asks a callback for each value; Valor can answer it
 * from a table of readers keyed by column name. On the way in, LeerTotales and LeerImportes copy a
 * row into the document. PrimerNumeroLibre stands apart and looks for the lowest unused number in
 * a query.
 */
#include "sales/cabecera_venta.h"

#include <cctype>
#include <cmath>
#include <string>
#include <unordered_map>

#include "platform/db/query.h"
#include "platform/text.h"
#include "portfolio/conjunto_importes_fp.h"
#include "sales/documento_venta.h"
#include "tills/caja.h"

namespace cabecera_venta {
namespace {

using Lector = Variant (*)(const TDocumentoVenta&);

bool Blanco(const std::string& s) { return text::IsBlankText(s, text::Blanks::Space); }
// An empty LOCALIZADOR_ means there is none; the three columns that depend on it then go out as
// Null together, rather than as an empty text and a zero.
bool SinLocalizador(const TDocumentoVenta& d) { return d.Localizador.LOCALIZADOR_.empty(); }

const std::unordered_map<std::string_view, Lector>& Tabla() {
  using D = const TDocumentoVenta&;
  // Built once, on first use. The keys view string literals, which live as long as the program,
  // and must be upper case because Enlazar asks in upper case. The readers are plain function
  // pointers, so they cannot capture anything.
  static const std::unordered_map<std::string_view, Lector> t = {
      {"CAJA_", [](D d) { return Variant(d.Caja().CAJA_); }},
      {"TURNO", [](D d) { return Variant(d.Turno.TURNO); }},
      {"NOMVENDEDOR", [](D d) { return Variant(d.Vendedor.Nombre); }},
      {"ALMACEN_", [](D d) { return Variant(d.Caja().Almacen.ALMACEN_); }},
      {"SERIE_", [](D d) { return Variant(d.Caja().Serie.SERIE_); }},
      {"FECHA_APERTURA", [](D d) { return Variant(d.Turno.FECHA_APERTURA); }},
      {"CLIENTE_", [](D d) { return Variant(d.Cliente.CLIENTE_); }},
      {"LOCALIZADOR", [](D d) {
         return SinLocalizador(d) ? Variant::Null() : Variant(d.Localizador.LOCALIZADOR_);
       }},
      {"TIPOLOCALIZADOR", [](D d) {
         return SinLocalizador(d) ? Variant::Null() : Variant(d.Localizador.TIPO);
       }},
      {"NCOMENSALES", [](D d) {
         return SinLocalizador(d) ? Variant::Null() : Variant(d.Localizador.NCOMENSALES);
       }},
      {"FECHACIERRE", [](D d) { return Variant(d.FechaCierre); }},
      {"NOMCLI", [](D d) { return Variant(d.Cliente.NOMBRE); }},
      {"PORDTO", [](D d) { return Variant(d.PorDto); }},
      {"IMPORTEDTO", [](D d) { return Variant(d.ImporteDto); }},
      {"PORCOMI_VENDEDOR", [](D d) { return Variant(d.PorComiVendedor); }},
      {"BASE", [](D d) { return Variant(d.Base); }},
      {"CUANTIAIVA", [](D d) { return Variant(d.CuantiaIva); }},
      {"CUANTIARECARGO", [](D d) { return Variant(d.CuantiaRecargo); }},
      {"IMPORTETOTAL", [](D d) { return Variant(d.ImporteTotal); }},
      {"CONTADO", [](D d) { return Variant(d.Contado); }},
      {"CUENTA", [](D d) { return Variant(d.Cuenta); }},
      {"TARJETA", [](D d) { return Variant(d.Tarjeta); }},
      {"VALE", [](D d) { return Variant(d.Vale); }},
      {"OTRASFP", [](D d) { return Variant(d.ImportesFP->Total); }},
      {"BASE1", [](D d) { return Variant(d.Base1); }},
      {"BASE2", [](D d) { return Variant(d.Base2); }},
      {"BASE3", [](D d) { return Variant(d.Base3); }},
      {"BASEEXENTA", [](D d) { return Variant(d.BaseExenta); }},
      {"IMPORTEIVA1", [](D d) { return Variant(d.ImporteIva1); }},
      {"IMPORTEIVA2", [](D d) { return Variant(d.ImporteIva2); }},
      {"IMPORTEIVA3", [](D d) { return Variant(d.ImporteIva3); }},
      {"RECARGO1", [](D d) { return Variant(d.Recargo1); }},
      {"RECARGO2", [](D d) { return Variant(d.Recargo2); }},
      {"RECARGO3", [](D d) { return Variant(d.Recargo3); }},
      {"CAMBIO", [](D d) { return Variant(d.Cambio); }},
      {"VALIDADO", [](D d) { return SN(d.Validado); }},
      {"BONIFICACION", [](D d) { return Variant(d.Bonificacion); }},
      {"APAGAR", [](D d) { return Variant(d.APagar); }},
      {"SINCRONIZADO", [](D d) { return SN(d.Sincronizado); }},
      {"OBSERVACIONES", [](D d) { return Variant(d.Observaciones); }},
      {"ID_TERMINAL", [](D d) { return TextoONulo(d.IdTerminal); }},
      {"TFIDE_NUMERO_", [](D d) { return TextoONulo(d.NumeroTarjeta); }},
      {"TFIDE_MOV_PUNTOS", [](D d) {
         // Points go out only along with a card number, under the same blank test that TextoONulo
         // applies to TFIDE_NUMERO_.
         return Blanco(d.NumeroTarjeta) ? Variant::Null() : Variant(d.MovPuntos);
       }},
      {"TICKETBAI_ID", [](D d) { return Variant(d.TicketBaiId); }},
      {"ENVIADO_EMAIL", [](D d) { return SN(d.EnviadoEmail); }},
  };
  return t;
}

}  // namespace

// Text that is not blank is passed on untrimmed, with its outer spaces.
Variant TextoONulo(const std::string& s) { return Blanco(s) ? Variant::Null() : Variant(s); }

// The whole part of a TDateTime counts days and the fraction is the time, so 0.75, six in the
// evening without a day, becomes Null, while 45000.75 is kept.
Variant FechaConDia(TDateTime f) {
  return std::trunc(f.value) == 0 ? Variant::Null() : Variant(f);
}

// An empty optional means the column is not in the table; a Null Variant means it is known but has
// no value. Enlazar treats the two differently. Asking for OTRASFP requires ImportesFP to be set.
std::optional<Variant> Valor(const TDocumentoVenta& d, std::string_view columna) {
  const auto& tabla = Tabla();
  auto it = tabla.find(columna);
  if (it == tabla.end()) return std::nullopt;
  return it->second(d);
}

void Enlazar(db::SqlCommand& command,
             const std::function<std::optional<Variant>(std::string_view columna)>& valor) {
  for (int i = 0; i < command.ParamCount(); ++i) {
    db::Param& p = command.Params(i);
    std::string nombre = p.name();
    // Works on a copy of the name, so ":importetotal" finds "IMPORTETOTAL" and the parameter keeps
    // its spelling. The cast is needed because toupper is undefined for negative char values.
    for (char& c : nombre) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A parameter the callback does not know stays untouched, so the caller can bind it
    // separately. The name passed is a view of a local string and must not be kept after the call.
    if (std::optional<Variant> v = valor(nombre)) p.Set(*v);
  }
}

// The names match the keys in Tabla, so each amount returns to the field it was written from.
// OTRASFP is not read back, since its value belongs to ImportesFP.
void LeerTotales(TDocumentoVenta& d, db::DataSet& fila) {
  auto importe = [&](const char* n) { return fila.FieldByName(n).AsDouble(); };
  d.PorDto = importe("PORDTO");
  d.ImporteDto = importe("IMPORTEDTO");
  d.PorComiVendedor = importe("PORCOMI_VENDEDOR");
  d.Base = importe("BASE");
  d.CuantiaIva = importe("CUANTIAIVA");
  d.CuantiaRecargo = importe("CUANTIARECARGO");
  d.ImporteTotal = importe("IMPORTETOTAL");
  d.Contado = importe("CONTADO");
  d.Cuenta = importe("CUENTA");
  d.Tarjeta = importe("TARJETA");
  d.Vale = importe("VALE");
  d.Base1 = importe("BASE1");
  d.Base2 = importe("BASE2");
  d.Base3 = importe("BASE3");
  d.BaseExenta = importe("BASEEXENTA");
  d.ImporteIva1 = importe("IMPORTEIVA1");
  d.ImporteIva2 = importe("IMPORTEIVA2");
  d.ImporteIva3 = importe("IMPORTEIVA3");
  d.Recargo1 = importe("RECARGO1");
  d.Recargo2 = importe("RECARGO2");
  d.Recargo3 = importe("RECARGO3");
}

void LeerImportes(TDocumentoVenta& d, db::DataSet& fila) {
  LeerTotales(d, fila);
  d.Cambio = fila.FieldByName("CAMBIO").AsDouble();
  // Only an exact capital "S" counts as validated.
  d.Validado = fila.FieldByName("VALIDADO").AsString() == "S";
}

// REQUIRES: an open query whose first field is in ascending order without duplicates. Values of 0
// or less are skipped, then n advances while the rows match it: 0, 1, 2, 4 gives 3, and an empty
// query or one starting at 5 gives 1.
int PrimerNumeroLibre(db::Query& numeros) {
  numeros.First();
  while (!numeros.Eof() && numeros.Fields(0).AsInteger() <= 0) numeros.Next();
  int n = 1;
  // The upper limit keeps ++n from overflowing int.
  while (!numeros.Eof() && n < 2147483647 && numeros.Fields(0).AsInteger() == n) {
    numeros.Next();
    ++n;
  }
  // The query is left closed, so the caller must open it again before another use.
  numeros.Close();
  return n;
}

}  // namespace cabecera_venta
