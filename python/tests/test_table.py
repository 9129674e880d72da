"""open(): fields, information, rows as Python values, ranges and options."""
import base64
import datetime
import decimal
import os

import pytest

import dbasefilter
from conftest import MANY_FIELDS, data, many_rows, needs_deleted, sample, write_table

ADA = {"NAME": "Ada Lovelace", "CITY": "London", "BORN": datetime.date(1815, 12, 10), "AGE": 36,
       "SALARY": 1250.5, "RATE": 0.125, "ACTIVE": True,
       "NOTES": "Notes on the Analytical Engine.\r\nFirst published in 1843.",
       "PHOTO": base64.b64decode("iVBORw0KAAAADUlIRFI="), "CONTRACT": base64.b64decode("JVBERi0xLjQKAAEC")}
NOBODY = dict.fromkeys(ADA)
NOBODY["NAME"] = "Nobody"


def test_fields_and_info():
    table = dbasefilter.open(sample("people.dbf"))
    assert [(f.name, f.type, f.width, f.decimals) for f in table.fields][:6] == [
        ("NAME", "C", 24, 0), ("CITY", "C", 16, 0), ("BORN", "D", 8, 0), ("AGE", "N", 3, 0),
        ("SALARY", "N", 10, 2), ("RATE", "F", 8, 3)]
    kinds = {f.name: f.kind for f in table.fields}
    assert (kinds["NAME"], kinds["BORN"], kinds["AGE"], kinds["ACTIVE"], kinds["NOTES"], kinds["PHOTO"]) == \
        ("text", "date", "integer", "boolean", "text", "bytes")
    info = table.info
    assert (info.version, info.records, info.encoding) == (0x83, 6, "CP1252")
    assert "language driver" in info.encoding_reason
    assert info.memo_file.endswith("people.dbt")


def test_rows_are_python_values():
    rows = list(dbasefilter.open(sample("people.dbf")))
    assert len(rows) == 5  # one of the six records is deleted
    assert rows[0] == ADA
    assert rows[1]["NAME"] == "José Müller" and rows[1]["CITY"] == "Zürich"
    assert rows[-1] == NOBODY
    assert all(type(v) is float for v in (rows[0]["SALARY"], rows[0]["RATE"]))


def test_tuples_and_a_second_iteration():
    table = dbasefilter.open(sample("people.dbf"))
    as_dicts = list(table)
    as_tuples = list(table.rows(as_tuple=True))
    assert as_tuples == [tuple(r.values()) for r in as_dicts]


def test_decimals_as_decimal_and_currency():
    row = next(iter(dbasefilter.open(sample("people.dbf"), decimals="decimal")))
    assert row["SALARY"] == decimal.Decimal("1250.50") and isinstance(row["SALARY"], decimal.Decimal)
    assert row["RATE"] == decimal.Decimal("0.125")
    assert row["AGE"] == 36 and type(row["AGE"]) is int
    vfp = list(dbasefilter.open(data("pydbf_vfp_types.dbf")))
    assert vfp[0]["PRICE"] == decimal.Decimal("12.3456") and isinstance(vfp[0]["PRICE"], decimal.Decimal)
    assert vfp[2]["PRICE"] == decimal.Decimal("-922337203685477.5807")
    assert vfp[0]["STAMP"] == datetime.datetime(2024, 2, 29, 13, 45, 30, 123000)
    assert vfp[2]["STAMP"] == datetime.datetime(1, 1, 1)
    assert vfp[1]["NAME"] is None  # by _NullFlags
    assert "_NullFlags" not in vfp[0] and "_NULLFLAGS" not in vfp[0]
    fields = dbasefilter.open(data("pydbf_vfp_types.dbf")).fields
    assert {f.name for f in fields if f.nullable} == {"NAME", "STAMP", "NOTE", "BORN"}
    assert not any(f.nullable for f in dbasefilter.open(sample("people.dbf")).fields)


