/*
 * Reads, writes and copies the row of a prospective supplier and turns the prospect into a
 * supplier. The column table in Definicion drives the reading, the binding and the SQL of insert
 * and update, while the seller's code is handled by hand beside it. TraspasarAProveedor builds on
 * the rest: it locks the row, rereads it through Select, inserts the supplier and links the two
 * through Update.
 */
#include "purchasing/posible_proveedor.h"

#include "foundation/excepciones.h"
#include "platform/db/error.h"
#include "platform/db/fila_de_copia.h"
#include "platform/db/query.h"
#include "platform/notifier.h"
#include "platform/text.h"
#include "purchasing/proveedor.h"
#include "tills/vendedor.h"

TPosibleProveedor::TPosibleProveedor()
    : Vendedor(std::make_unique<TVendedor>()), Proveedor(std::make_unique<TProveedor>()) {
  Tabla = "POSIBLEPROVEEDOR";
  CamposClave = "POSIBLEPROVEEDOR_";
  NombreEntidad = "Posible Proveedor";
  CodigoEntidad = "POSPRV";
  LongitudCodigo = 8;
  Inicializar();
  Provincia.Clear();
  Pais.Clear();
}

// Defined here because the header only forward-declares TVendedor and TProveedor, and unique_ptr
// needs the complete types to delete them.
TPosibleProveedor::~TPosibleProveedor() = default;

const Columnas<TPosibleProveedor>& TPosibleProveedor::Definicion() {
  using P = TPosibleProveedor;
  static const Columnas<P> c =
      Columnas<P>()
          .Texto("POSIBLEPROVEEDOR_", &P::POSIBLEPROVEEDOR_).Clave()
          .Texto("NOMBRE", &P::NOMBRE).Descripcion()
          .Texto("NIF", &P::NIF)
          .Texto("DIRECCION", &P::DIRECCION)
          .Texto("POBLACION", &P::POBLACION)
          .Texto("PROVINCIA", &P::PROVINCIA)
          .Texto("CPOSTAL", &P::CPOSTAL)
          .Texto("PAIS", &P::PAIS)
          .Texto("EMAIL", &P::EMAIL)
          .Texto("OBSERVACIONES", &P::OBSERVACIONES)
          // The seller's code: written and read by hand (NULL when empty or "0").
          .Propia("VENDEDOR_PRO")
          .Texto("TLFFIJO", &P::TLFFIJO)
          .Texto("TLFMOVIL", &P::TLFMOVIL)
          .Texto("FAX", &P::FAX)
          // Stored as the day: the moment the row was inserted, or as held by an update.
          .Fecha("FECHAALTA", &P::FECHAALTA, Nulo::Nunca).DefectoAhora()
          .Relacion("PROVEEDOR_", &P::Proveedor, &TProveedor::PROVEEDOR_).ConservaNulo()
          .Relacion("PROVINCIA_", &P::Provincia, &TProvincia::PROVINCIA_, Nulo::Cero)
          .Relacion("PAIS_", &P::Pais, &TPais::PAIS_, Nulo::Cero)
          .AlLeer([](P& p) { p.Provincia.GetPais().SetCodigo(p.Pais.PAIS_); });
  return c;
}

void TPosibleProveedor::Clear() {
  TObjetoTabla<TPosibleProveedor>::Clear();
  // The column table holds no member for the seller, so it has to be cleared separately.
  Vendedor->Clear();
}

bool TPosibleProveedor::LoadFromDataSet(db::DataSet& data) {
  Definicion().Cargar(*this, data);
  Vendedor->SetKey(Variant(data.FieldByName("VENDEDOR_PRO").AsString()));
  Cargado = true;
  Nuevo = Modificado = false;
  return true;
}

int TPosibleProveedor::Select(db::Query& query) {
  query.Close();
  query.SetSql("SELECT * FROM POSIBLEPROVEEDOR WHERE posibleproveedor_ = :posibleproveedor_");
  query.ParamByName("posibleproveedor_").SetString(POSIBLEPROVEEDOR_);
  if (!query.Prepared()) query.Prepare();
  query.Open();
  const int count = query.RecordCount();
  if (count > 0) {
    query.First();
    // A NULL PROVEEDOR_ keeps the value already held, so without this a reused object would carry
    // over the previous prospect's supplier and look promoted.
    Proveedor->Clear();
    LoadFromDataSet(query);
  }
  query.Close();
  return count;
}

