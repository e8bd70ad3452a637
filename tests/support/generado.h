// Runs a RapidCheck property inside a GoogleTest: with a fixed seed and a bounded number of cases
// and sizes in the suite, or as RC_PARAMS says when it is set (longer runs, another seed).
#pragma once

#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace testing_support {

// The suite's runs of a generated test: the seed (20260 unless given) and the bounds given. A failing sequence is
// shrunk to its smallest form before it is reported. A command's checkPreconditions must then read
// only what the model it is given holds: inside RC_PRE and RC_ASSERT the expression is captured
// through overloaded operators, so both sides of a && or || are evaluated; a guard that an index
// is in range goes into a plain bool first.
inline rc::detail::TestParams ParametrosFijos(int casos, int tamanyo, uint64_t semilla = 20260) {
  rc::detail::TestParams p;
  p.seed = semilla;
  p.maxSuccess = casos;
  p.maxSize = tamanyo;
  return p;
}

// Checks `propiedad` as the current GoogleTest, failing it with RapidCheck's report (the smallest
// failing case and how to run it again) when it does not hold.
template <class Propiedad>
void ComprobarGenerado(Propiedad&& propiedad, const rc::detail::TestParams& fijos) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  rc::detail::TestMetadata metadata;
  metadata.id = std::string(info->test_suite_name()) + "/" + info->name();
  metadata.description = info->name();
  const rc::detail::TestParams params =
      std::getenv("RC_PARAMS") ? rc::detail::configuration().testParams : fijos;
  const auto result = rc::detail::checkTestable(std::forward<Propiedad>(propiedad), metadata, params);
  if (!result.template is<rc::detail::SuccessResult>()) {
    std::ostringstream ss;
    rc::detail::printResultMessage(result, ss);
    FAIL() << ss.str();
  }
}

}  // namespace testing_support
