// The console's start: its data module on the installation beside the program, then its main
// window. A start that fails says why in the log (when there is one) and on the screen.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "console/fmesavant_interface.h"

class TMesavantServerData;

struct ConsolaArrancada {
  std::unique_ptr<TMesavantServerData> datos;
  std::unique_ptr<TFMesavantInterface> ventana;  // null when the start failed
};

// Makes the data module for the program in `carpetaPrograma` and the window on it with
// `contexto` (whose data module is filled in here). Never throws.
ConsolaArrancada ArrancarConsola(const std::filesystem::path& carpetaPrograma, ContextoConsola contexto);
