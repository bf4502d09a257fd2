#!/usr/bin/env python3
"""Checks what `bibcouple export` made of a results folder against the
folder's tables as python3-dbfread reads them, for the export tests.

  check_export.py FOLDER DATABASE CSV_DIR [FIGURE...]
  check_export.py --names

FOLDER holds the run's tables, DATABASE is the SQLite file and CSV_DIR the
CSV folder exported from it. FIGUREs, when given, are the four summary
figures of the run's last screen (three decimals): mean cosine, mean of the
positive cosines, lower and upper bound of Pearson's r = 0.

Checked: the database passes PRAGMA integrity_check; every table of the
folder has as many rows as its .dbf has live records, with the same values
(text as UTF-8 by the rule below, numbers as read, asterisks as NULL, the
memo inline) and an index on nr where it has nr; joining au to core by nr
gives each record its authors; matrix holds the non-blank cells of
matrix.dbf, with the cited-reference texts in order and the surnames of
words.dbf; coupling holds the pairs above the diagonal of coocc.dbf and
cosine.dbf with a co-occurrence above 0 (or the rows of pairs.dbf), with
the association strength and the Jaccard index by their definitions;
author_records names the authors of words.dbf, each with records that keep
a cited reference; run counts the rows of a run that finished them and
carries the settings and outcome of the folder's bibcouple-run.txt; every
CSV file read back by the csv module gives the rows
of its table. Prints one line per difference and exits 1, or prints "ok".

With --names it prints the names it checks by, the tables the export
copies and the files of the matrix form, one list a line, which the export
tests compare with the program's own (stage/schema.h).

Run with Debian's interpreter (/usr/bin/python3), which sees python3-dbfread.
"""

import csv
import math
import os
import sqlite3
import sys

import dbfread

TABLES = ["core", "au", "af", "em", "cs", "csau", "cr", "de", "id", "wc",
          "wc10", "words", "wordsums", "pairs"]
MATRIX_FORM_FILES = ["matrix.dbf", "words.txt", "words.dbf", "coocc.dbf", "cosine.dbf",
                     "coocc.dat", "cosine.dat"]
problems = []


def Problem(text):
    if len(problems) < 40:
        print(text)
    problems.append(text)


def Utf8(data, filled):
    """The text of a field's bytes (trailing blanks removed) as the export
    should store it: UTF-8 as it is; a letter cut in two at the end dropped
    (a lone lead byte only when the field filled its column or holds other
    UTF-8 letters); otherwise Latin-1."""
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError as e:
        if e.reason == "unexpected end of data" and e.end == len(data):
            head = data[:e.start]
            letters = any(b >= 0x80 for b in head)
            if len(data) - e.start >= 2 or filled or letters:
                return head.decode("utf-8")
        return data.decode("latin-1")


def Dbf(folder, name):
    return dbfread.DBF(os.path.join(folder, name + ".dbf"), encoding="latin-1",
                       raw=True, load=True)


def Expected(field, raw, memo):
    """The value the export should give a field, from its stored bytes."""
    if field.type == "N":
        if b"*" in raw:
            return None
        text = raw.strip()
        if not text:
            return 0
        return int(text) if field.decimal_count == 0 else float(text)
    if field.type == "M":
        return Utf8(memo.encode("latin-1").rstrip(b" "), False) if memo else ""
    text = raw.rstrip(b" ")
    return Utf8(text, len(text) == len(raw) and len(raw) > 0)


def Same(a, b):
    if isinstance(a, float) or isinstance(b, float):
        return a is not None and b is not None and math.isclose(a, b, abs_tol=1e-9)
    return a == b


