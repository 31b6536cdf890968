// Reading an IDML package: the zip entries under their bounds, the mimetype, the designmap and
// the parts it names spliced into one element list, the import, and the document check.

#include "idml/import_package.h"

#include <fstream>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "doc/document.h"
#include "idml/import.h"
#include "json/utf8.h"

namespace brivane::idml::import_ {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view MIMETYPE = "application/vnd.adobe.indesign-idml-package";
constexpr std::string_view DESIGNMAP = "designmap.xml";

// Both separators are tested, since an archive may have been written with either.
bool is_folder(std::string_view name) { return name.ends_with('/') || name.ends_with('\\'); }

// A bound of the archive passed: the package is refused as a whole. Any other failure to read
// an entry names the entry.
IdmlError read_failure(const pkg::ZipError& e, const std::string& name) {
    if (e.kind() == pkg::ZipError::Kind::TooLarge) return IdmlError::not_package(e.reason());
    return IdmlError::bad_part(name, e.reason());
}

// The element children of a parsed root, moved out.
void take_elements(xml::El& root, std::vector<El>& out) {
    // Text and other nodes between the elements are left behind. The root keeps moved-from
    // elements afterwards, so its children must not be read again.
    for (Node& n : root.children)
        if (auto* e = std::get_if<El>(&n.value)) out.push_back(std::move(*e));
}

}  // namespace

// Failures are reported in a fixed order: the archive itself, unreadable entries in archive order,
// the mimetype, a missing or malformed designmap, its root, the parts in designmap order, then the
// import and the document check. The warnings list is touched only on success.
std::expected<doc::Document, IdmlError> import_idml_with(std::span<const std::uint8_t> bytes,
                                                         const LinkedFileReader& reader, const pkg::Limits& zip_limits,
                                                         const pkg::xml::Limits& xml_limits,
                                                         std::vector<pkg::Warning>* warnings) {
    auto archive = pkg::ZipReader::open(bytes, zip_limits);
    if (!archive) return std::unexpected(IdmlError::not_package(archive.error().reason()));
    const std::vector<pkg::ZipEntry>& entries = archive->entries();

    // The designmap first, so that only the parts it names are kept while every entry is read.
    xml::NodeBudget budget;
    std::optional<std::size_t> designmap_index = archive->find(DESIGNMAP);
    std::optional<pkg::ZipResult<std::string>> designmap_bytes;
    std::optional<std::expected<El, pkg::Warning>> designmap;
    std::unordered_set<std::string> wanted;
    // The designmap is read and parsed ahead of its turn, but a failure of either step is only
    // stored here. The code below reports it, so that a damaged entry earlier in the archive or a
    // wrong mimetype is named first.
    if (designmap_index) {
        designmap_bytes = archive->read(*designmap_index);
        if (*designmap_bytes) {
            designmap = xml::parse_told(**designmap_bytes, xml_limits, budget);
            // The text has served its purpose once parsed; the emptied result still counts as a
            // success when the loop below tests it.
            designmap_bytes->value().clear();
            if (*designmap)
                for (const Node& n : (*designmap)->children)
                    if (const auto* e = std::get_if<El>(&n.value); e && e->name.starts_with("idPkg:"))
                        if (const auto src = e->get("src")) wanted.emplace(*src);
        }
    }

    // Every entry is read, so a damaged one fails the package; only the named ones are kept.
    std::unordered_map<std::string, std::string> parts;
    std::optional<std::string> mimetype;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& name = entries[i].name;
        if (is_folder(name)) continue;
        // When there is no designmap the optional is empty and compares unequal to every index, so
        // no entry is passed over here.
        if (i == designmap_index) {
            if (!*designmap_bytes) return std::unexpected(read_failure(designmap_bytes->error(), name));
            continue;
        }
        // The bytes of an entry that nobody names are dropped at the end of this pass, so they
        // take up memory one entry at a time.
        auto data = archive->read(i);
        if (!data) return std::unexpected(read_failure(data.error(), name));
        // The mimetype is tested first, so it does not land among the parts even if the designmap
        // names it.
        if (name == "mimetype") mimetype = std::move(*data);
        else if (wanted.contains(name)) parts.insert_or_assign(name, std::move(*data));
    }

    // A package without a mimetype entry is accepted; one that has it must match after trimming.
    // The repaired copy has to outlive the trimmed view, which points into it.
    if (mimetype) {
        const std::string text = json::utf8::repair(*mimetype);
        const std::string_view trimmed = json::utf8::trim(text);
        if (trimmed != MIMETYPE)
            return std::unexpected(IdmlError::not_package(pkg::warning("unexpected mimetype `{}`", trimmed)));
    }
    if (!designmap) return std::unexpected(IdmlError::not_package("missing designmap.xml"));
    if (!*designmap) return std::unexpected(IdmlError::bad_part(std::string(DESIGNMAP), designmap->error()));
    // This is a reference into the parsed designmap, whose elements are moved out below while its
    // attributes are still needed by finish, so the designmap must stay alive until then.
    El& root = **designmap;
    if (root.local() != "Document")
        return std::unexpected(IdmlError::not_package(pkg::warning("designmap root is <{}>", root.name)));

    // The element list: each part's elements where its reference stood.
    std::vector<El> elements;
    // The order matters to the importer, which numbers layers and takes the first index as it
    // meets them. With a layer, a reference to a part of two stories and another layer, the list
    // holds layer, story, story, layer.
    for (Node& n : root.children) {
        auto* e = std::get_if<El>(&n.value);
        if (!e) continue;
        if (!e->name.starts_with("idPkg:")) {
            elements.push_back(std::move(*e));
            continue;
        }
        const auto src = e->get("src");
        // A reference without a src, or to a part the archive does not hold, adds nothing and is
        // no error; a part that is there but does not parse fails the import.
        if (!src) continue;
        const auto part = parts.find(std::string(*src));
        if (part == parts.end()) continue;
        auto tree = xml::parse_told(part->second, xml_limits, budget);
        if (!tree) return std::unexpected(IdmlError::bad_part(std::string(*src), tree.error()));
        take_elements(*tree, elements);
    }
    parts.clear();

    Importer importer = Importer::new_(reader);
    importer.run(elements);
    // Copied before finish is called, because that call consumes the importer.
    const std::vector<pkg::Warning> notices = importer.warnings();
    auto document = std::move(importer).finish(root.attrs);
    if (!document) return std::unexpected(document.error());
    if (auto checked = document->check(); !checked)
        return std::unexpected(IdmlError::invalid(checked.error().message()));
    if (warnings) warnings->insert(warnings->end(), notices.begin(), notices.end());
    return document;
}

