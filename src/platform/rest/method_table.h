// The published methods of one server class: each registered once with its name, its
// parameters in declaration order and the handler that runs it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rest {

class Call;

// Kinds of parameters and results. Stream and None are result kinds only.
enum class Kind { Text, Integer, Double, Boolean, DateTime, Json, Stream, None };

// In: read from the request. Out: written by the handler and sent back. Var: both; the handler
// sees the value the request gave and may replace it.
enum class Direction { In, Out, Var };

struct Param {
  std::string name;
  Kind kind = Kind::Text;
  Direction direction = Direction::In;
};

// Reads the call's inputs, does the work, sets the return value and the out arguments. An
// exception that leaves it becomes the HTTP 500 reply {"error":"<its message>"}.
using Handler = std::function<void(Call&)>;

struct Method {
  std::string name;
  std::vector<Param> params;
  Kind result = Kind::None;
  Handler handler;

  // Positions (in `params`) of the In and Var parameters, in order: what a request supplies.
  std::vector<size_t> inputs;
  // Positions of the Out and Var parameters, in order: what the reply carries after the result.
  std::vector<size_t> outputs;
};

// REQUIRES: every Add happens before a server serving this table starts; afterwards the table
// is only read and may be shared by any number of threads.
class MethodTable {
 public:
  // `class_name` is the path segment after "/datasnap/rest/" (matched without regard to case).
  explicit MethodTable(std::string class_name);

  // Registers a method. Throws std::invalid_argument for an empty name, a name already
  // registered (exactly, with the same case), a parameter of kind Stream or None, or two
  // parameters of the same name.
  const Method& Add(std::string name, std::vector<Param> params, Kind result, Handler handler);

  // The method called `name`: exact spelling first, then without regard to case. With
  // `exact_case` only the exact spelling counts. Null when there is none.
  const Method* Find(std::string_view name, bool exact_case = false) const;

  const std::string& class_name() const { return class_name_; }
  size_t size() const { return methods_.size(); }

 private:
  std::string class_name_;
  std::vector<std::unique_ptr<Method>> methods_;
  std::unordered_map<std::string, const Method*> exact_;
  std::unordered_map<std::string, const Method*> folded_;  // lower-case name -> first registered
};

// Lower-case form of an ASCII name (method names are ASCII).
std::string FoldCase(std::string_view name);

}  // namespace rest