void TPosibleProveedor::Enlazar(db::Statement& s) const {
  Definicion().Enlazar(*this, s);
  const std::string vendedor = Vendedor->GetKey().ToString();
  s.ParamByName("VENDEDOR_PRO").Set(vendedor.empty() || vendedor == "0" ? Variant::Null() : Variant(vendedor));
  // Bound after the column table's pass so that the day is what gets stored: 14:30 goes in as that
  // day without the time. The member itself keeps the time.
  s.ParamByName("FECHAALTA").Set(Variant(FECHAALTA.DatePart()));
}

int TPosibleProveedor::Insert(db::Statement& s) {
  // Replaces any date set through SetFechaAlta; Update is the one that stores the date as held.
  FECHAALTA = TDateTime::Now();
  s.Close();
  s.SetSql(Definicion().SqlInsert(Tabla));
  Enlazar(s);
  return EjecutarInsert(s);
}

int TPosibleProveedor::Update(db::Statement& s) {
  s.Close();
  s.SetSql(Definicion().SqlUpdate(Tabla));
  Enlazar(s);
  return EjecutarUpdate(s);
}

TPosibleProveedor& TPosibleProveedor::Assign(const TPosibleProveedor& o) {
  if (&o == this) return *this;
  TObjetoTabla<TPosibleProveedor>::Assign(o);
  Vendedor->Assign(*o.Vendedor);
  return *this;
}

namespace {

// Whether inserting the supplier failed only because its code is held: by a stored supplier, or
// by one that another connection has inserted and not committed yet.
bool CodigoProveedorOcupado(const db::Error& e) { return e.IsDuplicateKey() || e.IsLockConflict(); }

}  // namespace

bool TPosibleProveedor::TraspasarAProveedor(db::Statement& s, TProveedor& proveedor) {
  // Held until the caller's transaction ends: a second promotion of this prospect fails here.
  s.Close();
  db::Retener(s.transaction(), {"POSIBLEPROVEEDOR", {{"POSIBLEPROVEEDOR_", Variant(POSIBLEPROVEEDOR_)}}});

  // Read only once the lock is held: an earlier read could show an empty PROVEEDOR_ that another
  // connection is about to fill, and a second supplier would follow.
  db::Query q(s.transaction());
  Select(q);
  if (!Proveedor->PROVEEDOR_.empty()) {
    proveedor.SetCodigo(Proveedor->PROVEEDOR_);
    proveedor.Select(q);
    return false;
  }

  // Built apart from the caller's object, which is assigned only after both writes succeed, so a
  // cancel or an error there leaves it untouched. Clear supplies defaults for columns a prospect
  // lacks, such as ACTIVO "S".
  TProveedor nuevo;
  nuevo.Clear();
  nuevo.AssignPosibleProveedor(*this);
  std::string codigo = nuevo.PROVEEDOR_;
  for (;;) {
    // A separate object does the lookup because Select on a code that exists would overwrite the
    // data gathered in nuevo.
    TProveedor sonda;
    sonda.SetCodigo(codigo);
    if (!text::IsBlankText(codigo, text::Blanks::Control) && sonda.Select(q) == 0) {
      nuevo.SetCodigo(codigo);
      try {
        nuevo.Insert(s);
        break;
      } catch (const db::Error& e) {
        // The lookup can find a code free and the insert still fail, when another connection took
        // it meanwhile. That case falls through to the prompt; other errors leave the loop.
        if (!CodigoProveedorOcupado(e)) throw;
      }
    }
    // The answer comes back in codigo and passes the same checks again: if "P1" is taken and the
    // user types "P2", the next round looks up "P2" and inserts under it.
    if (!Notifier::Current().Input(
            kTituloAplicacion,
            "El código del posible proveedor ya existe en la tabla proveedores. Introduzca un código válido:",
            codigo))
      throw ECancelado("Traspaso del posible proveedor " + POSIBLEPROVEEDOR_ +
                       " a la tabla proveedores cancelado: su código ya existe como proveedor");
  }
  // Must precede Update, which writes this code into the prospect's PROVEEDOR_; a later promotion
  // then finds it and returns early with false.
  Proveedor->SetCodigo(nuevo.PROVEEDOR_);
  Update(s);
  proveedor.Assign(nuevo);
  Notifier::Current().Message(Notifier::Kind::Information, kTituloAplicacion,
                              "El posible proveedor " + nuevo.NOMBRE +
                                  "\nha sido traspasado a la tabla proveedores \ncon código '" +
                                  nuevo.PROVEEDOR_ + "'");
  return true;
}
