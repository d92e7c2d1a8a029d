#!/usr/bin/env python3
"""A strict reader of the Prometheus text exposition format (0.0.4), for
the files the textfile drop-in writes.

usage: promtext.py FILE
Prints one line per sample, sorted: name, labels as written, value, joined
by tabs; exits 1 with the first fault and its line number otherwise.
Stricter than a scraper: no blank lines, no CR, no comment other than HELP
and TYPE, a TYPE before its metric's first sample, a metric's lines
together, no series twice, a final newline.
"""
import re
import sys

NAME = r"[a-zA-Z_:][a-zA-Z0-9_:]*"
LABEL = r"[a-zA-Z_][a-zA-Z0-9_]*"
VALUE = r'"(?:[^"\\\n]|\\[\\"n])*"'
FLOAT = r"[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?|[+-]?Inf|NaN"
SAMPLE = re.compile(
    r"(?P<name>%s)(?:\{(?P<labels>(?:%s=%s)(?:,%s=%s)*,?)?\})? (?P<value>%s)(?: -?\d+)?"
    % (NAME, LABEL, VALUE, LABEL, VALUE, FLOAT))
HELP = re.compile(r"# HELP (%s) ((?:[^\\\n]|\\[\\n])*)" % NAME)
TYPE = re.compile(r"# TYPE (%s) (counter|gauge|histogram|summary|untyped)" % NAME)
SUFFIXES = {"counter": ("",), "gauge": ("",), "untyped": ("",),
            "summary": ("", "_sum", "_count"),
            "histogram": ("_bucket", "_sum", "_count")}


def family_of(name, types):
    for fam, kind in types.items():
        for suffix in SUFFIXES[kind]:
            if name == fam + suffix:
                return fam
    return name


def read(text):
    if not text.endswith("\n"):
        raise ValueError("0: no newline at the end")
    types, helps, seen, done, sampled, samples = {}, set(), set(), set(), set(), []
    current = None
    for number, line in enumerate(text[:-1].split("\n"), 1):
        where = "%d: %r" % (number, line)
        if line == "" or "\r" in line:
            raise ValueError(where + ": blank line or CR")
        if line.startswith("#"):
            m = HELP.fullmatch(line)
            if m:
                if m.group(1) in helps:
                    raise ValueError(where + ": second HELP")
                helps.add(m.group(1))
                fam = m.group(1)
            else:
                m = TYPE.fullmatch(line)
                if not m:
                    raise ValueError(where + ": not a HELP or TYPE line")
                fam = m.group(1)
                if fam in types or fam in sampled:
                    raise ValueError(where + ": TYPE twice or after samples")
                types[fam] = m.group(2)
        else:
            m = SAMPLE.fullmatch(line)
            if not m:
                raise ValueError(where + ": not a sample")
            fam = family_of(m.group("name"), types)
            if fam not in types:
                raise ValueError(where + ": sample before its TYPE")
            labels = m.group("labels") or ""
            names = re.findall(r"(?:^|,)(%s)=" % LABEL, labels)
            if len(set(names)) != len(names) or any(n.startswith("__") for n in names):
                raise ValueError(where + ": label twice or reserved")
            series = (m.group("name"), tuple(sorted(re.findall(r"(%s)=(%s)" % (LABEL, VALUE), labels))))
            if series in seen:
                raise ValueError(where + ": series twice")
            seen.add(series)
            sampled.add(fam)
            samples.append((m.group("name"), labels, m.group("value")))
        if fam != current:
            if fam in done:
                raise ValueError(where + ": %s's lines are not together" % fam)
            if current is not None:
                done.add(current)
            current = fam
    return sorted(samples)


def main():
    try:
        with open(sys.argv[1], encoding="utf-8", newline="") as f:
            samples = read(f.read())
    except (ValueError, UnicodeDecodeError) as e:
        print("%s:%s" % (sys.argv[1], e), file=sys.stderr)
        return 1
    for sample in samples:
        print("\t".join(sample))
    return 0


if __name__ == "__main__":
    sys.exit(main())
