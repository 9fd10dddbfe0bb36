#!/usr/bin/python3
"""Writes hostile workbooks: small files that ask a reader for a lot of memory or time.

    make_hostile.py OUT_DIR CASE [--scale full|test]

CASE is one of
  sst        .xlsx whose shared-string table holds a huge number of empty entries
             (full: 200 million, about 1.5 MB on disk)
  padded     .xls (BIFF8) whose sheets each store one cell in the first and one in the last
             column of every row, so that padding them to rectangles costs 65,536 x 256 cells
             per sheet (full: 40 sheets, about 96 MB)
  wide_html  an HTML table with one row of millions of cells (full: 9 million, about 90 MB)
  wide_books three .xlsx workbooks of 200,000 rows x 40 numbers (test: 60,000 rows)

Prints the paths written, one a line. Standard library only.
"""

import os
import struct
import sys
import zipfile
import zlib


def write_zip(path, members):
    """members: list of (name, iterable of bytes chunks); deflated, streamed."""
    with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_DEFLATED, compresslevel=1,
                         allowZip64=True) as z:
        for name, chunks in members:
            with z.open(name, "w", force_zip64=True) as f:
                for c in chunks:
                    f.write(c)


def xlsx_parts(sheet_chunks, sst_chunks=None):
    ct = (b'<?xml version="1.0" encoding="UTF-8"?>'
          b'<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
          b'<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
          b'<Default Extension="xml" ContentType="application/xml"/>'
          b'<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
          b'<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
          b'</Types>')
    rels = (b'<?xml version="1.0" encoding="UTF-8"?>'
            b'<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            b'<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>'
            b'</Relationships>')
    wb = (b'<?xml version="1.0" encoding="UTF-8"?>'
          b'<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
          b'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
          b'<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>')
    wb_rels = (b'<?xml version="1.0" encoding="UTF-8"?>'
               b'<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
               b'<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
               b'<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>'
               b'</Relationships>')
    members = [("[Content_Types].xml", [ct]), ("_rels/.rels", [rels]), ("xl/workbook.xml", [wb]),
               ("xl/_rels/workbook.xml.rels", [wb_rels]), ("xl/worksheets/sheet1.xml", sheet_chunks)]
    if sst_chunks is not None:
        members.append(("xl/sharedStrings.xml", sst_chunks))
    return members


SHEET_HEAD = (b'<?xml version="1.0" encoding="UTF-8"?>'
              b'<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>')
SHEET_TAIL = b'</sheetData></worksheet>'


