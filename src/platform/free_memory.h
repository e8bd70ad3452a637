// Hands the allocator's free memory back to the system after a call that built a large document,
// so that the memory watch does not count what the call has freed. Trimming walks every arena of
// the allocator under that arena's lock, and the event loops and every other call allocate from
// those same arenas: a trim per large call, several large calls at once, kept the arenas locked
// most of the time and stalled calls that need no memory of their own. So one trim runs at a time,
// and a trim asked for while one runs, or within a moment of the last, is left to the next: what
// this call freed is reused by the next large call or returned by the next trim.
#pragma once

// Thread-safe; never blocks behind another trim.
void ReturnFreeMemory();

// The same, always, once the trim under way (if any) has ended: for a caller that reads the
// process's memory right after, once in a long while (the memory watch). Thread-safe.
void ReturnAllFreeMemory();
