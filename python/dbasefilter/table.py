"""A table opened by the library: its fields, its information, its rows as
Python values and its columns as a pandas DataFrame.

The reading, the views, the encoding and every typed value are the
library's (the _native module over dbasefilter/tables.h); this module only
hands them on as Python objects and pandas arrays.
"""
import os
from dataclasses import dataclass, field
from typing import List, NamedTuple, Optional, Tuple

from . import _native

Error = _native.Error

_FILTER = os.path.join(os.path.dirname(os.path.abspath(__file__)), _native.filter_library_name)

VALUES = ("typed", "filter")
DELETED = ("skip", "include", "only")
DECIMALS = ("float", "decimal")


class Field(NamedTuple):
    """One output column: its name, the field's type letter, the kind of
    its values ("text", "integer", "decimal", "double", "date", "datetime",
    "boolean", "bytes"), its width and decimals, and whether the table may
    store a NULL in it (Visual FoxPro's nullable fields)."""
    name: str
    type: str
    kind: str
    width: int
    decimals: int
    nullable: bool = False


@dataclass(frozen=True)
class Info:
    """What the library says of the table: its layout, version byte, record
    count (deleted ones too), the encoding and why it was chosen, the memo
    file and the warnings of the opening."""
    path: str
    layout: str
    version: int
    records: int
    encoding: str
    encoding_reason: str
    memo_file: Optional[str]
    warnings: Tuple[str, ...] = field(default_factory=tuple)


def _choice(name, value, allowed):
    if value not in allowed:
        raise ValueError(f"{name} must be one of {', '.join(map(repr, allowed))}, not {value!r}")
    return value


