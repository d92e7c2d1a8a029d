// Entry of foldersweep-preview: reads the real host's profile once, then
// the job's run on the real host, deleting nothing and writing its log to
// standard output. Memory that runs out before the run can report it ends
// the process here.
#include <new>

#include "host/system.h"
#include "preview/preview.h"
#include "run/out_of_memory.h"
#include "run/program_info.h"

int main(int argc, char** argv) {
  if (!fsw::KeepMemoryReserve())
    return fsw::EndWithoutMemory(fsw::Program::kPreview);
  try {
    fsw::Host& host = fsw::SystemHost(argc, argv);
    const fsw::HostProfile profile = host.regional.LoadProfile();
    return fsw::RunPreview(host, profile);
  } catch (const std::bad_alloc&) {
    return fsw::EndWithoutMemory(fsw::Program::kPreview);
  }
}
