// One call of a published method, as its handler sees it: the typed inputs taken from the
// request, the return value and out arguments it sets, and the caller's HTTP session.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/document.h>

#include "platform/date_time.h"
#include "platform/rest/method_table.h"

namespace rest {

class Session;

// Names a parameter by its position in the declaration (0-based, In, Out and Var counted
// alike) or by its name (matched without regard to case).
class ParamRef {
 public:
  ParamRef(int index) : index_(static_cast<size_t>(index)) {}
  ParamRef(size_t index) : index_(index) {}
  ParamRef(const char* name) : name_(name), by_name_(true) {}
  ParamRef(std::string_view name) : name_(name), by_name_(true) {}

 private:
  friend class Call;
  size_t index_ = 0;
  std::string_view name_;
  bool by_name_ = false;
};

// Every accessor below throws std::logic_error (a fault of the handler, answered as HTTP 500)
// when the parameter does not exist, has another kind, or has the wrong direction (reading an
// Out parameter, writing an In one), and when a Return* does not match the method's result kind.
class Call {
 public:
  Call(const Method& method, Session& session, std::string remote_address);
  ~Call();
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  const Method& method() const { return method_; }
  // The caller's HTTP session (also reachable below the handler through CurrentSession()).
  Session& session() const { return session_; }
  // The caller's network address as the server saw it.
  const std::string& remote_address() const { return remote_address_; }

  // Inputs (In and Var parameters). A missing input holds the empty value of its kind: the
  // empty text, 0, false, the zero date-time, or a JSON null.
  const std::string& Text(ParamRef p) const;
  int32_t Integer(ParamRef p) const;
  double Double(ParamRef p) const;
  bool Boolean(ParamRef p) const;
  TDateTime DateTime(ParamRef p) const;
  const rapidjson::Value& Json(ParamRef p) const;

  // Outputs (Out and Var parameters). An output left unset is sent as the empty value of its
  // kind; a Var parameter left unset is sent back as it came.
  void SetText(ParamRef p, std::string value);
  void SetInteger(ParamRef p, int32_t value);
  void SetDouble(ParamRef p, double value);
  void SetBoolean(ParamRef p, bool value);
  void SetDateTime(ParamRef p, TDateTime value);
  void SetJson(ParamRef p, const rapidjson::Value& value);
  // REQUIRES: `json` is one valid JSON value.
  void SetJsonText(ParamRef p, std::string json);

  // The return value. Left unset, it is the empty value of the result kind (null for Json and
  // Stream).
  void ReturnText(std::string value);
  void ReturnInteger(int32_t value);
  void ReturnDouble(double value);
  void ReturnBoolean(bool value);
  void ReturnDateTime(TDateTime value);
  void ReturnJson(const rapidjson::Value& value);
  // REQUIRES: `json` is one valid JSON value.
  void ReturnJsonText(std::string json);
  // The bytes of a Stream result (a picture, a file). A method whose only reply is a stream
  // answers with the bytes themselves ("application/octet-stream").
  void ReturnStream(std::string bytes);

  // The slot of one value, for the layer's own use (argument binding and the reply).
  struct Slot {
    std::string text;  // Text; the JSON text of a Json output; Stream bytes
    int64_t integer = 0;
    double number = 0;  // Double, DateTime
    bool boolean = false;
    std::unique_ptr<rapidjson::Document> json;  // Json inputs
    bool assigned = false;
  };
  Slot& slot(size_t index) { return slots_[index]; }
  const Slot& result_slot() const { return result_; }
  const Slot& output_slot(size_t index) const { return slots_[index]; }

 private:
  size_t Resolve(const ParamRef& p, Kind kind, bool write) const;
  void CheckResult(Kind kind) const;

  const Method& method_;
  Session& session_;
  std::string remote_address_;
  std::vector<Slot> slots_;
  Slot result_;
};

}  // namespace rest