def case_sst(out, scale):
    entries = 200_000_000 if scale == "full" else 20_000_000

    def sst():
        yield (b'<?xml version="1.0" encoding="UTF-8"?>'
               b'<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">')
        block = b"<si/>" * 1_000_000
        for _ in range(entries // 1_000_000):
            yield block
        yield b"</sst>"

    sheet = [SHEET_HEAD + b'<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>1</v></c></row>' + SHEET_TAIL]
    path = os.path.join(out, "sst_bomb.xlsx")
    write_zip(path, xlsx_parts(sheet, sst()))
    return [path]


def case_wide_books(out, scale):
    rows = 200_000 if scale == "full" else 60_000
    cols = 40
    header = b"<row>" + b"".join(b'<c t="inlineStr"><is><t>col%d</t></is></c>' % i for i in range(cols)) + b"</row>"
    row = b"<row>" + b"<c><v>1234.5</v></c>" * cols + b"</row>"

    def sheet():
        yield SHEET_HEAD + header
        for _ in range(rows // 1000):
            yield row * 1000
        yield SHEET_TAIL

    paths = []
    for k in range(1, 4):
        path = os.path.join(out, "wide_%d.xlsx" % k)
        members = xlsx_parts(sheet())
        # No shared strings in these books.
        members[3] = ("xl/_rels/workbook.xml.rels", [members[3][1][0].replace(
            b'<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>', b"")])
        write_zip(path, members)
        paths.append(path)
    return paths


def case_wide_html(out, scale):
    cells = 9_000_000 if scale == "full" else 3_000_000
    path = os.path.join(out, "wide_row.html")
    with open(path, "wb") as f:
        f.write(b"<html><body><table><tr><td>\xe5\x90\x8d\xe7\xa7\xb0</td><td>\xe9\x87\x91\xe9\xa2\x9d</td></tr><tr>")
        block = b"<td>1</td>" * 100_000
        for _ in range(cells // 100_000):
            f.write(block)
        f.write(b"</tr></table></body></html>")
    return [path]


def rec(rtype, data):
    return struct.pack("<HH", rtype, len(data)) + data


def biff8_stream(sheets):
    bof_globals = rec(0x0809, struct.pack("<HHHHII", 0x0600, 0x0005, 0x0DBB, 0x07CC, 0, 0x06))
    names = ["表%d" % (i + 1) for i in range(sheets)]

    def boundsheet(offset, name):
        u = name.encode("utf-16-le")
        return rec(0x0085, struct.pack("<IBBBB", offset, 0, 0, len(name), 1) + u)

    globals_len = len(bof_globals) + sum(len(boundsheet(0, n)) for n in names) + len(rec(0x000A, b""))
    # One sheet: a cell in column A and one in column IV of every row of the 65,536.
    body = bytearray()
    body += rec(0x0809, struct.pack("<HHHHII", 0x0600, 0x0010, 0x0DBB, 0x07CC, 0, 0x06))
    for r in range(65536):
        body += rec(0x0203, struct.pack("<HHHd", r, 0, 0, float(r)))
        body += rec(0x0203, struct.pack("<HHHd", r, 255, 0, 1.0))
    body += rec(0x000A, b"")
    body = bytes(body)
    out = bytearray(bof_globals)
    for i, n in enumerate(names):
        out += boundsheet(globals_len + i * len(body), n)
    out += rec(0x000A, b"")
    assert len(out) == globals_len
    for _ in names:
        out += body
    return bytes(out)


def write_ole2(path, stream_name, data):
    """A compound file (version 4, 4096-byte sectors) holding one stream."""
    SEC = 4096
    per_fat = SEC // 4
    data_secs = (len(data) + SEC - 1) // SEC
    fat_secs = 1
    while fat_secs * per_fat < fat_secs + 1 + data_secs:
        fat_secs += 1
    if fat_secs > 109:
        raise SystemExit("stream too large for a header-only sector table")
    dir_sec = fat_secs
    first_data = fat_secs + 1
    fat = [0xFFFFFFFD] * fat_secs + [0xFFFFFFFE]
    for i in range(data_secs):
        fat.append(first_data + i + 1 if i + 1 < data_secs else 0xFFFFFFFE)
    fat += [0xFFFFFFFF] * (fat_secs * per_fat - len(fat))
    difat = list(range(fat_secs)) + [0xFFFFFFFF] * (109 - fat_secs)
    header = (b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 16 +
              struct.pack("<HHHHH", 0x003E, 0x0004, 0xFFFE, 12, 6) + b"\0" * 6 +
              struct.pack("<IIIIIIIII", 1, fat_secs, dir_sec, 0, 4096, 0xFFFFFFFE, 0, 0xFFFFFFFE, 0) +
              struct.pack("<109I", *difat))
    header += b"\0" * (SEC - len(header))

    def entry(name, etype, child, size, start):
        n = name.encode("utf-16-le") + b"\0\0"
        return (n + b"\0" * (64 - len(n)) + struct.pack("<HBB", len(n), etype, 1) +
                struct.pack("<III", 0xFFFFFFFF, 0xFFFFFFFF, child) + b"\0" * 16 + b"\0" * 4 +
                b"\0" * 16 + struct.pack("<IQ", start, size))

    directory = (entry("Root Entry", 5, 1, 0, 0xFFFFFFFE) + entry(stream_name, 2, 0xFFFFFFFF, len(data), first_data))
    directory += b"\0" * (SEC - len(directory))
    with open(path, "wb") as f:
        f.write(header)
        f.write(struct.pack("<%dI" % len(fat), *fat))
        f.write(directory)
        f.write(data)
        f.write(b"\0" * (data_secs * SEC - len(data)))


def case_padded(out, scale):
    sheets = 40 if scale == "full" else 10
    path = os.path.join(out, "padded.xls")
    write_ole2(path, "Workbook", biff8_stream(sheets))
    return [path]


CASES = {"sst": case_sst, "padded": case_padded, "wide_html": case_wide_html, "wide_books": case_wide_books}


def main(argv):
    if len(argv) < 3 or argv[2] not in CASES:
        sys.stderr.write(__doc__)
        return 2
    scale = "full"
    if "--scale" in argv:
        scale = argv[argv.index("--scale") + 1]
    os.makedirs(argv[1], exist_ok=True)
    for p in CASES[argv[2]](argv[1], scale):
        print(p)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
