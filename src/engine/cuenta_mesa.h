// What a parked table still owes: its parked lines, each with the quantity no collection has paid
// yet. A part of a split bill collected from the table takes its quantities off those lines in
// the transaction that stores the part's document, and the table leaves its place only when
// nothing is left on it. A retry, a stale part or a second device is judged against it.
#pragma once

#include <cstddef>
#include <vector>

#include "tickets/guarda_aparcado.h"
#include "tickets/vendido.h"

class TTicket;
class TLineaVenta;
namespace db {
class Query;
}

class TCuentaMesa {
 public:
  // The account of the parked table `guardado` (as stored now, its row held by the caller) for
  // the collection `cobro`, whose line for each stored line is `enCopia` (ParejasPorNumeroOLugar(
  // guardado, cobro, the copy's lines left at 0 for the other parts)): a part of a split bill when
  // `parte`, else the whole table. `vendidos`: what the sale's documents sold; once a part of the
  // table was paid (there is one), a whole collection too must ask for no more than is left.
  // `vista`: what the collecting device last saw of the table. A device behind the table holds
  // lines another device took off, owed no more, and asks for no more than is left too; one that
  // saw the table as it stands holds no line it was not handed but those it added since.
  TCuentaMesa(TTicket& guardado, const TTicket& cobro, std::vector<const TLineaVenta*> enCopia, bool parte,
              const std::vector<venta::Documento>& vendidos, TGuardaAparcado::Vista vista);

  // Whether the table owes every unit the collection asks of its lines: each pays no more of the
  // parked line it stands for than is left on it, with the same sign.
  bool Debe() const { return debe_; }

  // Whether the collection's line `linea` stands for no parked line (a line the device added
  // without parking it, or one that is no longer on the table).
  bool Ajena(const TLineaVenta& linea) const;

  // Whether line `linea`, which stands for no parked line, is one the device added since it was
  // handed the table as it stands (`vista` AlDia): it says the moment it was added, and no
  // document of the sale sold a line of its article at that moment (a line a part paid that was
  // never on the table, which the copy may still hold).
  static bool AnyadidaAlDia(const TLineaVenta& linea, const std::vector<venta::Documento>& vendidos,
                            TGuardaAparcado::Vista vista);

  // Of `unidades` units a collection takes from parked line `linea`, those the kitchen had: it
  // takes the line's unsent units first. The document's line carries them as sent, and the line a
  // part leaves on the table loses them from its units sent (Descontar).
  static double EnviadasQueToma(const TLineaVenta& linea, double unidades);

  // Whether parked ticket `numero` of series `serie` is still parked with some unit owed, read
  // on `query`.
  static bool QuedaPorCobrar(db::Query& query, int numero, int serie);

  // The dishes of each set menu the collection pays from a table some part of which is paid:
  // as many of each as the parked line holds for one menu, times the menus the collection pays
  // (a part sells the dishes of its menus, not the whole line's). A whole table collected before
  // any part keeps the dishes it brings.
  void PlatosDeLosMenus();

  // Whether Descontar will leave the table owing nothing, told before it runs.
  // REQUIRES: Debe(), and Descontar not run yet.
  bool SeSalda() const;

  // Takes the collection's quantities off the parked lines of `guardado` (in memory), a set
  // menu's dishes with them in proportion; a line paid whole stays at 0. True when the table
  // owes nothing more.
  // REQUIRES: Debe().
  bool Descontar();

 private:
  // The line of the collection that pays parked line `k`; null when none does.
  const TLineaVenta* Paga(size_t k) const;
  // What parked line `k` holds once the collection paid its part of it. REQUIRES: a line there.
  double Queda(size_t k) const;

  TTicket& guardado_;
  const TTicket& cobro_;
  // Per parked line, the line of the copy that stands for it (null when none).
  std::vector<const TLineaVenta*> enCopia_;
  bool parte_;
  bool yaCobrada_;
  bool debe_ = true;
};
