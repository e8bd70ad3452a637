#include "portfolio/vencimiento_tpv.h"

#include "customers/cliente.h"

TVencimientoTPV::TVencimientoTPV() : Cliente(std::make_unique<TCliente>()) {}

TVencimientoTPV::~TVencimientoTPV() = default;
