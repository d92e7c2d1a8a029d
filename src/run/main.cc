// Program entry: hands the real host to the run sequence, and --dry-run to
// the preview's run.
#include "host/system.h"
#include "preview/preview.h"
#include "run/run.h"

int main(int argc, char** argv) {
  return fsw::RunProgram(fsw::SystemHost(argc, argv), fsw::RunPreview);
}