def CheckTable(db, folder, name):
    raw = Dbf(folder, name)
    memo = None
    if any(f.type == "M" for f in raw.fields):
        memo = dbfread.DBF(os.path.join(folder, name + ".dbf"), encoding="latin-1", load=True)
    names = [f.name.lower() for f in raw.fields]
    got_names = [r[1] for r in db.execute('PRAGMA table_info("%s")' % name)]
    if got_names != names:
        Problem("%s: columns %s, the .dbf has %s" % (name, got_names, names))
        return
    rows = db.execute('SELECT * FROM "%s" ORDER BY rowid' % name).fetchall()
    if len(rows) != len(raw.records):
        Problem("%s: %d rows, the .dbf has %d live records" % (name, len(rows), len(raw.records)))
        return
    for i, (record, row) in enumerate(zip(raw.records, rows)):
        for k, f in enumerate(raw.fields):
            want = Expected(f, record[f.name], memo.records[i][f.name] if memo else None)
            if not Same(row[k], want):
                Problem("%s row %d %s: %r, the .dbf gives %r" % (name, i + 1, f.name, row[k], want))
                return
    if "nr" in names:
        indexed = set()
        for index in db.execute('PRAGMA index_list("%s")' % name):
            indexed.update(c[2] for c in db.execute('PRAGMA index_info("%s")' % index[1]))
        if "nr" not in indexed:
            Problem("%s: no index on nr" % name)


def CheckAuthors(db, folder):
    """au joined to core by nr gives each record its authors, in order."""
    keys = {Utf8(r["NR"].rstrip(b" "), False) for r in Dbf(folder, "core").records}
    want = {}
    for r in Dbf(folder, "au").records:
        nr = Utf8(r["NR"].rstrip(b" "), False)
        if nr in keys:
            want.setdefault(nr, []).append(Utf8(r["AU"].rstrip(b" "), False))
    got = {}
    for nr, au in db.execute("SELECT core.nr, au.au FROM core JOIN au ON au.nr = core.nr "
                             "ORDER BY core.rowid, au.rowid"):
        got.setdefault(nr, []).append(au)
    if got != want:
        Problem("au joined to core by nr gives %d records with authors, au.dbf %d"
                % (len(got), len(want)))


def Surnames(folder, n, matrix_fields):
    if os.path.exists(os.path.join(folder, "words.dbf")):
        words = [Utf8(r["WORD"].rstrip(b" "), False) for r in Dbf(folder, "words").records]
        if len(words) == n:
            return words
    return [f.name for f in matrix_fields]


def CheckAuthorRecords(db, folder, tables):
    """author_records names every author of words.dbf with records of core
    that keep a cited reference, each pair once; it is there for a finished
    analysis (words.dbf and coupling present)."""
    if "author_records" not in tables:
        if "coupling" in tables:
            Problem("author_records: absent beside coupling")
        return
    words = [Utf8(r["WORD"].rstrip(b" "), False) for r in Dbf(folder, "words").records]
    cited = {Utf8(r["NR"].rstrip(b" "), False) for r in Dbf(folder, "cr").records}
    rows = db.execute("SELECT key, nr FROM author_records ORDER BY rowid").fetchall()
    keys = []
    for key, nr in rows:
        if not keys or keys[-1] != key:
            keys.append(key)
        if nr not in cited:
            Problem("author_records: %s %s, a record without a cited reference" % (key, nr))
            return
    if keys != words:
        Problem("author_records: %d authors, words.dbf %d" % (len(keys), len(words)))
    if len(set(rows)) != len(rows):
        Problem("author_records: a row given twice")


def CheckMatrix(db, folder):
    matrix = Dbf(folder, "matrix")
    labels = Surnames(folder, len(matrix.fields), matrix.fields)
    texts = sorted({r["CR"] for r in Dbf(folder, "cr").records})
    want = []
    for k, r in enumerate(matrix.records):
        for i, f in enumerate(matrix.fields):
            cell = r[f.name]
            if cell.strip():
                count = None if b"*" in cell else int(cell)
                want.append((Utf8(texts[k].rstrip(b" "), False), labels[i], count))
    got = db.execute("SELECT reference, surname, count FROM matrix ORDER BY rowid").fetchall()
    if got != want:
        Problem("matrix: %d rows, the non-blank cells of matrix.dbf are %d%s" % (
            len(got), len(want), "" if len(got) != len(want) else " (values differ)"))
    return len(matrix.records)