def test_columns_chosen_in_order():
    table = dbasefilter.open(sample("people.dbf"), columns=["born", "NAME"])
    assert table.field_names == ["BORN", "NAME"]
    assert next(iter(table)) == {"BORN": ADA["BORN"], "NAME": ADA["NAME"]}
    with pytest.raises(dbasefilter.Error, match="NOSUCH"):
        dbasefilter.open(sample("people.dbf"), columns=["NOSUCH"])


def test_filter_values_are_text():
    row = next(iter(dbasefilter.open(sample("people.dbf"), values="filter")))
    assert row["NAME"] == "Ada Lovelace"
    assert all(v is None or isinstance(v, str) for v in row.values())


def test_encoding_given():
    rows = list(dbasefilter.open(sample("people.dbf"), encoding="CP437", columns=["CITY"]))
    assert rows[1]["CITY"] == b"Z\xfcrich".decode("cp437")
    assert dbasefilter.open(sample("japanese.dbf")).info.encoding.upper() in ("CP932", "SHIFT_JIS", "SHIFT-JIS")
    assert next(iter(dbasefilter.open(sample("japanese.dbf"))))["NAME"] == "山田太郎"


@pytest.mark.parametrize("first, count", [(0, 1), (0, 5000), (6, 2), (7, 1), (100, 900), (4990, 50), (5000, 3)])
def test_a_range_is_its_records_of_a_whole_read(many, first, count):
    whole = list(dbasefilter.open(many).rows(as_tuple=True))
    live = [i for i in range(5000) if i % 7 != 0]
    expected = [whole[live.index(i)] for i in range(first, min(first + count, 5000)) if i % 7 != 0]
    assert list(dbasefilter.open(many).records(first, count).rows(as_tuple=True)) == expected


def test_ranges_together_are_the_table(many):
    table = dbasefilter.open(many)
    parts = [row for first in range(0, 5000, 777) for row in table.records(first, 777).rows(as_tuple=True)]
    assert parts == list(table.rows(as_tuple=True))
    assert len(parts) == 5000 - len(range(0, 5000, 7))


def test_values_of_the_written_table(many):
    rows = list(dbasefilter.open(many))
    source = [r for i, r in enumerate(many_rows(5000)) if i % 7]
    assert [r["ID"] for r in rows] == [int(s[0]) for s in source]
    assert [r["NAME"] for r in rows] == [s[1] or None for s in source]
    assert [r["PRICE"] for r in rows] == [float(s[2]) if s[2] else None for s in source]
    assert [r["WHEN"] for r in rows] == [datetime.date(int(s[3][:4]), int(s[3][4:6]), int(s[3][6:]))
                                         if s[3] else None for s in source]
    assert [r["OK"] for r in rows] == [{"T": True, "F": False, "?": None}[s[4]] for s in source]


@needs_deleted
def test_deleted_records(many):
    ids = lambda **o: [r["ID"] for r in dbasefilter.open(many, columns=["ID"], **o)]
    assert ids(deleted="only") == list(range(0, 5000, 7))
    included = list(dbasefilter.open(many, deleted="include", columns=["ID"]))
    assert [r["ID"] for r in included] == list(range(5000))
    assert [r["_deleted"] for r in included] == [i % 7 == 0 for i in range(5000)]


def written(name, content):
    def make(folder):
        (folder / name).write_bytes(content)
        return folder / name
    return make


@pytest.mark.parametrize("make, message", [
    (lambda folder: folder / "absent.dbf", "absent.dbf"),
    (written("empty.dbf", b""), "empty.dbf"),
    (written("junk.dbf", b"not a table at all" * 10), "junk.dbf"),
])
def test_a_table_that_cannot_be_read_is_an_error(tmp_path, make, message):
    with pytest.raises(dbasefilter.Error, match=message):
        dbasefilter.open(make(tmp_path))


@pytest.mark.parametrize("option", [{"values": "raw"}, {"deleted": "all"}, {"decimals": "double"}])
def test_unknown_option_values(option):
    with pytest.raises(ValueError):
        dbasefilter.open(sample("people.dbf"), **option)


