// What a kitchen monitor shows of a sale line: its LINEACOMANDA rows (the article row, or the
// dish rows of a set menu, and the extras of either) and the property values of their
// breakdowns in VAL_PROP_LINEACOMANDA. A later send of the line to the same monitor rewrites
// the same rows; the preparation state the monitor keeps on them is never written here.
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/desglose.h"
#include "catalogue/extra_articulo.h"
#include "catalogue/oferta.h"
#include "catalogue/propiedad.h"
#include "catalogue/valor_propiedad.h"
#include "platform/db/query.h"
#include "sales/documento_venta.h"
#include "sales/linea_venta.h"
#include "sales/linea_venta_documento.h"
#include "sales/linea_venta_fila.h"
#include "tills/caja.h"
#include "tills/serie.h"

// The id of a kitchen-order row, drawn once from the generator and bound to the row and to its
// extras alike, so that another connection drawing meanwhile cannot give the extras its value.
int TLineaVenta::SiguienteIdLinComanda(db::Statement& statement) {
  statement.Close();
  statement.SetSql("SELECT gen_id(IDLIN_COMANDA,1) AS IDLIN FROM RDB$DATABASE");
  statement.Execute();
  const int id = statement.FieldByName("IDLIN").AsInteger();
  statement.Close();
  return id;
}

int TLineaVenta::UpdateLineaComanda(db::Statement& statement, const std::string& monitor,
                                    int envio) {
  TArticulo& a = *Articulo;
  if (Menu) {
    const int filas = UpdateLineasComandaMenu(statement, monitor, envio);
    // The menu line's own extras are replaced too, so that a re-send does not repeat them.
    if (!a.Extras.empty()) {
      DeleteExtrasComanda(statement, monitor, NUM_LIN_ART, true);
      InsertExtrasComanda(statement, monitor, envio, a, NUM_LIN_ART, "", -1,
                          SiguienteIdLinComanda(statement));
    }
    return filas;
  }
  const ClaveAparcado aparcado = AparcadoDocumento(*this);
  // Extras removed from the line since the last send leave the monitor too; they go first so
  // that the rewrite of the article row matches that row alone.
  DeleteExtrasComanda(statement, monitor, NUM_LIN_ART, false);
  const int idLin = SiguienteIdLinComanda(statement);
  FilaLinea f;
  FilaComanda(f, aparcado, monitor, envio, idLin)
   ("NUM_LIN_COMANDA", NUM_LIN_ART)
   ("NUM_LIN", NUM_LIN_ART)
   ("ARTICULO_", CodigoONulo(a.articulo_))
   ("CONCEPTO", CONCEPTO)
   ("CANTIDAD", CANTIDAD)
   ("FACTORV", GetFactorVenta())
   ("MAGNITUD_", CodigoONulo(a.CodigoMagnitud()))
   ("IVA_", a.Iva && a.Iva->IVA_ >= 0 ? Variant(a.Iva->IVA_) : Variant::Null())
   ("SUBFAMILIA_", CodigoONulo(a.CodigoSubFamilia()))
   ("FAMILIA_", CodigoONulo(CodigoFamilia(a)))
   ("PARTEDEMENU", SiNo(ParteDeMenu))
   ("GRUPO", "")
   ("CODIGOMENU", "0")
   ("COMBINADO_", CodigoONulo(CodigoCombinado()))
   ("COMENTARIO", COMENTARIO)
   ("INVITACION", SiNo(INVITACION))
   ("ENOFERTA", SiNo(ENOFERTA))
   ("DTO", DTO)("CUANTIADTO", CUANTIADTO)("PRECIO", PRECIO)
   ("PRECIOCOSTE", a.preciocoste)
   ("BASE", BASE)("CUANTIAIVA", CUANTIAIVA)("PORCOMISION", PORCOMISION)
   ("IVA", IVA)("RECARGO", RECARGO)
   ("COMISION", COMISION)
   ("CODBARRAS", CodigoONulo(CODBARRAS))
   ("CAJAS", CAJAS)
   ("LORDART", static_cast<int16_t>(a.ordart))
   ("POSCOMENSAL", a.PosComensal)
   ("LIN_ANULADA", static_cast<int16_t>(LIN_ANULADA ? 1 : 0))
   ("NUM_LIN_REF", Variant::Null())
   ("NUM_LIN_ART", NUM_LIN_ART)
   ("NUMEXTRAS", static_cast<int>(a.Extras.size()))
   ("TIEMPOPREPLATO", a.TIEMPOPREPARACION);
  const int filas = f.InsertarOActualizar(statement, "LINEACOMANDA", "IDCOMANDA,CODMON_,NUM_LIN");

  if (TDesglose* d = a.Desgloses ? a.Desgloses->GetSeleccionado() : nullptr) {
    if (d->Nuevo) d->Insert(statement);
    InsertValoresComanda(statement, *d, a.articulo_, NUM_LIN_ART,
                         "SERIE_,TICKET_,NUM_LIN,PROPIEDAD_");
  }
  if (!a.Extras.empty())
    InsertExtrasComanda(statement, monitor, envio, a, NUM_LIN_ART, "", -1, idLin);
  return filas;
}

