/*
 * Keeps an appointment as one CITA row plus its ARTCITA service rows, tied by the code CITA_. The
 * column table from Definicion drives the row, while the services are handled by hand through the
 * load, insert and delete methods below. Insert, Update and Delete pass those methods as callbacks
 * to the base class, so the row and its services are stored together. Select reads the row first
 * and then rebuilds each service from the catalogue, laying the values kept with the appointment
 * over it.
 */
#include "customers/cita.h"

#include <cmath>

#include "catalogue/articulo_propio.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/desglose.h"
#include "platform/db/query.h"

// Cliente and Estado exist from construction on, because the column table and LoadFromDataSet
// reach through them without testing for null.
TCita::TCita() : Cliente(std::make_unique<TCliente>()), Estado(std::make_unique<TEstadoCita>()) {
  NombreEntidad = "Cita";
  CodigoEntidad = "CITA";
  Tabla = "CITA";
  CamposClave = "CITA_";
  CodigoSecuencial = true;  // a new appointment takes the first free code
  Inicializar();
}

TCita::~TCita() = default;

const Columnas<TCita>& TCita::Definicion() {
  using T = TCita;
  // Built once, on the first call, and shared by all appointments; it holds member pointers, not
  // values of one object.
  static const Columnas<T> c = Columnas<T>()
      .Entero("CITA_", &T::CITA_).Clave()
      .Texto("VENDEDOR_", &T::VENDEDOR_)
      .Relacion("CLIENTE_", &T::Cliente, &TCliente::CLIENTE_)
      .Texto("CONTACTO", &T::CONTACTO)
      .Texto("TELEFONO", &T::TELEFONO)
      .Fecha("FECHA_INI", &T::FECHA_INI, Nulo::Nunca)
      .Fecha("FECHA_FIN", &T::FECHA_FIN, Nulo::Nunca)
      .Relacion("ESTADO_", &T::Estado, &TEstadoCita::ESTADO_)  // NULL without a state
      .Texto("EVENTID", &T::EVENTID)
      .Texto("EVENTCALENDARID", &T::EVENTCALENDARID)
      .Entero("EVENTSEQUENCE", &T::EVENTSEQUENCE)
      .Flag("ENVIADA", &T::ENVIADA)
      .Texto("EMAIL", &T::EMAIL)
      .Texto("ID", &T::ID)
      .Texto("OBSERVACIONES", &T::OBSERVACIONES)
      .Texto("MOTIVO_CANCELACION", &T::MOTIVO_CANCELACION)
      .Numero("FIANZA", &T::FIANZA);
  return c;
}

void TCita::Clear() {
  TObjetoTabla<TCita>::Clear();
  // The services are outside the column table, so they are emptied separately.
  ClearServicios();
}

bool TCita::LoadFromDataSet(db::DataSet& data) {
  // Must come first: the colour test below looks at the state code this call has just read.
  TObjetoTabla<TCita>::LoadFromDataSet(data);
  if (db::Field* f = data.FindField("COLORESTADO"); f && Estado->ESTADO_ != 0)
    Estado->SetColor(f->AsInteger());
  return true;
}

int TCita::Select(db::Query& query) {
  const int count = TObjetoTabla<TCita>::Select(query);
  LoadServicios(query);
  // Counts appointment rows; the number of services loaded is dropped.
  return count;
}

int TCita::Insert(db::Statement& statement) {
  // The callback reads CITA_ when it runs, so the services get the code the object holds at that
  // moment.
  return InsertarConDetalle(statement, [&](db::Statement& s) { InsertServicios(s); });
}

int TCita::Update(db::Statement& statement) {
  return ActualizarConDetalle(
      statement, [&](db::Statement& s) { DeleteServicios(s); }, [&](db::Statement& s) { InsertServicios(s); });
}

int TCita::Delete(db::Statement& statement) {
  return BorrarConDetalle(statement, [&](db::Statement& s) { DeleteServicios(s); });
}

