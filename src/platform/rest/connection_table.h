// The table of the HTTP server's open connections, by the address of their peer: it bounds what
// one address may keep open (handhelds behind one access point that masquerades share one
// address) and what the server keeps in all, and chooses which connection makes way for a new
// one when the server is full. It knows nothing of sockets: a connection takes its place as a
// Seat and is told to go through Seat::MakeWay.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace rest {

// One connection's place in the table and the stage it is at, which the table reads to choose a
// connection that makes way and the connection changes as it goes. Every change of stage is one
// atomic step, so that a connection the table has just chosen never goes on into a call, and a
// connection in a call is never chosen.
class Seat {
 public:
  enum class Stage {
    Idle,     // no request under way (a new connection, or a kept-alive one between requests)
    Reading,  // a request under way, not yet whole
    InCall,   // its call waits for a worker, runs, or sends its reply
    Ending,   // its last reply is out; what the peer still sends is dropped until it closes
    Shut,     // told to go (made way, or the server stops): it ends without another call
  };

  explicit Seat(std::string address) : address_(std::move(address)) { MarkIdle(); }
  virtual ~Seat() = default;
  Seat(const Seat&) = delete;
  Seat& operator=(const Seat&) = delete;

  const std::string& address() const { return address_; }
  Stage stage() const { return stage_.load(); }
  // Past its address's share, or seated in a full table with nothing to make way: its request
  // is answered 503 and the connection closed. Set once, when it is seated.
  bool over() const { return over_.load() != Over::No; }
  // Whether it is over because the whole table is full (else its address holds its share).
  bool table_full() const { return over_.load() == Over::TableFull; }

  // Idle -> Reading. False when it was told to go.
  bool StartRequest() { return Move(Stage::Idle, Stage::Reading); }
  // Idle or Reading -> InCall. False when it was told to go: the request is not run.
  bool EnterCall();
  // InCall -> Idle, its reply out. False when it was told to go meanwhile (the server stops).
  bool LeaveCall() {
    MarkIdle();
    return Move(Stage::InCall, Stage::Idle);
  }
  // Any stage but Shut -> Ending.
  bool StartEnding();
  // Any stage -> Shut. True when it was not Shut already.
  bool Shut() { return stage_.exchange(Stage::Shut) != Stage::Shut; }

 protected:
  // Tells the connection to close. Called by the table under its lock once the connection is
  // Shut: it must not block nor call back into the table, and must cope with a connection that
  // is already going away (its owner may be in its destructor, waiting for the table's lock to
  // leave it).
  virtual void MakeWay() = 0;
  // Whether the peer has closed the connection while its call runs (nobody waits for the reply).
  // Called by the table under its lock: a look that must not block.
  virtual bool PeerGone() const { return false; }

 private:
  friend class ConnectionTable;
  bool Move(Stage from, Stage to) { return stage_.compare_exchange_strong(from, to); }
  void MarkIdle() { idle_since_.store(std::chrono::steady_clock::now().time_since_epoch().count()); }

  enum class Over { No, Address, TableFull };
  const std::string address_;
  std::atomic<Stage> stage_{Stage::Idle};
  std::atomic<Over> over_{Over::No};
  std::atomic<int64_t> idle_since_{0};  // when it last had no request under way
  bool seated_ = false;  // guarded by the table's lock
  bool counted_ = false;  // counted among the open connections; guarded by the table's lock
};

// Thread-safe.
class ConnectionTable {
 public:
  // REQUIRES: both bounds at least 1.
  ConnectionTable(size_t max_connections, size_t max_per_address);
  ConnectionTable(const ConnectionTable&) = delete;
  ConnectionTable& operator=(const ConnectionTable&) = delete;

  // Gives a new connection its place. A connection whose call runs for a peer that has closed it
  // holds no place from then on (it goes once its call ends). Past its address's share a new
  // connection is marked over. When the table is full, a connection that is not in a call is
  // shut to make way, taken from the addresses that hold the most, all of them alike: one that is
  // ending or over first, then the one idle longest among all their connections, then one reading
  // a request, the oldest first. A kept-alive device that has just had its reply is the likeliest
  // to send its next request, whichever address it has: among hundreds of addresses holding one
  // connection each, the one shut is the one idle longest of them all. An address that holds
  // none always gets in, however many others hold. When nothing can make way the new one is
  // marked over (table_full).
  // REQUIRES: `seat` is not seated, and stays alive until Leave.
  void Take(Seat& seat);
  // The connection has closed: its place is free. Leaving a table it never took a place in, or
  // left already, does nothing.
  void Leave(Seat& seat);

  // Shuts every connection that is not in a call (the server stops); the ones in a call are
  // left to end their call. With `all`, every connection.
  void ShutAll(bool all);

  // Connections in the table that were not shut to make way, in all and from `address`.
  size_t open() const;
  size_t open_from(const std::string& address) const;

 private:
  struct Holder {
    std::vector<Seat*> seats;  // in opening order
    size_t open = 0;           // of them, not shut to make way
  };
  void Uncount(Seat& seat);
  // Uncounts the holder's connections in a call whose peer has gone.
  void ForgetGone(Holder& holder);
  // Shuts one connection of the table's that is not in a call; false when there is none.
  bool MakeWayFor(const Seat& newcomer);

  const size_t max_connections_;
  const size_t max_per_address_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Holder> by_address_;
  size_t open_ = 0;
};

}  // namespace rest
