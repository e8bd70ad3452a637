// Calls of this process that are about to lock one busy row (a series' numbering row, which every
// device of a restaurant writes) queue for it here first, in arrival order, and keep their place
// until their transaction ends. The row lock itself still decides between processes; inside the
// process only the call at the head of the queue meets it, after the one before has committed.
// Without the queue every waiter of the engine wakes when the holder commits, all but one fail
// with an update conflict under read committed, and they retry in a crowd that starves some of
// them past any wait.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

namespace db {

class Transaction;

// How long a call waits for its turn on a row before it gives up. A busy restaurant's devices
// all number in one series and each turn lasts a commit with its disk writes, so the turn can be
// seconds away; an orderly queue is waited out rather than refused. Past this wait something
// holds the row for good (a call that waits, through another row, for a call queued behind it),
// and the error ends that.
inline constexpr std::chrono::milliseconds kRowQueueWait{30000};

// Waits until `transaction` is at the head of the queue of `row` (a name of the caller's: a
// table and a key) of its database, and keeps that place until the transaction ends. A thread
// already at the head through any transaction passes at once: the queue never makes a call wait
// for itself. Makes the transaction a writing one (starting it when it is not active) once the
// call is at the head, before it takes the row. Throws db::Error with a lock conflict
// (IsLockConflict) when `wait` passes first, leaving the queue as it was.
//
// A call that can run again (behind::CanRunAgain) does not wait here holding its transaction:
// it gives everything up (behind::WaitFirst), waits for the head of the queue with nothing held,
// and runs again from there, keeping its place at the head; its next run waits here for the row
// while the call before it finishes, with its attachment and its database place uncounted (one
// such call per row). Until it comes back, no one passes it: it holds a turn others wait for
// (behind::Took).
void QueueForRow(Transaction& transaction, std::string_view row, std::chrono::milliseconds wait = kRowQueueWait);

// For a call about to read what it will write under `row`, before it reads: when the call can run
// again and another call holds the row or waits for it, the call gives everything up now, waits
// for the head of the row's queue holding nothing, and runs again from there (as QueueForRow would
// make it do once it had read), so that it reads once, while the call before it finishes. Returns
// at once when the row is free, when the call is at the head already or holds the row, and when
// it cannot run again; it never takes the row. Throws db::Error with a lock conflict when `wait`
// passes first (in the wait between the runs).
void ComeToHeadOfRow(Transaction& transaction, std::string_view row, std::chrono::milliseconds wait = kRowQueueWait);

// How many calls wait in the queue of `row` of the database of `transaction` now (for their turn
// or for its head), not counting the one that holds the row.
size_t WaitingForRow(Transaction& transaction, std::string_view row);

// How many rows have a queue now: a row's queue goes once no call holds its turn or waits for it.
size_t RowQueuesInUse();

}  // namespace db
