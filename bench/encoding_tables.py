#!/usr/bin/env python3
"""Writes components/EncodingFrequencyTables.cpp: per language, the costs (negative natural
logarithms, in half-nats) of its non-ASCII characters, from the train part that
encoding_corpus.py makes.

Usage: encoding_tables.py CORPUS_DIR OUT_CPP
"""
import collections
import math
import subprocess
import sys
import unicodedata

# Language -> script of its letters (EncodingFrequency::Script).
SCRIPTS = {
    "ja": "Japanese", "zh_CN": "Chinese", "zh_TW": "Chinese", "ko": "Korean",
    "ru": "Cyrillic", "uk": "Cyrillic", "bg": "Cyrillic",
    "pl": "Latin", "cs": "Latin", "hu": "Latin", "ro": "Latin", "de": "Latin", "fr": "Latin",
    "es": "Latin", "it": "Latin", "pt": "Latin", "nl": "Latin", "sv": "Latin", "tr": "Latin",
    "lt": "Latin", "lv": "Latin", "et": "Latin", "vi": "Latin",
    "el": "Greek", "he": "Hebrew", "ar": "Arabic",
}
# Share of a language's non-ASCII characters left to the characters its text here lacks;
# EncodingFrequency.cpp spreads it over the script's characters.
UNSEEN_SHARE = 0.02
SCALE = 2  # cost units per nat
MAX_COST = 255
# Characters seen this rarely are left to the unseen estimate.
MIN_COUNT = 2
# Bounds of the share of capitals among letters.
CAPITALS_MIN = 0.15
CAPITALS_MAX = 0.5
# Letter pairs kept: seen this often, and at least this much likelier (in nats) than their
# letters apart.
PAIR_MIN_COUNT = 8
PAIR_MIN_GAIN = 0.5
PAIR_MAX_GAIN = 3.0
# Taken off each pair's count, so that pairs of rare letters do not look telling.
PAIR_DISCOUNT = 3


def symbol(ch):
    """Letters (and marks) folded to lower case; everything else is one word boundary, ' '."""
    cat = unicodedata.category(ch)
    if cat[0] == "L":
        low = ch.lower()
        return low if len(low) == 1 else ch
    return ch if cat[0] == "M" else " "


def pair_groups(text):
    """The gain of each letter pair with a non-ASCII letter: -CostScale * ln(P(xy) / P(x)P(y))."""
    symbols = [symbol(ch) for ch in text if ch != "\n"]
    single = collections.Counter(symbols)
    pairs = collections.Counter(
        (a, b) for a, b in zip(symbols, symbols[1:]) if (ord(a) > 0x7F or ord(b) > 0x7F) and (a, b) != (" ", " "))
    total = len(symbols)
    groups = collections.defaultdict(list)
    for (a, b), n in pairs.items():
        if n < PAIR_MIN_COUNT or ord(a) > 0xFFFF or ord(b) > 0xFFFF:
            continue
        gain = math.log((n - PAIR_DISCOUNT) * total / (single[a] * single[b]))
        if gain >= PAIR_MIN_GAIN:
            groups[-round(min(gain, PAIR_MAX_GAIN) * SCALE)].append(a + b)
    return groups


def text_as_read(lang, text):
    """Vietnamese in windows-1258 is read back as base letters with combining tone marks."""
    if lang != "vi":
        return text
    encoded = subprocess.run(["iconv", "-c", "-f", "UTF-8", "-t", "CP1258"], input=text.encode(),
                             capture_output=True).stdout
    return encoded.decode("cp1258", errors="replace")


def literal(chars):
    out = []
    for ch in chars:
        cat = unicodedata.category(ch)
        if ch == " ":
            out.append(ch)
        elif cat[0] in "MZC" or ch in '"\\?':
            out.append("\\u%04X" % ord(ch))
        else:
            out.append(ch)
    return 'u"' + "".join(out) + '"'


