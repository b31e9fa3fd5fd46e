#!/usr/bin/python3
"""Makes the two embedded fonts of the canvas from Debian's fonts-inter.

    /usr/bin/python3 tools/make_fonts.py [OUTPUT_FOLDER]

Reads Inter-Medium.otf and Inter-SemiBold.otf (Inter 3.019, CFF outlines,
2816 units per em) and writes a subset of each into the folder (default
canvas/fonts): the 206 code points the plug-ins draw, kerning the only layout
feature, scaled to 2048 units per em, with the vertical metrics and family
names the canvas expects. The output depends only on the input files, so a
second run reproduces the committed bytes.
"""
import io
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTFont
from fontTools.ttLib.scaleUpem import scale_upem
from fontTools.ttLib.tables import otTables

SOURCE = "/usr/share/fonts/opentype/inter"
FONTS = [("Inter-Medium", "Inter Medium"), ("Inter-SemiBold", "Inter SemiBold")]

CODEPOINTS = (
    list(range(0x20, 0x7F))
    + [c for c in range(0xA0, 0x100) if c != 0xAD]
    + [0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026]
    + list(range(0x2190, 0x2194))
    + [0x21E7, 0x2212, 0x2318, 0x2325]
)
UNITS_PER_EM = 2048
ASCENDER = 1984
DESCENDER = -494  # scaling alone rounds -680 x 2048 / 2816 away from it


def wrap_pair_lookups_in_extensions(font):
    """Moves every pair-adjustment lookup (type 2) into an extension lookup
    (type 9), as larger fonts store it."""
    for lookup in font["GPOS"].table.LookupList.Lookup:
        if lookup.LookupType != 2:
            continue
        wrapped = []
        for sub in lookup.SubTable:
            ext = otTables.ExtensionPos()
            ext.Format = 1
            ext.ExtensionLookupType = 2
            ext.ExtSubTable = sub
            wrapped.append(ext)
        lookup.LookupType = 9
        lookup.SubTable = wrapped
        lookup.SubTableCount = len(wrapped)


def make(file_stem, family, folder):
    font = TTFont(os.path.join(SOURCE, file_stem + ".otf"), recalcTimestamp=False)
    options = subset.Options()
    options.layout_features = ["kern"]
    options.notdef_outline = True
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.recalc_timestamp = False
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=CODEPOINTS)
    subsetter.subset(font)

    scale_upem(font, UNITS_PER_EM)
    hhea = font["hhea"]
    hhea.ascent = ASCENDER
    hhea.descent = DESCENDER
    hhea.lineGap = 0
    wrap_pair_lookups_in_extensions(font)
    for record in font["name"].names:
        if record.nameID in (1, 4):
            record.string = family

    out = io.BytesIO()
    font.recalcTimestamp = False
    font.save(out)
    with open(os.path.join(folder, file_stem + ".otf"), "wb") as f:
        f.write(out.getvalue())


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "canvas", "fonts")
    os.makedirs(folder, exist_ok=True)
    for file_stem, family in FONTS:
        make(file_stem, family, folder)


if __name__ == "__main__":
    main()
