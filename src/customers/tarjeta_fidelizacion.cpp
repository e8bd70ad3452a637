#include "customers/tarjeta_fidelizacion.h"

#include <cmath>

#include "customers/cliente.h"
#include "platform/db/rows.h"

TTarjetaFidelizacion::TTarjetaFidelizacion() : Tipo(std::make_unique<TTipoTarjetaFidelizacion>()) {
  Tabla = "CLIENTE";
  CamposClave = "TFIDE_NUMERO_";
  NombreEntidad = "Tarjeta fidelización";
  CodigoEntidad = "TARFID";
  LongitudCodigo = 15;
  Inicializar();
}

TTarjetaFidelizacion::~TTarjetaFidelizacion() = default;

// Every column optional: the card is read from whatever customer row or join carries it.
const Columnas<TTarjetaFidelizacion>& TTarjetaFidelizacion::Definicion() {
  using T = TTarjetaFidelizacion;
  static const Columnas<T> c = Columnas<T>()
      .Texto("TFIDE_NUMERO_", &T::TFIDE_NUMERO_, Nulo::Vacio).Clave().Opcional()
      .Relacion("TFIDE_TIPO_", &T::Tipo, &TTipoTarjetaFidelizacion::FIDE_TT_TIPO_).Opcional()
      .Entero("TFIDE_SALDO", &T::TFIDE_SALDO).Opcional()
      .Entero("TFIDE_SALDO_CONSOL", &T::TFIDE_SALDO_CONSOL).Opcional()
      .Fecha("TFIDE_FECHA_CONSOL", &T::TFIDE_FECHA_CONSOL).Opcional()
      .Flag("TFIDE_ACTIVA", &T::TFIDE_ACTIVA).Defecto(true).Opcional()
      .Entero("CLIENTE_", &T::CLIENTE_).SoloLectura().Opcional();
  return c;
}

bool TTarjetaFidelizacion::LoadFromDataSet(db::DataSet& data) {
  // Read into a copy first, so that a row that fails leaves the card as it was.
  TTarjetaFidelizacion leida;
  leida.Assign(*this);
  try {
    Definicion().Cargar(leida, data);
    if (data.FindField("TFIDE_TIPO_")) leida.Tipo->LoadFromDataSet(data);
  } catch (const std::exception&) {
    return true;
  }
  Assign(leida);
  if (data.FindField("TFIDE_SALDO")) copia_.Cargar(Escritos(), data);
  Tipo->SetCargado(leida.Tipo->Cargado);
  Tipo->SetNuevo(leida.Tipo->Nuevo);
  Tipo->SetModificado(leida.Tipo->Modificado);
  Cargado = true;
  Nuevo = Modificado = false;
  return true;
}

int TTarjetaFidelizacion::Select(db::Query& query) {
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT * FROM CLIENTE C LEFT OUTER JOIN FIDE_TIPO_TARJETA TT ON TT.FIDE_TT_TIPO_=C.TFIDE_TIPO_");
  query.AddSql("WHERE C.TFIDE_NUMERO_=:NUMERO_");
  query.ParamByName("NUMERO_").SetString(TFIDE_NUMERO_);
  if (!query.Prepared()) query.Prepare();
  const int count = AbrirYCargar(query);
  if (count > 0) {
    Tipo->Select(query);  // the same query, for the card type and its rules
    Nuevo = Modificado = false;
  }
  return count;
}

int TTarjetaFidelizacion::CodigoCliente() const { return Cliente ? Cliente->CLIENTE_ : CLIENTE_; }

ValoresDeFila TTarjetaFidelizacion::Escritos() const {
  const bool sin = TFIDE_NUMERO_.empty();
  const auto o = [sin](Variant v) { return sin ? Variant::Null() : v; };
  // A moment without a day (a bare time, or 0) is no consolidation.
  const bool consolidada = std::trunc(TFIDE_FECHA_CONSOL.value) != 0;
  return {{"TFIDE_NUMERO_", o(Variant(TFIDE_NUMERO_))},
          {"TFIDE_TIPO_", o(Variant(Tipo->FIDE_TT_TIPO_))},
          {"TFIDE_SALDO", o(Variant(TFIDE_SALDO))},
          {"TFIDE_SALDO_CONSOL", o(Variant(TFIDE_SALDO_CONSOL))},
          {"TFIDE_FECHA_CONSOL", consolidada ? o(Variant(TFIDE_FECHA_CONSOL)) : Variant::Null()},
          {"TFIDE_ACTIVA", o(Variant(TFIDE_ACTIVA ? "S" : "N"))}};
}

void TTarjetaFidelizacion::Escrita() {
  copia_.Olvidar();
  copia_.Escrita(Escritos());
}

