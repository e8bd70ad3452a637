# The one argument of a check that takes a folder (the build folder; check-layers the source
# folder), read the same way by each: sourced, then `folder_argument DEFAULT "$@"`.
#
# folder_argument DEFAULT ARGS...: sets `folder` to the one argument, or to DEFAULT when there is
# none. -h or --help prints the script's usage (its opening comment) and ends it with status 0
# before anything runs; any other option, or a second argument, ends it with status 2, so that
# no option is ever taken for a folder.
folder_argument() {
  local default=$1 name
  shift
  name="scripts/$(basename "$0")"
  case "${1:-}" in
    -h|--help)
      awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"
      printf '\n-h, --help    shows this text and runs nothing.\n'
      exit 0
      ;;
    -?*) echo "$name: unknown option $1 (see $name --help)" >&2; exit 2 ;;
  esac
  [ $# -le 1 ] || { echo "$name: one folder at most, not $* (see $name --help)" >&2; exit 2; }
  folder="${1:-$default}"
}
