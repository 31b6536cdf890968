#!/usr/bin/python3
"""Builds the small fixture fonts of the fonts tests (python3-fonttools).

Run from this folder: /usr/bin/python3 make_fixtures.py. The outputs are committed beside it.
"""

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables import otTables
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4
from fontTools.ttLib.tables.TupleVariation import TupleVariation
from fontTools.ttLib.tables._n_a_m_e import NameRecord

GLYPHS = [".notdef", "space", "A", "l", "acutecomb", "f_i", "smile", "B"]


def tt_glyphs():
    def empty():
        return TTGlyphPen(None).glyph()

    def triangle():
        pen = TTGlyphPen(None)
        pen.moveTo((0, 0))
        pen.lineTo((500, 0))
        pen.lineTo((250, 700))
        pen.closePath()
        return pen.glyph()

    def tall_l():
        pen = TTGlyphPen(None)
        pen.moveTo((100, 0))
        pen.lineTo((200, 0))
        pen.lineTo((200, 750))
        pen.lineTo((100, 750))
        pen.closePath()
        return pen.glyph()

    def round_b():
        # A quadratic contour: on, off, on, off points.
        pen = TTGlyphPen(None)
        pen.moveTo((0, 0))
        pen.qCurveTo((300, 0), (300, 300))
        pen.qCurveTo((300, 600), (0, 600))
        pen.closePath()
        return pen.glyph()

    return {
        ".notdef": empty(), "space": empty(), "A": triangle(), "l": tall_l(),
        "acutecomb": triangle(), "f_i": tall_l(), "smile": triangle(), "B": round_b(),
    }


# Advances: the last two glyphs share one so that hmtx has fewer long metrics than glyphs.
METRICS = {".notdef": (500, 0), "space": (250, 0), "A": (600, 0), "l": (300, 100),
           "acutecomb": (0, 0), "f_i": (550, 0), "smile": (700, 0), "B": (700, 0)}


def base_font(family, style, cmap, fs_type=0, typographic=False):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(GLYPHS)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(tt_glyphs())
    fb.setupHorizontalMetrics(METRICS)
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    names = {"familyName": family, "styleName": style}
    if typographic:
        names["typographicFamily"] = family + " Typo"
        names["typographicSubfamily"] = style + " Typo"
    fb.setupNameTable(names)
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200,
                sCapHeight=700, sxHeight=500, fsType=fs_type, version=4)
    fb.setupPost()
    return fb


def basic():
    cmap = {0x20: "space", 0x41: "A", 0x6C: "l", 0x301: "acutecomb", 0x42: ".notdef",
            0x1F600: "smile", 0x62: "B"}
    fb = base_font("Fixture Sans", "Book", cmap, fs_type=0x0002)
    fb.addOpenTypeFeatures("""
        table GDEF {
          GlyphClassDef [A l space B], [f_i], [acutecomb], [smile];
        } GDEF;
    """)
    fb.save("basic.ttf")


def symbol():
    fb = base_font("Fixture Symbol", "Regular", {0xF041: "A", 0xF06C: "l"})
    sub = cmap_format_4(4)
    sub.platformID, sub.platEncID, sub.language = 3, 0, 0
    sub.cmap = {0xF041: "A", 0xF06C: "l", 0x20: "space"}
    fb.font["cmap"].tables = [sub]
    fb.save("symbol.ttf")


def set_names(fb, records):
    """Replaces the name table with (nameID, platform, encoding, language, text) records."""
    table = fb.font["name"]
    table.names = []
    for name_id, plat, enc, lang, text in records:
        rec = NameRecord()
        rec.nameID, rec.platformID, rec.platEncID, rec.langID = name_id, plat, enc, lang
        rec.string = text.encode("mac_roman" if plat == 1 else "utf-16-be")
        table.names.append(rec)


def names():
    cmap = {0x41: "A"}
    # Typographic family in three languages, en-US not first.
    fb = base_font("X", "Regular", cmap)
    set_names(fb, [(1, 3, 1, 0x409, "Plain Family"), (2, 3, 1, 0x409, "Bold"),
                   (16, 3, 1, 0x40C, "Famille"), (16, 3, 1, 0x809, "Family GB"),
                   (16, 3, 1, 0x409, "Family US"), (17, 3, 1, 0x409, "")])
    fb.save("names_en_us.ttf")
    # No en-US entry: an English one wins over the first.
    fb = base_font("X", "Regular", cmap)
    set_names(fb, [(1, 3, 1, 0x40C, "Famille"), (1, 3, 1, 0x809, "Family GB"),
                   (2, 3, 1, 0x40C, "Gras")])
    fb.save("names_en.ttf")
    # Family from ID 1 only and no style name at all.
    fb = base_font("X", "Regular", cmap)
    set_names(fb, [(1, 3, 1, 0x409, "Only One")])
    fb.save("names_no_style.ttf")
    # Macintosh Roman entries only.
    fb = base_font("X", "Regular", cmap)
    set_names(fb, [(1, 1, 0, 0, "Caf\u00e9 Mac"), (2, 1, 0, 0, "Italic")])
    fb.save("names_mac.ttf")
    # No family name.
    fb = base_font("X", "Regular", cmap)
    set_names(fb, [(2, 3, 1, 0x409, "Regular")])
    fb.save("names_no_family.ttf")


