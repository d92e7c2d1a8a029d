// Program entry: reads the real host's profile once, then hands host and
// profile to the run sequence, and --dry-run to the preview's run.
#include "host/system.h"
#include "preview/preview.h"
#include "run/run.h"

int main(int argc, char** argv) {
  fsw::Host& host = fsw::SystemHost(argc, argv);
  const fsw::HostProfile profile = host.regional.LoadProfile();
  return fsw::RunProgram(host, profile, fsw::RunPreview);
}
