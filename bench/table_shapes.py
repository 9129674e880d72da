"""Tables of the shapes make-table does not write, for bench/run, each with
a twin that gives the same output without the feature measured:

  * memo table: FoxPro 2.x (0xF5) with a .fpt of 64-byte blocks, fields C30,
    N10, M10, every record with a memo of 20 to 200 bytes; its twin holds
    the same text in a C200;
  * date-time table: Visual FoxPro (0x30), fields C20, T8, T8, N10; its twin
    holds the same texts in C23 fields (YYYY-MM-DDTHH:MM:SS[.mmm]), and so
    does a dBase III table (Visual FoxPro's plain fields against dBase's);
  * dBase 7 table: another table's fields and records under a dBase 7
    header (48-byte descriptors, names of up to 32 bytes); the table it was
    made of is its twin;
  * many tables: N small tables in one folder, and the same in 100 folders.

Deterministic: the same arguments give the same bytes.
"""
import datetime
import os
import random
import struct

WORDS = [b"alpha", b"bravo", b"charlie", b"delta", b"echo", b"foxtrot", b"golf", b"hotel", b"india", b"juliet",
         b"kilo", b"lima", b"mike", b"november", b"oscar", b"papa", b"quebec", b"romeo", b"sierra", b"tango"]


def _header(version, records, fields, extra=0):
    """fields: (name, type, length, decimals). extra: bytes after the
    descriptors' end mark (Visual FoxPro's 263-byte backlink)."""
    record_length = 1 + sum(f[2] for f in fields)
    header_length = 32 + 32 * len(fields) + 1 + extra
    out = bytearray(struct.pack("<BBBBIHH", version, 124, 1, 1, records, header_length, record_length))
    out += bytes(20)
    offset = 1
    for name, kind, length, decimals in fields:
        d = bytearray(32)
        d[0:len(name)] = name
        d[11] = ord(kind)
        struct.pack_into("<I", d, 12, offset)
        d[16] = length
        d[17] = decimals
        out += d
        offset += length
    out += b"\x0d" + bytes(extra)
    return bytes(out)


def _text(rng, least, most):
    words, size = [], 0
    goal = rng.randint(least, most)
    while size < goal:
        w = rng.choice(WORDS)
        words.append(w)
        size += len(w) + 1
    return b" ".join(words)[:goal].strip()


