// The administrative units a public-administration customer is invoiced to through the public
// e-invoicing platform: its accounting office (OC), managing body (OG) and processing unit (UT),
// with the proposing bodies (OP) an invoice may name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "customers/pais.h"
#include "customers/provincia.h"
#include "foundation/columnas.h"

// One unit or proposing body: its code, name and address.
class TOrganoProponente {
 public:
  TOrganoProponente();
  // Empty texts, the province cleared and the default country.
  void Clear();
  void Assign(const TOrganoProponente& other);
  // A proposing body's row: OP_* columns and the joined names PROVINCIA and PAIS, each read when
  // the row has it.
  void LoadFromDataSet(db::DataSet& data);

  std::string CODIGO;
  std::string NOMBRE;
  std::string DIRECCION;
  std::string CODPOSTAL;
  std::string POBLACION;
  TProvincia Provincia;  // only its code (and, for proposing bodies, its name) is kept here
  TPais Pais;
};

class TCentrosAdministrativos : public TObjetoTabla<TCentrosAdministrativos> {
 public:
  TCentrosAdministrativos();
  ~TCentrosAdministrativos() override;
  static constexpr unsigned kLanzan = Errores::Lanzan;
  // Keyed by the three unit codes; every column is read only when the row has it, so the
  // customer's row (which holds just the codes) loads it too.
  static const Columnas<TCentrosAdministrativos>& Definicion();

  void Clear() override;
  bool LoadFromDataSet(db::DataSet& data) override;
  // The centre of the three codes, each unit's province and country reloaded, and its proposing
  // bodies. Without a row the units stay as they were and there are no bodies. Errors reach the
  // caller.
  int Select(db::Query& query) override;
  // The row, then the proposing bodies (replacing the stored ones on Update), all or nothing.
  // Errors reach the caller.
  int Insert(db::Statement& statement) override;
  int Update(db::Statement& statement) override;

  // The units and a copy of every proposing body.
  TCentrosAdministrativos& Assign(const TCentrosAdministrativos& other);

  void ClearOrganosProponentes() { OrganosProponentes.clear(); }
  int LoadOrganosProponentes(db::Query& query);
  void InsertOrganosProponentes(db::Statement& statement);
  void DeleteOrganosProponentes(db::Statement& statement);

  TOrganoProponente OC;  // accounting office
  TOrganoProponente OG;  // managing body
  TOrganoProponente UT;  // processing unit
  std::vector<std::unique_ptr<TOrganoProponente>> OrganosProponentes;

 private:
  // The three units with their column prefixes.
  std::vector<std::pair<const char*, TOrganoProponente*>> Unidades();
  void EnlazarLugares(db::Statement& statement);
  void EnlazarClave(db::SqlCommand& command) const;
};
