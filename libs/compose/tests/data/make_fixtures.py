#!/usr/bin/python3
"""Builds the fixture font of the compose tests (python3-fonttools).

Run from this folder: /usr/bin/python3 make_fixtures.py. The output is committed beside it, alone in
fonts/ so that the folder can serve as a document's font folder.

Fixture CJK Regular: 1000 units per em; two Hangul syllables, two kanji, one kana and the sesame
emphasis mark U+FE45, each 1 em wide; a space of a quarter em; no hyphen of any kind.
"""

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen


def box(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x1, y0))
    pen.lineTo((x1, y1))
    pen.lineTo((x0, y1))
    pen.closePath()
    return pen.glyph()


def main():
    cmap = {0x20: "space", 0xAC00: "uniAC00", 0xB098: "uniB098", 0x6F22: "uni6F22", 0x5B57: "uni5B57",
            0x3042: "uni3042", 0xFE45: "uniFE45"}
    order = [".notdef", "space"] + [g for g in cmap.values() if g != "space"]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    glyphs = {g: box(100, -100, 900, 800) for g in order}
    glyphs["space"] = TTGlyphPen(None).glyph()
    glyphs[".notdef"] = box(50, 0, 450, 700)
    glyphs["uniFE45"] = box(400, 300, 600, 500)
    fb.setupGlyf(glyphs)
    metrics = {g: (1000, 100) for g in order}
    metrics["space"] = (250, 0)
    metrics[".notdef"] = (500, 50)
    metrics["uniFE45"] = (1000, 400)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=880, descent=-120)
    fb.setupNameTable({"familyName": "Fixture CJK", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=880, sTypoDescender=-120, usWinAscent=880, usWinDescent=120, version=4)
    fb.setupPost()
    fb.save("fonts/FixtureCJK-Regular.ttf")


main()
