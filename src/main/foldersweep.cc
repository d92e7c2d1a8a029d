// Program entry: reads the real host's profile once, then hands host and
// profile to the run sequence, and --dry-run to the preview's run. Memory
// that runs out before the run can report it ends the process here.
#include <new>

#include "host/system.h"
#include "preview/preview.h"
#include "run/out_of_memory.h"
#include "run/program_info.h"
#include "run/run.h"

int main(int argc, char** argv) {
  if (!fsw::KeepMemoryReserve())
    return fsw::EndWithoutMemory(fsw::Program::kJob);
  try {
    fsw::Host& host = fsw::SystemHost(argc, argv);
    const fsw::HostProfile profile = host.regional.LoadProfile();
    return fsw::RunProgram(host, profile, fsw::RunPreview);
  } catch (const std::bad_alloc&) {
    return fsw::EndWithoutMemory(fsw::Program::kJob);
  }
}
