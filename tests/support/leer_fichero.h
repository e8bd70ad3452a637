// Reading back what the code under test wrote to a file.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace testing_support {

// The whole file, byte for byte; empty when it is missing or cannot be read.
inline std::string LeerFichero(const std::filesystem::path& fichero) {
  std::ifstream in(fichero, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testing_support
