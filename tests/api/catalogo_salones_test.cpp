// The floor and the customers as a device downloads them, over a real socket: customers with the
// cash customer, tables with the default one, rooms, and the pictures of rooms, tables and files
// (re-encoded, shrunk below the size limit, and only from inside the data folder).
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "api/cliente_dispositivo.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/picture.h"
#include "platform/rest/json_text.h"

using testing_support::ClienteDispositivo;
using testing_support::ServidorPrueba;

namespace {

// A picture of coloured noise, which compresses badly: large files from small sizes.
Picture Ruido(int ancho, int alto) {
  Picture p(ancho, alto, ColorType::Rgb, PictureFormat::Bmp);
  std::mt19937 azar(7);
  for (int y = 0; y < alto; ++y)
    for (size_t i = 0; i < p.RowBytes(); ++i) p.Row(y)[i] = static_cast<uint8_t>(azar());
  return p;
}

class Salones : public ServidorPrueba {
 protected:
  void SetUp() override {
    ServidorPrueba::SetUp();
    working->Exec(R"(
      INSERT INTO CLIENTE (CLIENTE_, NOMBRE, NOMCOMERCIAL, NIF, TLFMOVIL, DTO) VALUES (7, 'Lucía Gil', 'Bar Lucía', '1X', '600', 5.5);
      INSERT INTO SALON (SALON_, NOMBRE, SCREENHEIGHT, SCREENWIDTH) VALUES (1, 'Comedor', 600, 800);
      INSERT INTO LOCALIZADOR (LOCALIZADOR_, TIPO, SALON, NCOMENSALES, PIXELS_LEFT, PIXELS_TOP, PIXELS_WIDTH,
                               PIXELS_HEIGHT, CODIMAGEN_, FONT_COLOR, FONT_SIZE, LOCANGLE)
        VALUES ('M01', 'MESA', 1, 4, 40, 30, 90, 80, 5, 255, 10, 45);
      INSERT INTO LOCALIZADOR (LOCALIZADOR_, TIPO, SALON, LOCVISIBLE) VALUES ('M02', 'MESA', 1, 0);
      INSERT INTO LOCALIZADOR (LOCALIZADOR_, TIPO, DESCLOC, SALON, CODIMAGEN_) VALUES ('M03', 'MESA', 'Ventana', 1, NULL);
      INSERT INTO IMAGENES_SALON (CODIMAGEN_, NOMBRE_) VALUES (5, 'redonda');
    )");
    tablet = Cliente();
    ASSERT_TRUE(tablet.Post("LoginJSON", "[" + Login("ana", "ana1", "tab1") + ",\"\"]").result()[0].GetBool());
  }

  std::string Lista(const std::string& metodo) {
    auto r = tablet.Post(metodo, "[" + Login("ana", "", "tab1") + ",\"\"]");
    EXPECT_EQ(r.error(), "") << metodo;
    return rest::ToJsonText(r.result()[0]);
  }
  // A picture method's reply: the bytes, or "null" when it has no picture.
  std::string Imagen(const std::string& metodo, const std::string& argumento) {
    auto r = tablet.Post(metodo, "[" + argumento + "]");
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json.IsObject() ? rest::ToJsonText(r.result()[0]) : r.body;
  }
  void Guardar(const std::string& sql, const std::string& bytes) {
    auto d = working->AttachAgain();
    db::Transaction tr(*d);
    db::Statement s(tr);
    s.SetSql(sql);
    s.ParamByName("IMG").SetBlob(bytes);
    s.ExecQuery();
    tr.Commit();
  }

