/*
 * Makes one lstat call on the name and sorts the answer into pass, unreadable or wrong kind; it
 * creates and removes nothing there.
 */
#include "service/carpeta_motor.h"

#include <sys/stat.h>

#include <cerrno>
#include <stdexcept>

#include "platform/folder_files.h"

void ComprobarCarpetaMotor(const std::string& carpeta) {
  struct stat st {};
  if (::lstat(carpeta.c_str(), &st) != 0) {
    // Only a missing name passes here; another failure, such as EACCES on a parent folder, throws
    // because what stands there is unknown.
    if (errno == ENOENT) return;
    throw std::runtime_error("No se puede ver la carpeta de bloqueos del motor de base de datos " + carpeta + ": " +
                             files::ReasonOf(errno) + ".");
  }
  if (S_ISDIR(st.st_mode)) return;
  // Character and block devices both fall to the last label.
  const char* que = S_ISFIFO(st.st_mode)  ? "un FIFO"
                    : S_ISLNK(st.st_mode) ? "un enlace simbólico"
                    : S_ISREG(st.st_mode) ? "un fichero"
                    : S_ISSOCK(st.st_mode) ? "un socket"
                                           : "un dispositivo";
  throw std::runtime_error("La carpeta de bloqueos del motor de base de datos " + carpeta + " no es una carpeta: es " +
                           que + ". Quítelo; el servicio crea la carpeta al arrancar.");
}
