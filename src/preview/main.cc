// Entry of foldersweep-preview: reads the real host's profile once, then
// the job's run on the real host, deleting nothing and writing its log to
// standard output.
#include "host/system.h"
#include "preview/preview.h"

int main(int argc, char** argv) {
  fsw::Host& host = fsw::SystemHost(argc, argv);
  const fsw::HostProfile profile = host.regional.LoadProfile();
  return fsw::RunPreview(host, profile);
}
