/*
 * Chooses between two candidate codes and cuts the chosen one by characters, so no multi-byte
 * character is split.
 */
#include "foundation/registros_terminal.h"

#include "foundation/string_utils.h"
#include "platform/text.h"

std::string CodigoPerfilTerminal(const std::string& codigo, const std::string& idTerminal) {
  const std::string& elegido = text::IsBlankText(codigo, text::Blanks::SpaceTab) ? idTerminal : codigo;
  return Utf8Left(elegido, 10);
}