  ClienteDispositivo tablet{0};
};

TEST_F(Salones, CustomersTablesAndRoomsWithTheSessionDefaults) {
  EXPECT_EQ(Lista("GetClientesJSON"),
            R"([{"cliente_":7,"nombre":"Lucía Gil","nomcomercial":"Bar Lucía","nif":"1X","direccion":"","poblacion":"",)"
            R"("provincia":"","cpostal":"","tlffijo":"","tlfmovil":"600","dto":5.5},{"cliente_contado":"1"}])");
  EXPECT_TRUE(LogHas("Exportados 2 clientes."));
  // The hidden table is left out; a table without picture has picture 0 and no name.
  EXPECT_EQ(Lista("GetLocalizadoresJSON"),
            R"([{"localizador_":"M01","tipo":"MESA","salon":1,"ncomensales":4,"descloc":"","left":40,"top":30,)"
            R"("width":90,"height":80,"locangle":45,"imagen":5,"imagen_nombre":"redonda","tarifa":"1","color":255,"size":10},)"
            R"({"localizador_":"M03","tipo":"MESA","salon":1,"ncomensales":0,"descloc":"Ventana","left":0,"top":0,)"
            R"("width":0,"height":0,"locangle":0,"imagen":0,"imagen_nombre":"","tarifa":"1","color":0,"size":0}])");
  EXPECT_TRUE(LogHas("Exportados 2 localizadores."));
  EXPECT_EQ(Lista("GetSalonesJSON"), R"([{"salon_":1,"nombre":"Comedor","height":600,"width":800}])");
  EXPECT_TRUE(LogHas("Exportados 1 salones."));

  // A default table configured for the terminal closes the list, whether or not it exists.
  working->Exec("INSERT INTO CONFIG (SECTION, OPTIONNAME, OPTIONVALUE) VALUES ('Localizadores', 'LocalizadorPorDefecto', 'Z9');");
  ASSERT_TRUE(tablet.Post("LoginJSON", "[" + Login("ana", "ana1", "tab1") + ",\"\"]").result()[0].GetBool());
  const std::string conDefecto = Lista("GetLocalizadoresJSON");
  EXPECT_NE(conDefecto.find(R"(},{"loc_defecto":"Z9"}])"), std::string::npos) << conDefecto;
}

TEST_F(Salones, PicturesOfRoomsAndTables) {
  const Picture pequena = Ruido(40, 30);
  working->Exec("INSERT INTO SALON (SALON_, NOMBRE, CODIMAGEN_) VALUES (2, 'Terraza', 6);"
                "INSERT INTO SALON (SALON_, NOMBRE, CODIMAGEN_) VALUES (3, 'Barra', 7);"
                "INSERT INTO SALON (SALON_, NOMBRE, CODIMAGEN_) VALUES (4, 'Patio', 8);"
                "INSERT INTO IMAGENES_SALON (CODIMAGEN_, NOMBRE_) VALUES (6, 'grande');"
                "INSERT INTO IMAGENES_SALON (CODIMAGEN_, NOMBRE_) VALUES (7, 'limite');"
                "INSERT INTO IMAGENES_SALON (CODIMAGEN_, NOMBRE_) VALUES (8, 'bajo');");
  // The room's own picture, whatever its size, re-encoded; its shared picture is not looked at.
  Guardar("UPDATE SALON SET IMGSALON = :IMG WHERE SALON_ = 1", pequena.EncodeBmp());
  Guardar("UPDATE IMAGENES_SALON SET IMAGEN = :IMG WHERE CODIMAGEN_ = 5", pequena.EncodePng());
  const std::string grande = Ruido(1000, 800).EncodeJpeg(95);
  ASSERT_GT(grande.size(), 250'000u);
  Guardar("UPDATE IMAGENES_SALON SET IMAGEN = :IMG WHERE CODIMAGEN_ = 6", grande);
  // Stored sizes at the limit and just below it (a JPEG followed by padding).
  std::string limite = pequena.EncodeJpeg();
  limite.resize(250'000, '\0');
  Guardar("UPDATE IMAGENES_SALON SET IMAGEN = :IMG WHERE CODIMAGEN_ = 7", limite);
  std::string bajo = limite;
  bajo.pop_back();
  Guardar("UPDATE IMAGENES_SALON SET IMAGEN = :IMG WHERE CODIMAGEN_ = 8", bajo);

  EXPECT_EQ(Picture::Sniff(Imagen("getImagenSalon", "1")), PictureFormat::Jpeg);
  EXPECT_TRUE(LogHas("Exportada imagen del salon 1"));
  EXPECT_EQ(Imagen("getImagenSalon", "4"), bajo);
  const std::string reducida = Imagen("getImagenSalon", "2");
  ASSERT_EQ(Picture::Sniff(reducida), PictureFormat::Jpeg);
  EXPECT_LE(reducida.size(), 250'000u);
  const Picture r = Picture::Decode(reducida);
  EXPECT_EQ(r.Width() * 4, r.Height() * 5);  // 1000 x 800 scaled
  EXPECT_LT(r.Width(), 1000);
  EXPECT_EQ(r.Width() % 100, 0);
  EXPECT_FALSE(LogHas("Exportada imagen del salon 2"));
  const std::string enLimite = Imagen("getImagenSalon", "3");
  EXPECT_NE(enLimite, limite);
  EXPECT_EQ(Picture::Decode(enLimite).Width(), 36);  // 90 % of 40 already fits

  // A PNG table picture comes back as PNG, a bitmap as JPEG.
  EXPECT_EQ(Picture::Sniff(Imagen("getImagenLocalizador", "5")), PictureFormat::Png);
  Guardar("UPDATE IMAGENES_SALON SET IMAGEN = :IMG WHERE CODIMAGEN_ = 5", pequena.EncodeBmp());
  EXPECT_EQ(Picture::Sniff(Imagen("getImagenLocalizador", "5")), PictureFormat::Jpeg);
  EXPECT_TRUE(LogHas("Exportada imagen del localizador 5"));

  const int registros = static_cast<int>(LogLines().size());
  EXPECT_EQ(Imagen("getImagenSalon", "99"), "null");  // no room: nothing, not even a record
  EXPECT_EQ(Imagen("getImagenLocalizador", "99"), "null");
  EXPECT_EQ(static_cast<int>(LogLines().size()), registros);
  working->Exec("INSERT INTO SALON (SALON_, NOMBRE) VALUES (9, 'Sin imagen');"
                "INSERT INTO IMAGENES_SALON (CODIMAGEN_, NOMBRE_) VALUES (9, 'vacía');");
  EXPECT_EQ(Imagen("getImagenSalon", "9"), "null");
  EXPECT_EQ(Imagen("getImagenLocalizador", "9"), "null");
  EXPECT_EQ(LogCount("No existe imagen."), 2);
  // A stored picture that cannot be read is logged; a table gets nothing, a room its stored bytes.
  Guardar("UPDATE IMAGENES_SALON SET IMAGEN = :IMG WHERE CODIMAGEN_ = 9", "no es una imagen");
  EXPECT_EQ(Imagen("getImagenLocalizador", "9"), "null");
  EXPECT_TRUE(LogHas("Error exportando imagen de localizador 9: "));
  Guardar("UPDATE SALON SET IMGSALON = :IMG WHERE SALON_ = 9", "tampoco es una imagen");
  EXPECT_EQ(Imagen("getImagenSalon", "9"), "tampoco es una imagen");
  EXPECT_TRUE(LogHas("Error exportando imagen de salon 9: "));
}

TEST_F(Salones, FilesOnlyFromInsideTheDataFolder) {
  namespace fs = std::filesystem;
  fs::create_directories(dataFolder() / "alergenos");
  std::ofstream(dataFolder() / "alergenos" / "glu.png", std::ios::binary) << "PNGDATA";
  std::ofstream(tmp.path() / "secreto.txt") << "no";
  struct Case {
    std::string ruta;
    std::string respuesta;
  } cases[] = {
      {"alergenos/glu.png", "PNGDATA"},
      {(dataFolder() / "alergenos" / "glu.png").string(), "PNGDATA"},
      {"alergenos/no.png", "null"},
      {"../../secreto.txt", "null"},
      {(tmp.path() / "secreto.txt").string(), "null"},
      {"alergenos/../../../secreto.txt", "null"},
      {"", "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(Imagen("getImagen", "\"" + c.ruta + "\""), c.respuesta) << c.ruta;
  EXPECT_TRUE(LogHas("Exportada imagen alergenos/glu.png"));
  EXPECT_TRUE(LogHas("La imagen no existe."));
  EXPECT_TRUE(LogHas("Ruta de imagen fuera de la carpeta de datos: ../../secreto.txt"));
  // A second name of a file outside, made in the data folder on the same disk, sends nothing.
  fs::create_hard_link(tmp.path() / "secreto.txt", dataFolder() / "alergenos" / "otra.png");
  auto r = tablet.Post("getImagen", R"(["alergenos/otra.png"])");
  EXPECT_EQ(r.status, 500) << r.body;
}

// A picture file that is there but cannot be opened fails the call with the HTTP layer's error
// reply, and leaves no record.
TEST_F(Salones, APictureFileThatCannotBeOpenedFailsTheCallUnlogged) {
  namespace fs = std::filesystem;
  if (::geteuid() == 0) GTEST_SKIP() << "root opens every file";
  std::ofstream(dataFolder() / "cerrada.png", std::ios::binary) << "PNGDATA";
  fs::permissions(dataFolder() / "cerrada.png", fs::perms::none);
  const size_t registros = LogLines().size();
  auto r = tablet.Post("getImagen", R"(["cerrada.png"])");
  EXPECT_EQ(r.status, 500) << r.body;
  EXPECT_EQ(LogLines().size(), registros);
}

}  // namespace