def CheckCoupling(db, folder):
    want = []
    if os.path.exists(os.path.join(folder, "coocc.dbf")):
        coocc, cosine = Dbf(folder, "coocc"), Dbf(folder, "cosine")
        labels = Surnames(folder, len(coocc.fields), coocc.fields)
        for i, (row, cos_row) in enumerate(zip(coocc.records, cosine.records)):
            for j in range(i + 1, len(coocc.fields)):
                cell = row[coocc.fields[j].name]
                value = None if b"*" in cell else int(cell.strip() or 0)
                if value is None or value > 0:
                    c = cos_row[cosine.fields[j].name]
                    want.append((labels[i], labels[j], value,
                                 None if b"*" in c else float(c.strip() or 0)))
    else:
        for r in Dbf(folder, "pairs").records:
            want.append((Utf8(r["A"].rstrip(b" "), False), Utf8(r["B"].rstrip(b" "), False),
                         int(r["COOCC"]), float(r["COSINE"])))
    got = db.execute("SELECT a, b, coocc, cosine FROM coupling ORDER BY rowid").fetchall()
    if len(got) != len(want) or not all(
            g[:3] == w[:3] and Same(g[3], w[3]) for g, w in zip(got, want)):
        Problem("coupling: %d rows, the upper triangle of coocc.dbf has %d couplings"
                % (len(got), len(want)))
    CheckMeasures(db, folder, want)
    return len(want)


def RunRecord(folder):
    """The KEY=VALUE lines of the folder's bibcouple-run.txt, or None."""
    path = os.path.join(folder, "bibcouple-run.txt")
    if not os.path.exists(path):
        return None
    lines = open(path, encoding="utf-8").read().split("\n")
    if lines[0] != "bibcouple run record 1":
        return {}
    return dict(line.split("=", 1) for line in lines[1:] if line)


def ColumnSquares(folder):
    """Each author's sum of squares (co-occurrence with itself), by key."""
    if os.path.exists(os.path.join(folder, "matrix.dbf")):
        matrix = Dbf(folder, "matrix")
        labels = Surnames(folder, len(matrix.fields), matrix.fields)
        squares = [0] * len(matrix.fields)
        for r in matrix.records:
            for c, f in enumerate(matrix.fields):
                cell = r[f.name].strip()
                if cell and b"*" not in cell:
                    squares[c] += int(cell) ** 2
        return dict(zip(labels, squares))
    if os.path.exists(os.path.join(folder, "wordsums.dbf")):
        return {Utf8(r["WORD"].rstrip(b" "), False): int(r["SQUARES"])
                for r in Dbf(folder, "wordsums").records}
    return {}


def CheckMeasures(db, folder, pairs):
    """association_strength = 2 m c / (s_a s_b), s the sum of an author's
    co-occurrences, m the sum of all; jaccard = c / (q_a + q_b - c), q the
    sums of squares."""
    links, total = {}, 0
    for a, b, c, _ in pairs:
        if c is None:
            return
        total += c
        links[a] = links.get(a, 0) + c
        links[b] = links.get(b, 0) + c
    squares = ColumnSquares(folder)
    got = db.execute("SELECT association_strength, jaccard FROM coupling ORDER BY rowid").fetchall()
    for (a, b, c, _), (strength, jaccard) in zip(pairs, got):
        want_strength = 2 * total * c / (links[a] * links[b])
        want_jaccard = (c / (squares[a] + squares[b] - c)) if a in squares and b in squares else None
        if strength is None or not math.isclose(strength, want_strength, rel_tol=1e-12) or (
                (jaccard is None) != (want_jaccard is None)) or (
                jaccard is not None and not math.isclose(jaccard, want_jaccard, rel_tol=1e-12)):
            Problem("coupling %s %s: association strength %r and Jaccard %r, expected %r and %r"
                    % (a, b, strength, jaccard, want_strength, want_jaccard))
            return


