// The memory reserve and the last word of a run without memory.
#include "run/out_of_memory.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "run/program_info.h"

namespace fsw {

namespace {

// Enough for the failure's exception, the end line and the two lines of
// the report many times over; small, so that it costs a run nothing.
constexpr std::size_t kReserveBytes = 32 * 1024;
void* reserve = nullptr;

// Called by operator new when an allocation could not be had: the reserve
// goes back first, so that the exception thrown next and what the way out
// needs find memory, then the allocation fails as it would have.
void GiveBackReserve() {
  std::free(reserve);
  reserve = nullptr;
  throw std::bad_alloc();
}

}  // namespace

bool KeepMemoryReserve() {
  std::set_new_handler(GiveBackReserve);
  reserve = std::malloc(kReserveBytes);
  return reserve != nullptr;
}

int EndWithoutMemory(Program program) {
  // Standard error is unbuffered: these calls allocate nothing.
  std::fputs(ProgramName(program), stderr);
  std::fputs(": out of memory\n", stderr);
  return 1;
}

}  // namespace fsw
