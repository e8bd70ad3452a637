#include "foundation/copia_cargada.h"

#include "platform/db/deshacer_al_revertir.h"
#include "platform/db/query.h"
#include "platform/db/rows.h"

namespace {

bool MismoValor(const Variant& a, const Variant& b);

}  // namespace

bool TCopiaCargada::Columna::operator==(const Columna& otra) const {
  return nombre == otra.nombre && MismoValor(escrito, otra.escrito) && MismoValor(guardado, otra.guardado);
}

void TCopiaCargada::Provisional(db::Transaction& transaction, std::vector<Columna> antes) {
  if (!vida_) vida_ = std::make_shared<TCopiaCargada*>(this);
  db::AlDeshacer(transaction, [vida = std::weak_ptr<TCopiaCargada*>(vida_), antes = std::move(antes),
                               dejada = columnas_]() mutable {
    const std::shared_ptr<TCopiaCargada*> copia = vida.lock();
    // A copy gone, or that knows something else now, learnt nothing from this write it still holds.
    if (!copia || (*copia)->columnas_ != dejada) return;
    (*copia)->columnas_ = std::move(antes);
  });
}

void TCopiaCargada::Cargar(const ValoresDeFila& escritos, db::DataSet& fila) {
  columnas_.clear();
  for (const auto& [nombre, valor] : escritos) {
    db::Field* f = fila.FindField(nombre);
    if (!f) continue;  // a column the row does not carry is one the copy cannot compare
    columnas_.push_back({nombre, valor, f->IsNull() ? Variant::Null() : f->AsVariant()});
  }
}

void TCopiaCargada::Escrita(const ValoresDeFila& escritos) {
  for (const auto& [nombre, valor] : escritos) {
    bool hallada = false;
    for (Columna& c : columnas_)
      if (c.nombre == nombre) {
        c.escrito = c.guardado = valor;
        hallada = true;
      }
    if (!hallada) columnas_.push_back({nombre, valor, valor});
  }
}

const TCopiaCargada::Columna* TCopiaCargada::Buscar(const std::string& nombre) const {
  for (const Columna& c : columnas_)
    if (c.nombre == nombre) return &c;
  return nullptr;
}

Variant TCopiaCargada::Guardado(const std::string& nombre) const {
  const Columna* c = Buscar(nombre);
  return c ? c->guardado : Variant();
}

namespace {

// A value as a write binds it: an unassigned one is NULL.
Variant ComoParametro(const Variant& v) { return v.IsEmpty() ? Variant::Null() : v; }

bool MismoValor(const Variant& a, const Variant& b) {
  if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() && b.IsEmpty();
  return a == b;
}

}  // namespace

ValoresDeFila TCopiaCargada::Cambiadas(const ValoresDeFila& escritos) const {
  ValoresDeFila cambiadas;
  for (const auto& [nombre, valor] : escritos) {
    const Columna* c = Buscar(nombre);
    // A column the copy never read is one it cannot have changed from anything it knows.
    if (c && !MismoValor(c->escrito, valor)) cambiadas.emplace_back(nombre, valor);
  }
  return cambiadas;
}

int TCopiaCargada::Escribir(db::Transaction& transaction, const db::Fila& fila, const ValoresDeFila& escritos,
                            const std::string& documento) {
  const ValoresDeFila cambiadas = Cambiadas(escritos);
  if (cambiadas.empty()) {
    db::Query q(transaction);
    q.SetSql("SELECT 1 FROM " + fila.tabla + " WHERE " + fila.Donde());
    fila.Enlazar(q);
    if (!db::AnyRow(q)) throw ECopiaAntigua(documento);
    return 1;
  }
  std::string asignacion, guardas;
  for (size_t i = 0; i < cambiadas.size(); ++i) {
    const std::string& n = cambiadas[i].first;
    asignacion += (i ? ", " : "") + n + "=:NUEVO_" + std::to_string(i);
    guardas += " AND " + n + " IS NOT DISTINCT FROM :CARGADO_" + std::to_string(i);
  }
  const std::string donde = " WHERE " + fila.Donde() + guardas;
  db::Statement st(transaction);
  st.SetSql("UPDATE " + fila.tabla + " SET " + asignacion + donde);
  fila.Enlazar(st);
  for (size_t i = 0; i < cambiadas.size(); ++i) {
    st.ParamByName("NUEVO_" + std::to_string(i)) = ComoParametro(cambiadas[i].second);
    st.ParamByName("CARGADO_" + std::to_string(i)) = ComoParametro(Buscar(cambiadas[i].first)->guardado);
  }
  if (db::EscribirSiSigue(st, "SELECT 1 FROM " + fila.tabla + donde) == 0) throw ECopiaAntigua(documento);
  std::vector<Columna> antes = columnas_;
  Escrita(cambiadas);
  Provisional(transaction, std::move(antes));
  return 1;
}

int TCopiaCargada::Borrar(db::Transaction& transaction, const db::Fila& fila, const std::string& documento) {
  std::string guardas;
  for (size_t i = 0; i < columnas_.size(); ++i)
    guardas += " AND " + columnas_[i].nombre + " IS NOT DISTINCT FROM :CARGADO_" + std::to_string(i);
  const std::string donde = " WHERE " + fila.Donde() + guardas;
  db::Statement st(transaction);
  st.SetSql("DELETE FROM " + fila.tabla + donde);
  fila.Enlazar(st);
  for (size_t i = 0; i < columnas_.size(); ++i)
    st.ParamByName("CARGADO_" + std::to_string(i)) = ComoParametro(columnas_[i].guardado);
  if (db::EscribirSiSigue(st, "SELECT 1 FROM " + fila.tabla + donde) == 0) throw ECopiaAntigua(documento);
  std::vector<Columna> antes;
  antes.swap(columnas_);
  Provisional(transaction, std::move(antes));
  return 1;
}
