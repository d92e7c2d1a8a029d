// The way out of a run whose memory runs out: memory set aside so that
// the failure can still be raised and reported, and the last word when
// not even that can be done.
#pragma once

namespace fsw {

enum class Program;

/// Sets memory aside for the way out of a run whose memory runs out (the
/// exception that carries the failure, the closing step, the failure
/// report) and has every failed allocation give it back before it fails.
/// Without it, memory that runs out early leaves the runtime no room for
/// the exception itself, and the process ends by std::terminate. Called
/// first thing in main; false when not even the reserve could be had.
bool KeepMemoryReserve();

/// Ends a run whose memory ran out before its failure report could be
/// made: one line on standard error, written without allocating. Returns
/// the exit code, 1.
int EndWithoutMemory(Program program);

}  // namespace fsw
