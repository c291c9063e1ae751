#!/usr/bin/env python3
"""Real translated text per language, for the encoding detector's frequency tables, its
benchmark and its test samples.

Text comes from Debian's translated manual pages (roff source, markup stripped) and, for
languages without manual pages here, from installed gettext catalogs (msgstr texts). Every
source file goes to one of three parts by a hash of its path, so the tables are built from
other text than the benchmark measures and the tests use:
  train  (half of the files), bench (a quarter), test (a quarter).

Usage: encoding_corpus.py OUT_DIR   writes OUT_DIR/<part>/<lang>.txt (UTF-8, one paragraph a line)
"""
import glob
import gzip
import hashlib
import os
import re
import struct
import sys

# Language -> manual page folders, gettext catalogue locales (default: the language's own).
LANGUAGES = {
    "ja": (["ja"], []), "zh_CN": (["zh_CN"], []), "zh_TW": (["zh_TW"], []),
    "ko": (["ko"], []),
    "ru": (["ru"], []), "uk": (["uk"], []), "bg": ([], ["bg"]),
    "pl": (["pl"], []), "cs": (["cs"], []), "hu": (["hu"], []), "ro": (["ro"], []),
    "de": (["de"], []), "fr": (["fr"], []), "es": (["es"], []), "it": (["it"], []),
    "pt": (["pt", "pt_BR"], []), "nl": (["nl"], []), "sv": (["sv"], []),
    "el": ([], ["el"]), "tr": (["tr"], []), "he": ([], ["he"]), "ar": ([], ["ar"]),
    "lt": ([], ["lt"]), "lv": ([], ["lv"]), "et": ([], ["et"]), "vi": (["vi"], []),
}

ROFF_TEXT_MACROS = {"B", "I", "BI", "IB", "BR", "RB", "IR", "RI", "SH", "SS", "SM", "SB", "IP", "TP",
                    "Nm", "Nd", "Sh", "Ss", "Xr", "Fl", "Ar", "Pa", "Em", "Dq", "Qo", "Sy", "Li", "Op"}
ESCAPES = re.compile(r"\\(f\[[^\]]*\]|f\(..|f.|s[-+]?\d+|\*\(..|\*\[[^\]]*\]|\*.|\(..|\[[^\]]*\]|"
                     r"[-e&|^~%0:/,!cdpu{}tac]|n\(..|n.|k.|\"|.)")


def roff_text(source):
    out = []
    for line in source.splitlines():
        if line.startswith(".\\\"") or line.startswith("'\\\""):
            continue
        if line.startswith(".") or line.startswith("'"):
            parts = line[1:].split(None, 1)
            if not parts or parts[0] not in ROFF_TEXT_MACROS or len(parts) < 2:
                if out and out[-1]:
                    out.append("")
                continue
            line = parts[1].replace('"', "")
        line = line.split('\\"', 1)[0]
        line = ESCAPES.sub(lambda m: "-" if m.group(1) in ("-", "(hy", "(em", "(en") else
                           ("\\" if m.group(1) == "e" else ""), line)
        line = line.strip()
        if line:
            out.append(line)
        elif out and out[-1]:
            out.append("")
    paragraphs, cur = [], []
    for line in out:
        if line:
            cur.append(line)
        elif cur:
            paragraphs.append(" ".join(cur))
            cur = []
    if cur:
        paragraphs.append(" ".join(cur))
    return paragraphs


def mo_texts(path):
    data = open(path, "rb").read()
    if len(data) < 28:
        return []
    magic = struct.unpack("<I", data[:4])[0]
    order = "<" if magic == 0x950412DE else ">"
    _, count, _, toff = struct.unpack(order + "4I", data[4:20])
    texts = []
    for i in range(count):
        length, offset = struct.unpack(order + "2I", data[toff + 8 * i: toff + 8 * i + 8])
        raw = data[offset: offset + length]
        for part in raw.split(b"\0"):
            try:
                text = part.decode("utf-8")
            except UnicodeDecodeError:
                continue
            if "Content-Type:" in text or not text.strip():
                continue
            texts.append(" ".join(text.split()))
    return texts


# Pages that list the characters of code pages: tables of other scripts, not text.
CHARACTER_TABLES = re.compile(r"/man7/(ascii|charsets|cp125\d|iso[-_]8859.*|koi8-.|armscii-8|utf-?8|"
                              r"unicode|latin\d+|tis-620|georgian.*)\.7\.gz$")


def part_of(path):
    h = int(hashlib.sha1(path.encode()).hexdigest()[:8], 16) % 4
    return "bench" if h == 0 else "test" if h == 1 else "train"


def main():
    out_dir = sys.argv[1]
    for part in ("train", "bench", "test"):
        os.makedirs(os.path.join(out_dir, part), exist_ok=True)
    for lang, (man_dirs, locales) in LANGUAGES.items():
        parts = {"train": [], "bench": [], "test": []}
        seen = set()  # a page under several names is taken once
        for d in man_dirs:
            for path in sorted(glob.glob(f"/usr/share/man/{d}/man*/*.gz")):
                if CHARACTER_TABLES.search(path):
                    continue
                try:
                    text = gzip.open(path).read().decode("utf-8")
                except (UnicodeDecodeError, OSError, EOFError):
                    continue
                digest = hashlib.sha1(text.encode()).digest()
                if digest in seen:
                    continue
                seen.add(digest)
                parts[part_of(path)].extend(roff_text(text))
        # Catalogue texts widen the vocabulary of the tables; they are measured only for
        # languages without manual pages.
        for loc in locales or [lang]:
            for path in sorted(glob.glob(f"/usr/share/locale/{loc}/LC_MESSAGES/*.mo")):
                part = part_of(path) if not man_dirs else "train"
                parts[part].extend(mo_texts(path))
        for part, paragraphs in parts.items():
            with open(os.path.join(out_dir, part, lang + ".txt"), "w", encoding="utf-8") as f:
                for p in paragraphs:
                    if any(ord(c) > 0x7F for c in p):
                        f.write(p + "\n")


if __name__ == "__main__":
    main()