def variable():
    fb = base_font("Fixture Var", "Regular", {0x41: "A", 0x6C: "l"})
    fb.setupFvar(
        [("wght", 100, 400, 900, "Weight"), ("wdth", 50, 100, 100, "Width")],
        [{"location": {"wght": 300, "wdth": 100}, "stylename": "Light"},
         {"location": {"wght": 700, "wdth": 100}, "stylename": "Bold"},
         {"location": {"wght": 800, "wdth": 100}, "stylename": "bold"},
         {"location": {"wght": 900, "wdth": 100}, "stylename": "Unnamed"},
         {"location": {"wght": 600, "wdth": 75}, "stylename": "Condensed SemiBold"}])
    name = fb.font["name"]
    empty_id = 280
    name.setName("", empty_id, 3, 1, 0x409)
    fb.font["fvar"].instances[3].subfamilyNameID = empty_id
    # At wght 900 the triangle's apex moves up by 100 and the advance grows by 100 (through the
    # right phantom point: the font has no HVAR).
    deltas = [(0, 0), (0, 0), (0, 100), (0, 0), (100, 0), (0, 0), (0, 0)]
    fb.setupGvar({"A": [TupleVariation({"wght": (0, 1.0, 1.0)}, deltas)]})
    fb.save("variable.ttf")


def cff():
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder([".notdef", "O"])
    fb.setupCharacterMap({0x4F: "O"})
    charstrings = {}
    pen = T2CharStringPen(500, None)
    charstrings[".notdef"] = pen.getCharString()
    pen = T2CharStringPen(600, None)
    pen.moveTo((300, 0))
    pen.curveTo((465, 0), (600, 135), (600, 350))
    pen.curveTo((600, 565), (465, 700), (300, 700))
    pen.curveTo((135, 700), (0, 565), (0, 350))
    pen.curveTo((0, 135), (135, 0), (300, 0))
    pen.closePath()
    charstrings["O"] = pen.getCharString()
    fb.setupCFF("FixtureCff-Regular", {"FullName": "Fixture Cff"}, charstrings, {})
    fb.setupHorizontalMetrics({".notdef": (500, 0), "O": (600, 0)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Fixture Cff", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200,
                version=1)
    fb.setupPost()
    fb.save("cff.otf")


def no_os2():
    fb = base_font("Fixture NoOS2", "Regular", {0x41: "A"})
    fb.font["head"].macStyle = 0x3
    del fb.font["OS/2"]
    fb.save("no_os2.ttf")


def group_fonts():
    """Script-group cases: coverage alone, localised names, Macintosh language records."""
    def no_pages(fb):
        fb.font["OS/2"].ulCodePageRange1 = 0
        fb.font["OS/2"].ulCodePageRange2 = 0

    fb = base_font("Fixture Han", "Regular", {0x41: "A", 0x4E00: "l"})
    no_pages(fb)
    fb.save("group_han.ttf")
    fb = base_font("Fixture Kana Hangul", "Regular", {0x3042: "A", 0xAC00: "l", 0x4E00: "B"})
    no_pages(fb)
    fb.save("group_kana_hangul.ttf")
    # Code pages without bits 17 to 21: Other, whatever the coverage.
    fb = base_font("Fixture Latin Pages", "Regular", {0x4E00: "A"})
    fb.font["OS/2"].ulCodePageRange1 = 1
    fb.font["OS/2"].ulCodePageRange2 = 0
    fb.save("group_latin_pages.ttf")
    # A Japanese typographic family equal to the family: no localised name, although the
    # Japanese ID 1 record differs.
    fb = base_font("X", "Regular", {0x41: "A"})
    set_names(fb, [(1, 3, 1, 0x409, "Fixture JA"), (2, 3, 1, 0x409, "Regular"),
                   (16, 3, 1, 0x411, "Fixture JA"), (1, 3, 1, 0x411, "\u30d5\u30a3\u30af\u30b9")])
    fb.save("group_ja_same.ttf")
    # A localised name of only spaces is passed over for the next Japanese record.
    fb = base_font("X", "Regular", {0x41: "A"})
    set_names(fb, [(1, 3, 1, 0x409, "Fixture Mincho"), (2, 3, 1, 0x409, "Regular"),
                   (16, 3, 1, 0x409, "Fixture Mincho"), (16, 3, 1, 0x411, "   "), (1, 3, 1, 0x411, " \u660e\u671d\u4f53 ")])
    fb.save("group_ja_spaces.ttf")
    # The only CJK-language family record is a Macintosh one (language 11, Japanese).
    fb = base_font("X", "Regular", {0x41: "A"})
    set_names(fb, [(1, 3, 1, 0x409, "Fixture Mac JA"), (2, 3, 1, 0x409, "Regular"),
                   (1, 1, 0, 11, "MacJA")])
    fb.save("group_mac_ja.ttf")


VERTICAL_GLYPHS = GLYPHS + ["g8", "g9", "g10", "g11"]


def vertical_font(family, base_fea=None, vorg=False, typo=(800, -200)):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(VERTICAL_GLYPHS)
    fb.setupCharacterMap({0x20: "space", 0x41: "A", 0x6C: "l", 0x42: "B", 0x4E00: "g10"})
    glyphs = tt_glyphs()
    for g in ["g8", "g9", "g10", "g11"]:
        glyphs[g] = glyphs["A"]
    fb.setupGlyf(glyphs)
    metrics = dict(METRICS)
    for g in ["g8", "g9", "g10", "g11"]:
        metrics[g] = (1001, 0)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=typo[0], sTypoDescender=typo[1], usWinAscent=800, usWinDescent=200,
                version=4)
    fb.setupPost()
    if base_fea:
        fb.addOpenTypeFeatures(base_fea)
    return fb


