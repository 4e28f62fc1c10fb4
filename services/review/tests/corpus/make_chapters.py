#!/usr/bin/env python3
"""Rebuilds chapters/*.txt from a real bachelor's thesis written in LaTeX (see
PROVENANCE.md): its first three chapters as the app sends a thesis, one paragraph
a line. Usage: make_chapters.py THESIS_GIT_DIR

What is changed from the LaTeX source, and only this:
- headings are numbered as the thesis class prints them ("第1章 绪论", "1.2 …",
  "1.2.1 …", "1.2.1.1 …"), the macro \\app written out as the thesis defines it;
- a figure becomes its Chinese caption line ("图1-3 …") where the figure stands; a
  table its caption line ("表3-1 …") and one line per row, cells parted by two
  spaces (a list inside a cell written out in one line);
- a cross reference becomes the number the thesis prints ("图1-3", "表3-1", "1.2.2");
- a citation becomes a numbered marker ("[3]", "[3,5]", "[3-6]") in order of first
  use in the chapter, and each chapter ends with its reference list: the cited
  entries of the thesis's own BibTeX file, formatted after GB/T 7714 by `entry()`
  below as the thesis's biblatex style prints them (items the file lacks left out);
- markup is removed (emphasis, \\url, "~", escaped signs); footnotes and the
  English half of each bilingual caption are left out.
"""
import re
import subprocess
import sys

THESIS_COMMIT = "42c8b1ee5d0cbee065299090136819a78088fbf9"
CHAPTERS = [  # (output, source, chapter number)
    ("chapters/intro.txt", "src/chapters/intro.tex", 1),
    ("chapters/tech.txt", "src/chapters/tech.tex", 2),
    ("chapters/req.txt", "src/chapters/req.tex", 3),
]
APP = "可穿戴动态心电监测应用"  # \newcommand*{\app}{…} in src/main.tex


def show(git_dir, path):
    return subprocess.run(["git", "--git-dir", git_dir, "show", f"{THESIS_COMMIT}:{path}"],
                          check=True, capture_output=True, text=True).stdout


def braced(text, start):
    """The text inside the braces opening at `start` and the index after the closing brace."""
    depth = 0
    for k in range(start, len(text)):
        if text[k] == "{" and text[k - 1] != "\\":
            depth += 1
        elif text[k] == "}" and text[k - 1] != "\\":
            depth -= 1
            if depth == 0:
                return text[start + 1:k], k + 1
    raise ValueError("unbalanced braces")


def drop_command(text, name):
    """Removes \\name{…} with its balanced argument."""
    while (at := text.find("\\" + name + "{")) != -1:
        _, end = braced(text, at + len(name) + 1)
        text = text[:at] + text[end:]
    return text


# ---------------------------------------------------------------- bibliography

def parse_bib(text):
    entries = {}
    for m in re.finditer(r"@(\w+)\{([^,\s]+),", text):
        kind, key = m.group(1).lower(), m.group(2)
        body_start = m.end()
        fields, k = {}, body_start
        while True:
            f = re.compile(r"\s*(\w+)\s*=\s*\{").match(text, k)
            if not f:
                break
            value, k = braced(text, f.end() - 1)
            fields[f.group(1).lower()] = re.sub(r"\s+", " ", value.replace("{", "").replace("}", "")).replace(
                "\\&", "&").replace("\\%", "%").replace("\\#", "#").strip()
            k = text.find(",", k) + 1 if text[k:].lstrip().startswith(",") else k
        entries[key] = (kind, fields)
    return entries


HAN = re.compile(r"[\u4e00-\u9fff]")


def person(name):
    if name.startswith("family="):  # biblatex's extended name format
        parts = dict(p.strip().split("=", 1) for p in name.split(","))
        last = (parts.get("prefix", "") + " " + parts["family"]).strip()
        first = parts.get("given", "")
    elif "," in name:
        last, first = [p.strip() for p in name.split(",", 1)]
    else:
        words = name.split()
        last, first = words[-1], " ".join(words[:-1])
    if HAN.search(last):
        return last + first
    initials = " ".join(w[0].upper() for w in re.split(r"[\s.\-]+", first) if w)
    return (last.upper() + " " + initials).strip()


