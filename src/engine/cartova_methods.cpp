#include "engine/cartova_methods.h"

#include "platform/rest/session.h"
#include "service/mesavant_session_data.h"

// Numbers are always written with "." for decimals and " " between thousands by the platform's
// fixed formats, so there is no process-wide format to set here.
TCartovaMethods::TCartovaMethods(TMesavantSessionData& sessionData)
    : SessionData(sessionData), Usuario(sessionData.Usuario) {}

std::string TCartovaMethods::GetOpcion(const std::string& clave) const {
  return SessionData.DSSession ? SessionData.DSSession->Get(clave) : std::string();
}

bool TCartovaMethods::OpcionActiva(const std::string& clave) const { return GetOpcion(clave) == "S"; }
