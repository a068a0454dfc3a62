# Sourced by the scripts that run programs (Wine above all): the locale the caller's
# environment names must exist, or glibc falls back to plain ASCII and Wine can no
# longer reach files with Chinese names (a Chinese user's usual LC_ALL=zh_CN.UTF-8 on
# a fresh Debian, where no locale but C.UTF-8 is generated). A UTF-8 locale that is
# missing is built once into build/locale (LOCPATH); any other that is missing gives
# way to C.UTF-8. Says so on stderr when it changes anything.
#   use_existing_locale ROOT
#   private_locale ROOT NAME   prints the LOCPATH under which NAME exists, or fails

locale_exists() {  # name [locpath]
  [ -n "$1" ] || return 1
  local out
  # Through env: an assignment in this shell would make bash itself complain.
  out=$(env LOCPATH="${2:-${LOCPATH:-}}" LC_ALL="$1" locale 2>&1 >/dev/null) || return 1
  [ -z "$out" ]
}

private_locale() {  # root name
  local dir=$1/build/locale name=$2
  case $name in *.UTF-8 | *.utf8 | *.UTF8 | *.utf-8) ;; *) return 1 ;; esac
  if ! locale_exists "$name" "$dir"; then
    command -v localedef >/dev/null || return 1
    mkdir -p "$dir"
    # -c: warnings in the locale's sources do not stop it.
    localedef -c -i "${name%%.*}" -f UTF-8 "$dir/$name" >/dev/null 2>&1
    locale_exists "$name" "$dir" || return 1
  fi
  echo "$dir"
}

use_existing_locale() {  # root
  local var name where
  [ -z "${TESSALY_LOCALE_CHECKED:-}" ] || return 0
  export TESSALY_LOCALE_CHECKED=1
  for var in LC_ALL LC_CTYPE LANG; do
    name=${!var:-}
    [ -n "$name" ] && ! locale_exists "$name" || continue
    if where=$(private_locale "$1" "$name"); then
      export LOCPATH=$where
      echo "locale: $var=$name is not installed; built it in $where (LOCPATH)" >&2
    else
      export "$var=C.UTF-8"
      echo "locale: $var=$name is not installed and cannot be built; using C.UTF-8" >&2
    fi
  done
}
