// The console's two ways of running one blocking job on a worker thread: waiting for it without
// handling input (the window neither repaints nor reacts meanwhile), or while the calling
// thread's event loop keeps running (timers, paints and the user's actions go on). Errors that
// escape the job end the worker quietly; jobs report their own.
#pragma once

#include <functional>

class QThread;

using TThreadCallback = std::function<void()>;

// Runs `callback` once on a new worker thread and returns when it has finished.
void RunInWaitThread(const TThreadCallback& callback);

// The same while the calling thread processes its events. `slot` refers to the worker from just
// before its start until the wait has returned, and is empty otherwise.
void RunInWaitThreadPumping(QThread*& slot, const TThreadCallback& callback);