class Table:
    """A table as `open` gives it. Iterating it reads its rows from the
    start each time; `records(first, count)` is the table cut to a range of
    records; `to_pandas()` reads it into a DataFrame."""

    def __init__(self, path, encoding=None, columns=None, values="typed", deleted="skip", decimals="float",
                 first=0, count=None):
        self.path = os.fspath(path)
        if isinstance(columns, str):
            columns = [c.strip() for c in columns.split(",")]
        self._options = dict(encoding=encoding, columns=None if columns is None else list(columns),
                             values=_choice("values", values, VALUES),
                             deleted=_choice("deleted", deleted, DELETED),
                             decimals=_choice("decimals", decimals, DECIMALS))
        if first < 0 or (count is not None and count < 0):
            raise ValueError("a range's first record and count are at least 0")
        self._first, self._count = first, count
        # Opened now, so that a table that cannot be read fails here; the
        # first read uses this reader.
        self._reader = self._open()
        self.fields = [Field(*f) for f in self._reader.fields]
        self.info = _info(self.path, self._reader.info)

    def _open(self):
        return _native.Reader(self.path, _FILTER, first=self._first,
                              count=-1 if self._count is None else self._count, **self._options)

    def _take_reader(self):
        reader, self._reader = self._reader, None
        return reader if reader is not None else self._open()

    @property
    def field_names(self) -> List[str]:
        return [f.name for f in self.fields]

    def records(self, first, count=None):
        """The table cut to `count` records from record `first` (0-based,
        deleted ones counted): exactly the rows those records give in a
        whole read."""
        if first < 0 or (count is not None and count < 0):
            raise ValueError("a range's first record and count are at least 0")
        if self._count is not None:
            left = max(0, self._count - first)
            count = left if count is None else min(count, left)
        return Table(self.path, first=self._first + first, count=count, **self._options)

    def rows(self, as_tuple=False, threads=None, batch=16384, _keys=None, _empty=()):
        """The rows, each a dict of output name to value (a tuple in field
        order with as_tuple). A large table is read ahead in `threads`
        threads, as for to_pandas()."""
        reader = self._take_reader()
        empty = list(_empty)
        threads = self._threads(threads)
        while True:
            rows = reader.rows(batch, as_tuple, _keys, empty, threads, _CHUNK_RECORDS)
            if not rows:
                break
            yield from rows
        self._warnings = tuple(reader.warnings)

    def __iter__(self):
        return self.rows()

    @property
    def warnings(self) -> Tuple[str, ...]:
        """The warnings of the last whole read (the opening's before one)."""
        return getattr(self, "_warnings", self.info.warnings)

    def to_pandas(self, threads=None):
        """The rows as a DataFrame, one column per field, of the dtype its
        values take (see docs/python.md). A large table is read in chunks by
        `threads` threads at once (default: one per core, up to 8, each with
        at least 125,000 records), its values made in record order."""
        import pandas as pd

        reader = self._take_reader()
        columns = reader.columns(self._threads(threads), _CHUNK_RECORDS)
        self._warnings = tuple(reader.warnings)
        data = {f.name: _pandas_array(pd, kind, a, b) for f, (kind, a, b) in zip(self.fields, columns)}
        rows = len(columns[0][1]) if columns else 0
        # The arrays are the frame's own: no copy into blocks. The dict's
        # order is the columns' (pandas given columns= as well makes an
        # object Series of the arrays first, converting the masked ones).
        return pd.DataFrame(data, index=pd.RangeIndex(rows), columns=None if data else self.field_names, copy=False)

    def _threads(self, threads):
        if threads is not None:
            return threads
        records = max(0, self.info.records - self._first)
        if self._count is not None:
            records = min(records, self._count)
        return max(1, min(os.cpu_count() or 1, 8, records // _RECORDS_PER_THREAD))

    def count_rows(self):
        """How many rows a read gives: the table read for one narrow
        column only."""
        if not self.fields:
            return 0
        plain = [f for f in self.fields if f.type not in "MGPB"] or self.fields
        narrow = min(plain, key=lambda f: f.width).name
        options = dict(self._options, columns=[narrow])
        table = Table(self.path, first=self._first, count=self._count, **options)
        # One column's values are little to hold: as many threads as chunks,
        # up to a thread per core.
        threads = min(os.cpu_count() or 1, 8)
        return len(table._take_reader().columns(threads, _CHUNK_RECORDS)[0][1])

    def close(self):
        self._reader = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __repr__(self):
        return f"<dbasefilter.Table {self.path!r}: {len(self.fields)} fields, {self.info.records} records>"


def _info(path, raw):
    return Info(path=path, layout=raw["layout"], version=raw["version"], records=raw["records"],
                encoding=raw["encoding"], encoding_reason=raw["encoding_reason"],
                memo_file=raw.get("memo_file") or None, warnings=tuple(raw.get("warnings", ())))


# Fewer records are read in one thread: a thread of its own costs more
# than it saves.
_RECORDS_PER_THREAD = 125_000
# The records a thread reads at a time: what is held of a table's text
# before it is made Python objects is a few of these per thread.
_CHUNK_RECORDS = 16384

# The range of datetime64[ns], in days and in milliseconds since 1970.
_NS_DAYS = (-106751, 106750)
_NS_MS = (-9223372036854, 9223372036854)


def _pandas_array(pd, kind, values, mask):
    import numpy as np

    if kind == "integer":
        return pd.arrays.IntegerArray(values, mask)
    if kind == "boolean":
        return pd.arrays.BooleanArray(values, mask)
    if kind in ("date", "datetime"):
        low, high = _NS_DAYS if kind == "date" else _NS_MS
        unit = "D" if kind == "date" else "ms"
        present = ~mask
        if values.min(where=present, initial=high) >= low and values.max(where=present, initial=low) <= high:
            # Nanoseconds in place: no copy of the column.
            values *= 86_400_000_000_000 if kind == "date" else 1_000_000
            stamps = values.view("M8[ns]")
            stamps[mask] = np.datetime64("NaT")
            return stamps
        # Outside datetime64[ns]'s years (1677-2262): datetime.date or
        # datetime.datetime objects, None for a null.
        objects = values.astype(f"M8[{unit}]").astype(object)
        objects[mask] = None
        return objects
    return values  # float64 with NaN for nulls, or objects with None
