"""Checks an IDML package written by the exporter: every part referred to by an idPkg `src` is
present, every `Self` is unique across the package, and every reference attribute names a
present `Self` or "n". Prints one line per fault; exits 1 when there is any."""
import sys
import zipfile
import xml.etree.ElementTree as ET

# Attributes whose value is the `Self` of another element.
REFERENCES = {
    "AppliedParagraphStyle", "AppliedCharacterStyle", "NextStyle", "AppliedObjectStyle",
    "FillColor", "StrokeColor", "GapColor", "ItemLayer", "AppliedMaster", "ParentStory",
    "PreviousTextFrame", "NextTextFrame", "BaseColor", "SwatchItemRef", "StrokeType",
    "HeaderRegionCellStyle", "BodyRegionCellStyle", "FooterRegionCellStyle",
    "LeftColumnRegionCellStyle", "RightColumnRegionCellStyle", "AppliedCellStyle",
    "AppliedTableStyle", "ReferencedTopic", "Source", "AppliedFormat", "ActiveLayer",
}
# Built-in resources a package may name without defining them.
BUILT_IN_PREFIXES = ("StrokeStyle/$ID/",)
# With --bare-styles (a document without paragraph styles): the fixed "[None]" cell style and the
# built-in "[Basic Text Frame]" object style, which the styles part always writes, name these.
BARE_STYLE_REFS = {"ParagraphStyle/$ID/[No paragraph style]", "ParagraphStyle/$ID/NormalParagraphStyle"}


def main(path, bare_styles):
    faults = []
    selves = {}
    refs = []
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        if not names or names[0] != "mimetype":
            faults.append("mimetype is not the first entry")
        for name in names:
            if not name.endswith(".xml"):
                continue
            root = ET.fromstring(z.read(name))
            for e in root.iter():
                src = e.get("src")
                if e.tag.startswith("idPkg:") and src is not None and src not in names:
                    faults.append(f"{name}: {e.tag} names missing part {src}")
                self_ = e.get("Self")
                if self_ is not None:
                    if self_ in selves:
                        faults.append(f"{name}: Self {self_!r} also in {selves[self_]}")
                    selves[self_] = name
                for key, value in e.attrib.items():
                    if key in REFERENCES:
                        refs.append((name, e.tag, key, value))
                if e.tag == "BasedOn" and e.get("type") == "object":
                    refs.append((name, e.tag, "BasedOn", e.text or ""))
    for name, tag, key, value in refs:
        if value in ("n", "") or value in selves or value.startswith(BUILT_IN_PREFIXES):
            continue
        if bare_styles and value in BARE_STYLE_REFS:
            continue
        faults.append(f"{name}: {tag} {key}={value!r} names nothing")
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[-1], "--bare-styles" in sys.argv[1:-1]))
