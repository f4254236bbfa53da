/*
 * Records a finished benchmark, writes it as JSON and reads such a file back for comparison.
 * RecordRun gathers build, machine, image and results into a TSavedRun, and SavedRunJson turns
 * that into text. On the way back LoadSavedRun checks and reads the file, ParseSavedRun parses the
 * text, and ParseDocument checks the schema before it takes members one by one. What a comparison
 * relies on must be present and of its type, or ESavedRunError is thrown; descriptive text may be
 * absent. Reading is not the full reverse of writing: some written members are never read back,
 * and the statistics other than the median are computed anew from the repetitions.
 */
#include "console/SavedRun.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>

#include "console/Statistics.h"
#include "platform/Crc32.h"

namespace orvane::console {
namespace {

using Json = nlohmann::ordered_json;

// Nothing a saved run holds comes near this; a larger file is some other file.
constexpr std::uintmax_t kLargestSavedRun = std::uintmax_t{256} << 20;

// ---- Writing ------------------------------------------------------------------------------

// ", " and ": " between items, as people write JSON by hand and as the console always has.
// Text that is not UTF-8 (a file name on Linux may be any bytes) is written with U+FFFD.
std::string Inline(const Json& value) {
    // Calls itself for nested values, so {"a":[1,2]} comes out as {"a": [1, 2]}. Everything that
    // is not an object or array goes to the library's own dump below.
    if (value.is_structured()) {
        const bool object = value.is_object();
        std::string out = object ? "{" : "[";
        bool first = true;
        for (auto item = value.begin(); item != value.end(); ++item) {
            out += first ? "" : ", ";
            first = false;
            // Dumping the key as a JSON string adds its quotes and escapes.
            if (object) out += Json(item.key()).dump() + ": ";
            out += Inline(item.value());
        }
        return out + (object ? "}" : "]");
    }
    // The default error handler throws on bytes that are not UTF-8, so a single odd file name
    // would stop the whole run from being saved.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// One member of the document a line, and one run a line: diffs and grep see runs.
std::string Document(const Json& document) {
    // Built by hand because dump offers either one line for everything or a line for each nested
    // value, and this layout lies between the two.
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : document.items()) {
        out += first ? "\n  " : ",\n  ";
        first = false;
        out += Json(key).dump() + ": ";
        // Only a list that starts with an object is spread over lines. The list of strings under
        // "lines" and an empty "runs" stay on one line.
        if (value.is_array() && !value.empty() && value.front().is_object()) {
            out += "[";
            for (std::size_t i = 0; i < value.size(); ++i) {
                out += (i ? ",\n    " : "\n    ") + Inline(value[i]);
            }
            out += "\n  ]";
        } else {
            out += Inline(value);
        }
    }
    return out + "\n}\n";
}

// Writes a missing name as null, so a reader of the file can tell it from text. OptionalString
// turns the null back into an empty string.
Json OrNull(const std::string& text) {
    return text.empty() ? Json(nullptr) : Json(text);
}

// ---- Reading ------------------------------------------------------------------------------

[[noreturn]] void Refuse(const std::string& what) {
    // The message leaves out the file, which is unknown here; LoadSavedRun puts its name in front.
    // As Refuse does not return, code after a failed check can rely on the condition.
    throw ESavedRunError(what);
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// `where` names the object for the messages: "" for the document itself, "machine", "run 3".
const Json& Member(const Json& object, std::string_view key, const std::string& where) {
    // The result refers into the document and lives no longer than it does.
    const auto found = object.find(key);
    if (found == object.end()) Refuse((where.empty() ? "no " : where + " has no ") + Quoted(key));
    return *found;
}

[[noreturn]] void RefuseType(std::string_view key, const std::string& where,
                             std::string_view wanted) {
    // Gives messages such as: machine: "cpu" is not a string.
    Refuse((where.empty() ? "" : where + ": ") + Quoted(key) + " is not " + std::string(wanted));
}

const Json& ObjectMember(const Json& object, std::string_view key, const std::string& where) {
    const Json& value = Member(object, key, where);
    if (!value.is_object()) RefuseType(key, where, "an object");
    return value;
}

std::string StringMember(const Json& object, std::string_view key, const std::string& where) {
    const Json& value = Member(object, key, where);
    if (!value.is_string()) RefuseType(key, where, "a string");
    return value.get<std::string>();
}

double NumberMember(const Json& object, std::string_view key, const std::string& where) {
    const Json& value = Member(object, key, where);
    // The type is tested first, because get throws the library's own exception for a value that is
    // no number.
    if (!value.is_number() || value.get<double>() < 0)
        RefuseType(key, where, "a number of 0 or more");
    return value.get<double>();
}

// Reads a whole number of 0 or more that fits the type asked for. For a 32-bit signed type
// 2147483647 is taken and 2147483648 refused; 3.0 is refused too, since JSON parsing makes it a
// floating-point value.
template <class Whole>
Whole WholeMember(const Json& object, std::string_view key, const std::string& where) {
    const Json& value = Member(object, key, where);
    // The order matters. The signed test removes negative values, and also those too large for a
    // signed 64-bit integer, which turn negative in the conversion. What is left converts to
    // unsigned unchanged and can be compared with the type's maximum.
    if (!value.is_number_integer() || value.get<std::int64_t>() < 0 ||
        value.get<std::uint64_t>() > std::numeric_limits<Whole>::max()) {
        RefuseType(key, where, "a whole number in range");
    }
    return value.get<Whole>();
}

std::vector<std::string> StringsMember(const Json& object, std::string_view key,
                                       const std::string& where) {
    const Json& value = Member(object, key, where);
    std::vector<std::string> strings;
    if (!value.is_array()) RefuseType(key, where, "a list of strings");
    for (const Json& item : value) {
        // One item of the wrong type refuses the whole list; nothing is skipped.
        if (!item.is_string()) RefuseType(key, where, "a list of strings");
        strings.push_back(item.get<std::string>());
    }
    return strings;
}

// What only people read: taken when it is there and of its type, never a reason to refuse.
std::string OptionalString(const Json& object, std::string_view key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

// Accepts just one version. The tests run from the most general to the most specific, so the
// message says whether the file is something else entirely, or a saved run that is too old or too
// new.
void CheckSchema(const Json& document) {
    const std::string program = Quoted(kSavedRunProgram);
    const std::string reads = "this program reads version " + std::to_string(kSavedRunVersion);
    const auto schema = document.find("schema");
    if (schema == document.end()) {
        // The console's --json before it had a schema: the same runs, without a machine or
        // repetitions to compare.
        if (document.contains("runs") && document.contains("lines")) {
            Refuse("schema version 0 (the console's --json before saved runs) is older than " +
                   reads);
        }
        Refuse("not a saved run of " + std::string(kSavedRunProgram) + " (no \"schema\")");
    }
    // The contains test has to come before the index: reading a missing key through a const object
    // is undefined in this library.
    if (!schema->is_object() || !schema->contains("name") ||
        (*schema)["name"] != std::string(kSavedRunProgram)) {
        Refuse("not a saved run of " + std::string(kSavedRunProgram) + " (its \"schema\" is " +
               schema->dump(-1, ' ', false, Json::error_handler_t::replace) + ")");
    }
    const auto version = schema->find("version");
    // A version such as 1.5 or "1" is refused here, so the conversion below works on a real
    // integer.
    if (version == schema->end() || !version->is_number_integer()) {
        Refuse("its \"schema\" has no whole \"version\"");
    }
    const std::int64_t number = version->get<std::int64_t>();
    if (number < kSavedRunVersion) {
        Refuse("schema version " + std::to_string(number) + " is older than " + reads);
    }
    if (number > kSavedRunVersion) {
        Refuse("schema version " + std::to_string(number) + " is newer than " + reads +
               ": compare it with the " + std::string(kSavedRunProgram) + " that wrote it");
    }
}

// Builds one result from one entry of "runs". The index is counted from 0 and shown from 1.
TSavedRunResult ParseResult(const Json& item, std::size_t index) {
    std::string where = "run " + std::to_string(index + 1);
    if (!item.is_object()) Refuse(where + " is not an object");
    TSavedRunResult result;
    // The label is read first so that later messages can carry it: a fault in the third entry is
    // then reported for run 3 with its label, not only for its position.
    result.label = StringMember(item, "label", where);
    where += " (" + Quoted(result.label) + ")";
    const Json& repetitions = Member(item, "repetitions_us", where);
    // An empty list is refused because there would be no median to check and nothing to compare.
    if (!repetitions.is_array() || repetitions.empty()) {
        RefuseType("repetitions_us", where, "a list of times");
    }
    for (const Json& value : repetitions) {
        // A single negative or non-numeric time refuses the run, so the statistics below work on
        // numbers of 0 or more.
        if (!value.is_number() || value.get<double>() < 0) {
            RefuseType("repetitions_us", where, "a list of times");
        }
        result.repetitionsUs.push_back(value.get<double>());
    }
    const TSummary summary = Summarise(result.repetitionsUs);
    result.medianUs = NumberMember(item, "median_us", where);
    // Compare tests the repetitions and shows the median: a file edited in one and not the
    // other would show a median its verdict is not about.
    if (std::abs(result.medianUs - RoundedMicroseconds(summary.median)) > 0.0015) {
        char text[160];
        // snprintf cuts the message at the buffer's size, so a very long label shortens the text
        // but cannot overrun it.
        std::snprintf(text, sizeof text,
                      "%s: median_us %.3f is not the median of its repetitions (%.3f)",
                      where.c_str(), result.medianUs, summary.median);
        Refuse(text);
    }
    // These three come from the repetitions; the file's min_us, mean_us and stddev_us are not
    // looked at, so editing them changes nothing.
    result.minUs = summary.minimum;
    result.meanUs = summary.mean;
    result.deviationUs = summary.deviation;
    // Required, unlike the four texts below: an old or edited file without them is refused.
    result.form = StringMember(item, "form", where);
    result.vectorBits = WholeMember<int>(item, "vector_bits", where);
    result.outputCrc32 = WholeMember<std::uint32_t>(item, "output_crc32", where);
    // The button, average_ms, megapixels_per_second and route of the file are not read, and those
    // members stay as constructed. Code that needs them after loading has to add them here first.
    result.routine = OptionalString(item, "routine");
    result.caption = OptionalString(item, "caption");
    result.group = OptionalString(item, "group");
    result.line = OptionalString(item, "line");
    return result;
}

TSavedRun ParseDocument(const Json& document) {
    if (!document.is_object()) {
        Refuse("not a saved run of " + std::string(kSavedRunProgram) + " (not a JSON object)");
    }
    // Comes before any member is taken, so a file of another version is reported as such and not
    // as one that lacks some member.
    CheckSchema(document);
    TSavedRun run;
    const Json& program = ObjectMember(document, "program", "");
    run.build.version = StringMember(program, "version", "program");
    run.build.revision = StringMember(program, "revision", "program");
    run.build.buildType = StringMember(program, "build_type", "program");
    run.build.compiler = StringMember(program, "compiler", "program");
    run.build.options = StringsMember(program, "options", "program");
    const Json& machine = ObjectMember(document, "machine", "");
    run.machine.cpu = StringMember(machine, "cpu", "machine");
    run.machine.cpuFlags = StringsMember(machine, "cpu_flags", "machine");
    run.machine.architecture = StringMember(machine, "architecture", "machine");
    run.machine.logicalCpus = WholeMember<std::uint32_t>(machine, "logical_cpus", "machine");
    run.machine.usableCpus = WholeMember<std::uint32_t>(machine, "usable_cpus", "machine");
    run.machine.os = StringMember(machine, "os", "machine");
    run.machine.kernel = StringMember(machine, "kernel", "machine");
    run.machine.host = StringMember(machine, "host", "machine");
    run.date = StringMember(document, "date", "");
    const Json& image = ObjectMember(document, "image", "");
    // Only the name is required; the path is informative and may be missing.
    run.image.path = OptionalString(image, "path");
    run.image.name = StringMember(image, "name", "image");
    run.image.width = WholeMember<std::int32_t>(image, "width", "image");
    run.image.height = WholeMember<std::int32_t>(image, "height", "image");
    run.image.crc32 = WholeMember<std::uint32_t>(image, "crc32", "image");
    run.form = StringMember(document, "form", "");
    // Written as null when the form has no packed half, which arrives here as an empty string.
    run.packed = OptionalString(document, "packed");
    run.plain = OptionalString(document, "plain");
    run.threads = WholeMember<std::uint32_t>(document, "threads", "");
    run.repetitions = WholeMember<std::uint32_t>(document, "repetitions", "");
    const Json& runs = Member(document, "runs", "");
    // An empty list is accepted and gives a run without results.
    if (!runs.is_array()) RefuseType("runs", "", "a list");
    for (std::size_t i = 0; i < runs.size(); ++i) run.runs.push_back(ParseResult(runs[i], i));
    return run;
}

// Gives UTC in ISO 8601 form with a trailing Z, or an empty string when the time cannot be
// converted. A four-digit year makes 20 characters, well within the buffer. gmtime_r fills the
// caller's structure, so no static one is shared between threads.
std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    char text[32] = "";
    if (::gmtime_r(&now, &utc) != nullptr) {
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    }
    return text;
}

}  // namespace

// Every result must point to its run, since the pointer is used unchecked. Values are kept at full
// precision here; rounding waits until SavedRunJson.
TSavedRun RecordRun(const std::filesystem::path& imagePath, const TBitmap32& source,
                    const std::vector<std::string>& lines, const std::vector<TRunResult>& results,
                    std::uint32_t repetitions, std::uint32_t threads,
                    const TConvolutionForm& form) {
    TSavedRun run;
    run.build = ThisBuild();
    run.machine = ThisMachine();
    run.date = UtcNow();
    // The checksum is taken over the pixels, so a renamed or moved copy of the image can still be
    // recognised as the same.
    run.image = {imagePath.string(), imagePath.filename().string(), source.Width(), source.Height(),
                 Crc32OfPixels(source.Pixels())};
    run.form = ConvolutionFormName(form);
    // A form that is not of the packed kind leaves this empty, and the document then shows null.
    run.packed = form.kind == TFormKind::kPacked ? TargetName(form.Packed()) : "";
    run.plain = TargetName(form.Plain());
    run.threads = threads;
    run.repetitions = repetitions;
    run.lines = lines;
    for (const TRunResult& result : results) {
        TSavedRunResult saved;
        saved.button = result.run->button;
        saved.label = result.run->label;
        saved.caption = result.run->caption;
        saved.group = result.run->group;
        // Rebuilds the printed line from the averaged milliseconds, not from the steady-clock
        // times below.
        saved.line = ResultLine(result.run->label, result.averageMs);
        saved.averageMs = result.averageMs;
        for (const std::int64_t ns : result.callNs) {
            // Nanoseconds to microseconds with the fraction kept: 1234567 ns become 1234.567.
            saved.repetitionsUs.push_back(static_cast<double>(ns) / 1000.0);
        }
        // Summarised from the same microsecond values that are stored, as ParseResult does on
        // reading, so that its check of the median compares like with like.
        const TSummary summary = Summarise(saved.repetitionsUs);
        saved.medianUs = summary.median;
        saved.minUs = summary.minimum;
        saved.meanUs = summary.mean;
        saved.deviationUs = summary.deviation;
        // Based on the median, so one slow call hardly moves the figure.
        saved.megapixelsPerSecond = MegapixelsPerSecond(source, summary.median);
        // Asked for each run, because under one form the runs can end up in different routines and
        // widths.
        const TRunForm runForm = FormOfRun(*result.run, form);
        saved.routine = runForm.routine;
        saved.form = runForm.form;
        saved.vectorBits = runForm.vectorBits;
        saved.route = RouteOfRun(*result.run, form, source.Width(), source.Height());
        saved.outputCrc32 = result.outputCrc32;
        run.runs.push_back(std::move(saved));
    }
    return run;
}

// Rounds to three decimals, which is one nanosecond: 12.34567 becomes 12345.67, then 12346, then
// 12.346. Writing and the median check in ParseResult share it, so both round the same way.
double RoundedMicroseconds(double microseconds) {
    return std::round(microseconds * 1000.0) / 1000.0;
}

// The JSON type keeps members in the order they are added, so the order of these statements is the
// order in the document. Renaming a key here means renaming it in ParseDocument or ParseResult
// too.
std::string SavedRunJson(const TSavedRun& run) {
    Json document;
    document["schema"] = {{"name", kSavedRunProgram}, {"version", kSavedRunVersion}};
    document["program"] = {{"name", kSavedRunProgram},       {"version", run.build.version},
                           {"revision", run.build.revision}, {"build_type", run.build.buildType},
                           {"compiler", run.build.compiler}, {"options", run.build.options}};
    document["machine"] = {{"cpu", run.machine.cpu},
                           {"cpu_flags", run.machine.cpuFlags},
                           {"architecture", run.machine.architecture},
                           {"logical_cpus", run.machine.logicalCpus},
                           {"usable_cpus", run.machine.usableCpus},
                           {"os", run.machine.os},
                           {"kernel", run.machine.kernel},
                           {"host", run.machine.host}};
    document["date"] = run.date;
    document["image"] = {{"path", run.image.path},
                         {"name", run.image.name},
                         {"width", run.image.width},
                         {"height", run.image.height},
                         {"crc32", run.image.crc32}};
    document["form"] = run.form;
    // Only the packed half can be missing; the plain one is written as it is.
    document["packed"] = OrNull(run.packed);
    document["plain"] = run.plain;
    document["threads"] = run.threads;
    document["repetitions"] = run.repetitions;
    document["lines"] = run.lines;
    // Created even when there are no results, since ParseDocument refuses a document without
    // "runs".
    document["runs"] = Json::array();
    for (const TSavedRunResult& r : run.runs) {
        Json repetitions = Json::array();
        // Each time is a whole number of nanoseconds, so rounding removes only floating-point
        // noise when the run was recorded here.
        for (const double us : r.repetitionsUs) repetitions.push_back(RoundedMicroseconds(us));
        document["runs"].push_back({
            {"button", r.button},
            {"label", r.label},
            {"caption", r.caption},
            {"group", r.group},
            {"line", r.line},
            {"average_ms", r.averageMs},
            {"median_us", RoundedMicroseconds(r.medianUs)},
            {"min_us", RoundedMicroseconds(r.minUs)},
            {"mean_us", RoundedMicroseconds(r.meanUs)},
            {"stddev_us", RoundedMicroseconds(r.deviationUs)},
            {"megapixels_per_second", RoundedMicroseconds(r.megapixelsPerSecond)},
            {"routine", r.routine},
            {"form", r.form},
            {"vector_bits", r.vectorBits},
            {"output_crc32", r.outputCrc32},
            {"repetitions_us", repetitions},
            {"route",
             {{"name", r.route.name},
              {"slot", OrNull(r.route.slot)},
              {"target", OrNull(r.route.target)},
              {"describe", r.route.describe}}},
        });
    }
    return Document(document);
}

// Takes text, not a path, so it can be used on a document from any source. The parser's syntax
// errors are turned into ESavedRunError.
TSavedRun ParseSavedRun(std::string_view text) {
    // Caught before parsing, because a blank file would otherwise be reported as truncated JSON.
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) Refuse("is empty");
    Json document;
    try {
        document = Json::parse(text);
    } catch (const Json::parse_error& error) {
        // The parser counts the end of input as one more byte. Four bytes of an unfinished object
        // give an error at byte 5, which means the text stopped too early and not that a character
        // was wrong.
        if (error.byte > text.size()) {
            Refuse("truncated: the JSON ends at byte " + std::to_string(text.size()) +
                   " before the document does");
        }
        Refuse("not JSON (parse error at byte " + std::to_string(error.byte) + ")");
    }
    return ParseDocument(document);
}

// Checks the kind and size of the file before reading it, so each failure gets a plain message and
// a huge file is never loaded.
TSavedRun LoadSavedRun(const std::filesystem::path& path) {
    const std::string name = path.string();
    std::error_code error;
    // The overload with an error code reports problems through it instead of throwing. It follows
    // symbolic links, so a link to a regular file is accepted.
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // A missing file may also set the error code, so this test must stand before the general one
    // to give its clearer message.
    if (status.type() == std::filesystem::file_type::not_found) {
        throw ESavedRunError(name + ": no such file");
    }
    if (status.type() == std::filesystem::file_type::directory) {
        throw ESavedRunError(name + ": is a directory");
    }
    // Pipes and devices are refused because reading one could wait or go on without end.
    if (error || status.type() != std::filesystem::file_type::regular) {
        throw ESavedRunError(name + ": not a regular file" +
                             (error ? " (" + error.message() + ")" : ""));
    }
    // A file of exactly 256 MiB still passes. When the size cannot be found file_size returns the
    // largest possible value, so such a file is refused here as well.
    if (std::filesystem::file_size(path, error) > kLargestSavedRun) {
        throw ESavedRunError(name + ": too large for a saved run");
    }
    std::ifstream in(path, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    // Reaching the end of the file is normal and does not set bad; a failed open leaves the text
    // empty and is caught by is_open.
    if (in.bad() || !in.is_open()) throw ESavedRunError(name + ": cannot be read");
    try {
        return ParseSavedRun(text);
    } catch (const ESavedRunError& refused) {
        // Throws a new error with the path in front, because ParseSavedRun knows only the text.
        throw ESavedRunError(name + ": " + refused.what());
    }
}

}  // namespace orvane::console
