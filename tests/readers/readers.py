#!/usr/bin/env python3
"""What other programs read from bibcouple's results, printed for the reader
tests beside this file, which compare it with what the table store reads.

  readers.py dbf FILE...    python3-dbfread, latin-1, raw and parsed values
  readers.py read FILE...   the same reading, nothing printed: fails (status
                            1) when dbfread cannot read a table
  readers.py net DIR        python3-igraph on DIR/coocc.dat and DIR/cosine.dat

Run with Debian's interpreter (/usr/bin/python3), which sees the Debian
packages python3-dbfread and python3-igraph.
"""

import os
import sys
import tempfile


def Token(out, value):
    """One value as its byte length, a colon and its bytes."""
    if isinstance(value, str):
        value = value.encode("latin-1")
    out.write(b"%d:" % len(value) + value)


def DumpDbf(path):
    """The file name, the columns, then the live records and the records
    marked deleted, each as two tokens per column: the stored bytes (raw)
    and the value as dbfread gives it to a user (latin-1 text, int or float,
    memo text; "None" for a blank number or an empty memo)."""
    import dbfread

    raw = dbfread.DBF(path, encoding="latin-1", raw=True, load=True)
    shown = dbfread.DBF(path, encoding="latin-1", load=True)
    out = sys.stdout.buffer
    Token(out, os.path.basename(path))
    Token(out, str(len(raw.fields)))
    for f in raw.fields:
        for v in (f.name, f.type, str(f.length), str(f.decimal_count)):
            Token(out, v)
    for raw_recs, shown_recs in ((raw.records, shown.records),
                                 (raw.deleted, shown.deleted)):
        Token(out, str(len(raw_recs)))
        for r, s in zip(raw_recs, shown_recs):
            for f in raw.fields:
                v = s[f.name]
                Token(out, r[f.name])
                Token(out, "None" if v is None else
                      v if isinstance(v, str) else repr(v))


def ReadDbf(path):
    """Reads the table as DumpDbf does, every record raw and parsed, and
    prints nothing: the check of the tests that only ask whether a reader
    opens a table (the printing is most of DumpDbf's time)."""
    import dbfread

    for raw in (True, False):
        dbfread.DBF(path, encoding="latin-1", raw=raw, load=True)


def Stripped(path):
    """The network file without its leading CR LF and its final 0x1A: the
    form in which igraph's Pajek reader takes it."""
    with open(path, "rb") as f:
        data = f.read()
    return data.removeprefix(b"\r\n").removesuffix(b"\x1a")


def DumpNet(folder):
    """Per file: the vertex count, one line per vertex (number, label,
    x_fact, y_fact or "-"), one line per edge (from, to, weight), numbers
    from 1."""
    import igraph

    out = sys.stdout.buffer
    for name in ("coocc.dat", "cosine.dat"):
        with tempfile.NamedTemporaryFile(suffix=".net") as tmp:
            tmp.write(Stripped(os.path.join(folder, name)))
            tmp.flush()
            g = igraph.Graph.Read_Pajek(tmp.name)
        out.write(b"file %s %d\n" % (name.encode(), g.vcount()))
        attrs = g.vs.attributes()
        for v in g.vs:
            sizes = [repr(v[a]) if a in attrs else "-" for a in ("xfact", "yfact")]
            out.write(b"v %d %s %s %s\n" % (v.index + 1, v["id"].encode("utf-8"),
                                            sizes[0].encode(), sizes[1].encode()))
        for e in g.es:
            out.write(b"e %d %d %s\n" % (e.source + 1, e.target + 1,
                                         repr(e["weight"]).encode()))


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "dbf":
        for path in sys.argv[2:]:
            DumpDbf(path)
    elif len(sys.argv) >= 3 and sys.argv[1] == "read":
        for path in sys.argv[2:]:
            ReadDbf(path)
    elif len(sys.argv) == 3 and sys.argv[1] == "net":
        DumpNet(sys.argv[2])
    else:
        sys.exit(__doc__)
