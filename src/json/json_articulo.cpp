// The article document of the catalogue reads.
#include <stdexcept>
#include <string>

#include "catalogue/alergeno.h"
#include "catalogue/articulo.h"
#include "catalogue/familia.h"
#include "catalogue/iva.h"
#include "catalogue/magnitud.h"
#include "catalogue/marca.h"
#include "catalogue/sub_familia.h"
#include "json/json_transform.h"

namespace {

// Flags are written as the texts "S" and "N", not as JSON booleans.
const char* SN(bool b) { return b ? "S" : "N"; }

}  // namespace

// Builds the document member by member, with its copied texts held in `a`, so the allocator must
// outlive the returned value. Where Magnitud, SubFamilia, Familia or Iva is null its members are
// still written, as empty texts or zeros, so a reader finds the same keys in either case.
rapidjson::Value TJSONTransform::FromArticulo(const TArticulo& art, Allocator& a) {
  try {
    rapidjson::Value o(rapidjson::kObjectType);
    auto texto = [&](const char* key, const std::string& v) { JSONAddPair(o, key, v, a); };
    // StringRef stores the key's address without copying it, so keys passed to `numero` and
    // `entero` must outlive the document; the string literals used below do.
    auto numero = [&](const char* key, double v) { o.AddMember(rapidjson::StringRef(key), v, a); };
    auto entero = [&](const char* key, int v) { o.AddMember(rapidjson::StringRef(key), v, a); };
    const TFamilia* familia = art.Familia;
    texto("articulo_", art.articulo_);
    texto("magnitud_", art.Magnitud ? art.Magnitud->MAGNITUD_ : std::string());
    texto("subfamilia_", art.SubFamilia ? art.SubFamilia->SUBFAMILIA_ : std::string());
    texto("familia_", familia ? familia->FAMILIA_ : std::string());
    texto("magnitud", art.Magnitud ? art.Magnitud->DESCRIPCION : std::string());
    texto("subfamilia", art.SubFamilia ? art.SubFamilia->NOMBRE : std::string());
    texto("familia", familia ? familia->NOMBRE : std::string());
    texto("nombre", art.nombre);
    texto("grupo_", art.grupo_);
    entero("posicion", art.posicion);
    entero("posiciongamv", art.PosicionGAMV);
    entero("colorboton", art.colorboton);
    entero("fontsize", art.Fuente.Tamano);
    entero("iva_", art.Iva ? art.Iva->IVA_ : 0);
    numero("iva", art.Iva ? art.Iva->IVA : 0);
    numero("rec", art.Iva ? art.Iva->REC : 0);
    numero("tarifa1", art.tarifa1);
    numero("tarifa1s", art.tarifa1s);
    numero("tarifa2", art.tarifa2);
    numero("tarifa2s", art.tarifa2s);
    numero("tarifa3", art.tarifa3);
    numero("tarifa3s", art.tarifa3s);
    entero("ivacompra_", art.IvaCompra->IVA_);
    numero("ivacompra", art.IvaCompra->IVA);
    numero("reccompra", art.IvaCompra->REC);
    numero("preciocoste", art.preciocoste);
    texto("desc_tasa", art.DescTasa);
    numero("portasa", art.portasa);
    numero("imptasa", art.imptasa);
    texto("tasa_inc", SN(art.TasaIncluida));
    entero("orden_comanda", art.ordart);
    texto("imagen", art.imagen);
    texto("extras_auto", SN(art.extrasauto));
    // Unlike the links above, a null Marca leaves both members out instead of writing them empty.
    if (art.Marca) {
      texto("marca_", art.Marca->MARCA_);
      texto("marca", art.Marca->MARCA);
    }
    rapidjson::Value alergenos(rapidjson::kArrayType);
    // Passing the allocator makes the value copy the code's text, so the document does not depend
    // on the allergen objects afterwards. An article without allergens gets an empty array.
    for (const auto& al : art.Alergenos)
      alergenos.PushBack(rapidjson::Value(al->Codigo.c_str(), static_cast<rapidjson::SizeType>(al->Codigo.size()), a), a);
    // AddMember moves the array into the object and leaves `alergenos` null, so it must be filled
    // before this point.
    o.AddMember("alergenos", alergenos, a);
    return o;
  } catch (const std::exception& e) {
    // The failure leaves as a std::runtime_error whatever its original type was; only its message
    // survives, behind the prefix.
    throw std::runtime_error(std::string("Error JSONTransform::FromArticulo ") + e.what());
  }
}
