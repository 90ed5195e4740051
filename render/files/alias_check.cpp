/*
 * Refuses a set of file names in which an output is the same file as an input or as another
 * output. Names are resolved to file identities as they are added, so two spellings of one file
 * still match. Inputs, outputs and patterns are added first, then check compares the single files
 * and after them each pattern, returning the first clash it finds.
 */
#include "render/files/alias_check.h"

#include <dirent.h>

#include <memory>

#include "render/files/output_set.h"

namespace vistrace {

namespace {

// unique_ptr skips its deleter for a null pointer, so closedir is not called after a failed
// opendir.
struct FolderCloser {
    void operator()(DIR* folder) const { closedir(folder); }
};

// Patterns with the number in a folder's name are checked this far by name; the
// run itself still refuses any later file that turns out to be another one.
constexpr int64_t MAX_NAMES_LISTED = 100000;

}  // namespace

Status AliasCheck::add_input(const std::string& path, const std::string& label) {
    // "-" means standard input, identified through its descriptor, so a file redirected into it is
    // still matched against the outputs.
    Result<FileIdentity> identity = path == "-" ? identity_of_descriptor(0) : identity_of(path);
    // Standard input may be closed: nothing then to protect.
    if (!identity.ok()) return path == "-" ? Status(Done{}) : Status(Failure{path + ": " + identity.error()});
    inputs_.push_back({identity.value(), label});
    return Done{};
}

Status AliasCheck::add_output(const std::string& path, const std::string& label) {
    if (path.empty()) return Failure{label + ": an empty name names no file"};
    Result<FileIdentity> identity = path == "-" ? identity_of_descriptor(1) : identity_of(path);
    // Unlike a closed standard input, an output that cannot be identified is an error, standard
    // output included.
    if (!identity.ok()) return Failure{label + ": " + identity.error()};
    outputs_.push_back({identity.value(), label});
    return Done{};
}

void AliasCheck::add_output_pattern(const SequencePattern& pattern, const std::string& label, int64_t first,
                                    std::optional<int64_t> last) {
    patterns_.push_back({pattern, label, first, last});
}

Status AliasCheck::check() const {
    for (size_t i = 0; i < outputs_.size(); ++i) {
        for (const NamedFile& input : inputs_) {
            if (input.identity == outputs_[i].identity) {
                return Failure{same_file_message(outputs_[i].label, input.label, true)};
            }
        }
        // Comparing with earlier outputs alone visits each pair once and never sets an output
        // against itself.
        for (size_t j = 0; j < i; ++j) {
            if (outputs_[j].identity == outputs_[i].identity) {
                return Failure{same_file_message(outputs_[i].label, outputs_[j].label, false)};
            }
        }
    }
    for (const Pattern& pattern : patterns_) {
        Status checked = check_pattern(pattern);
        if (!checked.ok()) return checked;
    }
    return Done{};
}

Status AliasCheck::check_pattern(const Pattern& pattern) const {
    // Compares one file of the pattern with the single inputs and outputs, and puts its path in
    // the label so that the message tells which number clashed.
    const auto clash = [&](const std::string& path, const FileIdentity& identity) -> std::optional<Failure> {
        const std::string label = pattern.label + " (" + path + ")";
        for (const NamedFile& input : inputs_) {
            if (input.identity == identity) return Failure{same_file_message(label, input.label, true)};
        }
        for (const NamedFile& output : outputs_) {
            if (output.identity == identity) return Failure{same_file_message(label, output.label, false)};
        }
        return std::nullopt;
    };
    const std::optional<std::string> folder = pattern.pattern.folder();
    if (!folder) {
        const int64_t end = pattern.last.value_or(pattern.first + MAX_NAMES_LISTED);
        // Both limits are needed: `end` is inclusive, and a given last number may lie far beyond
        // the cap. With first = 1 and no last, the numbers tried are 1 to 100000.
        for (int64_t number = pattern.first; number <= end && number - pattern.first < MAX_NAMES_LISTED; ++number) {
            const std::string path = pattern.pattern.path(number);
            const Result<FileIdentity> identity = identity_of(path);
            if (!identity.ok()) continue;
            if (std::optional<Failure> found = clash(path, identity.value())) return *found;
        }
        return Done{};
    }
    // Files that exist: every one in the folder with a name the pattern gives.
    const std::string folder_path = folder->empty() ? "." : *folder;
    std::unique_ptr<DIR, FolderCloser> listing(opendir(folder_path.c_str()));
    if (listing) {
        while (const dirent* entry = readdir(listing.get())) {
            // Built from the pattern's own folder text, not folder_path, so that number_of sees
            // the pattern's spelling: with an empty folder that is "a.png", not "./a.png".
            const std::string path = *folder + entry->d_name;
            // Names the pattern would not write are dropped before their identity is looked up.
            if (!pattern.writes(pattern.pattern.number_of(path))) continue;
            const Result<FileIdentity> identity = identity_of(path);
            if (!identity.ok()) continue;
            if (std::optional<Failure> found = clash(path, identity.value())) return *found;
        }
    }
    // Outputs not made yet, named like one of the pattern's files in its folder.
    const Result<FileIdentity> folder_identity = identity_of(folder_path);
    if (!folder_identity.ok()) return Done{};
    for (const NamedFile& output : outputs_) {
        const FileIdentity& identity = output.identity;
        // For a file that does not exist, device and inode are compared as those of its folder,
        // with the name kept apart. If out/0007.png is an output and the pattern would write that
        // name too, the clash shows up here before either file is made.
        if (identity.exists() || identity.device != folder_identity.value().device ||
            identity.inode != folder_identity.value().inode) {
            continue;
        }
        // Joins the missing name to the pattern's folder text, so an output reached by another
        // route to the same folder still fits the pattern.
        const std::string path = *folder + identity.missing_name;
        if (pattern.writes(pattern.pattern.number_of(path))) {
            return Failure{same_file_message(pattern.label + " (" + path + ")", output.label, false)};
        }
    }
    return Done{};
}

}  // namespace vistrace
