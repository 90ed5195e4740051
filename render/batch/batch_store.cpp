/*
 * Keeps a batch's plan and rows as JSON files under one folder. The path of a row or report is
 * worked out from the checked file's own path through file_key, so a worker and a later reader
 * meet at the same name with no index between them. Plan and rows are written through
 * write_file_atomically and read through read_json, and read_row also drops a row made for another
 * job digest. write_plan makes the subfolders and write_row does not, so the plan has to be
 * written before a row.
 */
#include "render/batch/batch_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "render/batch/content_key.h"
#include "vistrace_version.h"

namespace vistrace {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Parses with exceptions off, so an empty or malformed file comes back as a Failure, just like one
// that cannot be opened.
Result<Json> read_json(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return Failure{path + ": cannot open: " + std::strerror(errno)};
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded()) return Failure{path + ": not JSON"};
    return json;
}

}  // namespace

// Blanks what differs between files or runs before hashing, so a job with 2 threads and the same
// job with 8 share one digest and accept each other's rows. The version goes in front, so rows
// made by another version no longer match.
std::string job_digest(const RenderJob& job) {
    RenderJob settings = job;
    settings.input.clear();
    settings.report.clear();
    settings.quiet = true;
    settings.threads = 0;
    return text_digest(std::string("vistrace-batch " VISTRACE_VERSION "\n") + settings.to_json().dump());
}

// "/in/my clip.mov" gives "my_clip.mov-" and 16 digits. The digest covers the whole path, so files
// of one name in different folders get different keys; the cut at 48 bytes keeps a key to 65 at
// most.
std::string file_key(const std::string& path) {
    std::string name = fs::path(path).filename().string();
    for (char& c : name) {
        // The cast is needed because isalnum is undefined for a negative char, which a byte of
        // UTF-8 can be.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') c = '_';
    }
    if (name.size() > 48) name.resize(48);
    return name + "-" + text_digest(path);
}

std::string result_path(const std::string& folder, const std::string& file) {
    return (fs::path(folder) / "results" / (file_key(file) + ".json")).string();
}

std::string file_report_path(const std::string& folder, const std::string& file) {
    return (fs::path(folder) / "files" / (file_key(file) + ".json")).string();
}

Status write_file_atomically(const std::string& path, const std::string& text) {
    const fs::path target(path);
    // The temporary lies in the target's own folder because rename cannot cross file systems.
    // mkstemp replaces the X's in this string, so two writers of one path do not share a
    // temporary.
    std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int file = ::mkstemp(temporary.data());
    if (file < 0) return Failure{path + ": cannot create: " + std::strerror(errno)};
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t put = ::write(file, text.data() + written, text.size() - written);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // Kept before close and unlink, which may change errno.
            const std::string reason = std::strerror(errno);
            ::close(file);
            ::unlink(temporary.c_str());
            return Failure{path + ": cannot write: " + reason};
        }
        written += static_cast<size_t>(put);
    }
    // Readable by whoever reads the report, as a file made with the usual umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // mkstemp creates the file with mode 0600; a mask of 022 makes it 0644 here. fsync comes
    // before rename, so the name is not switched to text that has yet to reach the disk.
    if (::fchmod(file, 0666 & ~mask) != 0 || ::fsync(file) != 0 || ::close(file) != 0 ||
        ::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        ::unlink(temporary.c_str());
        return Failure{path + ": cannot write: " + reason};
    }
    return Done{};
}

Status write_plan(const BatchPlan& plan) {
    std::error_code error;
    for (const char* sub : {"results", "files", "logs"}) {
        fs::create_directories(fs::path(plan.folder) / sub, error);
        if (error) return Failure{plan.folder + ": cannot make " + sub + "/: " + error.message()};
    }
    Json json;
    json["batch"] = "vistrace-batch";
    json["version"] = 1;
    json["job"] = plan.job.to_json();
    json["job_digest"] = plan.job_digest;
    json["files"] = plan.files;
    json["tasks"] = plan.tasks;
    // A batch not submitted to Slurm stores null, which read_plan tells apart with is_object.
    json["slurm"] = plan.slurm_array
                        ? Json{{"array", *plan.slurm_array}, {"merge", plan.slurm_merge.value_or("")}}
                        : Json(nullptr);
    return write_file_atomically((fs::path(plan.folder) / "batch.json").string(), json.dump(1) + "\n");
}

Result<BatchPlan> read_plan(const std::string& folder) {
    const std::string path = (fs::path(folder) / "batch.json").string();
    Result<Json> json = read_json(path);
    if (!json.ok()) return Failure{json.error() + " (is " + folder + " a batch's report folder?)"};
    try {
        const Json& plan_json = json.value();
        if (plan_json.value("batch", "") != "vistrace-batch") return Failure{path + ": not a vistrace-batch plan"};
        Result<RenderJob> job = RenderJob::from_json(plan_json.at("job"), path + ": job");
        if (!job.ok()) return Failure{job.error()};
        BatchPlan plan;
        // batch.json does not hold the folder, so a report folder that was moved still opens under
        // its new path.
        plan.folder = fs::absolute(folder).lexically_normal().string();
        plan.job = job.value();
        // Taken as stored and not computed again, so rows are compared with the digest the plan
        // was written with.
        plan.job_digest = plan_json.at("job_digest").get<std::string>();
        plan.files = plan_json.at("files").get<std::vector<std::string>>();
        plan.tasks = plan_json.at("tasks").get<std::vector<std::vector<size_t>>>();
        // check_file indexes plan.files without a check of its own, so an index out of range has
        // to be refused here.
        for (const auto& task : plan.tasks) {
            for (const size_t index : task) {
                if (index >= plan.files.size()) return Failure{path + ": a task names a file that is not listed"};
            }
        }
        if (plan_json.at("slurm").is_object()) {
            plan.slurm_array = plan_json["slurm"].at("array").get<std::string>();
            plan.slurm_merge = plan_json["slurm"].at("merge").get<std::string>();
        }
        return plan;
    } catch (const std::exception& e) {
        return Failure{path + ": " + e.what()};
    }
}

std::optional<nlohmann::ordered_json> read_row(const std::string& folder, const std::string& file,
                                               const std::string& job_digest) {
    Result<Json> row = read_json(result_path(folder, file));
    if (!row.ok() || !row.value().is_object()) return std::nullopt;
    // The path is compared too, since the key holds just a 64-bit digest of it and two paths could
    // share one.
    if (row.value().value("job", "") != job_digest || row.value().value("file", "") != file) return std::nullopt;
    return row.value();
}

Status write_row(const std::string& folder, const std::string& file, const nlohmann::ordered_json& row) {
    return write_file_atomically(result_path(folder, file), row.dump() + "\n");
}

}  // namespace vistrace
