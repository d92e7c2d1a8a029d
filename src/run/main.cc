// Program entry: hands the real host to the run sequence.
#include "host/system.h"
#include "run/run.h"

int main(int argc, char** argv) {
  return fsw::RunProgram(fsw::SystemHost(argc, argv));
}
