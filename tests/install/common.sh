# What the install test scripts share: their arguments and the tools and
# rights they need. Source it, then: install_args NAME "$@"; need_tools ...
# install_args NAME SRC BUILD: sets SRC and BUILD (a configured build
# folder), or prints NAME's usage and exits 2.
install_args() {
  if [ $# -lt 3 ] || [ ! -f "$3/CPackConfig.cmake" ]; then
    echo "usage: $1 <source-dir> <build-dir>" >&2
    exit 2
  fi
  SRC=$(readlink -f "$2")
  BUILD=$(readlink -f "$3")
}
# need_tools TOOL...: exits 2 naming the first one missing.
need_tools() {
  local tool
  for tool; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 2; }
  done
}
# need_root NAME: namespaces and mounts need root.
need_root() {
  [ "$(id -u)" -eq 0 ] || { echo "$1 needs root (namespaces, mounts)" >&2; exit 2; }
}
