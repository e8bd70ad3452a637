#include "platform/rest/connection_table.h"

#include <algorithm>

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
  if (mine.open > max_per_address_) seat.over_.store(true);
  if (open_ > max_connections_)
    for (auto& [address, h] : by_address_) ForgetGone(h);
  if (open_ > max_connections_ && !MakeWayFor(seat)) seat.over_.store(true);
}

void ConnectionTable::ForgetGone(Holder& holder) {
  for (Seat* s : holder.seats)
    if (s->counted_ && s->stage() == Seat::Stage::InCall && s->PeerGone()) Uncount(*s);
}

bool ConnectionTable::MakeWayFor(const Seat& newcomer) {
  std::vector<Holder*> holders;
  holders.reserve(by_address_.size());
  for (auto& [address, h] : by_address_) holders.push_back(&h);
  std::sort(holders.begin(), holders.end(), [](const Holder* a, const Holder* b) { return a->open > b->open; });
  for (Holder* h : holders) {
    // 0: ending or past its share; 1: idle; 2: reading a request. A connection may move on while
    // it is looked at (into a call, say): shutting it is one atomic step from the stage seen, and
    // failing that the next one is tried.
    std::vector<std::pair<int, Seat*>> candidates;
    for (Seat* s : h->seats) {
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
      candidates.emplace_back(rank, s);
    }
    // Among the idle ones, the one idle longest: a kept-alive device that has just had its
    // reply is the likeliest to send its next request.
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
      if (a.first != b.first) return a.first < b.first;
      return a.first == 1 && a.second->idle_since_.load() < b.second->idle_since_.load();
    });
    for (const auto& [rank, s] : candidates) {
      Seat::Stage seen = s->stage();
      if (seen == Seat::Stage::InCall || seen == Seat::Stage::Shut) continue;
      if (!s->stage_.compare_exchange_strong(seen, Seat::Stage::Shut)) continue;
      Uncount(*s);
      s->MakeWay();
      return true;
    }
  }
  return false;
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
