#!/bin/sh
# Regenerates NAME.out for every NAME.pas of this folder with Free Pascal, the reference for
# the script language: each case is wrapped in a program that declares Print and the units.
# Usage: tests/unit/pascalscript/lang/regen.sh   (needs fpc: Debian package fp-compiler)
set -e
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for pas in "$here"/*.pas; do
  name=$(basename "$pas" .pas)
  {
    printf '{$mode delphiunicode}{$codepage utf8}{$H+}\nprogram t;\nuses SysUtils, DateUtils, Variants, cwstring;\n'
    printf 'procedure Print(const s: string); begin WriteLn(s); end;\n'
    cat "$pas"
  } > "$work/t.pas"
  if ! (cd "$work" && fpc -O- -v0 -ot t.pas > log 2>&1); then
    echo "fpc failed on $name:" >&2
    cat "$work/log" >&2
    exit 1
  fi
  (cd "$work" && ./t) > "$here/$name.out"
done
