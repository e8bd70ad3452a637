/*
 * Keeps methods in one owning list and finds them through two hash maps, one by exact name and one
 * by lower-case name. Add validates a method, works out which parameters travel in each direction
 * and then indexes it; Find only reads.
 */
#include "platform/rest/method_table.h"

#include <stdexcept>
#include <unordered_set>

namespace rest {

// Compares against A to Z directly, so the result does not depend on the locale and other bytes
// stay as they are.
std::string FoldCase(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

MethodTable::MethodTable(std::string class_name) : class_name_(std::move(class_name)) {}

const Method& MethodTable::Add(std::string name, std::vector<Param> params, Kind result,
                               Handler handler) {
  if (name.empty()) throw std::invalid_argument("A method needs a name");
  if (exact_.count(name)) throw std::invalid_argument("Method registered twice: " + name);
  if (!handler) throw std::invalid_argument("Method without handler: " + name);
  auto m = std::make_unique<Method>();
  std::unordered_set<std::string> names;
  for (size_t i = 0; i < params.size(); ++i) {
    const Param& p = params[i];
    if (p.kind == Kind::Stream || p.kind == Kind::None)
      throw std::invalid_argument("Parameter " + p.name + " of " + name + " has a result-only kind");
    // Parameter names are compared without case, so "Id" and "ID" clash, although two methods may
    // differ in case only.
    if (!names.insert(FoldCase(p.name)).second)
      throw std::invalid_argument("Parameter " + p.name + " of " + name + " declared twice");
    // For In, Var, Out parameters at 0, 1, 2, inputs becomes {0, 1} and outputs {1, 2}.
    if (p.direction != Direction::Out) m->inputs.push_back(i);
    if (p.direction != Direction::In) m->outputs.push_back(i);
  }
  m->name = std::move(name);
  m->params = std::move(params);
  m->result = result;
  m->handler = std::move(handler);
  // The Method lives on the heap, so this pointer and the returned reference stay valid when
  // methods_ grows.
  const Method* raw = m.get();
  methods_.push_back(std::move(m));
  exact_.emplace(raw->name, raw);
  folded_.emplace(FoldCase(raw->name), raw);  // keeps the first of names differing in case only
  return *raw;
}

const Method* MethodTable::Find(std::string_view name, bool exact_case) const {
  if (const auto it = exact_.find(std::string(name)); it != exact_.end()) return it->second;
  if (exact_case) return nullptr;
  // With "Get" and then "GET" registered, "GET" was already found above, while "get" arrives here
  // and gives "Get".
  const auto it = folded_.find(FoldCase(name));
  return it == folded_.end() ? nullptr : it->second;
}

}  // namespace rest
