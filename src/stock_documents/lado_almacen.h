// The two sides of the stock documents: exits towards customers (quotations, orders and delivery
// notes of sale) and entries from suppliers (their purchase twins). Both sides run the same steps;
// this description carries what differs between them as data: tables, number column, side letter.
#pragma once

struct LadoAlmacen {
  bool salida;                 // the exit (sales) side
  const char* letra;           // "S" exit, "E" entry: ES / ES_REF columns
  const char* tablaCabecera;   // SALIDAALMACEN / ENTRADAALMACEN
  const char* columnaNumero;   // NUMEROSALIDA_ / NUMEROENTRADA_
  const char* tablaLineas;     // LINEASALIDA / LINEAENTRADA
  const char* tablaValores;    // VAL_PROP_LIN_SAL / VAL_PROP_LIN_ENT
  const char* tablaReferencias;  // REFERENCIASSALIDA / REFERENCIASENTRADA
  const char* columnaFactor;   // FACTORV / FACTORC: the unit factor the line is stored with
  const char* tablaFicheros;   // FICHERO_SALIDAALMACEN / FICHERO_ENTRADAALMACEN
  const char* columnaFirma;       // SA_FIRMA / EA_FIRMA: the signature picture of the header
  const char* columnaFechaFirma;  // SA_FECHAFIRMA / EA_FECHAFIRMA
  const char* nombre;             // "Venta" / "Compra": the side in the documents' names

  static const LadoAlmacen Salida;
  static const LadoAlmacen Entrada;
};

inline const LadoAlmacen LadoAlmacen::Salida{true,          "S",
                                                 "SALIDAALMACEN", "NUMEROSALIDA_",
                                                 "LINEASALIDA",   "VAL_PROP_LIN_SAL",
                                                 "REFERENCIASSALIDA", "FACTORV", "FICHERO_SALIDAALMACEN",
                                                 "SA_FIRMA",      "SA_FECHAFIRMA", "Venta"};
inline const LadoAlmacen LadoAlmacen::Entrada{false,          "E",
                                                  "ENTRADAALMACEN", "NUMEROENTRADA_",
                                                  "LINEAENTRADA",   "VAL_PROP_LIN_ENT",
                                                  "REFERENCIASENTRADA", "FACTORC", "FICHERO_ENTRADAALMACEN",
                                                  "EA_FIRMA",       "EA_FECHAFIRMA", "Compra"};
