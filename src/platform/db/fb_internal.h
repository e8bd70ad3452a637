// The Firebird client's OO API as the database layer uses it. Included by the layer's own
// sources only.
#pragma once

#include <firebird/Interface.h>

#include <string>

#include "platform/db/database.h"
#include "platform/db/error.h"

namespace db {

struct Database::Handle {
  Firebird::IAttachment* attachment = nullptr;
};

struct Transaction::Handle {
  Firebird::ITransaction* transaction = nullptr;
};

namespace fb {

Firebird::IMaster* Master();
Firebird::IUtil* Util();

// A status wrapper that throws Firebird::FbException; Rethrow turns that into db::Error.
class Status : public Firebird::ThrowStatusWrapper {
 public:
  Status() : Firebird::ThrowStatusWrapper(Master()->getStatus()) {}
  ~Status() { dispose(); }
};

[[noreturn]] void Rethrow(const Firebird::FbException& e, const std::string& context = {});

// Runs `f`, turning client-library exceptions into db::Error.
template <class F>
auto Call(F&& f, const std::string& context = {}) {
  try {
    return f();
  } catch (const Firebird::FbException& e) {
    Rethrow(e, context);
  }
}

Firebird::IAttachment* AttachmentOf(const Database& d);
Firebird::ITransaction* TransactionOf(Transaction& t);  // starts it when needed

// Day count of the platform from Firebird's date and time parts, and back.
double ToDayCount(ISC_DATE date, ISC_TIME time);
void FromDayCount(double days, ISC_DATE& date, ISC_TIME& time);

}  // namespace fb
}  // namespace db