def test_truncated_table_warns(tmp_path):
    path = write_table(str(tmp_path / "short.dbf"), MANY_FIELDS, list(many_rows(10)))
    with open(path, "r+b") as f:
        f.truncate(32 + 32 * len(MANY_FIELDS) + 1 + 38 * 4 + 10)
    table = dbasefilter.open(path)
    rows = list(table)
    assert len(rows) == 4
    assert any("truncated" in w for w in table.warnings)


@pytest.mark.parametrize("threads", [2, 5])
def test_rows_read_ahead_in_threads_are_one_read(many, monkeypatch, threads):
    import dbasefilter.table
    whole = list(dbasefilter.open(many).rows(threads=1))
    part = list(dbasefilter.open(many).records(1000, 2100).rows(threads=1))
    monkeypatch.setattr(dbasefilter.table, "_CHUNK_RECORDS", 333)
    assert list(dbasefilter.open(many).rows(threads=threads, batch=100)) == whole
    assert list(dbasefilter.open(many).records(1000, 2100).rows(threads=threads)) == part
    assert dbasefilter.DBF(many).records.__len__() == len(whole)
    # A read left early stops its threads.
    rows = dbasefilter.open(many).rows(threads=threads, batch=10)
    assert [next(rows) for _ in range(15)] == whole[:15]
    rows.close()


def test_values_that_do_not_decode_are_none_with_a_warning(tmp_path):
    path = write_table(str(tmp_path / "bad.dbf"), [("N", "N", 6, 0), ("D", "D", 8, 0)],
                       [[b"\0\x0012", "20230230"], ["****", "20240101"]])
    table = dbasefilter.open(path)
    assert list(table) == [{"N": 12, "D": None}, {"N": None, "D": datetime.date(2024, 1, 1)}]
    # One warning for each field, with its count (the words are the library's).
    assert len(table.warnings) == 2 and all(w.startswith("1 value of ") for w in table.warnings)
    assert {"D", "N"} == {name for w in table.warnings for name in ("D", "N") if f" {name} " in w}
    frame = dbasefilter.read_dbf(path)
    assert frame["N"].isna().tolist() == [False, True]


def test_long_integers_stay_exact(tmp_path):
    path = write_table(str(tmp_path / "long.dbf"), [("BIG", "N", 20, 0), ("SMALL", "N", 5, 0)],
                       [["12345678901234567890", "7"], ["", "-3"]])
    assert list(dbasefilter.open(path)) == [{"BIG": decimal.Decimal("12345678901234567890"), "SMALL": 7},
                                            {"BIG": None, "SMALL": -3}]
    assert [f.kind for f in dbasefilter.open(path).fields] == ["decimal", "integer"]


def test_a_large_read_is_its_small_reads(tmp_path):
    # A read in threads of 65,536 records or more makes its objects in
    # memory faulted in ahead by a thread, and a chunk's text that is all
    # ASCII is made without decoding: the values are those of reads of
    # fewer records, in a child process forked during the read too.
    rows = [[str(i), "Zürich" if i % 30011 == 5 else f"n{i}" if i % 3 else "x"] for i in range(70000)]
    path = write_table(str(tmp_path / "large.dbf"), [("ID", "N", 6, 0), ("NAME", "C", 8, 0)], rows)
    parts = [r for first in range(0, 70000, 30000) for r in dbasefilter.open(path).records(first, 30000)]
    assert [r["NAME"] for r in parts if r["ID"] % 30011 == 5] == ["Zürich"] * 3
    for threads in (1, 4):
        read = dbasefilter.open(path).rows(threads=threads)
        assert [next(read) for _ in range(10)] == parts[:10]
        child = os.fork()
        if child == 0:
            same = dbasefilter.read_dbf(path, threads=threads).to_dict("records") == parts
            os._exit(0 if same else 1)
        assert list(read) == parts[10:]
        assert os.waitpid(child, 0)[1] == 0
