#!/usr/bin/python3
"""Markdown documents with one huge block, or very many small ones, each just
under a given size and ending in a known text:

- table: a table of short rows (4,000 rows at 370 KB);
- quotes: quotes nested inside each other (50,000 deep at 50 KB);
- lists: lists nested inside each other (50,000 deep at 100 KB);
- paragraph: one paragraph of words, inline code, emphasis and links;
- code: one fenced code block;
- line: one fenced code block that is one long line (minified JSON);
- rules: thematic breaks one after another (100,000 at 400 KB);
- fences: small fenced code blocks one after another (40,000 at 400 KB).

    bench/markdown_fixtures.py KIND BYTES > README.md

END is the text each document ends with.
"""
import random
import sys

END = "the end of the document"
WORDS = ["router", "parser", "cookie", "header", "stream", "cache", "socket", "handler", "option", "request"]


def table(size):
    rng = random.Random(size)
    out = ["| Name | Version | Licence | Size | Notes |\n|---|---|---|---:|---|\n"]
    total, n = len(out[0]), 0
    while True:
        row = "| `pkg-%d` | %d.%d.%d | MIT | %d kB | the %s %s, see [docs](https://example.com/%d) |\n" % (
            n, rng.randint(0, 9), rng.randint(0, 30), rng.randint(0, 20), rng.randint(1, 999),
            rng.choice(WORDS), rng.choice(WORDS), n)
        if total + len(row) + 40 > size:
            break
        out.append(row)
        total += len(row)
        n += 1
    out.append("| end | 0 | - | 0 kB | %s |\n" % END)
    return "".join(out)


def quotes(size):
    tail = " " + END + "\n"
    return ">" * (size - len(tail)) + tail


def lists(size):
    tail = END + "\n"
    return "- " * ((size - len(tail)) // 2) + tail


def paragraph(size):
    rng = random.Random(size)
    out, total = [], 0
    while total < size - 200:
        roll = rng.random()
        word = rng.choice(WORDS)
        if roll < 0.1:
            piece = "`%s()` " % word
        elif roll < 0.2:
            piece = "*%s* " % word
        elif roll < 0.25:
            piece = "[%s](https://example.com/%s) " % (word, word)
        else:
            piece = word + " "
        out.append(piece)
        total += len(piece)
    out.append(END + "\n")
    return "".join(out)


def code(size):
    rng = random.Random(size)
    out, total = ["```js\n"], 6
    n = 0
    while total < size - 200:
        line = "const %s%d = require('%s') // %s\n" % (rng.choice(WORDS), n, rng.choice(WORDS), rng.choice(WORDS))
        out.append(line)
        total += len(line)
        n += 1
    out.append("// " + END + "\n```\n")
    return "".join(out)


def line(size):
    out, total, n = ["```json\n["], 9, 0
    while total < size - 200:
        item = '{"name":"pkg-%d","version":"1.%d.0"},' % (n, n % 30)
        out.append(item)
        total += len(item)
        n += 1
    out.append('{}]\n// ' + END + "\n```\n")
    return "".join(out)


def rules(size):
    return "***\n" * ((size - 100) // 4) + END + "\n"


def fences(size):
    return "```\na\n```\n" * ((size - 100) // 10) + END + "\n"


KINDS = {"table": table, "quotes": quotes, "lists": lists, "paragraph": paragraph, "code": code, "line": line, "rules": rules, "fences": fences}

if __name__ == "__main__":
    sys.stdout.write(KINDS[sys.argv[1]](int(sys.argv[2])))
