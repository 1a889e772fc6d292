"""The film list written with python3-xlwt, as bench_export measures it against our export.

Usage: export_xlwt.py ROWS.tsv OUT.xls

Reads the rows (annonceur, film, duree, droits, cfcv, titre diffuseur; an empty droits is none),
then writes the same workbook as the film list's export: sheets of 65,535 rows under the header
row, the first four header cells bold, durations as text, rights as numbers in the two-decimal
format, columns A to D fitted to their longest cell. Prints "added_kib seconds": the peak resident
memory while it writes over the memory it held before it began, and the time it took.
"""
import gc
import sys
import time

import xlwt

ROWS_PER_SHEET = 65535
HEADERS = ["Annonceur", "Film", "Durée", "Droits", "CFCV", "Titre diffuseur"]


def status_kib(key):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(key):
                return int(line.split()[1])
    return 0


def read_rows(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            a, b, c, d, e, g = line.rstrip("\n").split("\t")
            rows.append((a, b, int(c) if c else None, float(d) if d else None, e, g))
    return rows


def export(rows, out):
    bold = xlwt.easyxf("font: bold on")
    amount = xlwt.easyxf(num_format_str="#,##0.00")
    book = xlwt.Workbook(encoding="utf-8")
    sheets = max(1, (len(rows) + ROWS_PER_SHEET - 1) // ROWS_PER_SHEET)
    for s in range(sheets):
        name = "Liste des films" if s == 0 else "Liste des films (%d)" % (s + 1)
        sh = book.add_sheet(name)
        longest = [0.0] * 4
        for c, h in enumerate(HEADERS):
            if c < 4:
                sh.write(0, c, h, bold)
                longest[c] = len(h) * 1.15
            else:
                sh.write(0, c, h)
        for i, r in enumerate(rows[s * ROWS_PER_SHEET:(s + 1) * ROWS_PER_SHEET]):
            row = sh.row(i + 1)
            for c, v in ((0, r[0]), (1, r[1]), (2, "" if r[2] is None else str(r[2])),
                         (4, r[4]), (5, r[5])):
                if v:
                    row.write(c, v)
                    if c < 4:
                        longest[c] = max(longest[c], len(v))
            if r[3] is not None:
                row.write(3, r[3], amount)
                longest[3] = max(longest[3], len("%.2f" % r[3]))
        for c in range(4):
            sh.col(c).width = min(255 * 256, int((longest[c] + 1.5) * 256))
    book.save(out)


def main():
    rows = read_rows(sys.argv[1])
    gc.collect()
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")  # the peak starts again from here
    before = status_kib("VmRSS:")
    start = time.monotonic()
    export(rows, sys.argv[2])
    seconds = time.monotonic() - start
    print(status_kib("VmHWM:") - before, "%.4f" % seconds)


if __name__ == "__main__":
    main()