def main():
    corpus, out_path = sys.argv[1], sys.argv[2]
    blocks = []
    models = []
    for lang, script in SCRIPTS.items():
        text = text_as_read(lang, open(f"{corpus}/train/{lang}.txt", encoding="utf-8").read())
        counts = collections.Counter(ch for ch in text if 0x7F < ord(ch) <= 0xFFFF)
        total = sum(counts.values())
        costs = {}
        if script in ("Japanese", "Chinese", "Korean"):
            for ch, n in counts.items():
                if n >= MIN_COUNT:
                    costs[ch] = -math.log((1 - UNSEEN_SHARE) * n / total)
        else:
            # Letters are rated by their lower-case form and how often letters are capitals,
            # so that a text in capitals reads like the same text in lower case.
            folded = collections.Counter()
            capitals = letters = 0
            for ch, n in counts.items():
                low, up = ch.lower(), ch.upper()
                if unicodedata.category(ch)[0] == "L" and len(low) == 1 and len(up) == 1 and low != up:
                    folded[low] += n
                    letters += n
                    capitals += n if ch != low else 0
                else:
                    folded[ch] += n
            share = min(max(capitals / max(letters, 1), CAPITALS_MIN), CAPITALS_MAX)
            for ch, n in folded.items():
                if n < MIN_COUNT:
                    continue
                base = -math.log((1 - UNSEEN_SHARE) * n / total)
                up = ch.upper()
                if unicodedata.category(ch)[0] == "L" and len(up) == 1 and up != ch and up.lower() == ch:
                    costs[ch] = base - math.log(1 - share)
                    costs[up] = base - math.log(share)
                else:
                    costs[ch] = base
        groups = collections.defaultdict(list)
        for ch, cost in sorted(costs.items(), key=lambda item: item[0]):  # by code point in a group
            groups[min(MAX_COST, round(cost * SCALE))].append(ch)
        ident = "model_" + lang
        lines = [f"const FrequencyGroup {ident}[] = {{"]
        for cost in sorted(groups):
            chars = groups[cost]
            for i in range(0, len(chars), 24):
                lines.append(f"    {{{cost}, {literal(chars[i:i + 24])}}},")
        lines.append("};")
        pair_ident = "none"
        if script not in ("Japanese", "Chinese", "Korean"):
            pair_ident = "pairs_" + lang
            lines.append(f"const PairGroup {pair_ident}[] = {{")
            pairs = pair_groups(text)
            for cost in sorted(pairs):
                chunk = sorted(pairs[cost])
                for i in range(0, len(chunk), 16):
                    lines.append(f"    {{{cost}, {literal(''.join(chunk[i:i + 16]))}}},")
            lines.append("};")
        blocks.append("\n".join(lines))
        models.append(f'    {{"{lang}", Script::{script}, {ident}, {pair_ident}}},')
    with open(out_path, "w", encoding="utf-8") as f:
        f.write("// Generated by bench/encoding_tables.py from Debian's translated manual pages and\n"
                "// message catalogues; regenerate rather than edit.\n"
                "// Each group: a cost (half-nats: -2 ln p of the character among the language's\n"
                "// non-ASCII characters) and the characters that have it. Each pair group: a cost\n"
                "// (-2 ln of how much likelier the two letters are together than apart, lower case,\n"
                "// ' ' for anything not a letter) and the pairs that have it.\n"
                '#include "EncodingFrequency.h"\n\n'
                "namespace EncodingFrequency {\n\nnamespace {\n\nconst std::span<const PairGroup> none;\n\n")
        f.write("\n\n".join(blocks))
        f.write("\n\nconst LanguageModel models[] = {\n" + "\n".join(models) + "\n};\n\n"
                "} // namespace\n\n"
                "std::span<const LanguageModel> languageModels()\n{\n    return models;\n}\n\n"
                "} // namespace EncodingFrequency\n")


if __name__ == "__main__":
    main()
