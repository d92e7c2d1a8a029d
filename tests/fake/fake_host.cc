// The in-memory test host.
#include "fake/fake_host.h"

#include <algorithm>
#include <set>

#include "base/calendar.h"
#include "lib/packed_time.h"

namespace fsw {

namespace {

// Returns everything before the last slash, or "/" when that slash is the first character; for
// example "/start/a" gives "/start" and "/start" gives "/".
std::string Parent(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Returns the text after the last slash; for example "/start/t/a.txt" gives "a.txt".
std::string Leaf(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

// Raises FakeHost::in_log_call for as long as a log-file call runs and lowers it again on every
// return path, whether the call succeeds or fails.
struct LogCall {
  LogCall() { ++FakeHost::in_log_call; }
  ~LogCall() { --FakeHost::in_log_call; }
};

}  // namespace

// The root node is never pushed to order_, so it is never listed; "/start" is both listed and the
// starting cwd.
FakeHost::FakeHost() {
  nodes_["/"].directory = true;
  AddDir("/start");
}

Host FakeHost::host() {
  return Host{.command_line = *this,
              .regional = *this,
              .clock = *this,
              .console = *this,
              .fs = *this,
              .log = *this,
              .image = *this};
}

// Joins a relative path to cwd, then rebuilds it part by part: empty parts and "." are dropped,
// and ".." pops a part but never climbs above root. For example, cwd "/start" and "../x/./y" give
// "/x/y". The loop runs up to i == size so that the last part is kept.
std::string FakeHost::Resolve(const std::string& path) const {
  std::string full =
      (!path.empty() && path[0] == '/') ? path : cwd + "/" + path;
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= full.size()) {
    size_t j = full.find('/', i);
    if (j == std::string::npos) j = full.size();
    std::string part = full.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// operator[] keeps any content already held at this path. Adding the path again also appends it to
// order_ again, and Names drops that duplicate.
void FakeHost::AddDir(const std::string& path) {
  std::string full = Resolve(path);
  FakeNode& n = nodes_[full];
  n.directory = true;
  n.attributes = kAttrDirectory;
  order_.push_back(full);
}

// Replaces the whole node, so an earlier no_disk_file mark or earlier content is lost.
void FakeHost::AddFile(const std::string& path, std::uint32_t packed_time,
                       std::uint32_t attributes, const std::string& content) {
  std::string full = Resolve(path);
  nodes_[full] = FakeNode{false, attributes, packed_time, content};
  order_.push_back(full);
}

// On a path that was never added, operator[] creates a plain node; Has reports it, but Names never
// lists it, because it is missing from order_.
void FakeHost::MarkNoDiskFile(const std::string& path) {
  nodes_[Resolve(path)].no_disk_file = true;
}

bool FakeHost::Has(const std::string& path) const {
  return nodes_.count(Resolve(path)) != 0;
}

std::string FakeHost::Content(const std::string& path) const {
  auto it = nodes_.find(Resolve(path));
  return it == nodes_.end() ? std::string() : it->second.content;
}

// Walks order_ and skips paths that have since been erased from nodes_, so a removed file drops
// out while its first place is kept for any later re-add.
std::vector<std::string> FakeHost::Names(const std::string& folder) const {
  std::string dir = Resolve(folder);
  std::vector<std::string> names;
  // A name added again keeps its first place; a set finds it, so a folder
  // of many files lists in linear time.
  std::set<std::string> seen;
  for (const auto& p : order_)
    if (nodes_.count(p) && p != "/" && Parent(p) == dir &&
        seen.insert(Leaf(p)).second)
      names.push_back(Leaf(p));
  return names;
}

// Each call is recorded before the check. In kind mode, seen includes this call: with fail_nth 2
// and kind kRemoveFile, the second RemoveFile fails. Calls of any other kind still fall through to
// the fail_at check.
bool FakeHost::Fails(FakeCall call) {
  calls.push_back(call);
  if (fail_by_kind && call == fail_kind) {
    const auto seen = std::count(calls.begin(), calls.end(), call);
    return fail_nth == 0 || seen == fail_nth;
  }
  return fail_at != 0 && static_cast<int>(calls.size()) == fail_at;
}

// Both an injected failure and a directory answer false, the same as absence.
bool FakeHost::FileExists(const Text& name) {
  if (Fails(FakeCall::kFileExists)) return false;
  auto it = nodes_.find(Resolve(name));
  return it != nodes_.end() && !it->second.directory;
}

// With arguments unset, an empty argument1 is skipped, so a non-empty argument2 alone becomes the
// only argument.
std::vector<Text> FakeHost::Arguments() {
  if (arguments_set) return arguments;
  std::vector<Text> all;
  if (!argument1.empty()) all.push_back(argument1);
  if (!argument2.empty()) all.push_back(argument2);
  return all;
}

void FakeHost::SetArguments(std::vector<std::string> all) {
  arguments = std::move(all);
  arguments_set = true;
  argument1 = arguments.size() > 0 ? arguments[0] : "";
  argument2 = arguments.size() > 1 ? arguments[1] : "";
}

// bytes is cleared first, so every failure leaves it empty. An unreadable entry is checked before
// existence, so it applies even to a path that has no node.
HostStatus FakeHost::ReadWholeFile(const Text& name, Text* bytes) {
  bytes->clear();
  if (Fails(FakeCall::kReadWholeFile)) return {kHeldCode, kOpenForWriting};
  if (auto u = unreadable.find(Resolve(name)); u != unreadable.end())
    return u->second;
  auto it = nodes_.find(Resolve(name));
  if (it == nodes_.end() || it->second.directory) return NotThereStatus();
  *bytes = it->second.content;
  return {};
}

// cwd changes only after the injected-failure, empty-name, refusal and existence checks have all
// passed.
HostStatus FakeHost::ChangeDirectory(const Text& folder) {
  if (Fails(FakeCall::kChangeDirectory))
    return {kRefusedCode, "injected failure"};
  if (folder.empty()) return NotThereStatus();
  std::string full = Resolve(folder);
  auto refusal = refused_folders.find(full);
  if (refusal != refused_folders.end()) return {kRefusedCode, refusal->second};
  auto it = nodes_.find(full);
  if (it == nodes_.end() || !it->second.directory) return NotThereStatus();
  cwd = full;
  return {};
}

// Returns the first entry of open_folders that is a strict ancestor of the folder. The '/' test
// keeps "/st" from matching "/start/t", and a folder equal to an entry is not returned.
Text FakeHost::OpenStepTo(const Text& folder) {
  const std::string full = Resolve(folder);
  for (const std::string& open : open_folders)
    if (full.size() > open.size() && full.compare(0, open.size(), open) == 0 &&
        full[open.size()] == '/')
      return open;
  return Text();
}

// The walk's refusals hold as for ChangeDirectory, and the folder's own
// trust by `untrusted_folders`; the file then replaces any entry of its name.
HostStatus FakeHost::ReplaceFileIn(const Text& folder, const Text& name,
                                   const Text& bytes) {
  // Counted before any check, so refused and failed calls are also counted.
  ++replace_calls;
  // When replace_failure is set, it is returned and the tree is left unchanged.
  if (!replace_failure.Done()) return replace_failure;
  const std::string full = Resolve(folder);
  auto refusal = refused_folders.find(full);
  if (refusal != refused_folders.end()) return {kRefusedCode, refusal->second};
  auto untrusted = untrusted_folders.find(full);
  if (untrusted != untrusted_folders.end())
    return {kRefusedCode, untrusted->second};
  auto it = nodes_.find(full);
  if (it == nodes_.end() || !it->second.directory) return NotThereStatus();
  const std::string path = full + "/" + name;
  auto existing = nodes_.find(path);
  // An existing node keeps its time and attributes; only its bytes change.
  if (existing != nodes_.end()) {
    existing->second.content = bytes;
    return {};
  }
  // A new file gets time 0 and the archive attribute, and it is listed after everything added
  // before it.
  AddFile(path, 0, kAttrArchive, bytes);
  return {};
}

// The names are taken when the listing opens, as a host's listing of a
// folder that changes under it shows what was there; each step then skips
// what has gone since. A step that delivers a name is a call that can be
// made to fail, which breaks the listing off.
class FakeHost::Listing final : public DirListing {
 public:
  Listing(FakeHost& host, std::string dir, bool with_times)
      : host_(host),
        dir_(std::move(dir)),
        names_(host.Names(dir_)),
        with_times_(with_times) {}

  // The first two calls give "." and ".." as hidden directories, and they never go through Fails.
  const DirEntry* Next(HostStatus* status) override {
    if (dots_ < 2) {
      entry_.Name = dots_++ == 0 ? "." : "..";
      entry_.Attributes = kAttrDirectory | kAttrHidden;
      entry_.PackedTime = 0;
      entry_.Size = 0;
      return &entry_;
    }
    // Once status_ holds a failure, the loop is skipped, so every later call repeats that failure.
    while (status_.Done() && at_ < names_.size()) {
      const std::string& name = names_[at_++];
      std::string path = dir_ == "/" ? "/" + name : dir_ + "/" + name;
      auto n = host_.nodes_.find(path);
      // A name removed since the listing opened is skipped without counting a call.
      if (n == host_.nodes_.end()) continue;
      if (host_.Fails(FakeCall::kListEntry)) {  // broke off
        *status = status_ = Failure(host_.fail_code);
        return nullptr;
      }
      entry_.Name = name;
      entry_.Attributes = n->second.attributes;
      // A listing without times reports zero time and size, and only such a listing carries short
      // names.
      entry_.PackedTime = with_times_ ? n->second.packed_time : 0;
      entry_.Size =
          with_times_ && !n->second.directory ? n->second.content.size() : 0;
      const auto short_name = host_.short_names.find(path);
      entry_.ShortName = !with_times_ && short_name != host_.short_names.end()
                             ? short_name->second
                             : Text();
      return &entry_;
    }
    *status = status_;
    return nullptr;
  }

 private:
  FakeHost& host_;
  std::string dir_;
  std::vector<std::string> names_;
  bool with_times_;
  int dots_ = 0;
  std::size_t at_ = 0;
  HostStatus status_;
  DirEntry entry_;
};

// list_calls and on_listing run before the fault check, so a hook can change the tree even when
// the opening itself then fails.
HostStatus FakeHost::OpenListing(const Text& folder, bool with_times,
                                 std::unique_ptr<DirListing>* listing) {
  listing->reset();
  ++list_calls;
  if (on_listing) on_listing(*this, list_calls);
  if (Fails(FakeCall::kOpenListing)) return Failure(fail_code);
  // An empty folder name lists cwd. The Listing keeps a reference to this host, so it must not
  // outlive it.
  std::string dir = Resolve(folder.empty() ? "." : folder);
  auto it = nodes_.find(dir);
  if (it == nodes_.end() || !it->second.directory) return NotThereStatus();
  *listing = std::make_unique<Listing>(*this, dir, with_times);
  return {};
}

// The codes of the failures are the ones a host would give them.
HostStatus FakeHost::RemoveFile(const Text& name) {
  if (Fails(FakeCall::kRemoveFile)) return {5, "injected failure"};
  std::string full = Resolve(name);
  auto it = nodes_.find(full);
  if (it == nodes_.end())
    return NotThereStatus();  // gone already: nothing to tell
  if (it->second.directory) return {5, "Is a directory"};
  if (it->second.no_disk_file) return {kRefusedCode, "Not a disk file"};
  if (log_open && full == log_path_)
    return NotThereStatus();  // held open: not deletable
  if (auto u = undeletable.find(full); u != undeletable.end())
    return {5, u->second};
  room.free_bytes += it->second.content.size();
  ++room.free_files;
  nodes_.erase(it);
  deleted.push_back(full);
  return {};
}

// The deletion's checks, nothing deleted.
bool FakeHost::WouldDelete(const Text& name) {
  if (Fails(FakeCall::kWouldDelete)) return false;
  const std::string full = Resolve(name);
  auto it = nodes_.find(full);
  if (it == nodes_.end() || it->second.directory || it->second.no_disk_file)
    return false;
  return !(log_open && full == log_path_);
}

HostStatus FakeHost::MeasureFolder(FolderRoom* measured) {
  if (Fails(FakeCall::kMeasureFolder)) return Failure(fail_code);
  *measured = room;
  // A folder that others may write says so wherever it is measured from.
  if (std::find(open_folders.begin(), open_folders.end(), cwd) !=
      open_folders.end())
    measured->others_write = true;
  return {};
}

// nodes_.at throws std::out_of_range for a path that was never added. The content becomes size
// copies of 'x'.
void FakeHost::Rewrite(const std::string& path, std::uint32_t packed_time,
                       std::size_t size) {
  FakeNode& node = nodes_.at(Resolve(path));
  node.packed_time = packed_time;
  node.content.assign(size, 'x');
}

// target is reset before any failure. Code 5 is returned for a directory or read-only file and
// code 3 for a missing parent. A new log is stamped with now; an existing one is emptied.
HostStatus FakeHost::Open(const Text& name, LogTarget* target) {
  const LogCall in_call;
  *target = LogTarget();
  if (Fails(FakeCall::kLogOpen)) return Failure(fail_code);
  std::string full = Resolve(name);
  auto it = nodes_.find(full);
  if (it != nodes_.end() &&
      (it->second.directory || (it->second.attributes & kAttrReadOnly)))
    return Failure(5);
  // Root has no slash-free parent problem, because Parent returns "/" for top-level names.
  if (nodes_.count(Parent(full)) == 0) return Failure(3);
  if (it == nodes_.end()) AddFile(full, PackTime(now));
  nodes_[full].content.clear();
  log_path_ = full;
  log_open = true;
  target->char_device = log_is_char_device;
  return {};
}

// The injected failure is checked before the not-open check, so even writes to a closed log are
// counted.
HostStatus FakeHost::Write(const char* data, std::size_t size) {
  const LogCall in_call;
  if (Fails(FakeCall::kLogWrite)) return Failure(fail_code);
  if (!log_open) return Failure(kNotOpenCode);
  log_writes.emplace_back(data, size);
  nodes_[log_path_].content.append(data, size);
  return {};
}

// log_open is cleared before the fault check, so a close made to fail still closes, and a second
// Close gives kNotOpenCode.
HostStatus FakeHost::Close() {
  const LogCall in_call;
  const bool was_open = log_open;
  log_open = false;
  if (Fails(FakeCall::kLogClose)) return Failure(fail_code);
  if (!was_open) return Failure(kNotOpenCode);
  return {};
}

}  // namespace fsw
