// Benchmark helper, not part of the job: paired timing on a noisy machine.
// Runs the given commands in rounds, each round every command once (in an
// order that rotates from round to round), and reports per command the
// median wall time with its quartiles and the median over the rounds of its
// time divided by the first command's time in the same round. Commands are
// split at blanks and started directly (no shell), output to /dev/null.
//
// Usage: pairtime ROUNDS WARMUP "CMD1 ARGS" "CMD2 ARGS" ...
// PAIRTIME_PREPARE="CMD ARGS" runs before every timed command, untimed, and
// PAIRTIME_SYNC=1 then writes the page cache back (sync), so that a
// command does not share the disk with the writeback of what the
// preparation made. PAIRTIME_VERBOSE=1 prints each run's time to stderr.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

double RunOnce(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ) != 0) {
    std::perror(args[0]);
    std::exit(1);
  }
  int status;
  waitpid(pid, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&fa);
  return std::chrono::duration<double, std::milli>(end - start).count();
}

double Quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) +
                                    0.5)];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: pairtime ROUNDS WARMUP CMD...\n");
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  const int warmup = std::atoi(argv[2]);
  std::vector<std::vector<std::string>> cmds;
  for (int i = 3; i < argc; ++i) {
    std::istringstream in(argv[i]);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    cmds.push_back(words);
  }
  std::vector<std::string> prepare;
  if (const char* p = std::getenv("PAIRTIME_PREPARE")) {
    std::istringstream in(p);
    for (std::string w; in >> w;) prepare.push_back(w);
  }
  const bool sync_after = std::getenv("PAIRTIME_SYNC") != nullptr;
  const bool verbose = std::getenv("PAIRTIME_VERBOSE") != nullptr;
  const std::size_t n = cmds.size();
  std::vector<std::vector<double>> times(n), ratios(n);
  for (int r = -warmup; r < rounds; ++r) {
    std::vector<double> t(n);
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t c = (k + static_cast<std::size_t>(r + warmup)) % n;
      if (!prepare.empty()) RunOnce(prepare);
      if (sync_after) sync();
      t[c] = RunOnce(cmds[c]);
      if (verbose)
        std::fprintf(stderr, "round %d: %s %.1f ms\n", r, argv[3 + c], t[c]);
    }
    if (r < 0) continue;
    for (std::size_t c = 0; c < n; ++c) {
      times[c].push_back(t[c]);
      ratios[c].push_back(t[c] / t[0]);
    }
  }
  for (std::size_t c = 0; c < n; ++c)
    std::printf(
        "%-60s median %.3f ms [q1 %.3f, q3 %.3f]; paired ratio to the first: "
        "median %.3f [q1 %.3f, q3 %.3f]\n",
        argv[3 + c], Quantile(times[c], 0.5), Quantile(times[c], 0.25),
        Quantile(times[c], 0.75), Quantile(ratios[c], 0.5),
        Quantile(ratios[c], 0.25), Quantile(ratios[c], 0.75));
  return 0;
}
