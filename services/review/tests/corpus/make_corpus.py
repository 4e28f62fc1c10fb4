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


def abstracts(git_dir):
    seen = {d: 0 for d in DISCIPLINES}
    rows = []
    for line in show(git_dir, CSL_COMMIT, "benchmark/cls_dcp/dev.tsv").splitlines():
        parts = line.split("\t")
        if len(parts) != 3 or parts[2] not in seen or seen[parts[2]] >= PER_DISCIPLINE:
            continue
        seen[parts[2]] += 1
        rows.append(f"{parts[2]}\t{full_width(parts[1].strip())}")
    return rows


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
    with open("abstracts.tsv", "w", encoding="utf-8") as out:
        out.write("\n".join(abstracts(csl)) + "\n")
    with open("references.txt", "w", encoding="utf-8") as out:
        out.write("\n".join(references(gbt)) + "\n")
    with open("editions.tsv", "w", encoding="utf-8") as out:
        out.write("# edition, clause, entry: the standard's examples of whole entries as the style prints them\n")
        out.write("\n".join(editions(gbt)) + "\n")


if __name__ == "__main__":
    main()
