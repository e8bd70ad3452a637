// Objects of a class made and freed by the hundred reuse the blocks their thread freed, never a
// block too small for them, and each is what a new object of its class always is.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/reciclado.h"

namespace {

struct TBloque : Reciclado<TBloque, 16> {
  TBloque() = default;
  explicit TBloque(std::string c) : codigo(std::move(c)) {}
  virtual ~TBloque() = default;
  std::string codigo = "nueva";
  double importe = 0;
};

// Larger than the class whose blocks are kept: it must never be given one of them.
struct TBloqueGrande : TBloque {
  char relleno[512] = {};
  int numero = 42;
};

TEST(Reciclado, AFreedBlockIsReusedByTheNextObjectOfItsClassOnTheSameThread) {
  auto primera = std::make_unique<TBloque>("uno");
  primera->importe = 3.5;
  const void* bloque = primera.get();
  primera.reset();
  auto segunda = std::make_unique<TBloque>();
  EXPECT_EQ(static_cast<const void*>(segunda.get()), bloque);
  EXPECT_EQ(segunda->codigo, "nueva");
  EXPECT_EQ(segunda->importe, 0);
}

TEST(Reciclado, ADerivedObjectOfAnotherSizeIsNeverGivenAKeptBlock) {
  std::set<const void*> guardados;
  std::vector<std::unique_ptr<TBloque>> piezas;
  for (int i = 0; i < 8; ++i) piezas.push_back(std::make_unique<TBloque>(std::to_string(i)));
  for (const auto& p : piezas) guardados.insert(p.get());
  piezas.clear();
  for (int i = 0; i < 8; ++i) {
    std::unique_ptr<TBloque> grande = std::make_unique<TBloqueGrande>();
    EXPECT_EQ(guardados.count(grande.get()), 0u);
    EXPECT_EQ(static_cast<TBloqueGrande&>(*grande).numero, 42);
    grande->codigo = std::string(100, 'x');
  }
  // The kept blocks are still there for their own class.
  for (int i = 0; i < 8; ++i) piezas.push_back(std::make_unique<TBloque>());
  for (const auto& p : piezas) EXPECT_EQ(guardados.count(p.get()), 1u);
}

TEST(Reciclado, ObjectsMadeOnOneThreadAndFreedOnAnotherServeThatOne) {
  // More than a thread keeps: the rest go back to the allocator.
  std::vector<std::unique_ptr<TBloque>> piezas;
  for (int i = 0; i < 40; ++i) piezas.push_back(std::make_unique<TBloque>(std::to_string(i)));
  std::thread([&] {
    std::set<const void*> liberados;
    for (const auto& p : piezas) liberados.insert(p.get());
    piezas.clear();
    int reusados = 0;
    std::vector<std::unique_ptr<TBloque>> nuevas;
    for (int i = 0; i < 40; ++i) {
      nuevas.push_back(std::make_unique<TBloque>());
      reusados += static_cast<int>(liberados.count(nuevas.back().get()));
      EXPECT_EQ(nuevas.back()->codigo, "nueva");
    }
    EXPECT_GE(reusados, 16);
  }).join();
}

// A class of large blocks that would keep many: what the threads keep stays within the process's
// bound however many are freed, and a thread that ends gives back what it kept.
struct TBloqueEnorme : Reciclado<TBloqueEnorme, 4096> {
  char datos[64 * 1024];
};

TEST(Reciclado, WhatThreadsKeepIsBoundedForTheProcess) {
  const std::size_t antes = reciclado::guardados.load();
  std::thread([&] {
    std::vector<std::unique_ptr<TBloqueEnorme>> piezas;
    for (int i = 0; i < 1024; ++i) piezas.push_back(std::make_unique<TBloqueEnorme>());  // 64 MiB
    piezas.clear();
    EXPECT_LE(reciclado::guardados.load(), reciclado::kTope);
    EXPECT_GT(reciclado::guardados.load(), antes) << "blocks are still kept up to the bound";
    // Reused blocks give their share back.
    for (int i = 0; i < 16; ++i) piezas.push_back(std::make_unique<TBloqueEnorme>());
    EXPECT_LE(reciclado::guardados.load() + 16 * sizeof(TBloqueEnorme), reciclado::kTope + sizeof(TBloqueEnorme));
  }).join();
  EXPECT_EQ(reciclado::guardados.load(), antes) << "a thread that ends keeps nothing";
}

}  // namespace
