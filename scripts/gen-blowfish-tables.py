#!/usr/bin/env python3
"""Writes client/foundation/BlowfishTables.cpp: the initial Blowfish P-array and S-boxes.

Blowfish starts from the fractional part of pi in hexadecimal: the first 18 32-bit words
fill the P-array, the next 4 x 256 words the S-boxes in order (Schneier, "Description of
a New Variable-Length Key, 64-Bit Block Cipher (Blowfish)", 1993). The digits are
computed here rather than typed, so no table can carry a typing error.

Pi comes from Machin's formula, pi = 16 atan(1/5) - 4 atan(1/239), in fixed point on
Python integers. It is computed at two working precisions; the script refuses to write
the file unless both agree on every digit it emits, which rules out rounding at the tail.

Usage: scripts/gen-blowfish-tables.py [output path]
(default: client/foundation/BlowfishTables.cpp beside this script's repository)
"""

import pathlib
import sys

P_WORDS = 18
S_BOXES = 4
S_WORDS = 256
TOTAL_WORDS = P_WORDS + S_BOXES * S_WORDS
FRACTION_BITS = TOTAL_WORDS * 32


def atan_inverse(x: int, one: int) -> int:
    """atan(1/x) scaled by `one`, by its alternating Taylor series."""
    x_squared = x * x
    power = one // x  # one / x^(2k+1)
    total = power
    k = 1
    while power:
        power //= x_squared
        term = power // (2 * k + 1)
        total = total - term if k % 2 else total + term
        k += 1
    return total


def pi_fraction_bits(guard_bits: int) -> int:
    """The first FRACTION_BITS bits of pi's fractional part, as one integer."""
    scale_bits = FRACTION_BITS + guard_bits
    one = 1 << scale_bits
    pi = 16 * atan_inverse(5, one) - 4 * atan_inverse(239, one)
    fraction = pi - (3 << scale_bits)
    return fraction >> guard_bits


def pi_words() -> list:
    bits = pi_fraction_bits(64)
    if bits != pi_fraction_bits(160):
        sys.exit("pi digits are not stable across precisions; raise the guard bits")
    return [(bits >> (FRACTION_BITS - 32 * (i + 1))) & 0xFFFFFFFF for i in range(TOTAL_WORDS)]


def format_words(words: list, indent: str) -> str:
    lines = []
    for start in range(0, len(words), 6):
        chunk = words[start:start + 6]
        lines.append(indent + " ".join(f"0x{word:08x}," for word in chunk))
    return "\n".join(lines)


def render(words: list) -> str:
    p_array = words[:P_WORDS]
    boxes = [words[P_WORDS + box * S_WORDS:P_WORDS + (box + 1) * S_WORDS] for box in range(S_BOXES)]
    parts = [
        "// GENERATED FILE - do not edit. Regenerate with:",
        "//   python3 scripts/gen-blowfish-tables.py",
        "//",
        "// The initial Blowfish P-array and S-boxes: the hexadecimal digits of pi's fractional",
        "// part, computed by the script.",
        "",
        '#include "client/foundation/Blowfish.h"',
        "",
        "namespace qst {",
        "",
        "// clang-format off",
        "const std::uint32_t CBlowfish::kInitialP[CBlowfish::kRounds + 2] = {",
        format_words(p_array, "    "),
        "};",
        "",
        "const std::uint32_t CBlowfish::kInitialS[4][256] = {",
    ]
    for box in boxes:
        parts.append("    {")
        parts.append(format_words(box, "        "))
        parts.append("    },")
    parts += [
        "};",
        "// clang-format on",
        "",
        "}  // namespace qst",
        "",
    ]
    return "\n".join(parts)


def main() -> None:
    default = pathlib.Path(__file__).resolve().parent.parent / "client/foundation/BlowfishTables.cpp"
    output = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else default
    output.write_text(render(pi_words()))


if __name__ == "__main__":
    main()
