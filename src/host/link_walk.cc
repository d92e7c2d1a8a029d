// The walk that follows links by their texts, one hop at a time.
#include "host/link_walk.h"

#include <utility>
#include <vector>

namespace fsw {

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// One component still to walk; the first one of a link's text carries the
// link, since that step is judged against the link's owner.
struct Pending {
  std::wstring name;
  bool after_link = false;
  EntryOwner link_owner;
  std::wstring link_path;
};

std::wstring Joined(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty() || IsSeparator(folder.back())) return folder + name;
  return folder + L'\\' + name;
}

class Walk {
 public:
  Walk(WalkSteps& steps, HostStatus* why) : steps_(steps), why_(why) {}

  bool Run(const std::wstring& full) {
    if (!Restart(full, nullptr)) return false;
    while (!todo_.empty()) {
      const Pending item = std::move(todo_.back());
      todo_.pop_back();
      if (!Step(item)) return false;
    }
    return true;
  }

  const std::wstring& Where() const { return where_; }

 private:
  // Stands at the root of the absolute `path` and queues the rest of it;
  // out of a link `from`, the root is that link's first step.
  bool Restart(const std::wstring& path, const Pending* from) {
    const std::size_t root = steps_.RootLength(path);
    if (root == 0) {
      if (from != nullptr) return Refuse(UnreadableText(from->link_path));
      *why_ = NotThereStatus();
      return false;
    }
    const std::wstring root_path = path.substr(0, root);
    StepFound found;
    if (!Open(root_path, &found)) return false;
    if (found.kind != StepFound::Kind::kFolder) return NotThere();
    if (from != nullptr && !LeadsSafely(*from, found)) return false;
    where_ = root_path;
    Queue(path.substr(root), nullptr);
    return true;
  }

  // The components of `text`, the first one marked as a link's first step
  // when `link` is given; empty ones (a doubled separator) are none.
  void Queue(const std::wstring& text, const Pending* link) {
    std::vector<std::wstring> parts;
    std::size_t at = 0;
    while (at <= text.size()) {
      std::size_t end = at;
      while (end < text.size() && !IsSeparator(text[end])) ++end;
      if (end > at) parts.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    for (std::size_t i = parts.size(); i-- > 0;) {
      Pending item;
      item.name = std::move(parts[i]);
      if (i == 0 && link != nullptr) {
        item.after_link = true;
        item.link_owner = link->link_owner;
        item.link_path = link->link_path;
      }
      todo_.push_back(std::move(item));
    }
  }

  bool Open(const std::wstring& path, StepFound* found) {
    const HostStatus opened = steps_.OpenStep(path, found);
    if (opened.Done()) return true;
    *why_ = opened;
    return false;
  }

  bool NotThere() {
    *why_ = NotThereStatus();
    return false;
  }

  bool Refuse(std::string reason) {
    *why_ = {kRefusedCode, std::move(reason)};
    return false;
  }

  std::string OwnersUnread(const std::wstring& link) {
    return "the owners around link " + steps_.Shown(link) + " cannot be read";
  }

  std::string UnreadableText(const std::wstring& link) {
    return "link " + steps_.Shown(link) +
           " gives no target the walk can read, so it is not followed";
  }

  // The first step out of a link must be a safe step out of a folder of
  // the link's owner.
  bool LeadsSafely(const Pending& item, const StepFound& found) {
    if (!found.owner_known) return Refuse(OwnersUnread(item.link_path));
    if (SafeStep(item.link_owner, found.owner)) return true;
    const bool link = found.kind == StepFound::Kind::kLink ||
                      found.kind == StepFound::Kind::kOpaqueLink;
    return Refuse(RefusalText(
        link ? Refusal::kLinkLeadsToLink : Refusal::kLinkLeadsToFolder,
        steps_.Shown(item.link_path), item.link_owner.id, found.owner.id));
  }

  bool Step(const Pending& item) {
    if (item.name == L"." || item.name == L"..") {
      // A link's text may climb: the parent of where the walk stands, by
      // its path, never above the root.
      std::wstring path = where_;
      if (item.name == L"..") {
        const std::size_t root = steps_.RootLength(where_);
        std::size_t cut = where_.size();
        while (cut > root && IsSeparator(where_[cut - 1])) --cut;
        while (cut > root && !IsSeparator(where_[cut - 1])) --cut;
        path = where_.substr(0, cut > root ? cut - 1 : root);
      }
      if (!item.after_link && path == where_) return true;
      StepFound found;
      if (!Open(path, &found)) return false;
      if (item.after_link && !LeadsSafely(item, found)) return false;
      where_ = path;
      return true;
    }
    const std::wstring path = Joined(where_, item.name);
    StepFound found;
    if (!Open(path, &found)) return false;
    if (item.after_link && !LeadsSafely(item, found)) return false;
    switch (found.kind) {
      case StepFound::Kind::kFolder:
        where_ = path;
        return true;
      case StepFound::Kind::kOther:
        return NotThere();
      case StepFound::Kind::kLink:
      case StepFound::Kind::kOpaqueLink:
        return ThroughLink(path, found);
    }
    return NotThere();
  }

  // The folder that holds the link must let it be followed; then its text
  // is walked.
  bool ThroughLink(const std::wstring& path, const StepFound& link) {
    WalkFolder holder;
    if (!steps_.FolderRights(where_, &holder))
      return Refuse(OwnersUnread(path));
    const std::string shown = steps_.Shown(path);
    if (holder.others_write)
      return Refuse(RefusalText(Refusal::kLinkInWritableFolder, shown));
    if (link.kind == StepFound::Kind::kOpaqueLink || link.text.empty())
      return Refuse(UnreadableText(path));
    if (!link.owner_known) return Refuse(OwnersUnread(path));
    if (!MayFollowLink(holder, link.owner))
      return Refuse(RefusalText(Refusal::kLinkInFolderOf, shown, link.owner.id,
                                holder.owner.id));
    if (++hops_ > kMaxLinkHops)
      return Refuse("more than " + std::to_string(kMaxLinkHops) + " links");
    Pending from;
    from.after_link = true;
    from.link_owner = link.owner;
    from.link_path = path;
    if (!link.relative) return Restart(link.text, &from);
    if (IsSeparator(link.text[0])) {
      // From the root of the link's own volume.
      const std::size_t root = steps_.RootLength(where_);
      return Restart(where_.substr(0, root) + link.text.substr(1), &from);
    }
    Queue(link.text, &from);
    return true;
  }

  WalkSteps& steps_;
  HostStatus* why_;
  std::wstring where_;
  std::vector<Pending> todo_;
  int hops_ = 0;
};

}  // namespace

HostStatus WalkFollowingLinks(WalkSteps& steps, const std::wstring& full,
                              std::wstring* reached) {
  HostStatus why;
  Walk walk(steps, &why);
  if (!walk.Run(full)) return why;
  *reached = walk.Where();
  return {};
}

}  // namespace fsw
