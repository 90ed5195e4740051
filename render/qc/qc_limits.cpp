/*
 * Supplies the limits of a verdict from a built-in set or a JSON file, and writes them back as
 * JSON. A file is laid over a complete base set, so it need give only the fields it changes. The
 * readers throw on a bad value or an unknown field, and limits_from_json() turns the exception
 * into a Failure that names the source, so callers see no exception from bad input and no
 * half-read limits.
 */
#include "render/qc/qc_limits.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace vistrace {

QcLimits r103_limits() { return QcLimits{}; }

// Starts from the same defaults as r103_limits(), so the black and frozen settings are shared by
// both sets. Shares of 0 leave no allowance for samples outside.
QcLimits nominal_limits() {
    QcLimits limits;
    limits.name = "nominal";
    limits.luma = {16, 235};
    limits.rgb = {16, 235};
    limits.max_outside_share = 0.0;
    limits.low_pass = false;
    limits.sub_black_max_share = 0.0;
    limits.super_white_max_share = 0.0;
    return limits;
}

namespace {

// Writes an absent limit as null, the form that optional_limit() reads back as not judged. Both
// branches are wrapped because the conditional needs a single type.
nlohmann::ordered_json optional_number(const std::optional<double>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// Reads every field the object gives into `limits`, refusing fields it does not know.
void read_fields(const nlohmann::json& object, QcLimits& limits) {
    const auto window = [](const nlohmann::json& pair, const char* what) {
        // The order of the tests matters: the size and the types are checked before the numbers
        // are read. Equal ends pass and make a window of one code.
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number() || !pair[1].is_number() ||
            pair[0].get<double>() > pair[1].get<double>()) {
            throw std::runtime_error(std::string(what) + ": expected [low, high] in 8-bit codes, low <= high");
        }
        return CodeWindow{pair[0].get<double>(), pair[1].get<double>()};
    };
    const auto share = [](const nlohmann::json& value, const char* what) {
        if (!value.is_number() || value.get<double>() < 0.0 || value.get<double>() > 1.0) {
            throw std::runtime_error(std::string(what) + ": expected a share from 0 to 1");
        }
        return value.get<double>();
    };
    const auto optional_limit = [](const nlohmann::json& value, const char* what, double most) {
        // Null differs from leaving the field out: null removes the limit, while a missing field
        // keeps the one from the base.
        if (value.is_null()) return std::optional<double>();
        if (!value.is_number() || value.get<double>() < 0.0 || value.get<double>() > most) {
            throw std::runtime_error(std::string(what) + ": expected null (not judged) or a number from 0 to " +
                                     std::to_string(most));
        }
        return std::optional<double>(value.get<double>());
    };
    // Finds one group of fields and refuses names outside `known`, so that a misspelt field is an
    // error and not a limit silently left at its base value. Returns null when the group is
    // absent; otherwise the pointer leads into `parent` and is valid only as long as that object.
    const auto section = [](const nlohmann::json& parent, const char* key,
                            std::initializer_list<const char*> known) -> const nlohmann::json* {
        const auto found = parent.find(key);
        if (found == parent.end()) return nullptr;
        if (!found->is_object()) throw std::runtime_error(std::string(key) + ": expected an object");
        for (const auto& item : found->items()) {
            const std::string& name = item.key();
            if (std::find_if(known.begin(), known.end(), [&](const char* k) { return name == k; }) == known.end()) {
                throw std::runtime_error(std::string(key) + "." + name + ": not a known field");
            }
        }
        return &*found;
    };
    // The top-level names are checked before any is read. "base" is accepted here though it is not
    // used, since limits_from_json() has already applied it.
    for (const auto& [name, value] : object.items()) {
        static constexpr const char* TOP[] = {"name", "base", "levels", "black", "frozen", "sub_black", "super_white"};
        if (std::find(std::begin(TOP), std::end(TOP), name) == std::end(TOP)) {
            throw std::runtime_error(name + ": not a known field");
        }
    }
    // The object is const, and indexing a const JSON object by a key it lacks is undefined, so
    // contains() has to come first here and in the groups below.
    if (object.contains("name")) {
        if (!object["name"].is_string()) throw std::runtime_error("name: expected a string");
        limits.name = object["name"].get<std::string>();
    }
    if (const nlohmann::json* levels = section(object, "levels", {"luma", "rgb", "max_outside_share", "low_pass"})) {
        if (levels->contains("luma")) limits.luma = window((*levels)["luma"], "levels.luma");
        if (levels->contains("rgb")) limits.rgb = window((*levels)["rgb"], "levels.rgb");
        if (levels->contains("max_outside_share")) {
            limits.max_outside_share = share((*levels)["max_outside_share"], "levels.max_outside_share");
        }
        if (levels->contains("low_pass")) {
            if (!(*levels)["low_pass"].is_boolean()) throw std::runtime_error("levels.low_pass: expected true or false");
            limits.low_pass = (*levels)["low_pass"].get<bool>();
        }
    }
    if (const nlohmann::json* black = section(object, "black", {"level", "share", "max_run_seconds"})) {
        if (black->contains("level")) limits.black_level = share((*black)["level"], "black.level");
        if (black->contains("share")) limits.black_share = share((*black)["share"], "black.share");
        if (black->contains("max_run_seconds")) {
            limits.black_max_seconds = optional_limit((*black)["max_run_seconds"], "black.max_run_seconds", 1e9);
        }
    }
    if (const nlohmann::json* frozen = section(object, "frozen", {"max_difference", "max_run_seconds"})) {
        if (frozen->contains("max_difference")) {
            limits.frozen_difference = share((*frozen)["max_difference"], "frozen.max_difference");
        }
        if (frozen->contains("max_run_seconds")) {
            limits.frozen_max_seconds = optional_limit((*frozen)["max_run_seconds"], "frozen.max_run_seconds", 1e9);
        }
    }
    if (const nlohmann::json* sub_black = section(object, "sub_black", {"max_share"})) {
        if (sub_black->contains("max_share")) {
            limits.sub_black_max_share = optional_limit((*sub_black)["max_share"], "sub_black.max_share", 1.0);
        }
    }
    if (const nlohmann::json* super_white = section(object, "super_white", {"max_share"})) {
        if (super_white->contains("max_share")) {
            limits.super_white_max_share =
                optional_limit((*super_white)["max_share"], "super_white.max_share", 1.0);
        }
    }
}

}  // namespace