int TTarjetaFidelizacion::GuardarCambios(db::Statement& statement) {
  statement.Close();
  const bool cambia = !copia_.Cambiadas(Escritos()).empty();
  // The owner's row whose card has the number the copy loaded: points changed on a card another
  // copy has replaced since never reach the new card.
  db::Fila fila{"CLIENTE", {{"CLIENTE_", Variant(CodigoCliente())}}};
  if (const Variant numero = copia_.Guardado("TFIDE_NUMERO_"); !numero.IsEmpty())
    fila.clave.emplace_back("TFIDE_NUMERO_", numero);
  Cargado = true;
  Nuevo = Modificado = false;
  const int filas = copia_.Escribir(statement.transaction(), fila, Escritos(), "Tarjeta " + TFIDE_NUMERO_);
  // The owner's row is marked for the next synchronisation when the card changed: a copy stored
  // unchanged writes nothing, so there is nothing new for the synchronisation to carry (and a
  // mark would send the row again for no change).
  if (cambia) {
    // puerta-segura: a constant mark for the next synchronisation, set when the copy changed the card
    statement.SetSql("UPDATE CLIENTE SET SINCRONIZADO='N' WHERE CLIENTE_=:CLIENTE_");
    statement.ParamByName("CLIENTE_").SetInteger(CodigoCliente());
    statement.ExecQuery();
    statement.Close();
  }
  return filas;
}

int TTarjetaFidelizacion::Update(db::Statement& statement) {
  if (copia_.Conocida()) {
    // A number no owner's row carries matches nothing: nothing to write, and nothing stale.
    db::Query q(statement.transaction());
    q.SetSql("SELECT 1 FROM CLIENTE WHERE CLIENTE_=:CLIENTE_ AND TFIDE_NUMERO_=:TFIDE_NUMERO_");
    q.ParamByName("CLIENTE_").SetInteger(CodigoCliente());
    q.ParamByName("TFIDE_NUMERO_").SetString(TFIDE_NUMERO_);
    if (!db::AnyRow(q)) {
      Cargado = true;
      Nuevo = Modificado = false;
      return 0;
    }
    return db::EscribirDesdeCopia(statement.transaction(), [&] { return GuardarCambios(statement); });
  }
  statement.Close();
  statement.SetSql(
      "UPDATE CLIENTE SET TFIDE_TIPO_=:TFIDE_TIPO_, TFIDE_SALDO=:TFIDE_SALDO, "
      "TFIDE_SALDO_CONSOL=:TFIDE_SALDO_CONSOL, TFIDE_FECHA_CONSOL=:TFIDE_FECHA_CONSOL, "
      "TFIDE_ACTIVA=:TFIDE_ACTIVA, SINCRONIZADO='N' WHERE CLIENTE_=:CLIENTE_ AND "
      "TFIDE_NUMERO_=:TFIDE_NUMERO_");
  Definicion().Enlazar(*this, statement);
  // The key column binds NULL for an empty number; the match wants the text as it is.
  statement.ParamByName("TFIDE_NUMERO_").SetString(TFIDE_NUMERO_);
  statement.ParamByName("TFIDE_TIPO_").SetInteger(Tipo->FIDE_TT_TIPO_);
  // A moment without a day (a bare time, or 0) is no consolidation.
  if (std::trunc(TFIDE_FECHA_CONSOL.value) == 0) statement.ParamByName("TFIDE_FECHA_CONSOL").SetNull();
  statement.ParamByName("CLIENTE_").SetInteger(CodigoCliente());
  const int filas = EjecutarUpdate(statement);
  if (filas > 0) Escrita();
  return filas;
}

int TTarjetaFidelizacion::Delete(db::Statement& statement) {
  // A copy that knows the number it loaded takes off only that card: a card another session gave
  // the customer since stays, and the copy is refused as stale.
  const bool conocida = copia_.Conocida();
  return db::EscribirDesdeCopia(statement.transaction(), [&] {
    statement.Close();
    statement.SetSql(std::string("UPDATE CLIENTE SET TFIDE_NUMERO_=NULL, TFIDE_TIPO_=NULL, TFIDE_SALDO=NULL, "
                                 "TFIDE_SALDO_CONSOL=NULL, TFIDE_FECHA_CONSOL=NULL, TFIDE_ACTIVA=NULL, SINCRONIZADO='N' "
                                 "WHERE CLIENTE_=:CLIENTE_") +
                     (conocida ? " AND TFIDE_NUMERO_ IS NOT DISTINCT FROM :TFIDE_NUMERO_" : ""));
    statement.ParamByName("CLIENTE_").SetInteger(CodigoCliente());
    if (conocida) statement.ParamByName("TFIDE_NUMERO_") = copia_.Guardado("TFIDE_NUMERO_");
    const int filas = EjecutarInsert(statement);  // runs it and clears the three flags
    if (filas == 0 && conocida) throw ECopiaAntigua("Tarjeta " + TFIDE_NUMERO_);
    return filas;
  });
}

TTarjetaFidelizacion& TTarjetaFidelizacion::Assign(const TTarjetaFidelizacion& other) {
  copia_ = other.copia_;
  return TObjetoTabla<TTarjetaFidelizacion>::Assign(other);
}
