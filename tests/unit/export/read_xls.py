"""Reads an .xls file with xlrd and prints what a test checks, as JSON.

Usage: read_xls.py FILE            every sheet: name, cells (row, col, type, value, bold), widths
       read_xls.py --plain FILE    the same without the formats (bold false, format empty)
       read_xls.py --stream FILE   the compound file's "Workbook" stream: its length and SHA-256
"""
import hashlib
import json
import sys

import xlrd
import xlrd.compdoc


def sheets(path, formats=True):
    book = xlrd.open_workbook(path, formatting_info=formats)
    out = []
    for sh in book.sheets():
        cells = []
        for r in range(sh.nrows):
            for c in range(sh.ncols):
                cell = sh.cell(r, c)
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    continue
                bold, fmt = False, ""
                if formats:
                    xf = book.xf_list[cell.xf_index]
                    bold = bool(book.font_list[xf.font_index].bold)
                    fmt = book.format_map[xf.format_key].format_str
                cells.append([r, c, xlrd.sheet.ctype_text[cell.ctype], cell.value, bold, fmt])
        widths = {str(c): info.width for c, info in sh.colinfo_map.items()} if formats else {}
        out.append({"name": sh.name, "nrows": sh.nrows, "ncols": sh.ncols,
                    "cells": cells if sh.nrows < 1000 else cells[:60] + cells[-12:],
                    "widths": widths})
    return out


def stream(path):
    with open(path, "rb") as f:
        data = f.read()
    doc = xlrd.compdoc.CompDoc(data, logfile=sys.stderr)
    s = doc.get_named_stream("Workbook")
    return {"length": len(s), "sha256": hashlib.sha256(s).hexdigest()}


if __name__ == "__main__":
    if sys.argv[1] == "--stream":
        print(json.dumps(stream(sys.argv[2])))
    elif sys.argv[1] == "--plain":
        print(json.dumps(sheets(sys.argv[2], formats=False), ensure_ascii=False))
    else:
        print(json.dumps(sheets(sys.argv[1]), ensure_ascii=False))
