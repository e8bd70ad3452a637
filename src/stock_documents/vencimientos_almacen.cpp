/*
 * Splits a document's total into instalments, each with a date, number, concept and amount.
 * Calcular takes them in order, because each date depends on the month and date of the one before.
 * A date starts as base plus day offset, is corrected around February, moves to a payment day of
 * the party, and may then go a month further. Amounts are rounded one by one, and the last entry
 * is adjusted at the end so that the new instalments add up to the rounded total.
 */
#include "stock_documents/vencimientos_almacen.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <string>

#include "foundation/modo_redondeo.h"
#include "foundation/string_utils.h"
#include "portfolio/forma_pago.h"
#include "portfolio/vencimiento_cobro.h"
#include "portfolio/vencimiento_pago.h"
#include "stock_documents/documento_almacen.h"
#include "tills/serie.h"

namespace vencimientos_almacen {
namespace {

bool Bisiesto(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `m` must be 1 to 12, as it indexes the table directly.
int DiasDelMes(int y, int m) {
  static const int dias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && Bisiesto(y) ? 29 : dias[m - 1];
}

// The same day `meses` months later, on the month's last day when that month is shorter.
TDateTime MasMeses(TDateTime fecha, int meses) {
  const TDateTime::Parts p = fecha.Decode();
  // Months are counted from 0 here so that division carries the year: December plus 1 gives 12,
  // hence next year and month 1. The sum must not be negative.
  int m = p.month - 1 + meses;
  const int y = p.year + m / 12;
  m = m % 12 + 1;
  return TDateTime::FromParts(y, m, std::min(p.day, DiasDelMes(y, m)));
}

// The day offset of instalment i: DIA1..DIA6, or multiples of DIA1 for seven or more
// instalments.
int Desfase(const TFormaPago& fp, int i) {
  // With DIA1 at 30 the third instalment (i = 2) falls at 90 days; the first uses DIA1 itself
  // through the line below.
  if (fp.NVENCIMIENTOS >= 7 && i >= 1) return fp.DIA[0] * (i + 1);
  return i < 6 ? fp.DIA[i] : 0;
}

std::string Rellenar(int n, int digitos) { return PadLeftZeros(std::to_string(n), digitos); }

// Cents, halves away from zero, on the value `importe` holds: the cents are counted in extended
// precision, so that a value just under a half cent is not pushed onto it by the scaling's own
// rounding; the amount of those cents is then written as every other rounded amount is.
double Centimos(double importe) {
  const long double centimos = static_cast<long double>(importe) / 0.01L;
  // The half is added with the amount's own sign and trunc cuts toward zero in any rounding
  // direction, so 2.5 cents give 3 and -2.5 give -3.
  const long double entero = importe < 0 ? std::trunc(centimos - 0.5L) : std::trunc(centimos + 0.5L);
  return RoundDecimals(static_cast<double>(entero) / 100.0, 2);
}

}  // namespace

template <class V>
int Calcular(TDocumentoAlmacen& doc, const Reglas& reglas, std::vector<std::unique_ptr<V>>* lista,
             const std::function<void(V&)>& parte) {
  const ModoRedondeo modo(FE_UPWARD);
  if (!lista || !doc.FormaPago) return 0;
  const TFormaPago& fp = *doc.FormaPago;
  // A list ending in number 3 continues at 4.
  const int primero = lista->empty() ? 1 : lista->back()->NUMERO + 1;
  if (fp.TIPOIMPORTES == 'M') return 0;
  const bool hayDiasPago = reglas.diaPago[0] || reglas.diaPago[1] || reglas.diaPago[2];
  const TDateTime fechaFactura = doc.Factura ? doc.Factura->Fecha : TDateTime();
  const int n = fp.NVENCIMIENTOS;
  int mesAnterior = 0;
  TDateTime fechaAnterior;
  int hechos = 0;
  for (int i = 0; i < n; ++i) {
    auto v = std::make_unique<V>();
    parte(*v);
    double importe = 0;
    // POR holds percentages: 40 on a total of 250 gives 100.
    if (fp.TIPOIMPORTES == 'D')
      importe = i < 6 ? fp.POR[i] / 100.0 * doc.ImporteTotal : 0;
    else if (fp.TIPOIMPORTES == 'I')
      importe = doc.ImporteTotal / n;

    const int off = Desfase(fp, i);
    TDateTime base, provisional;
    const bool conBase = fp.VTOS_AL_FRA == 'A' || fp.VTOS_AL_FRA == 'F';
    if (conBase) {
      base = fp.VTOS_AL_FRA == 'A' ? doc.Fecha : fechaFactura;
      const TDateTime::Parts pb = base.Decode();
      // Terms of about a month touching January lose two days for the short February: 20 January
      // plus 30 days is counted as 28 and gives 17 February.
      const bool enero = (mesAnterior == 1 || pb.month == 1) && off >= 28 && off <= 31;
      if (fp.VTOS_AL_FRA == 'F' && n <= 6 && reglas.finDeFebrero) {
        if (enero && (pb.day == 30 || pb.day == 31)) {
          // 31 January 2023 plus 30 days would be 2 March; only its year is kept, and the date
          // becomes 28 February 2023.
          const int y = TDateTime(base.value + off).Decode().year;
          provisional = TDateTime::FromParts(y, 2, DiasDelMes(y, 2));
        } else {
          provisional = TDateTime(base.value + off);
        }
      } else {
        provisional = TDateTime(base.value + (enero ? off - 2 : off));
      }
    }
    const TDateTime::Parts p = provisional.Decode();
    int y = p.year, m = p.month, d = p.day;
    if (hayDiasPago) {
      // After a February due date, a March day is compared two days lower: the 16th counts as 14,
      // so payment day 15 still matches.
      const int comparado = m == 3 && mesAnterior == 2 ? p.day - 2 : p.day;
      bool hallado = false;
      // The first match in array order wins, so the days must be in ascending order to find the
      // nearest: with 10 and 20, the 15th goes to 20.
      for (int dp : reglas.diaPago)
        if (dp != 0 && dp >= comparado) {
          d = dp;
          hallado = true;
          break;
        }
      // Past the last payment day, the first one of the next month is used: with 10 and 20, 25
      // December goes to 10 January.
      if (!hallado && reglas.diaPago[0] != 0) {
        d = reglas.diaPago[0];
        if (++m > 12) {
          m = 1;
          ++y;
        }
      }
      // Payment day 31 becomes 30 in April; FromParts needs a day the month has.
      d = std::min(d, DiasDelMes(y, m));
    }
    v->FECHA = TDateTime::FromParts(y, m, d);
    int mesSiguiente = m;
    if (hayDiasPago) {
      const double k = conBase ? std::trunc(v->FECHA.value - base.value) : 0;
      // A payment day reached before the full term has run moves the date on a month. Without a
      // base date k is 0, so a positive offset does so too.
      if (k < off) v->FECHA = MasMeses(v->FECHA, 1);
      // Keeps two consecutive instalments out of the same month; the first has no previous date to
      // compare.
      if (fechaAnterior.value > 0 && fechaAnterior.Decode().month == v->FECHA.Decode().month)
        v->FECHA = MasMeses(v->FECHA, 1);
      mesSiguiente = v->FECHA.Decode().month;
    }
    v->NUMERO = static_cast<uint16_t>(primero + i);
    const bool rectificativa = reglas.conceptoRectificativa && doc.Serie && doc.Serie->RECTIFICATIVA;
    const int serieFactura = doc.Factura ? doc.Factura->Serie : 0;
    const int numeroFactura = doc.Factura ? doc.Factura->Numero : 0;
    // Series 3, invoice 125, second due date: "Vto. Fra. 0003/0000125-02".
    v->CONCEPTO = std::string(rectificativa ? "Vto. Fra/Rect. " : "Vto. Fra. ") + Rellenar(serieFactura, 4) +
                  "/" + Rellenar(numeroFactura, 7) + "-" + Rellenar(v->NUMERO, 2);
    v->TIPOPAGO = fp.TIPOPAGO;
    v->ESTADO = fp.ESTADORECIBOS;
    v->IMPORTE = Centimos(importe);
    // The document gets a borrowed pointer, taken before the move empties `v`; the object stays
    // owned by `lista`.
    if (doc.VencimientosFactura) doc.VencimientosFactura->push_back(v.get());
    lista->push_back(std::move(v));
    ++hechos;
    mesAnterior = mesSiguiente;
    fechaAnterior = lista->back()->FECHA;
  }
  // The last entry absorbs what the new instalments' rounding left over.
  if (lista->size() > 1) {
    // Entries from before this call stay out of the sum: with 5 in the list and 3 new, it starts
    // at index 2.
    const size_t desde = n > 0 && static_cast<size_t>(n) < lista->size() ? lista->size() - n : 0;
    double suma = 0;
    for (size_t j = n > 0 ? desde : lista->size(); j < lista->size(); ++j) suma += (*lista)[j]->IMPORTE;
    // 100.00 in three gives 33.33 each, 99.99 together, so the last becomes 33.34.
    lista->back()->IMPORTE -= suma - RoundDecimals(doc.ImporteTotal, 2);
  }
  return hechos;
}

// The template's body is in this source file, so another V needs its own instantiation here to
// link.
template int Calcular<TVencimientoCobro>(TDocumentoAlmacen&, const Reglas&,
                                         std::vector<std::unique_ptr<TVencimientoCobro>>*,
                                         const std::function<void(TVencimientoCobro&)>&);
template int Calcular<TVencimientoPago>(TDocumentoAlmacen&, const Reglas&,
                                        std::vector<std::unique_ptr<TVencimientoPago>>*,
                                        const std::function<void(TVencimientoPago&)>&);

}  // namespace vencimientos_almacen
