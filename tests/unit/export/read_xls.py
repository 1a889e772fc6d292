"""Reads an .xls file with xlrd and prints what a test checks, as JSON.

Usage: read_xls.py FILE            every sheet: name, cells (row, col, type, value, bold), widths
       read_xls.py --plain FILE    the same without the formats (bold false, format empty)
       read_xls.py --stream FILE   the compound file's "Workbook" stream: its length and SHA-256
       read_xls.py --sst-index FILE   the string table's index (EXTSST): its buckets, and those
                                      whose position does not hold their first string
"""
import hashlib
import json
import struct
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


def sst_index(path):
    book = xlrd.open_workbook(path, on_demand=True)  # keeps the table the sheets are read with
    with open(path, "rb") as f:
        data = xlrd.compdoc.CompDoc(f.read(), logfile=sys.stderr).get_named_stream("Workbook")
    records, pos = {}, 0
    while pos + 4 <= len(data):
        kind, size = struct.unpack("<HH", data[pos:pos + 4])
        records[pos] = kind
        pos += 4 + size
        if kind == 0x000A:  # the globals end
            break
    index = next(p for p, k in records.items() if k == 0x00FF)
    size = struct.unpack("<H", data[index + 2:index + 4])[0]
    per_bucket = struct.unpack("<H", data[index + 4:index + 6])[0]
    bad, buckets = [], size // 8
    for b in range(buckets):
        at, in_record = struct.unpack("<IH", data[index + 6 + 8 * b:index + 12 + 8 * b])
        text = book._sharedstrings[b * per_bucket].encode("utf-16-le")
        units, flags = struct.unpack("<HB", data[at:at + 3])
        start = data[at + 3:at + 3 + min(len(text), 2)]  # a record may end after it
        if (records.get(at - in_record) not in (0x00FC, 0x003C) or units != len(text) // 2
                or flags != 1 or not text.startswith(start)):
            bad.append(b)
    return {"strings": len(book._sharedstrings), "per_bucket": per_bucket, "buckets": buckets,
            "bad": bad}


if __name__ == "__main__":
    if sys.argv[1] == "--sst-index":
        print(json.dumps(sst_index(sys.argv[2])))
    elif sys.argv[1] == "--stream":
        print(json.dumps(stream(sys.argv[2])))
    elif sys.argv[1] == "--plain":
        print(json.dumps(sheets(sys.argv[2], formats=False), ensure_ascii=False))
    else:
        print(json.dumps(sheets(sys.argv[1]), ensure_ascii=False))
