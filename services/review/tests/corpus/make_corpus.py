#!/usr/bin/env python3
"""Rebuilds abstracts.tsv, references.txt and editions.tsv from the two source
repositories (see PROVENANCE.md). Usage: make_corpus.py CSL_GIT_DIR GBT7714_GIT_DIR"""
import re
import subprocess
import sys

CSL_COMMIT = "0f1ac0626d584cd3c72f8be26d329eb4f967cfd0"
GBT_COMMIT = "65069ed5b3d176ea3ec606516f2610eefc1d8b45"
DISCIPLINES = ["法学", "历史学", "哲学", "新闻传播学", "教育学", "应用经济学",
               "公共管理", "基础医学/临床医学", "计算机科学与技术", "艺术学"]
PER_DISCIPLINE = 10
# After the first ten of each discipline (kept first, so row numbers stay), up to
# forty of each from the development and then the test file.
GROWN_PER_DISCIPLINE = 40

HAN = r"[\u4e00-\u9fff]"


def show(git_dir, commit, path):
    return subprocess.run(["git", "--git-dir", git_dir, "show", f"{commit}:{path}"],
                          check=True, capture_output=True, text=True).stdout


def full_width(text):
    """The collection stores abstracts with half-width , . ; : ( ) between Chinese
    words (a conversion of the collection, not the journals' typesetting); the
    journals print full-width marks, so they are restored where a Han character
    or a sentence boundary is beside them. Numbers (0.05, 1.2) keep their dots."""
    text = re.sub(r"(?<=[^\d\s]),|,(?=" + HAN + ")", "，", text)
    text = re.sub(r",(?=\S)", "，", text)
    text = re.sub(r";", "；", text)
    text = re.sub(r"<([^<>]*)>", r"《\1》", text)  # the collection writes 《》 as <>
    text = re.sub(r'"([^"]*)"', lambda m: "“" + m.group(1) + "”" if re.search(HAN, m.group(1)) else m.group(0), text)
    text = re.sub(r"(?<=" + HAN + r"|”)\?", "？", text)
    text = re.sub(r"(?<=" + HAN + r"|”)!", "！", text)
    text = re.sub(r"(?<=" + HAN + r"|[）)”%\w]):(?!//)", "：", text)
    text = re.sub(r"(?<!\d)\.(?!\d)|(?<=\d)\.(?!\d)|\.(?=" + HAN + ")", "。", text)
    # Brackets: a pair whose content or left neighbour is Chinese becomes full-width.
    def pair(m):
        before, inner = m.group(1), m.group(2)
        if re.search(HAN, before + inner):
            return before + "（" + inner + "）"
        return m.group(0)
    text = re.sub(r"(.?)\(([^()]*)\)", pair, text)
    return text


def rows_of(git_dir, path):
    for line in show(git_dir, CSL_COMMIT, path).splitlines():
        parts = line.split("\t")
        if len(parts) == 3 and parts[2] in DISCIPLINES:
            yield parts[2], parts[1].strip()


def abstracts(git_dir):
    seen = {d: 0 for d in DISCIPLINES}
    rows, taken = [], set()
    for limit, paths in ((PER_DISCIPLINE, ["benchmark/cls_dcp/dev.tsv"]),
                         (GROWN_PER_DISCIPLINE, ["benchmark/cls_dcp/dev.tsv", "benchmark/cls_dcp/test.tsv"])):
        for path in paths:
            for discipline, text in rows_of(git_dir, path):
                if seen[discipline] >= limit or text in taken:
                    continue
                seen[discipline] += 1
                taken.add(text)
                rows.append(f"{discipline}\t{full_width(text)}")
    return rows


# Long sentences of every discipline, to judge the rewrites offered for them.
SENTENCE_SOURCES = ["benchmark/cls_dcp/dev.tsv", "benchmark/cls_dcp/test.tsv", "benchmark/ts/dev.tsv",
                    "benchmark/ts/test.tsv", "benchmark/kg/dev.tsv", "benchmark/kg/test.tsv"]
LONG_UNITS = 80


def reading_units(sentence):
    """Roughly as the service counts: a Han character, or a whole Latin word or number, is one unit."""
    return len(re.findall(HAN, sentence)) + len(re.findall(r"[A-Za-z0-9][A-Za-z0-9.\-]*", sentence))