int TCita::UpdateEnviada(db::Statement& st, bool enviada) {
  st.Close();
  // puerta-segura: a mark the action itself sets, not a value the copy loaded (sent)
  st.SetSql("UPDATE CITA SET ENVIADA=:ENVIADA WHERE CITA_=:CITA_");
  st.ParamByName("ENVIADA").SetString(enviada ? "S" : "N");
  st.ParamByName("CITA_").SetInteger(CITA_);
  st.ExecQuery();
  const int rows = st.RowsAffected();
  st.Close();
  // 0 means no stored appointment has this code.
  return rows;
}

int TCita::LoadServicios(db::Query& query) {
  ClearServicios();
  // The articles are read on a query of their own while this one walks the services.
  db::Query articulos(query.transaction());
  query.Close();
  query.SetSql("SELECT * FROM ARTCITA WHERE CITA_ = :cita_ ORDER BY ORDEN ASC, ARTICULO_ ASC");
  query.ParamByName("cita_").SetInteger(CITA_);
  if (!query.Prepared()) query.Prepare();
  query.Open();
  const int count = query.RecordCount();
  for (query.First(); !query.Eof(); query.Next()) {
    auto servicio = std::make_unique<TArticuloPropio>();
    TArticulo& a = **servicio;
    a.SetCodigo(query.FieldByName("ARTICULO_").AsString());
    // Loads the catalogue's article before the setters below, which replace its name and factor
    // with the stored concept and minutes; run later, it could overwrite them.
    a.Select(articulos);
    a.SetNombre(query.FieldByName("CONCEPTO").AsString());
    a.SetFactor(query.FieldByName("TIEMPO_MM").AsInteger());
    const int posicion = query.FieldByName("DESGLOSE_").AsInteger();  // NULL reads as 0: none
    if (posicion > 0 && posicion <= a.Desgloses->Count())
      a.Desgloses->GetItem(posicion - 1)->Seleccionado = true;
    Servicios.push_back(std::move(servicio));
  }
  query.Close();
  return count;
}

int TCita::InsertServicios(db::Statement& st) {
  int rows = 0;
  for (size_t i = 0; i < Servicios.size(); ++i) {
    const TArticulo& a = **Servicios[i];
    const TDesglose* desglose = a.Desgloses->GetSeleccionado();
    st.Close();
    st.SetSql(
        "INSERT INTO ARTCITA (cita_, articulo_, concepto, orden, tiempo_mm, desglose_) "
        "VALUES (:cita_, :articulo_, :concepto, :orden, :tiempo_mm, :desglose_)");
    st.ParamByName("cita_").SetInteger(CITA_);
    st.ParamByName("articulo_").SetString(a.articulo_);
    st.ParamByName("concepto").SetString(a.nombre);
    // The place in the list becomes ORDEN, which LoadServicios sorts by, so a reordered list comes
    // back in its new order.
    st.ParamByName("orden").SetInteger(static_cast<int>(i));
    // Drops the fraction without rounding: 45.9 is stored as 45.
    st.ParamByName("tiempo_mm").SetInteger(static_cast<int>(std::trunc(a.factor)));
    st.ParamByName("desglose_").Set(desglose ? Variant(desglose->DESGLOSE_) : Variant::Null());
    st.ExecQuery();
    rows += st.RowsAffected();
  }
  st.Close();
  return rows;
}

int TCita::DeleteServicios(db::Statement& st) {
  st.Close();
  // puerta-segura: one of its owner's own lists, rewritten whole with it by its editor; nothing else writes it
  st.SetSql("DELETE FROM ARTCITA WHERE cita_ = :cita_");
  st.ParamByName("cita_").SetInteger(CITA_);
  st.ExecQuery();
  // 0 is a normal result for an appointment without services.
  const int rows = st.RowsAffected();
  st.Close();
  return rows;
}
