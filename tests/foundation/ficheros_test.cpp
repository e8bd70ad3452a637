#include <gtest/gtest.h>

#include <random>

#include "foundation/ficheros.h"
#include "foundation/objeto_gestion.h"
#include "platform/db/query.h"
#include "support/test_database.h"

using testing_support::Schema;
using testing_support::TestDatabase;

namespace {

// The smallest owner: a row known only by its key.
class Dueño : public TObjetoGestion {
 public:
  Dueño(Variant key, const char* tabla, const char* campo) : key_(std::move(key)) {
    CamposClave = campo;
    Ficheros = std::make_unique<TConjuntoFicherosObjeto>(this, tabla, campo);
  }
  void Clear() override {}
  bool LoadFromDataSet(db::DataSet&) override { return true; }
  Variant GetKey() override { return key_; }

 private:
  Variant key_;
};

std::string Bytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

void Fill(TConjuntoFicherosAdjuntos& set, const std::vector<std::optional<std::string>>& docs) {
  for (size_t i = 0; i < docs.size(); ++i) {
    TFicheroAdjunto& f = set.Add();
    f.Path = "/home/caja/adjunto_" + std::to_string(i) + ".pdf";
    f.Descripcion = "Albarán nº " + std::to_string(i);
    f.Documento = docs[i];
    f.Fecha = TDateTime::FromParts(2026, 3, 1 + static_cast<int>(i), 10, 30);
  }
}

class FicherosTest : public ::testing::Test {
 protected:
  int Count(const std::string& sql) {
    db::Query q(tr);
    q.SetSql(sql);
    q.Open();
    return q.Fields(0).AsInteger();
  }
  TestDatabase tdb{Schema::Working};
  db::Transaction tr{tdb.database()};
  db::Statement st{tr};
  db::Query qry{tr};
};

TEST_F(FicherosTest, EmptyLargeAndNullDocumentsRoundTripInOrder) {
  Dueño articulo(Variant("CAFE"), "FICHERO_ARTICULO", "ARTICULO_");
  const std::string large = Bytes(3 * 1024 * 1024 + 17, 7);  // more than the 1 MiB blocks
  Fill(*articulo.Ficheros, {std::string(), large, std::nullopt});
  articulo.Ficheros->Save(st);
  tr.Commit();

  Dueño leido(Variant("CAFE"), "FICHERO_ARTICULO", "ARTICULO_");
  ASSERT_EQ(leido.Ficheros->Load(qry), 3);
  ASSERT_EQ(leido.Ficheros->GetCount(), 3);
  const TFicheroAdjunto& empty = leido.Ficheros->GetItem(0);
  ASSERT_TRUE(empty.Documento.has_value()) << "an empty file is not a missing one";
  EXPECT_EQ(*empty.Documento, "");
  EXPECT_EQ(empty.Path, "/home/caja/adjunto_0.pdf");
  EXPECT_EQ(empty.Descripcion, "Albarán nº 0");
  EXPECT_EQ(empty.Fecha, TDateTime::FromParts(2026, 3, 1, 10, 30));
  ASSERT_TRUE(leido.Ficheros->GetItem(1).Documento.has_value());
  EXPECT_TRUE(*leido.Ficheros->GetItem(1).Documento == large);
  EXPECT_FALSE(leido.Ficheros->GetItem(2).Documento.has_value()) << "NULL blob loads without content";

  // Written back, the NULL stays NULL.
  db::Statement del(tr);
  leido.Ficheros->Delete(del);
  leido.Ficheros->Save(del);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FICHERO_ARTICULO WHERE DOCUMENTO IS NULL"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FICHERO_ARTICULO"), 3);
  EXPECT_THROW(leido.Ficheros->GetItem(3), std::out_of_range);
}

TEST_F(FicherosTest, UpdateWithAnEmptySetDeletesOnlyThatOwnersFiles) {
  Dueño uno(Variant("UNO"), "FICHERO_ARTICULO", "ARTICULO_");
  Dueño otro(Variant("O'TRO"), "FICHERO_ARTICULO", "ARTICULO_");  // a quote in the key is data
  Fill(*uno.Ficheros, {std::string("a"), std::string("b")});
  Fill(*otro.Ficheros, {std::string("c")});
  uno.Ficheros->Save(st);
  otro.Ficheros->Save(st);

  // The owner's update: delete what is stored, then save what is in memory.
  uno.Ficheros->Clear();
  uno.Ficheros->Delete(st);
  uno.Ficheros->Save(st);  // empty: nothing runs
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FICHERO_ARTICULO WHERE ARTICULO_='UNO'"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FICHERO_ARTICULO WHERE ARTICULO_='O''TRO'"), 1);
  EXPECT_EQ(otro.Ficheros->Load(qry), 1);
  EXPECT_EQ(*otro.Ficheros->GetItem(0).Documento, "c");
}

TEST_F(FicherosTest, LoadingTwiceKeepsOnlyTheSecondReading) {
  Dueño cliente(Variant(42), "FICHERO_CLIENTE", "CLIENTE_");  // an integer key
  Fill(*cliente.Ficheros, {std::string("x"), std::string("y")});
  cliente.Ficheros->Save(st);
  EXPECT_EQ(cliente.Ficheros->Load(qry), 2);
  EXPECT_EQ(cliente.Ficheros->Load(qry), 2);
  EXPECT_EQ(cliente.Ficheros->GetCount(), 2);
  Dueño nadie(Variant(43), "FICHERO_CLIENTE", "CLIENTE_");
  Fill(*nadie.Ficheros, {std::string("stale")});
  EXPECT_EQ(nadie.Ficheros->Load(qry), 0);
  EXPECT_EQ(nadie.Ficheros->GetCount(), 0) << "load clears first";
}

TEST_F(FicherosTest, DocumentFilesAreKeyedByKindSeriesAndNumber) {
  TClaveDocumento clave{10, 2, 1500};
  TConjuntoFicherosDocumento salida([&] { return clave; }, "FICHERO_SALIDAALMACEN");
  Fill(salida, {std::string("pdf"), std::nullopt});
  salida.Save(st);
  clave.Numero = 1501;  // the key is read from the document when each statement runs
  salida.Clear();
  Fill(salida, {std::string("otro")});
  salida.Save(st);

  clave.Numero = 1500;
  EXPECT_EQ(salida.Load(qry), 2);
  EXPECT_EQ(*salida.GetItem(0).Documento, "pdf");
  salida.Delete(st);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FICHERO_SALIDAALMACEN"), 1);
  clave.Numero = 1501;
  EXPECT_EQ(salida.Load(qry), 1);
  EXPECT_EQ(*salida.GetItem(0).Documento, "otro");

  TConjuntoFicherosDocumento entrada([] { return TClaveDocumento{10, 2, 1500}; }, "FICHERO_ENTRADAALMACEN");
  EXPECT_EQ(entrada.Load(qry), 0) << "another table";
}

TEST_F(FicherosTest, DatabaseErrorsReachTheCaller) {
  Dueño roto(Variant("X"), "FICHERO_NOEXISTE", "ARTICULO_");
  Fill(*roto.Ficheros, {std::string("a")});
  EXPECT_THROW(roto.Ficheros->Save(st), std::exception);
  EXPECT_THROW(roto.Ficheros->Load(qry), std::exception);
}

}  // namespace
