// A handheld device as the server sees it: an HTTP client that keeps its session id and posts
// the arguments of a method as a JSON array, reading back {"result":[...]}; each call on a
// connection of its own, or all of them on one kept-alive connection, as a handheld keeps it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>
#include <rapidjson/document.h>

#include "api/mesavant_server_methods.h"
#include "platform/rest/method_table.h"
#include "platform/rest/router.h"
#include "platform/rest/server.h"
#include "service/bloqueos_aparcados.h"
#include "service/mesavant_server_data.h"
#include "service/instalacion_prueba.h"

namespace testing_support {

class ClienteDispositivo {
 public:
  explicit ClienteDispositivo(uint16_t port) : port_(port) {}

  struct Respuesta {
    int status = 0;
    std::string body;
    rapidjson::Document json;
    const rapidjson::Value& result() const { return json["result"]; }
    // The error text after the return value (or the only one when the method returns nothing).
    std::string error(size_t index = 1) const { return result()[static_cast<rapidjson::SizeType>(index)].GetString(); }
  };

  // From now on every call goes over one connection, kept alive between calls. The client
  // connects again after 4 s without a call: the server ends a connection idle for 5.
  void MantenerConexion() {
    conexion_ = std::make_shared<Poco::Net::HTTPClientSession>("127.0.0.1", port_);
    conexion_->setKeepAlive(true);
    conexion_->setKeepAliveTimeout(Poco::Timespan(4, 0));
  }

  // How long a call may take before the client gives up on it (Poco's 60 s by default).
  void Esperar(std::chrono::seconds limite) { limite_ = limite; }

  Respuesta Post(const std::string& method, const std::string& arguments) {
    std::unique_ptr<Poco::Net::HTTPClientSession> propia;
    if (!conexion_) propia = std::make_unique<Poco::Net::HTTPClientSession>("127.0.0.1", port_);
    if (propia && limite_.count() > 0) propia->setTimeout(Poco::Timespan(limite_.count(), 0));
    Poco::Net::HTTPClientSession& http = conexion_ ? *conexion_ : *propia;
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST,
                                   "/datasnap/rest/TMesavantServerMethods/" + method,
                                   Poco::Net::HTTPMessage::HTTP_1_1);
    if (!session_.empty()) request.set("Pragma", "dssession=" + session_);
    request.setContentType("application/json");
    request.setContentLength(static_cast<std::streamsize>(arguments.size()));
    http.sendRequest(request) << arguments;
    Poco::Net::HTTPResponse response;
    std::istream& in = http.receiveResponse(response);
    Respuesta r;
    r.status = response.getStatus();
    std::ostringstream body;
    Poco::StreamCopier::copyStream(in, body);
    r.body = body.str();
    r.json.Parse(r.body.c_str());
    if (response.has("Pragma")) {
      const std::string_view id = rest::SessionIdOf(response.get("Pragma"));
      if (!id.empty()) session_ = std::string(id);
    }
    return r;
  }

  const std::string& session() const { return session_; }
  void ForgetSession() { session_.clear(); }

 private:
  uint16_t port_;
  std::chrono::seconds limite_{0};
  std::string session_;
  std::shared_ptr<Poco::Net::HTTPClientSession> conexion_;  // the kept-alive connection, if any
};

// The installation with the HTTP server running the service's methods on a free port.
class ServidorPrueba : public InstalacionPrueba {
 protected:
  void SetUp() override {
    InstalacionPrueba::SetUp();
    TMesavantServerMethods::Register(methods);
    ArrancarServidor();
  }
  // Starts the HTTP server on a free port (again, after `server` was reset).
  void ArrancarServidor() {
    rest::ServerSettings settings;
    settings.ip = "127.0.0.1";
    settings.port = 0;
    server = std::make_unique<rest::Server>(settings, methods, sessions);
    server->Start();
  }
  void TearDown() override {
    server.reset();
    InstalacionPrueba::TearDown();
  }
  // The service stopped and started again on the same data folder and databases: the server,
  // the data module and every device's session end, and the service started anew reads what
  // the data folder keeps (`parado`, when given, runs in between). Devices call it on its new
  // port (Cliente) and log in again.
  void Reiniciar(const std::function<void()>& parado = {}) {
    server.reset();
    data.reset();
    for (const auto& s : sessions.List()) sessions.Close(s.id);
    db::ConnectionPool::Shared().Clear();
    if (parado) parado();
    data = std::make_unique<TMesavantServerData>(DataOptions());
    ArrancarServidor();
  }

  ClienteDispositivo Cliente() { return ClienteDispositivo(server->port()); }

  // Parked ticket `numero` of series 1 made again, or its rows written, behind the service's back
  // (a running service never gives a parked number twice, and a test's own write stands for what
  // the service did): what the devices saw of the table goes.
  void OlvidarLoVisto(int numero) { data->Bloqueos().Vistas().Olvidar({working->path(), numero, 1}); }

  // A device's login object.
  static std::string Login(const std::string& login, const std::string& pass, const std::string& device) {
    return R"({"FIELD_BD":1,"FIELD_LOGIN":")" + login + R"(","FIELD_PASS":")" + pass + R"(","id":")" + device +
           R"("})";
  }

  rest::MethodTable methods{"TMesavantServerMethods"};
  std::unique_ptr<rest::Server> server;
};

}  // namespace testing_support
