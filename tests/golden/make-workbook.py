#!/usr/bin/python3
"""Builds the workbook inputs of the golden cases from delimited text, one sheet per source.

    make-workbook.py OUT.xlsx NAME=SOURCE.csv [NAME=SOURCE.csv ...]
    make-workbook.py --convert OUT.xlsx ods|xls

Cells that read as whole or decimal numbers become number cells, empty cells are left out, the
rest are text. --convert turns a workbook written here into .ods or .xls with LibreOffice, so
that the same content reaches the engine through each of its readers.
"""
import csv
import os
import re
import subprocess
import sys
import tempfile

NUMBER = re.compile(r"^-?\d+(\.\d+)?$")


def build(out, sheets):
    import openpyxl

    book = openpyxl.Workbook()
    book.remove(book.active)
    for spec in sheets:
        name, source = spec.split("=", 1)
        sheet = book.create_sheet(name)
        with open(source, newline="", encoding="utf-8") as f:
            for r, row in enumerate(csv.reader(f, delimiter=";"), start=1):
                for c, text in enumerate(row, start=1):
                    if text == "":
                        continue
                    value = (float(text) if "." in text else int(text)) if NUMBER.match(text) else text
                    sheet.cell(row=r, column=c, value=value)
    book.save(out)


def convert(source, fmt):
    filters = {"ods": "calc8", "xls": "MS Excel 97"}
    outdir = os.path.dirname(os.path.abspath(source))
    with tempfile.TemporaryDirectory() as profile:
        subprocess.run(
            ["soffice", f"-env:UserInstallation=file://{profile}", "--headless",
             "--infilter=Calc MS Excel 2007 XML", "--convert-to", f"{fmt}:{filters[fmt]}",
             "--outdir", outdir, source],
            check=True, stdout=subprocess.DEVNULL)
    target = os.path.splitext(source)[0] + "." + fmt
    # soffice exits 0 even when it could not load the file.
    if not os.path.exists(target):
        sys.exit(f"conversion of {source} to {fmt} failed")


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--convert":
        convert(sys.argv[2], sys.argv[3])
    elif len(sys.argv) >= 3:
        build(sys.argv[1], sys.argv[2:])
    else:
        sys.exit(__doc__)