def vertical():
    # Long vertical metrics for glyphs 0 to 3, the rest sharing glyph 3's advance.
    advances = [1000, 900, 800, 700] + [700] * 8
    vmtx = {g: (advances[i], 100 + 10 * i) for i, g in enumerate(VERTICAL_GLYPHS)}
    vmtx["A"] = (800, 180)  # the triangle's yMax is 700: origin 880
    for name, vorg in [("vert_vorg.ttf", True), ("vert_tsb.ttf", False)]:
        fb = vertical_font("Fixture Vertical")
        fb.setupVerticalHeader(ascent=880, descent=-120)
        fb.setupVerticalMetrics(vmtx)
        if vorg:
            table = newTable("VORG")
            table.majorVersion, table.minorVersion = 1, 0
            table.defaultVertOriginY = 880
            table.VOriginRecords = {"g8": 900}  # glyph 8
            fb.font["VORG"] = table
        fb.save(name)
    bases = {
        "base_hani.ttf": "HorizAxis.BaseTagList ideo idtp;\n"
                         "HorizAxis.BaseScriptList latn ideo -100 900, hani ideo -120 880;",
        "base_ideo_only.ttf": "HorizAxis.BaseTagList ideo;\n"
                              "HorizAxis.BaseScriptList hani ideo -100;",
        "base_hani_flat.ttf": "HorizAxis.BaseTagList ideo idtp;\n"
                              "HorizAxis.BaseScriptList hani ideo 880 880, kana ideo -120 880;",
        "base_romn.ttf": "HorizAxis.BaseTagList romn;\n"
                         "HorizAxis.BaseScriptList hani romn 0;",
    }
    for name, fea in bases.items():
        vertical_font("Fixture Base", "table BASE {\n" + fea + "\n} BASE;\n").save(name)
    vertical_font("Fixture Typo", typo=(1000, -300)).save("typo_tall.ttf")


def chain_fonts():
    """Fonts that claim families of the fallback chains, served from a temporary catalogue."""
    for family, style, weight, cmap in [
        ("Noto Sans CJK JP", "Regular", 400, {0x3042: "A", 0x4E00: "l"}),
        ("Noto Sans CJK JP", "Light", 300, {0x3042: "A", 0x4E00: "l"}),
        ("Noto Sans CJK KR", "Regular", 400, {0xAC00: "A"}),
        ("DejaVu Sans", "Regular", 400, {0x2603: "A"}),
        ("Fixture Symbols", "Regular", 400, {0x2604: "A"}),
    ]:
        fb = base_font(family, style, cmap)
        fb.font["OS/2"].usWeightClass = weight
        fb.save("chain_" + family.replace(" ", "") + "-" + style + ".ttf")


def installed_inter():
    """A system copy of a compiled-in family with one style the program lacks."""
    fb = base_font("Inter", "Black", {0x41: "A"})
    fb.font["OS/2"].usWeightClass = 900
    fb.save("inter_black.ttf")


if __name__ == "__main__":
    group_fonts()
    vertical()
    chain_fonts()
    installed_inter()
    basic()
    symbol()
    names()
    variable()
    cff()
    no_os2()
