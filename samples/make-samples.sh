#!/usr/bin/env bash
# Remakes the sample inputs: the source sheets (make-samples.py), then LibreOffice's own
# workbooks and text files from them. soffice exits 0 even when it could not load or write a
# file, so every output is checked afterwards.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
/usr/bin/python3 "$here/make-samples.py"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp"   # a private LibreOffice profile
conv() {  # source, target format, output file
  local src=$1 fmt=$2 out=$3
  rm -f "$here/$out"
  soffice --headless --norestore --infilter="OpenDocument Spreadsheet Flat XML" \
    --convert-to "$fmt" --outdir "$tmp/out" "$here/src/$src" >/dev/null 2>&1 || true
  local made="$tmp/out/${src%.fods}.${out##*.}"
  if [[ ! -s "$made" ]]; then
    echo "LibreOffice did not write $out" >&2
    exit 1
  fi
  mv "$made" "$here/$out"
}
conv diffusions-sacem.fods xlsx diffusions-sacem.xlsx
conv diffusions-sacem.fods ods diffusions-sacem.ods
conv diffusions-sacem.fods 'xls:MS Excel 97' diffusions-sacem.xls
conv valeurs-seconde.fods xlsx valeurs-seconde.xlsx
# Semicolons, double quotes, UTF-8.
conv valeurs-seconde.fods 'csv:Text - txt - csv (StarCalc):59,34,76' valeurs-seconde.csv
conv valeurs-seconde-630.fods 'csv:Text - txt - csv (StarCalc):59,34,76' valeurs-seconde-630.csv
/usr/bin/python3 - "$here" <<'PY'
import sys, zipfile
here = sys.argv[1]
for name in ('diffusions-sacem.xlsx', 'valeurs-seconde.xlsx', 'diffusions-sacem.ods'):
    with zipfile.ZipFile(f'{here}/{name}') as z:
        assert z.testzip() is None, name
with open(f'{here}/valeurs-seconde.csv', encoding='utf-8') as f:
    lines = f.read().splitlines()
assert any(l.startswith('630;') for l in lines), 'csv without data lines'
with open(f'{here}/valeurs-seconde-630.csv', encoding='utf-8') as f:
    assert sum(l.startswith('630;') for l in f.read().splitlines()) == 12, 'one row a broadcaster'
with open(f'{here}/diffusions-sacem.xls', 'rb') as f:
    assert f.read(8) == bytes.fromhex('d0cf11e0a1b11ae1'), 'xls is not a compound file'
print('samples ok')
PY
