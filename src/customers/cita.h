// An appointment: a customer booked with a seller for a time span, with the services to be
// performed, the calendar event that mirrors it and its state in the diary.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "customers/cliente.h"
#include "customers/estado_cita.h"
#include "foundation/columnas.h"

struct TArticuloPropio;

class TCita : public TObjetoTabla<TCita> {
 public:
  TCita();
  ~TCita() override;
  static const Columnas<TCita>& Definicion();
  static constexpr unsigned kLanzan = Errores::Lanzan;

  void Clear() override;
  // Every stored column must be in the row; the state's colour is read from COLORESTADO when a
  // browse row joins it and the appointment has a state. The services are not touched.
  bool LoadFromDataSet(db::DataSet& data) override;
  // The appointment of the code and its services (reloaded even when no row is found). Errors
  // reach the caller.
  int Select(db::Query& query) override;
  // The row, then the services (replacing the stored ones on Update), all or nothing. Errors
  // reach the caller.
  int Insert(db::Statement& statement) override;
  int Update(db::Statement& statement) override;
  // The services, then the row, all or nothing.
  int Delete(db::Statement& statement) override;
  // Writes the stored sent flag alone; the object's flag is left as it is.
  int UpdateEnviada(db::Statement& statement, bool enviada);

  // The services in their stored order (ORDEN, then article): each the catalogue's article of
  // its code with its breakdowns, named by the service's concept, its sales factor the
  // duration in minutes, and the breakdown at the stored position (counted from 1) selected; a
  // position beyond its breakdowns selects none.
  int LoadServicios(db::Query& query);
  // One row per service, numbered by its place from 0: the article's code, its name as the
  // concept, its sales factor cut to whole minutes and the code of its selected breakdown (NULL
  // with none); rows affected in all.
  int InsertServicios(db::Statement& statement);
  int DeleteServicios(db::Statement& statement);
  void ClearServicios() { Servicios.clear(); }

  int CITA_ = 0;
  std::string VENDEDOR_;  // the seller's code
  std::string CONTACTO;
  std::string TELEFONO;
  TDateTime FECHA_INI;
  TDateTime FECHA_FIN;
  std::string EVENTID;
  std::string EVENTCALENDARID;
  int EVENTSEQUENCE = 0;
  bool ENVIADA = false;
  std::string EMAIL;
  std::string ID;
  std::string OBSERVACIONES;
  std::string MOTIVO_CANCELACION;
  double FIANZA = 0;
  std::unique_ptr<TCliente> Cliente;     // only its code is read and written here
  std::unique_ptr<TEstadoCita> Estado;   // its code, and its colour from browse rows
  // The services: articles of the catalogue, each with its own classification objects.
  std::vector<std::unique_ptr<TArticuloPropio>> Servicios;
};