std::optional<std::shared_ptr<const std::vector<std::uint8_t>>> read_linked_file(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec) || ec) return std::nullopt;
    // The size serves to refuse a large file early and to reserve memory; the loop below enforces
    // the bound again on what is really read.
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size > MAX_LINKED_FILE_BYTES) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(size));
    // Read to the end, within the bound, in case the file grew since its size was taken.
    char buffer[1 << 16];
    while (in) {
        in.read(buffer, sizeof buffer);
        // The last read usually comes up short and sets the fail state, yet its bytes are still
        // appended before the loop ends: 100000 bytes arrive as 65536 and then 34464.
        const auto got = static_cast<std::size_t>(in.gcount());
        if (bytes.size() + got > MAX_LINKED_FILE_BYTES) return std::nullopt;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    // Only a real read error is tested, since reaching the end also sets the fail bit and testing
    // that would refuse every file.
    if (in.bad()) return std::nullopt;
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

std::optional<std::shared_ptr<const std::vector<std::uint8_t>>> default_reader(std::string_view path) {
    const fs::path p(path);
    if (path.empty() || !p.is_absolute()) return std::nullopt;
    return read_linked_file(p);
}

std::optional<fs::path> find_linked_file(std::string_view link, const fs::path& document) {
    if (link.empty()) return std::nullopt;
    const auto regular = [](const fs::path& p) {
        std::error_code ec;
        return fs::is_regular_file(p, ec) && !ec;
    };
    const fs::path p(link);
    // A bare file name has an empty parent path and so counts as having no folder.
    const fs::path folder = document.parent_path();
    // For a document /work/book.idml, the link /old/a.tif is looked for at /old/a.tif, /work/a.tif
    // and /work/Links/a.tif; the link img/a.tif at /work/img/a.tif and then at the same last two
    // places.
    if (p.is_absolute()) {
        if (regular(p)) return p;
    } else if (!folder.empty() && regular(folder / p)) {
        return folder / p;
    }
    // Without a folder the candidates below would be relative and resolve against the working
    // directory. A link that ends in a separator has no file name to look for.
    if (folder.empty() || !p.has_filename()) return std::nullopt;
    for (const fs::path& candidate : {folder / p.filename(), folder / "Links" / p.filename()})
        if (regular(candidate)) return candidate;
    return std::nullopt;
}

LinkedFileReader default_reader_beside(const fs::path& package) {
    // The package path is captured by value, so the reader can outlive the caller's path. The
    // search is made anew on each call, so a file that appears later is found.
    return [package](std::string_view path) -> std::optional<doc::AssetBytes> {
        const std::optional<fs::path> found = find_linked_file(path, package);
        if (!found) return std::nullopt;
        return read_linked_file(*found);
    };
}

}  // namespace brivane::idml::import_
