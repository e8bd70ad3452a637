// An owned object that is built the first time it is reached. Business objects own many
// sub-objects (a supplier's payment terms and bank accounts, a seller's province and commission
// table) that most uses never look at; a sale line read from a device's ticket document would
// otherwise build all of them for every line.
//
// It reads like the std::unique_ptr it replaces: it starts present (a default object, built on
// first access through ->, *, get() or release()), answers true until it is reset, released,
// moved from or given an empty pointer, and can be handed any other object. `alCrear`, when
// given, prepares the object as its owner's constructor used to (pointing it at the owner or at
// a sibling); `dueno` is handed to it and must outlive this holder.
//
// Not safe for two threads reaching the same holder at once, even through const access: like the
// owner it lives in, it belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

template <class T>
class Diferido {
 public:
  using AlCrear = void (*)(T& creado, void* dueno);

  Diferido() = default;
  Diferido(AlCrear alCrear, void* dueno) : alCrear_(alCrear), dueno_(dueno) {}
  Diferido(std::nullptr_t) : ausente_(true) {}
  template <class U>
  Diferido(std::unique_ptr<U> p) : p_(std::move(p)), ausente_(!p_) {}
  // A move takes the object itself: one still due is built first, by its own owner's rule.
  Diferido(Diferido&& o) : p_(o.Soltar()), ausente_(!p_) {}
  Diferido& operator=(Diferido&& o) {
    if (this != &o) {
      p_ = o.Soltar();
      ausente_ = !p_;
      limpiar_ = false;
      fuente_.reset();
    }
    return *this;
  }
  Diferido(const Diferido&) = delete;
  Diferido& operator=(const Diferido&) = delete;

  template <class U>
  Diferido& operator=(std::unique_ptr<U> p) {
    p_ = std::move(p);
    ausente_ = !p_;
    limpiar_ = false;
    fuente_.reset();
    return *this;
  }
  Diferido& operator=(std::nullptr_t) {
    reset();
    return *this;
  }

  // The object, built now when it was still due; nullptr once it is absent.
  T* get() const {
    if (!p_ && !ausente_) Crear();
    return p_.get();
  }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return !ausente_; }

  // Absent from now on (or holding `p`), like unique_ptr::reset.
  void reset(T* p = nullptr) {
    p_.reset(p);
    ausente_ = !p_;
    limpiar_ = false;
    fuente_.reset();
  }

  // How a holder due from a shared object makes its own: `creado` (new) becomes its copy.
  using Copia = void (*)(T& creado, const T& fuente);
  // Still due from now on, to be built, when first reached, as a new object given
  // `copiar(nuevo, *fuente)` (then cleared, if a Clear came meanwhile), which is what giving it
  // that new object now would make. For handing one object to many owners, each making its copy
  // only if it uses it. `fuente` is kept by this holder until then; it must not change, and
  // reading it must change nothing (every object it reaches built already): owners of several
  // threads may read it at once.
  void CopiaDe(std::shared_ptr<const T> fuente, Copia copiar) {
    p_.reset();
    ausente_ = false;
    limpiar_ = false;
    fuente_ = std::move(fuente);
    copiar_ = copiar;
  }
  // The object, built now when it was still due; the holder is absent afterwards.
  T* release() { return Soltar().release(); }
  operator std::unique_ptr<T>() && { return Soltar(); }

  // The object's Clear: at once when it exists, else as soon as it is built, so that nobody
  // builds an object only to clear it (an owner's Clear reaches every object it owns).
  void Reiniciar() {
    if (p_)
      p_->Clear();
    else if (!ausente_)
      limpiar_ = true;
  }

  // Whether the object exists already (false while it is still due or absent).
  bool Creado() const { return p_ != nullptr; }
  // Still due: present, and never reached.
  bool Pendiente() const { return !p_ && !ausente_; }
  // Still due as a copy of another object (CopiaDe): an object already, only not built yet.
  bool DeCopia() const { return Pendiente() && fuente_ != nullptr; }
  // Both still due and both to be built alike: one is already a copy of the other.
  bool IgualSinCrear(const Diferido& o) const {
    return Pendiente() && o.Pendiente() && limpiar_ == o.limpiar_ && fuente_ == o.fuente_ &&
           (!fuente_ || copiar_ == o.copiar_);
  }

  friend bool operator==(const Diferido& d, std::nullptr_t) { return !d; }

 private:
  void Crear() const {
    p_ = std::make_unique<T>();
    if (fuente_) {
      copiar_(*p_, *fuente_);
      fuente_.reset();
    } else if (alCrear_) {
      alCrear_(*p_, dueno_);
    }
    if (limpiar_) {
      limpiar_ = false;
      p_->Clear();
    }
  }
  std::unique_ptr<T> Soltar() {
    get();
    ausente_ = true;
    return std::move(p_);
  }

  mutable std::unique_ptr<T> p_;
  AlCrear alCrear_ = nullptr;
  void* dueno_ = nullptr;
  bool ausente_ = false;
  mutable bool limpiar_ = false;  // Clear it once built
  mutable std::shared_ptr<const T> fuente_;  // what it is built as a copy of (CopiaDe)
  Copia copiar_ = nullptr;
};

// `destino` becomes a copy of `origen` through its Assign; when both are still due and would be
// built alike, `destino` already is one and both are left unbuilt.
template <class T>
void AsignarDiferido(Diferido<T>& destino, const Diferido<T>& origen) {
  if (destino.IgualSinCrear(origen)) return;
  destino->Assign(*origen);
}

// A borrowed object: a plain pointer, or another object's Diferido holder, reached through it
// only when it is used (an article's supplier pointing into the holder that owns the supplier).
// It reads like the pointer it replaces; asking whether it is set builds nothing.
template <class T>
class Enlace {
 public:
  Enlace() = default;
  Enlace(std::nullptr_t) {}
  Enlace(T* p) : directo_(p) {}
  Enlace& operator=(T* p) {
    directo_ = p;
    titular_ = nullptr;
    return *this;
  }
  Enlace& operator=(std::nullptr_t) { return *this = static_cast<T*>(nullptr); }
  // Follows `titular` from now on: what it holds, built when first reached, or nothing once it
  // is absent. `titular` must outlive every use of this link.
  void Seguir(Diferido<T>& titular) {
    directo_ = nullptr;
    titular_ = &titular;
  }

  T* get() const { return titular_ ? titular_->get() : directo_; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  operator T*() const { return get(); }
  explicit operator bool() const { return titular_ ? static_cast<bool>(*titular_) : directo_ != nullptr; }
  friend bool operator==(const Enlace& e, std::nullptr_t) { return !e; }

  // The object when it exists already, or is due as a copy of another (it is built now); nullptr
  // while it is absent or a new object still due to be built.
  T* Existente() const {
    if (!titular_) return directo_;
    return titular_->Creado() || titular_->DeCopia() ? titular_->get() : nullptr;
  }
  // The holder followed, or nullptr for a plain pointer.
  Diferido<T>* Titular() const { return titular_; }

 private:
  T* directo_ = nullptr;
  Diferido<T>* titular_ = nullptr;
};