// The extra rows of the line on the monitor; with `soloDeEseNumero` only those of the line or
// dish numbered `numeroComanda`.
void TLineaVenta::DeleteExtrasComanda(db::Statement& statement, const std::string& monitor,
                                      int numeroComanda, bool soloDeEseNumero) {
  statement.Close();
  statement.ClearSql();
  // puerta-segura: a ticket's kitchen rows, written by the order-taking road under its table's hold
  statement.AddSql("DELETE FROM LINEACOMANDA WHERE IDCOMANDA=:IDCOMANDA AND CODMON_=:CODMON AND "
                   "NUM_LIN=:NUM_LIN AND ESEXTRA=1");
  if (soloDeEseNumero) statement.AddSql("AND NUM_LIN_COMANDA=:NUM_LIN_COMANDA");
  statement.ParamByName("IDCOMANDA").SetInteger(AparcadoDocumento(*this).ticket);
  statement.ParamByName("CODMON").SetString(monitor);
  statement.ParamByName("NUM_LIN").SetInteger(NUM_LIN_ART);
  if (soloDeEseNumero) statement.ParamByName("NUM_LIN_COMANDA").SetInteger(numeroComanda);
  statement.Execute();
  statement.Close();
}

FilaLinea& TLineaVenta::FilaComanda(FilaLinea& f, const ClaveAparcado& aparcado,
                                    const std::string& monitor, int envio, int idLin) const {
  return f("IDCOMANDA", aparcado.ticket)
      ("IDENVIO_COMANDA", envio)
      ("IDLIN_COMANDA", idLin)
      ("NUM_LIN_ANULADA", LineaAnulada ? Variant(LineaAnulada->NUM_LIN_ART) : Variant::Null())
      ("TICKET_APARCADO", aparcado.ticket)
      ("SERIE_APARCADO", aparcado.serie)
      ("CAJA_APARCADO", aparcado.caja)
      ("HORA", FechaONulo(HORA))
      ("VENDEDOR_", CodigoONulo(Vendedor.GetVendedor()))
      ("ID_TERMINAL_LIN", TextoONulo(ID_TERMINAL_LIN))
      ("CODMON_", monitor)
      ("CODIMPRE_", Variant::Null())
      ("OFERTA_", Oferta ? Variant(Oferta->GetCodigo()) : Variant::Null());
}

// One row per value of the breakdown, matched on the property (and, for dishes, the value) so
// that every value is kept and a re-send or a second monitor rewrites instead of adding.
void TLineaVenta::InsertValoresComanda(db::Statement& statement, const TDesglose& desglose,
                                       const std::string& articulo, int numLin,
                                       const char* claves) {
  const TDocumentoVenta& d = *Documento;
  const ClaveAparcado aparcado = AparcadoDocumento(*this);
  for (const FilaLinea& f : FilasValores(desglose, d.Caja().CAJA_, d.Caja().Serie.SERIE_,
                                         "TICKET_", aparcado.ticket, numLin, articulo))
    f.InsertarOActualizar(statement, "VAL_PROP_LINEACOMANDA", claves);
}

int TLineaVenta::InsertExtrasComanda(db::Statement& statement, const std::string& monitor,
                                     int envio, TArticulo& articulo, int numero,
                                     const std::string& grupo, int posicionMenu, int idLin) {
  const ClaveAparcado aparcado = AparcadoDocumento(*this);
  const double cantidad = Menu ? articulo.Cantidad : CANTIDAD;
  int filas = 0;
  for (const auto& e : articulo.Extras) {
    FilaLinea f;
    FilaComanda(f, aparcado, monitor, envio, idLin)
     ("NUM_LIN_COMANDA", numero)
     ("NUM_LIN_MENU", posicionMenu < 0 ? Variant::Null() : Variant(posicionMenu))
     ("NUM_LIN", NUM_LIN_ART);
    if (e->Articulo) {
      const TArticulo& x = **e->Articulo;
      f("ARTICULO_", CodigoONulo(x.articulo_))
       ("MAGNITUD_", CodigoONulo(x.CodigoMagnitud()))
       ("SUBFAMILIA_", CodigoONulo(x.CodigoSubFamilia()))
       ("FAMILIA_", CodigoONulo(CodigoFamilia(x)))
       ("PRECIOCOSTE", x.preciocoste);
    } else {
      for (const char* c : {"ARTICULO_", "MAGNITUD_", "SUBFAMILIA_", "FAMILIA_", "PRECIOCOSTE"})
        f(c, Variant::Null());
    }
    f("CONCEPTO", e->GetDescripcion())
     ("CANTIDAD", cantidad)
     ("FACTORV", e->Factor)
     ("IVA_", 0)
     ("PARTEDEMENU", "N")
     ("GRUPO", grupo)
     ("CODIGOMENU", Menu ? Articulo->articulo_ : std::string())
     ("COMBINADO_", Variant::Null())
     ("COMENTARIO", Variant::Null())
     ("INVITACION", Variant::Null())
     ("ENOFERTA", "0")
     ("DTO", 0.0)("CUANTIADTO", 0.0)("PRECIO", 0.0)
     ("BASE", 0.0)("CUANTIAIVA", 0.0)("PORCOMISION", 0.0)
     ("IVA", 0.0)("RECARGO", 0.0)("COMISION", 0.0)
     ("CODBARRAS", "")
     ("CAJAS", 0.0)
     ("LORDART", static_cast<int16_t>(articulo.ordart))
     ("INCEXTRA", e->IncPrecio)
     ("NUM_LIN_ART", numero)
     ("ID_TERMINAL_LIN", "")
     ("ESEXTRA", static_cast<int16_t>(1))
     ("GRUPOEXTRA_", e->Grupo)
     .Expresion("FINALIZADO",
                "(SELECT FIRST 1 L2.FINALIZADO FROM LINEACOMANDA L2 WHERE "
                "L2.IDENVIO_COMANDA=:IDENVIO_COMANDA AND L2.NUM_LIN_COMANDA=:NUM_LIN_COMANDA "
                "AND L2.ESEXTRA=0 AND L2.IDCOMANDA=:IDCOMANDA AND L2.CODMON_=:CODMON_ "
                "AND L2.NUM_LIN=:NUM_LIN)");
    filas = f.Insertar(statement, "LINEACOMANDA");
  }
  return filas;
}