// The built-in names win over files: a file called "nominal" in the working directory has to be
// given with a path, such as ./nominal.
Result<QcLimits> limits_named(const std::string& name) {
    if (name == "r103") return r103_limits();
    if (name == "nominal") return nominal_limits();
    std::ifstream file(name, std::ios::binary);
    if (!file) {
        return Failure{"--limits " + name + ": neither r103, nominal nor a readable JSON file"};
    }
    std::ostringstream text;
    text << file.rdbuf();
    // The file's path serves as the source, so it opens the error messages and is the limits' name
    // unless the file gives its own.
    return limits_from_json(text.str(), name);
}

Result<QcLimits> limits_from_json(const std::string& text, const std::string& source) {
    try {
        const nlohmann::json object = nlohmann::json::parse(text);
        if (!object.is_object()) return Failure{source + ": expected a JSON object of limits"};
        // A file without "base" builds on r103.
        QcLimits limits = r103_limits();
        if (object.contains("base")) {
            // A base that is not a string becomes empty text here and so falls into the refusal
            // below with the same message as an unknown name.
            const std::string base = object["base"].is_string() ? object["base"].get<std::string>() : "";
            if (base == "nominal") limits = nominal_limits();
            else if (base != "r103") return Failure{source + ": base: expected \"r103\" or \"nominal\""};
        }
        // Set before the fields are read, so that a "name" in the file replaces it; it also
        // replaces the name that came with the base.
        limits.name = source;
        read_fields(object, limits);
        return limits;
    } catch (const std::exception& e) {
        // Catches the library's parse and type errors as well as those thrown by read_fields(),
        // whose texts start with the field, giving messages such as "my.json: black.share:
        // expected a share from 0 to 1".
        return Failure{source + ": " + e.what()};
    }
}

// Uses the groups and field names that read_fields() accepts, so the output can be given back as a
// limits file. It needs no "base", because it writes out each field that read_fields() can set.
nlohmann::ordered_json limits_json(const QcLimits& limits) {
    nlohmann::ordered_json object;
    object["name"] = limits.name;
    // A braced list whose entries are all pairs led by a string becomes an object; {low, high} is
    // led by a number and stays an array, as window() expects.
    object["levels"] = {{"luma", {limits.luma.low, limits.luma.high}},
                        {"rgb", {limits.rgb.low, limits.rgb.high}},
                        {"max_outside_share", limits.max_outside_share},
                        {"low_pass", limits.low_pass}};
    object["black"] = {{"level", limits.black_level},
                       {"share", limits.black_share},
                       {"max_run_seconds", optional_number(limits.black_max_seconds)}};
    object["frozen"] = {{"max_difference", limits.frozen_difference},
                        {"max_run_seconds", optional_number(limits.frozen_max_seconds)}};
    object["sub_black"] = {{"max_share", optional_number(limits.sub_black_max_share)}};
    object["super_white"] = {{"max_share", optional_number(limits.super_white_max_share)}};
    return object;
}

}  // namespace vistrace