def long_sentences(git_dir, exclude):
    out, seen = [], set()
    for path in SENTENCE_SOURCES:
        for line in show(git_dir, CSL_COMMIT, path).splitlines():
            parts = line.split("\t")
            if len(parts) < 2 or parts[1].strip() in exclude:
                continue
            for sentence in re.findall(r"[^。！？]+[。！？]?", full_width(parts[1].strip())):
                sentence = sentence.strip()
                if reading_units(sentence) > LONG_UNITS and sentence not in seen and "\t" not in sentence:
                    seen.add(sentence)
                    out.append(sentence)
    return out


def references(git_dir):
    entries = []
    for path in ["tests/testfiles/2015-numeric.tlg"]:
        tlg = show(git_dir, GBT_COMMIT, path)
        for block in tlg.split("\\bibitem")[1:]:
            body = block.split("}", 1)[1] if block.startswith("[") or block.startswith("{") else block
            body = re.sub(r"^\[.*?\]\{[^}]*\}", "", block, flags=re.S)
            body = body.split("\n\n")[0].split("\\end{thebibliography}")[0]
            body = body.replace("\\newblock", " ").replace("\\allowbreak", "")
            body = re.sub(r"\\url\{([^}]*)\}", r"\1", body)
            body = re.sub(r"\\doi\{([^}]*)\}", r"\1", body)
            body = body.replace("\\quad", " ").replace("~", " ").replace("\\ ", " ")
            body = body.replace("{", "").replace("}", "")
            body = re.sub(r"\s+", " ", body).strip()
            # The style's test file also prints lone fields ("5th ed."); only whole entries count.
            if re.search(r"\[[A-Z]{1,2}(/OL)?\]", body):
                entries.append(body)
    return entries


def clean(body):
    body = body.split("\n\n")[0].split("\\end{thebibliography}")[0]
    body = body.replace("\\newblock", " ").replace("\\allowbreak", "")
    body = re.sub(r"\\(?:url|doi|cstr)\{([^}]*)\}", r"\1", body)
    body = body.replace("$\\times$", "×").replace("\\em ", "").replace("\\&", "&")
    body = body.replace("``", "“").replace("''", "”").replace("---", "—").replace("--", "–")
    body = body.replace("\\quad", " ").replace("~", " ").replace("\\ ", " ")
    body = body.replace("{", "").replace("}", "")
    return re.sub(r"\s+", " ", body).strip()


# The clauses whose examples are whole entries of one document type: 4.x and
# appendix A in the 2015 edition, 8.x and appendix B in the 2025 one (8.5.1
# shows only the year, volume and issue part).
TYPE_CLAUSES = {"2015": r"^(?:4\.|A\.)", "2025": r"^(?:8\.(?!5\.1)|b\.)"}


def editions(git_dir):
    rows = []
    for year, pattern in TYPE_CLAUSES.items():
        tlg = show(git_dir, GBT_COMMIT, f"tests/testfiles/{year}-numeric.tlg")
        for block in tlg.split("\\bibitem")[1:]:
            key = re.match(r"^\[.*?\]\{gbt7714\.([^:}]*):\d+\}", block, flags=re.S)
            if not key or not re.match(pattern, key.group(1)):
                continue
            body = clean(re.sub(r"^\[.*?\]\{[^}]*\}", "", block, flags=re.S))
            if re.search(r"\[[A-Z]{1,2}(/OL)?\]", body):
                rows.append(f"{year}\t{key.group(1)}\t{body}")
    return rows


def main():
    csl, gbt = sys.argv[1], sys.argv[2]
    rows = abstracts(csl)
    with open("abstracts.tsv", "w", encoding="utf-8") as out:
        out.write("\n".join(rows) + "\n")
    # The abstracts' own text is excluded in the collection's form, as the source files hold it.
    taken = {line.split("\t")[1].strip() for path in ["benchmark/cls_dcp/dev.tsv", "benchmark/cls_dcp/test.tsv"]
             for line in show(csl, CSL_COMMIT, path).splitlines()
             if len(line.split("\t")) == 3 and full_width(line.split("\t")[1].strip()) in {r.split("\t", 1)[1] for r in rows}}
    with open("long_sentences.txt", "w", encoding="utf-8") as out:
        out.write("\n".join(long_sentences(csl, taken)) + "\n")
    with open("references.txt", "w", encoding="utf-8") as out:
        out.write("\n".join(references(gbt)) + "\n")
    with open("editions.tsv", "w", encoding="utf-8") as out:
        out.write("# edition, clause, entry: the standard's examples of whole entries as the style prints them\n")
        out.write("\n".join(editions(gbt)) + "\n")


if __name__ == "__main__":
    main()
