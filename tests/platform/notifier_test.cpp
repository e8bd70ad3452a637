#include "platform/notifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps the messages; asks nothing of its own.
class NotifierSinPreguntas : public Notifier {
 public:
  void Message(Kind kind, const std::string& caption, const std::string& text) override {
    dichos.push_back((kind == Kind::Warning ? "aviso " : "otro ") + caption + ": " + text);
  }
  bool Ask(const std::string&, const std::string&, bool safeDefault) override { return safeDefault; }
  std::vector<std::string> dichos;
};

// A notifier that cannot ask for a text (the service's) passes the prompt on as a warning and
// answers Cancel, leaving the proposed text.
TEST(Notifier, AnEntryNobodyCanAnswerIsCancelledAndPassedOnAsAWarning) {
  NotifierSinPreguntas n;
  std::string valor = "P001";
  EXPECT_FALSE(n.Input("Título", "Introduzca un código válido:", valor));
  EXPECT_EQ(valor, "P001");
  ASSERT_EQ(n.dichos.size(), 1u);
  EXPECT_EQ(n.dichos[0], "aviso Título: Introduzca un código válido:");
}

}  // namespace
