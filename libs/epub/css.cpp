// The stylesheet: one rule per paragraph style and per character style, with the classes the
// body markup uses, lengths in em of the body text size.
//
// Built by concatenation: the rules' braces are the stylesheet's own.

#include <cmath>
#include <cstdio>

#include "doc/document.h"
#include "doc/styles/styles.h"
#include "epub/body.h"
#include "epub/detail.h"
#include "json/utf8.h"

namespace brivane::epub {

namespace css {

// Three decimals; never "-0.000".
std::string num(double v) {
    // Infinity and NaN would print as words that are no CSS number, so they count as 0.
    if (!std::isfinite(v)) v = 0.0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    std::string out(buf);
    // A small negative value gets here by rounding: -0.0004 prints as "-0.000".
    if (out == "-0.000") out = "0.000";
    return out;
}

// A font family name inside a double-quoted CSS string: the quote and the backslash escaped,
// "<" and control characters as hexadecimal escapes, so that no name can end the string, the
// rule or a style element around it.
std::string family(std::string_view name) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : name) {
        // Compared as unsigned, the bytes of a UTF-8 sequence (0x80 and up) stay above the control
        // range and are copied unchanged; a signed char would make them negative and below 0x20.
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '<' || (u < 0x20 && c != '\t') || u == 0x7F) {
            out += '\\';
            // A leading zero digit is dropped, and the space after the digits ends the escape, so
            // that a letter or digit that follows is not read as part of it: "<b" becomes "\3C b",
            // and a line feed becomes "\A ".
            if (u >= 16) out += DIGITS[u >> 4];
            out += DIGITS[u & 15];
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// A reflowable page has no spine side, so the two spine alignments settle on a fixed one. The
// justified kinds differ in how the last line is set, which "justify" does not tell apart. The
// return after the switch answers a value that is no enumerator.
std::string_view align_word(doc::Align a) {
    switch (a) {
        case doc::Align::Left:
        case doc::Align::TowardsSpine: return "left";
        case doc::Align::Center: return "center";
        case doc::Align::Right:
        case doc::Align::AwayFromSpine: return "right";
        case doc::Align::LeftJustified:
        case doc::Align::CenterJustified:
        case doc::Align::RightJustified:
        case doc::Align::FullyJustified: return "justify";
    }
    return "left";
}

// Expects a resolved style, so the values are read without asking whether they are set. `base` is
// the divisor for lengths in points and must not be 0; `stylesheet` keeps it at 1 or more.
std::string paragraph_rule(const doc::Document& d, const doc::ResolvedPara& r, double base) {
    const doc::ParaProps& p = r.para;
    const doc::CharProps& c = r.chars;
    std::string out;
    out += "text-align: ";
    out += align_word(p.align);
    out += "; ";
    // The margin shorthand runs top, right, bottom, left, hence space before, right indent, space
    // after, left indent.
    out += "margin: " + num(p.spaceBefore / base) + "em " + num(p.rightIndent / base) + "em " +
           num(p.spaceAfter / base) + "em " + num(p.leftIndent / base) +
           "em; text-indent: " + num(p.firstLineIndent / base) + "em; line-height: ";
    // Line height is written without a unit, as a multiple of the font size: 14.4 pt leading on 12
    // pt text gives 1.200. A size below 1 counts as 1, which keeps the division from blowing up.
    // Automatic leading is already such a multiple.
    if (c.leading.kind == doc::Leading::Kind::Points) out += num(c.leading.value / (c.size >= 1.0 ? c.size : 1.0));
    else out += num(p.autoLeading);
    out += "; ";
    out += p.hyphenate ? "hyphens: auto; -webkit-hyphens: auto; " : "hyphens: manual; ";
    out += "font-family: \"" + family(c.fontFamily) + "\", serif; ";
    const std::string style = json::utf8::ascii_lower(c.fontStyle);
    // "semibold" contains "bold", so it has to be tested first. Italic is tested apart from
    // weight, so "Bold Italic" gets both declarations.
    if (style.find("semibold") != std::string::npos) out += "font-weight: 600; ";
    else if (style.find("bold") != std::string::npos) out += "font-weight: bold; ";
    if (style.find("italic") != std::string::npos) out += "font-style: italic; ";
    out += "font-size: " + num(c.size / base) + "em; ";
    // Tracking counts thousandths of an em: 50 gives 0.050em.
    if (c.tracking != 0.0) out += "letter-spacing: " + num(c.tracking / 1000.0) + "em; ";
    if (c.capitalization == doc::Capitalization::SmallCaps ||
        c.capitalization == doc::Capitalization::OpenTypeAllSmallCaps)
        out += "font-variant: small-caps; ";
    else if (c.capitalization == doc::Capitalization::AllCaps) out += "text-transform: uppercase; ";
    if (c.underline) out += "text-decoration: underline; ";
    if (c.strikethrough) out += "text-decoration: line-through; ";
    // A swatch that does not resolve writes no colour, and the text keeps the inherited one.
    if (auto hex = detail::swatch_hex(d, c.fill, c.fillTint)) out += "color: " + *hex + "; ";
    return out;
}

// Unlike a paragraph rule this works on optional attributes: one that is absent writes nothing, so
// the span inherits it from the paragraph around it. With none set the rule's body is empty.
std::string character_rule(const doc::Document& d, const doc::CharAttrs& c, double base) {
    std::string out;
    if (c.fontStyle) {
        const std::string style = json::utf8::ascii_lower(*c.fontStyle);
        if (style.find("bold") != std::string::npos) out += "font-weight: bold; ";
        if (style.find("italic") != std::string::npos) out += "font-style: italic; ";
    }
    if (c.fill) {
        // A fill without a tint of its own is taken at full strength, 1.0.
        if (auto hex = detail::swatch_hex(d, *c.fill, c.fillTint.value_or(1.0f))) out += "color: " + *hex + "; ";
    }
    if (c.size) out += "font-size: " + num(*c.size / base) + "em; ";
    return out;
}

}  // namespace css

std::string stylesheet(const doc::Document& document) {
    const doc::Styles& styles = *document.styles;
    // Headings lose the reader's built-in size, weight and margins here, so that the class rules
    // below decide how they look.
    std::string out =
        "body { margin: 0 5%; font-size: 1em; }\nfigure { margin: 1em 0; text-align: center; }\nfigure img { "
        "max-width: 100%; }\nh1, h2, h3, h4, h5, h6 { font-size: inherit; font-weight: inherit; margin: 0; }\n";
    // The basic paragraph's size stands for 1em: with 12 pt as the base, an 18 pt style gets
    // font-size 1.500em. A size below 1 is replaced by 1, since everything is divided by it.
    const double size = styles.resolve_para_style(doc::BASIC_PARAGRAPH).chars.size;
    const double base = size >= 1.0 ? size : 1.0;
    const ClassMap paras = para_classes(styles.paragraph);
    const ClassMap chars = char_classes(styles.character);
    for (const doc::ParagraphStyle& s : styles.paragraph) {
        if (s.name == doc::NO_PARAGRAPH_STYLE) continue;
        // The rule reaches every element the style's paragraphs are written as: a heading of
        // its export tag or of its contents level, a list item.
        const std::string& klass = paras.at(s.name);
        const doc::ResolvedPara resolved = styles.resolve_para_style(s.name);
        std::string selector = "p." + klass;
        // A valid export tag wins over the level from the table of contents, which is asked for
        // only without one. A style of class "title" exported as "h2" gets "p.title, h2.title";
        // "p" is in the selector already, and "li" is added below, where list styles need it too.
        const doc::ExportTag* tag = styles.export_tag(s.name, false);
        if (tag && is_tag(tag->tag, false) && tag->tag != "p" && tag->tag != "figcaption" && tag->tag != "li")
            selector += ", " + tag->tag + "." + klass;
        else if (const std::optional<int> level = detail::toc_level(document, s.name); level && !(tag && is_tag(tag->tag, false)))
            selector += ", h" + std::to_string(*level) + "." + klass;
        if (resolved.para.listType != doc::ListType::None || (tag && tag->tag == "li")) selector += ", li." + klass;
        out += selector + " { " + css::paragraph_rule(document, resolved, base) + "}\n";
    }
    for (const doc::CharacterStyle& s : styles.character) {
        if (s.name == doc::NO_CHARACTER_STYLE) continue;
        out += "span." + chars.at(s.name) + " { " + css::character_rule(document, s.chars, base) + "}\n";
    }
    return out;
}

}  // namespace brivane::epub