def CheckRun(db, folder, counts, figures):
    cols = [r[1] for r in db.execute('PRAGMA table_info("run")')]
    rows = db.execute("SELECT * FROM run").fetchall()
    if len(rows) != 1:
        Problem("run: %d rows" % len(rows))
        return
    run = dict(zip(cols, rows[0]))
    data = os.path.join(folder, "data.txt")
    record = RunRecord(folder)
    if record is None:
        # A console run: judged by its analysis files.
        whole = os.path.exists(os.path.join(folder, "wordsums.dbf")) or all(
            os.path.exists(os.path.join(folder, f)) for f in MATRIX_FORM_FILES)
        outcome = "finished" if whole else "no-analysis"
        record = {}
    else:
        outcome = record.get("outcome", "unreadable")
    finished = outcome == "finished"
    imported = outcome in ("finished", "author-limit", "no-references", "no-analysis")

    def Number(key, kind):
        return kind(record[key]) if key in record else None

    want = {"records": counts.get("core") if imported else None,
            "cited_references": counts.get("cr") if imported else None,
            "distinct_references": counts.get("matrix") if finished else None,
            "surnames": counts.get("words") if finished else None,
            "couplings": counts.get("coupling") if finished else None,
            "threshold": Number("threshold", float),
            "export_size": os.path.getsize(data) if os.path.exists(data) else None,
            "finished": int(finished), "outcome": outcome,
            "author_key": record.get("author_key"),
            "min_citations": Number("min_citations", int), "cut_off": Number("cut_off", int),
            "run_version": record.get("version"), "run_started": record.get("started"),
            "run_ended": record.get("ended")}
    if "form" in record:
        want["form"] = record["form"]
    for key, value in want.items():
        if run.get(key) != value:
            Problem("run.%s: %r, expected %r" % (key, run.get(key), value))
    names = ["mean_cosine", "mean_positive_cosine", "pearson_zero_lower", "pearson_zero_upper"]
    for name, shown in zip(names, figures or [None] * 4):
        value = run.get(name)
        if shown is None:
            if value is not None:
                Problem("run.%s: %r, expected NULL" % (name, value))
        elif value is None or "%.3f" % value != shown:
            Problem("run.%s: %r, the screen shows %s" % (name, value, shown))


def CheckCsv(db, folder):
    tables = [r[0] for r in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'")]
    files = sorted(f[:-4] for f in os.listdir(folder) if f.endswith(".csv"))
    if files != sorted(tables):
        Problem("CSV files %s, tables %s" % (files, sorted(tables)))
    for t in tables:
        with open(os.path.join(folder, t + ".csv"), newline="", encoding="utf-8") as f:
            lines = list(csv.reader(f))
        cols = [r[1] for r in db.execute('PRAGMA table_info("%s")' % t)]
        if not lines or lines[0] != cols:
            Problem("%s.csv: header %s, columns %s" % (t, lines[:1], cols))
            continue
        rows = db.execute('SELECT * FROM "%s" ORDER BY rowid' % t).fetchall()
        if len(lines) - 1 != len(rows):
            Problem("%s.csv: %d rows, the table %d" % (t, len(lines) - 1, len(rows)))
            continue
        for n, (line, row) in enumerate(zip(lines[1:], rows)):
            for text, value in zip(line, row):
                ok = (text == "" if value is None else
                      Same(float(text), value) if isinstance(value, float) else
                      text == str(value))
                if not ok:
                    Problem("%s.csv row %d: %r, the table %r" % (t, n + 1, text, value))
                    break


def main():
    if sys.argv[1:] == ["--names"]:
        print(" ".join(TABLES))
        print(" ".join(MATRIX_FORM_FILES))
        return
    if len(sys.argv) not in (4, 8):
        sys.exit(__doc__)
    folder, database, csv_dir = sys.argv[1:4]
    figures = sys.argv[4:] or None
    db = sqlite3.connect("file:%s?mode=ro" % database, uri=True)
    if db.execute("PRAGMA integrity_check").fetchone()[0] != "ok":
        Problem("integrity_check fails")
    tables = {r[0] for r in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'")}
    counts = {}
    for t in TABLES:
        present = os.path.exists(os.path.join(folder, t + ".dbf"))
        if present != (t in tables):
            Problem("%s: %s the folder, %s the database" % (
                t, "in" if present else "not in", "not in" if present else "in"))
        elif present:
            CheckTable(db, folder, t)
            counts[t] = len(Dbf(folder, t).records)
    CheckAuthors(db, folder)
    CheckAuthorRecords(db, folder, tables)
    if os.path.exists(os.path.join(folder, "matrix.dbf")):
        counts["matrix"] = CheckMatrix(db, folder)
    if os.path.exists(os.path.join(folder, "coocc.dbf")) or "pairs" in counts:
        counts["coupling"] = CheckCoupling(db, folder)
    if "pairs" in counts and "matrix" not in counts:
        # The pairs form's references: the distinct texts of cr.dbf.
        counts["matrix"] = len({r["CR"] for r in Dbf(folder, "cr").records})
    CheckRun(db, folder, counts, figures)
    CheckCsv(db, csv_dir)
    if problems:
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()