def authors(f):
    if "author" not in f:
        return f.get("organization", "")
    names = [person(n.strip()) for n in f["author"].split(" and ")]
    chinese = bool(HAN.search(f["author"]))
    out = ", ".join(names[:3])
    if len(names) > 3:
        out += ", 等" if chinese else ", et al"
    return out


def entry(kind, f):
    who = authors(f)
    lead = f"{who}. " if who else ""
    title = f.get("title", "")
    year = f.get("date", f.get("year", ""))[:4]
    pages = f.get("pages", "").replace("--", "-")
    url = f.get("url", "")
    seen = f"[{f['urldate']}]" if f.get("urldate") else ""
    if kind == "article":
        out = f"{lead}{title}[J]. {f.get('journaltitle', f.get('journal', ''))}, {year}"
        if f.get("volume"):
            out += f", {f['volume']}"
        if f.get("number"):
            out += f"({f['number']})"
        return out + (f": {pages}." if pages else ".")
    if kind == "thesis":
        return f"{lead}{title}[D]. " + (f"{f['location']}: " if f.get("location") else "") + \
            f"{f.get('institution', '')}, {year}."
    if kind == "book":
        place = ": ".join(x for x in (f.get("location", ""), f.get("publisher", "")) if x)
        return f"{lead}{title}[M]. " + (f"{place}, " if place else "") + f"{year}."
    if kind == "inproceedings":
        place = ": ".join(x for x in (f.get("location", ""), f.get("publisher", "")) if x)
        out = f"{lead}{title}[C]//{f.get('booktitle', f.get('eventtitle', ''))}. " + (f"{place}, " if place else "")
        return out + year + (f": {pages}." if pages else ".")
    code = "CP/OL" if kind == "software" else "EB/OL"
    date = f.get("date", "")[:10]
    return f"{lead}{title}[{code}]. " + (f"({date})" if date else "") + f"{seen}. {url}".rstrip()


# ---------------------------------------------------------------- chapters

def numbers(tex, number, labels):
    """Numbers every chapter, section, figure and table label as the thesis class does."""
    sec = [0, 0, 0]
    fig = tab = 0
    for m in re.finditer(r"\\(chapter|section|subsection|subsubsection|begin\{figure\}|begin\{table\}|label)"
                         r"(?:\{([^}]*)\})?", tex):
        what = m.group(1)
        if what == "chapter":
            last = str(number)
        elif what in ("section", "subsection", "subsubsection"):
            depth = ["section", "subsection", "subsubsection"].index(what)
            sec[depth] += 1
            for k in range(depth + 1, 3):
                sec[k] = 0
            last = ".".join(str(x) for x in [number] + sec[:depth + 1])
        elif what == "begin{figure}":
            fig += 1
            last = f"{number}-{fig}"
        elif what == "begin{table}":
            tab += 1
            last = f"{number}-{tab}"
        else:
            labels[m.group(2)] = last


def inline(text, labels, cite):
    text = text.replace("\\app", APP)
    text = re.sub(r"\\cite\{([^}]*)\}", lambda m: cite(m.group(1)), text)
    text = re.sub(r"~?\\ref\{([^}]*)\}", lambda m: labels[m.group(1)], text)
    text = re.sub(r"\\label\{[^}]*\}", "", text)
    text = drop_command(text, "footnote")
    text = re.sub(r"@([^@\n]*)@", r"\1", text)  # main.tex makes @…@ inline code (\lstMakeShortInline@)
    text = re.sub(r"\\url\{([^}]*)\}", r"\1", text)
    text = re.sub(r"\\(?:textbf|emph|textit|texttt)\{([^}]*)\}", r"\1", text)
    text = text.replace("\\%", "%").replace("\\&", "&").replace("\\_", "_").replace("\\#", "#")
    text = re.sub(r"\$([^$]*)\$", r"\1", text)
    text = text.replace("~", " ")
    # The space a macro name needs before Chinese text is not printed.
    text = re.sub(APP + r" (?=[\u4e00-\u9fff，。；：])", APP, text)
    return re.sub(r"\s+", " ", text).strip()