def memo_tables(records, path, twin):
    """path (.dbf, with its .fpt beside it) and twin (.dbf)."""
    rng = random.Random(1)
    block = 64
    memo = bytearray(struct.pack(">I", 0) + bytes(2) + struct.pack(">H", block) + bytes(504))
    memo_fields = [(b"NAME", "C", 30, 0), (b"AMOUNT", "N", 10, 0), (b"NOTES", "M", 10, 0)]
    twin_fields = [(b"NAME", "C", 30, 0), (b"AMOUNT", "N", 10, 0), (b"NOTES", "C", 200, 0)]
    rows, twin_rows = [], []
    for i in range(records):
        name = _text(rng, 5, 30).ljust(30)
        amount = str(rng.randint(-99999, 999999)).rjust(10).encode()
        text = _text(rng, 20, 200)
        at = len(memo) // block
        memo += struct.pack(">II", 1, len(text)) + text
        memo += bytes(-len(memo) % block)
        rows.append(b" " + name + amount + str(at).rjust(10).encode())
        twin_rows.append(b" " + name + amount + text.ljust(200))
    struct.pack_into(">I", memo, 0, len(memo) // block)
    with open(path, "wb") as f:
        f.write(_header(0xF5, records, memo_fields) + b"".join(rows) + b"\x1a")
    with open(os.path.splitext(path)[0] + ".fpt", "wb") as f:
        f.write(memo)
    with open(twin, "wb") as f:
        f.write(_header(0x03, records, twin_fields) + b"".join(twin_rows) + b"\x1a")


def _datetime_text(day, ms):
    date = datetime.date.fromordinal(day - 1721425)
    s, fraction = divmod(ms, 1000)
    text = f"{date.isoformat()}T{s // 3600:02d}:{s // 60 % 60:02d}:{s % 60:02d}"
    return (text + (f".{fraction:03d}" if fraction else "")).encode()


def datetime_tables(records, path, twin, plain=None):
    """path: the date-time table; twin: the same texts in C fields, also
    Visual FoxPro; plain (when given): the twin's records under a dBase III
    header."""
    rng = random.Random(2)
    fields = [(b"NAME", "C", 20, 0), (b"STARTED", "T", 8, 0), (b"ENDED", "T", 8, 0), (b"COUNT", "N", 10, 0)]
    twin_fields = [(b"NAME", "C", 20, 0), (b"STARTED", "C", 23, 0), (b"ENDED", "C", 23, 0), (b"COUNT", "N", 10, 0)]
    rows, twin_rows = [], []
    for _ in range(records):
        name = _text(rng, 4, 20).ljust(20)
        count = str(rng.randint(0, 9999999)).rjust(10).encode()
        raw, shown = [], []
        for _ in range(2):
            day = rng.randint(2415021, 2488070)  # 1900 to 2099
            ms = rng.randint(0, 86399999) if rng.random() < 0.5 else rng.randint(0, 86399) * 1000
            raw.append(struct.pack("<ii", day, ms))
            shown.append(_datetime_text(day, ms).ljust(23))
        rows.append(b" " + name + raw[0] + raw[1] + count)
        twin_rows.append(b" " + name + shown[0] + shown[1] + count)
    with open(path, "wb") as f:
        f.write(_header(0x30, records, fields, 263) + b"".join(rows) + b"\x1a")
    with open(twin, "wb") as f:
        f.write(_header(0x30, records, twin_fields, 263) + b"".join(twin_rows) + b"\x1a")
    if plain:
        with open(plain, "wb") as f:
            f.write(_header(0x03, records, twin_fields) + b"".join(twin_rows) + b"\x1a")


def dbase7_table(plain, path):
    """path: the fields and records of the dBase III table `plain` under a
    dBase 7 header, each field's name as it was."""
    with open(plain, "rb") as f:
        data = f.read()
    records, header_length, record_length = struct.unpack_from("<IHH", data, 4)
    out = bytearray(68)
    for at in range(32, header_length - 1, 32):
        if data[at] == 0x0D:
            break
        d = bytearray(48)
        name = data[at:at + 11].split(b"\0")[0]
        d[0:len(name)] = name
        d[32:35] = data[at + 11:at + 12] + data[at + 16:at + 18]  # type, length, decimals
        out += d
    out += b"\x0d"
    struct.pack_into("<BBBBIHH", out, 0, 0x04, 126, 12, 31, records, len(out), record_length)
    out[29] = data[29]  # the language driver
    with open(path, "wb") as f:
        f.write(out + data[header_length:])


def many_tables(count, records, one_folder, many_folders, folders=100):
    """count tables of `records` records: all in one_folder, and the same
    tables spread over `folders` folders under many_folders. Returns the two
    lists of paths."""
    rng = random.Random(3)
    fields = [(b"NAME", "C", 20, 0), (b"AMOUNT", "N", 10, 0)]
    one, many = [], []
    for i in range(count):
        rows = b"".join(b" " + _text(rng, 4, 20).ljust(20) + str(i).rjust(10).encode() for _ in range(records))
        data = _header(0x03, records, fields) + rows + b"\x1a"
        sub = os.path.join(many_folders, f"d{i % folders:03d}")
        os.makedirs(sub, exist_ok=True)
        for folder, found in ((one_folder, one), (sub, many)):
            path = os.path.join(folder, f"t{i:05d}.dbf")
            with open(path, "wb") as f:
                f.write(data)
            found.append(path)
    return one, many
