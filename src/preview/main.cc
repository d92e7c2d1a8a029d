// Entry of foldersweep-preview: the job's run on the real host, deleting
// nothing and writing its log to standard output.
#include "host/system.h"
#include "preview/preview.h"

int main(int argc, char** argv) {
  return fsw::RunPreview(fsw::SystemHost(argc, argv));
}
