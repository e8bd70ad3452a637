/*
 * Moves typed values between a method's handler and the slots that hold its arguments and result.
 * An accessor for a parameter first goes through Resolve, which turns a position or name into a
 * slot index and throws std::logic_error if the kind or direction does not fit. The Return methods
 * check the declared result kind instead and fill one separate result slot. Setting a value also
 * raises the slot's assigned flag, which tells a value the handler set from one it left alone.
 */
#include "platform/rest/call.h"

#include <stdexcept>

#include "platform/rest/json_text.h"

namespace rest {
namespace {

const char* KindName(Kind k) {
  switch (k) {
    case Kind::Text: return "text";
    case Kind::Integer: return "integer";
    case Kind::Double: return "double";
    case Kind::Boolean: return "boolean";
    case Kind::DateTime: return "date-time";
    case Kind::Json: return "JSON";
    case Kind::Stream: return "stream";
    case Kind::None: return "none";
  }
  return "?";
}

// The sizes are compared first, so names of different length are rejected without folding either
// one.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && FoldCase(a) == FoldCase(b);
}

// Json hands out a reference, so the null has to outlive the call; one static value serves every
// missing input.
const rapidjson::Value& JsonNull() {
  static const rapidjson::Value null;
  return null;
}

}  // namespace

// There is one slot per declared parameter, so an index valid for method.params is valid for
// slots_ too. The method and session are held by reference and must outlive the Call.
Call::Call(const Method& method, Session& session, std::string remote_address)
    : method_(method),
      session_(session),
      remote_address_(std::move(remote_address)),
      slots_(method.params.size()) {}

Call::~Call() = default;

size_t Call::Resolve(const ParamRef& p, Kind kind, bool write) const {
  size_t index = p.index_;
  if (p.by_name_) {
    // The parameter count stands for "not found". The loop runs to the end, so if two names match,
    // the later parameter wins.
    index = method_.params.size();
    for (size_t i = 0; i < method_.params.size(); ++i)
      if (SameName(method_.params[i].name, p.name_)) index = i;
    if (index == method_.params.size())
      throw std::logic_error(method_.name + " has no parameter " + std::string(p.name_));
  }
  // A negative position is caught here as well: ParamRef casts -1 to the largest size_t, which is
  // past any parameter list.
  if (index >= method_.params.size())
    throw std::logic_error(method_.name + " has no parameter at position " + std::to_string(index));
  const Param& param = method_.params[index];
  if (param.kind != kind)
    throw std::logic_error("Parameter " + param.name + " of " + method_.name + " is " +
                           KindName(param.kind) + ", not " + KindName(kind));
  // Var passes both ways: a write is refused only for In, a read only for Out.
  if (write ? param.direction == Direction::In : param.direction == Direction::Out)
    throw std::logic_error("Parameter " + param.name + " of " + method_.name +
                           (write ? " is input only" : " is output only"));
  return index;
}

void Call::CheckResult(Kind kind) const {
  if (method_.result != kind)
    throw std::logic_error(method_.name + " returns " + KindName(method_.result) + ", not " +
                           KindName(kind));
}

const std::string& Call::Text(ParamRef p) const { return slots_[Resolve(p, Kind::Text, false)].text; }

int32_t Call::Integer(ParamRef p) const {
  return static_cast<int32_t>(slots_[Resolve(p, Kind::Integer, false)].integer);
}

double Call::Double(ParamRef p) const { return slots_[Resolve(p, Kind::Double, false)].number; }

bool Call::Boolean(ParamRef p) const { return slots_[Resolve(p, Kind::Boolean, false)].boolean; }

// Date-times share the number field with doubles; the kind check in Resolve keeps one from being
// read as the other.
TDateTime Call::DateTime(ParamRef p) const {
  return TDateTime(slots_[Resolve(p, Kind::DateTime, false)].number);
}

const rapidjson::Value& Call::Json(ParamRef p) const {
  const Slot& s = slots_[Resolve(p, Kind::Json, false)];
  return s.json ? static_cast<const rapidjson::Value&>(*s.json) : JsonNull();
}

void Call::SetText(ParamRef p, std::string value) {
  Slot& s = slots_[Resolve(p, Kind::Text, true)];
  s.text = std::move(value);
  s.assigned = true;
}

void Call::SetInteger(ParamRef p, int32_t value) {
  Slot& s = slots_[Resolve(p, Kind::Integer, true)];
  s.integer = value;
  s.assigned = true;
}

void Call::SetDouble(ParamRef p, double value) {
  Slot& s = slots_[Resolve(p, Kind::Double, true)];
  s.number = value;
  s.assigned = true;
}

void Call::SetBoolean(ParamRef p, bool value) {
  Slot& s = slots_[Resolve(p, Kind::Boolean, true)];
  s.boolean = value;
  s.assigned = true;
}

void Call::SetDateTime(ParamRef p, TDateTime value) {
  Slot& s = slots_[Resolve(p, Kind::DateTime, true)];
  s.number = value.value;
  s.assigned = true;
}

void Call::SetJson(ParamRef p, const rapidjson::Value& value) { SetJsonText(p, ToJsonText(value)); }

// Only the text is replaced, not the parsed document, so Json on a Var parameter still returns the
// input after this.
void Call::SetJsonText(ParamRef p, std::string json) {
  Slot& s = slots_[Resolve(p, Kind::Json, true)];
  s.text = std::move(json);
  s.assigned = true;
}

// The check comes before the assignment, so a mismatch throws with the result untouched. A second
// matching call replaces the first value.
void Call::ReturnText(std::string value) {
  CheckResult(Kind::Text);
  result_.text = std::move(value);
  result_.assigned = true;
}

void Call::ReturnInteger(int32_t value) {
  CheckResult(Kind::Integer);
  result_.integer = value;
  result_.assigned = true;
}

void Call::ReturnDouble(double value) {
  CheckResult(Kind::Double);
  result_.number = value;
  result_.assigned = true;
}

void Call::ReturnBoolean(bool value) {
  CheckResult(Kind::Boolean);
  result_.boolean = value;
  result_.assigned = true;
}

void Call::ReturnDateTime(TDateTime value) {
  CheckResult(Kind::DateTime);
  result_.number = value.value;
  result_.assigned = true;
}

void Call::ReturnJson(const rapidjson::Value& value) { ReturnJsonText(ToJsonText(value)); }

void Call::ReturnJsonText(std::string json) {
  CheckResult(Kind::Json);
  result_.text = std::move(json);
  result_.assigned = true;
}

void Call::ReturnStream(std::string bytes) {
  CheckResult(Kind::Stream);
  result_.text = std::move(bytes);
  result_.assigned = true;
}

}  // namespace rest