def items(block):
    return [re.sub(r"^\[([^\]]*)\]\s*", lambda m: m.group(1).strip() + " ", i.strip())
            for i in re.split(r"\\item", block)[1:]]


def table_rows(body, labels, cite):
    rows = []
    body = re.sub(r"\\begin\{tabularx?\}(\{[^}]*\})*", "", body).replace("\\end{tabularx}", "").replace(
        "\\end{tabular}", "")
    for row in re.split(r"\\\\", body):
        row = row.replace("\\hline", "").strip()
        if not row:
            continue
        cells = []
        for cell in row.split("&"):
            if "\\begin{itemizec}" in cell:
                cell = "".join(items(re.sub(r"\\(begin|end)\{itemizec\}", "", cell)))
            cells.append(inline(cell, labels, cite))
        rows.append("  ".join(cells))
    return rows


def convert(tex, number, labels, cites):
    tex = re.sub(r"(?<!\\)%.*", "", tex)

    def cite(keys):
        nums = []
        for key in keys.split(","):
            key = key.strip()
            cites.setdefault(key, len(cites) + 1)
            nums.append(cites[key])
        nums.sort()
        runs, k = [], 0
        while k < len(nums):  # consecutive numbers of three and more are written as a range
            j = k
            while j + 1 < len(nums) and nums[j + 1] == nums[j] + 1:
                j += 1
            runs.append(f"{nums[k]}-{nums[j]}" if j - k >= 2 else ",".join(str(n) for n in nums[k:j + 1]))
            k = j + 1
        return "[" + ",".join(runs) + "]"

    out = []
    sec = [0, 0, 0]
    fig = tab = 0
    pos = 0
    pattern = re.compile(r"\\(chapter|section|subsection|subsubsection)\{|\\begin\{(figure|table|itemize|enumerate|description)\}")

    def flush(chunk):
        for para in re.split(r"\n\s*\n", chunk):
            para = inline(para, labels, cite)
            if para:
                out.append(para)

    while (m := pattern.search(tex, pos)):
        flush(tex[pos:m.start()])
        if m.group(1):
            title, end = braced(tex, m.end() - 1)
            title = inline(title, labels, cite)
            what = m.group(1)
            if what == "chapter":
                out.append(f"第{number}章 {title}")
            else:
                depth = ["section", "subsection", "subsubsection"].index(what)
                sec[depth] += 1
                for k in range(depth + 1, 3):
                    sec[k] = 0
                out.append(".".join(str(x) for x in [number] + sec[:depth + 1]) + " " + title)
            pos = end
            continue
        env = m.group(2)
        close = tex.index("\\end{" + env + "}", m.end())
        body = tex[m.end():close]
        pos = close + len("\\end{" + env + "}")
        if env in ("itemize", "enumerate", "description"):
            for item in items(body):
                out.append(inline(item, labels, cite))
            continue
        at = body.find("\\bicaption{")
        caption, after = braced(body, at + len("\\bicaption"))
        body = drop_command(body, "subcaptionbox")
        if env == "figure":
            fig += 1
            out.append(f"图{number}-{fig} " + inline(caption, labels, cite))
        else:
            tab += 1
            out.append(f"表{number}-{tab} " + inline(caption, labels, cite))
            rest = body[body.find("\\begin{tabular"):]
            out.extend(table_rows(rest, labels, cite))
    flush(tex[pos:])
    return out


def main():
    git_dir = sys.argv[1]
    bib = parse_bib(show(git_dir, "src/thesis-ref.bib"))
    labels = {}
    for _, path, number in CHAPTERS:
        numbers(show(git_dir, path), number, labels)
    for target, path, number in CHAPTERS:
        cites = {}
        texts = convert(show(git_dir, path), number, labels, cites)
        texts.append("参考文献")
        for key, n in cites.items():
            kind, fields = bib[key]
            texts.append(f"[{n}] {entry(kind, fields)}")
        with open(target, "w", encoding="utf-8") as out:
            out.write("\n".join(texts) + "\n")


if __name__ == "__main__":
    main()
