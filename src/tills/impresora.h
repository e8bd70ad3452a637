// A printer of the till: the operating-system printer to print on, the cash drawer and paper cut
// it drives, how many copies of a ticket it prints, the room it serves and one report per kind
// of document.
#pragma once

#include <string>

#include "catalogue/dispositivo_salida.h"

template <class T>
class Columnas;

class TImpresora : public TDispositivoSalida {
 public:
  TImpresora();
  ~TImpresora() override;

  // System printer empty and no room; formats, copies, sequences and switches are kept.
  void Clear() override;
  // Reads the 26 columns of an IMPRESORA row (all required) from any dataset that carries them.
  bool LoadFromDataSet(db::DataSet& data) override;
  int Insert(db::Statement& statement) override;
  int Update(db::Statement& statement) override;
  // By system printer (`porImpSistema`) or by code; the first row the database returns wins.
  bool BuscarCodigo(db::Query& query, bool porImpSistema) override;
  // Copies every column; the routed articles are not copied (this printer's own are freed).
  void Assign(const TImpresora& other);

  static const Columnas<TImpresora>& Definicion();

  std::string ImpSistema;
  std::string PuertoCajon;
  std::string FmtTicket;
  std::string FmtTicketBorrador;
  std::string FmtTicketRegalo;
  std::string FmtResumenTicket;
  std::string FmtVale;
  std::string FmtFactura;
  std::string FmtMvtoCaja;
  std::string FmtComanda;
  std::string FmtComandaEnvioOrden;
  std::string FmtComandaCambioLoc;
  std::string FmtBonoCliente;
  std::string FmtResumenCierreTurno;
  std::string FmtResumenCierreCaja;
  std::string FmtResumenIva;
  std::string FmtCita;
  int CopiasTicket = 1;
  // Comma-separated decimal bytes: ESC p 48 25 255 pulses the drawer, GS V 48 cuts the paper.
  std::string SecuenciaCajon = "27,112,48,25,255";
  bool AbrirCajonCierreTicket = false;
  std::string SecuenciaCortePapel = "29,86,48";
  bool CortarPapelFinTicket = false;
  std::string FmtCecaBank;
  int Salon = 0;  // 0: serves every room
};
