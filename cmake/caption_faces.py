#!/usr/bin/env python3
"""Cuts the glyphs of the window's Chinese captions out of the system's CJK collection.

    caption_faces.py COLLECTION GLYPH_FILE OUT_DIR REGION...

For each region (JP, SC, ...) the Regular face "Noto Sans CJK <REGION>" of COLLECTION is
copied with only the glyphs of the characters in GLYPH_FILE (UTF-8; lines starting with '#'
are comments), its outlines, hints, metrics and layout tables as they are, and written as
OUT_DIR/captions-<REGION>.otf under the family name "TQ710 Captions <REGION>": a name of its
own, so that fontconfig never takes the copy for the face it came from. The copy keeps the
face's copyright, trademark and licence records (SIL Open Font License 1.1).
"""

import sys

from fontTools import subset
from fontTools.ttLib import TTCollection, TTFont

FAMILY = "TQ710 Captions"


def face_index(collection, family):
    for index, font in enumerate(TTCollection(collection, lazy=True).fonts):
        names = font["name"]
        face_family = names.getDebugName(16) or names.getDebugName(1)
        style = names.getDebugName(17) or names.getDebugName(2)
        if face_family == family and style == "Regular":
            return index
    raise SystemExit(f"{collection} has no Regular face of {family}")


def caption_text(glyph_file):
    with open(glyph_file, encoding="utf-8") as f:
        lines = [line.rstrip("\n") for line in f if not line.startswith("#")]
    return "".join(lines)


def cut(collection, region, text, out):
    font = TTFont(collection, fontNumber=face_index(collection, f"Noto Sans CJK {region}"))
    # The copy draws exactly as the face does: hints, every layout feature and the outline
    # of .notdef stay; the timestamp of the face stays too, so that a build is repeatable.
    options = subset.Options()
    options.layout_features = ["*"]
    options.hinting = True
    options.notdef_outline = True
    options.name_IDs = [0, 7, 13, 14]  # copyright, trademark, licence and its address
    options.drop_tables += ["BASE"]  # the subsetter cannot cut it; Qt reads no baselines
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=text)
    subsetter.subset(font)

    family = f"{FAMILY} {region}"
    names = font["name"]
    kept = [
        (record.nameID, record.toUnicode())
        for record in names.names
        if record.nameID in (0, 7, 13, 14) and record.platformID == 3 and record.langID == 0x409
    ]
    names.names = []
    for name_id, value in kept + [
        (1, family),
        (2, "Regular"),
        (3, f"{family} Regular"),
        (4, f"{family} Regular"),
        (6, f"{FAMILY.replace(' ', '')}{region}-Regular"),
    ]:
        names.setName(value, name_id, 3, 1, 0x409)
    font.recalcTimestamp = False
    font.save(out)


def main(argv):
    if len(argv) < 5:
        raise SystemExit(__doc__)
    collection, glyph_file, out_dir = argv[1:4]
    text = caption_text(glyph_file)
    for region in argv[4:]:
        cut(collection, region, text, f"{out_dir}/captions-{region}.otf")


if __name__ == "__main__":
    main(sys.argv)
