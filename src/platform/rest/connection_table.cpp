#include "platform/rest/connection_table.h"

#include <algorithm>
#include <optional>

namespace rest {

bool Seat::EnterCall() {
  Stage now = stage_.load();
  while (now == Stage::Idle || now == Stage::Reading)
    if (stage_.compare_exchange_weak(now, Stage::InCall)) return true;
  return false;
}

bool Seat::StartEnding() {
  Stage now = stage_.load();
  while (now != Stage::Shut)
    if (stage_.compare_exchange_weak(now, Stage::Ending)) return true;
  return false;
}

ConnectionTable::ConnectionTable(size_t max_connections, size_t max_per_address)
    : max_connections_(std::max<size_t>(1, max_connections)), max_per_address_(std::max<size_t>(1, max_per_address)) {}

void ConnectionTable::Take(Seat& seat) {
  std::lock_guard lock(mutex_);
  Holder& mine = by_address_[seat.address()];
  mine.seats.push_back(&seat);
  ++mine.open;
  ++open_;
  seat.seated_ = seat.counted_ = true;
  if (mine.open > max_per_address_) ForgetGone(mine);
  if (mine.open > max_per_address_) seat.over_.store(Seat::Over::Address);
  if (open_ > max_connections_)
    for (auto& [address, h] : by_address_) ForgetGone(h);
  if (open_ > max_connections_ && !MakeWayFor(seat) && !seat.over()) seat.over_.store(Seat::Over::TableFull);
}

void ConnectionTable::ForgetGone(Holder& holder) {
  for (Seat* s : holder.seats)
    if (s->counted_ && s->stage() == Seat::Stage::InCall && s->PeerGone()) Uncount(*s);
}

bool ConnectionTable::MakeWayFor(const Seat& newcomer) {
  // 0: ending or past its share; 1: idle; 2: reading a request. A connection may move on while it
  // is looked at (into a call, say): shutting it is one atomic step from the stage seen, and
  // failing that the table is looked at again, each connection tried once.
  struct Candidate {
    int rank;
    size_t holds;      // what its address holds
    int64_t idle;      // when it last had no request under way
    size_t order;      // its place in its address's opening order
    Seat* seat;
  };
  // From the addresses that hold the most, all of them alike: by rank, the idle ones by how long
  // they have been idle whichever of those addresses they are from, the others oldest first.
  const auto before = [](const Candidate& a, const Candidate& b) {
    if (a.holds != b.holds) return a.holds > b.holds;
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.rank == 1 && a.idle != b.idle) return a.idle < b.idle;
    if (a.seat->address() != b.seat->address()) return a.seat->address() < b.seat->address();
    return a.order < b.order;
  };
  // Only the first connection in that order is wanted: one pass keeps the best seen, instead of
  // sorting the whole table under the lock for every new connection.
  std::vector<const Seat*> tried;
  for (;;) {
    std::optional<Candidate> best;
    for (auto& [address, h] : by_address_) {
      for (size_t i = 0; i < h.seats.size(); ++i) {
        Seat* s = h.seats[i];
        if (s == &newcomer || !s->counted_) continue;
        const Seat::Stage stage = s->stage();
        int rank;
        if (stage == Seat::Stage::Ending || ((stage == Seat::Stage::Idle || stage == Seat::Stage::Reading) && s->over()))
          rank = 0;
        else if (stage == Seat::Stage::Idle)
          rank = 1;
        else if (stage == Seat::Stage::Reading)
          rank = 2;
        else
          continue;
        const Candidate c{rank, h.open, rank == 1 ? s->idle_since_.load() : 0, i, s};
        if ((!best || before(c, *best)) && std::find(tried.begin(), tried.end(), s) == tried.end()) best = c;
      }
    }
    if (!best) return false;
    Seat* s = best->seat;
    tried.push_back(s);
    Seat::Stage seen = s->stage();
    if (seen == Seat::Stage::InCall || seen == Seat::Stage::Shut) continue;
    if (!s->stage_.compare_exchange_strong(seen, Seat::Stage::Shut)) continue;
    Uncount(*s);
    s->MakeWay();
    return true;
  }
}

void ConnectionTable::Uncount(Seat& seat) {
  if (!seat.counted_) return;
  seat.counted_ = false;
  --by_address_[seat.address()].open;
  --open_;
}

void ConnectionTable::Leave(Seat& seat) {
  std::lock_guard lock(mutex_);
  if (!seat.seated_) return;
  seat.seated_ = false;
  const auto it = by_address_.find(seat.address());
  if (it == by_address_.end()) return;
  Uncount(seat);
  Holder& h = it->second;
  h.seats.erase(std::find(h.seats.begin(), h.seats.end(), &seat));
  if (h.seats.empty()) by_address_.erase(it);
}

void ConnectionTable::ShutAll(bool all) {
  std::lock_guard lock(mutex_);
  for (auto& [address, h] : by_address_) {
    for (Seat* s : h.seats) {
      Seat::Stage seen = s->stage();
      bool shut = false;
      while (seen != Seat::Stage::Shut && (all || seen != Seat::Stage::InCall))
        if ((shut = s->stage_.compare_exchange_weak(seen, Seat::Stage::Shut))) break;
      if (shut) s->MakeWay();
    }
  }
}

size_t ConnectionTable::open() const {
  std::lock_guard lock(mutex_);
  return open_;
}

size_t ConnectionTable::open_from(const std::string& address) const {
  std::lock_guard lock(mutex_);
  const auto it = by_address_.find(address);
  return it == by_address_.end() ? 0 : it->second.open;
}

}  // namespace rest
