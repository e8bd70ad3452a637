// The console's online update form: each step of a check against the update service as a line
// with its time, and during a download a progress bar, the transfer rate and a cancel button.
#pragma once

#include <QDialog>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "console/actualizacion_dialogo.h"
#include "console/actualizacion_registros.h"
#include "foundation/version.h"
#include "platform/date_time.h"

class IniFile;
class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QProgressBar;
class QToolButton;
class QTreeWidget;
class TdmQUSHClient;

// The program an update check is about: the console's own product code and version.
struct TProgramaInstalado {
  std::string ProductCode;
  TVersion Version;
};

// What the form needs besides its inputs.
struct TEntornoActualizar {
  TdmQUSHClient* servicio = nullptr;  // TdmQUSHClient::Global() when null
  std::filesystem::path carpetaDatosUsuario;  // the user's application-data folder
  TAbridorActualizacion abrir;                // opens release-notes links
  std::function<TDateTime()> reloj;           // TDateTime::Now when empty
};

// A transfer rate as the form shows it: "1000.00  bytes/s", "2.00  KB/s", "3.00  MB/s".
std::string TextoVelocidadDescarga(int64_t bytesPorSegundo);

// Whether the "check on start" box starts ticked for `code`: "General"/<code> of the ini (true
// when missing), or a last check ("<code>"/"Lastcheck") two or more months old.
bool ComprobarAlIniciar(const IniFile& ini, const std::string& code, TDateTime ahora);

class TFActualizar : public QDialog {
  Q_OBJECT

 public:
  TFActualizar(QWidget* owner, int32_t customerNumber, TProgramaInstalado* installedProgram,
               std::string* installerPath, IniFile* iniFile, TEntornoActualizar entorno);
  ~TFActualizar() override;

  // The check before the form is shown: true when a newer version exists and the operator
  // accepted it. Errors reach the caller.
  bool SilentCheck();
  // The check the form runs when it is shown (and when it is activated again after one ended).
  void InteractiveCheck();
  void WriteStatus(const std::string& texto, int imagen);
  int ConfirmUpdate(TActualizacion& update, const std::string& message, const std::string& caption);
  bool CheckOnStart(const std::string& code) const;

  int32_t CustomerNumber;
  TProgramaInstalado* InstalledProgram;
  IniFile* iniFile;
  std::string* InstallerPath;
  bool Silent = false;
  bool Busy = false;
  TActualizacion* CurrentUpdate = nullptr;
  TDateTime DownloadStart;
  std::string HostName;
  std::string OsDescription;

  QFrame* pnTitulo;
  QLabel* Titulo;
  QTreeWidget* lvStatus;
  QCheckBox* cbCheckOnStart;
  QAction* acCancelar;
  QProgressBar* ProgressBar = nullptr;
  QLabel* SpeedLabel = nullptr;
  QToolButton* CancelButton = nullptr;
  TClienteDescarga& IdHTTPDownload() { return *descarga_; }

  // Checks run to their end since the form was made.
  int ComprobacionesTerminadas() const { return terminadas_; }
  // The status lines as "<time>|<image>|<text>".
  std::vector<std::string> Lineas() const;

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 public slots:
  void done(int result) override;

 private:
  void ReadMachineInfo();
  void ProgramarComprobacion();
  // Ends the modal run with `result` once the running check has ended.
  void CerrarCon(int result);
  void FormActivate();
  void EscribirUltimaComprobacion();
  void TerminarProgreso();
  TdmQUSHClient& Servicio();
  TDateTime Ahora() const;
  void cbCheckOnStartClick(bool marcada);
  void IdHTTPDownloadWorkBegin(int64_t esperado);
  void IdHTTPDownloadWork(int64_t recibido);
  void IdHTTPDownloadWorkEnd();
  std::string Mensaje(const TPrograma& programa, const TVersion& version) const;
  // The steps both checks share: the installed program's data as the service gives them; the
  // update of a reply (nullptr for an empty one), added to the program and wired to the form's
  // download and status; whether its version is newer than the installed one.
  std::unique_ptr<TPrograma> CargarPrograma(TdmQUSHClient& servicio) const;
  TActualizacion* CargarActualizacion(TPrograma& programa, const std::string& respuesta);
  bool EsMasNueva(const TActualizacion& update, TVersion& disponible) const;

  TEntornoActualizar entorno_;
  std::unique_ptr<TClienteDescarga> descarga_;
  int filaProgreso_ = -1;
  bool pendiente_ = false;
  bool desactivada_ = false;
  bool avisando_ = false;  // a check's error box is up
  int terminadas_ = 0;
};

// Runs the form for one search and returns the path of a downloaded, signature-checked installer
// (empty when nothing was kept).
std::string RunUpdateForm(QWidget* ventana, int32_t customerNumber, TProgramaInstalado& installedProgram,
                          bool silent, IniFile* iniFile, const TEntornoActualizar& entorno);
