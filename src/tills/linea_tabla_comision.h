// One line of a waiter commission table: the commission earned on an article, a subfamily or
// a family.
#pragma once

#include <memory>

template <class T>
class Columnas;
class TArticulo;
class TFamilia;
class TSubFamilia;
class TTablaComision;
namespace db {
class DataSet;
class Statement;
}  // namespace db

class TLineaTablaComision {
 public:
  TLineaTablaComision();
  ~TLineaTablaComision();
  TLineaTablaComision(const TLineaTablaComision&) = delete;
  TLineaTablaComision& operator=(const TLineaTablaComision&) = delete;

  // The row: the table's number and the line number (written, never read or copied), the codes
  // of article, subfamily and family (NULL when empty) with their joined names, the commission.
  static const Columnas<TLineaTablaComision>& Definicion();

  // Copies article, family, subfamily and commission; the line number and table stay.
  void Assign(const TLineaTablaComision& origen);
  // Stores the line under its table's number; an unused article, subfamily or family is NULL.
  // Rows affected. Errors reach the caller.
  int Insert(db::Statement& statement);
  // Reads the columns the row has (codes, joined names, commission); the line number is not
  // read, the table numbers its lines itself.
  void LoadFromDataSet(db::DataSet& data);
  void SetNumLin(int v) { NumLin = v; }
  void SetComision(double v) { Comision = v; }

  int NumLin = -1;
  double Comision = 0;
  std::unique_ptr<TFamilia> Familia;
  std::unique_ptr<TSubFamilia> SubFamilia;
  std::unique_ptr<TArticulo> Articulo;
  TTablaComision* Tabla = nullptr;  // not owned; set by TTablaComision::AddLinea
};
