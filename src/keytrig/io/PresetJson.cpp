/*
 * Writes a preset image as indented JSON and reads it back, accepting the fields it writes, no
 * fewer and no more. Reading runs in stages that rely on one another: a bracket scan limits the
 * nesting, the library parses while a callback follows the position and looks for repeated names,
 * and a checker then walks the finished document and copies its integers into a new image. The
 * first refusal ends the read with a one-line message. Both directions take the parameter and part
 * names from the same tables, so they agree on them.
 */
#include "keytrig/io/PresetJson.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "keytrig/model/NumberText.h"
#include "keytrig/model/StepParam.h"

namespace keytrig::io {

using namespace model;

using nlohmann::json;

namespace {

std::string_view ParamName(int p) {
    return kStepParams[static_cast<std::size_t>(p)].name;
}

// Going through the JSON library escapes quotes and control characters, which matters for a name
// taken from the user's document.
std::string Quote(std::string_view name) {
    return json(std::string(name)).dump();
}

void AppendIntArray(std::string& out, std::span<const int32_t> values) {
    out += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += std::to_string(values[i]);
    }
    out += ']';
}

// "name": value pairs of one object, one a line at the given indent.
template <class Value>
void AppendMembers(std::string& out, const std::string& indent, std::size_t count,
                   std::string_view (*name)(std::size_t), Value&& value) {
    // The callback appends its value to the same string, between the name and the separator. The
    // last member gets no comma, which JSON would not allow.
    for (std::size_t i = 0; i < count; ++i) {
        out += indent + Quote(name(i)) + ": ";
        value(i);
        out += i + 1 < count ? ",\n" : "\n";
    }
}

// AppendMembers and Names take a function of std::size_t, so this adapts ParamName, which takes an
// int.
std::string_view StepParamName(std::size_t p) {
    return ParamName(static_cast<int>(p));
}
std::string_view PartName(std::size_t row) {
    return kPartNames[row];
}

// The parser quotes what it last read, which may hold line breaks and other controls.
std::string OneLine(const std::string& text) {
    std::string line;
    for (const char c : text) {
        if (c == '\n') {
            line += "\\n";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            // Bytes above 0x7F pass through unchanged, which keeps UTF-8 names readable. An escape
            // such as \x1b needs five of the eight chars, with its terminator.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
            line += escaped;
        } else {
            line += c;
        }
    }
    return line;
}

// Checks shapes and values, keeping the first refusal with the path of its field.
class Reader {
  public:
    const std::string& error() const { return error_; }

    // Once this returns true, j holds exactly the given names, so callers may look them up with []
    // without testing again. The order of the members in the text does not matter.
    bool Object(const json& j, const std::string& path, const std::vector<std::string>& names) {
        if (!j.is_object()) {
            return Fail(path, std::string("expected an object, found ") + Describe(j));
        }
        // Missing names are looked for before unknown ones, so a key with "bmp" in place of "bpm"
        // is reported as "bpm" missing.
        for (const std::string& name : names) {
            if (!j.contains(name)) {
                return Fail(Join(path, name), "missing");
            }
        }
        for (const auto& [name, value] : j.items()) {
            if (std::find(names.begin(), names.end(), name) == names.end()) {
                return Fail(Join(path, name), "unknown field");
            }
        }
        return true;
    }

    // The size must match exactly, which is what lets callers index up to it afterwards.
    bool Array(const json& j, const std::string& path, std::size_t size, const char* what) {
        if (!j.is_array()) {
            return Fail(path, std::string("expected an array, found ") + Describe(j));
        }
        if (j.size() != size) {
            return Fail(path, "expected " + std::to_string(size) + " " + what + ", found " +
                                  std::to_string(j.size()));
        }
        return true;
    }

    // Accepts integers in the signed 32-bit range and tells two refusals apart: a whole number
    // that is too large or too small, and something that is no integer. Whether the value makes
    // sense for its field is not checked here.
    bool Int(const json& j, const std::string& path, int32_t& out) {
        constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
        constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
        // The library stores a non-negative integer as unsigned and also reports it as an integer,
        // so this case comes first. 3000000000 is refused here, while -5 goes on to the signed
        // case.
        if (j.is_number_unsigned()) {
            if (j.get<uint64_t>() > static_cast<uint64_t>(kMax)) {
                return DoesNotFit(j, path);
            }
            out = static_cast<int32_t>(j.get<uint64_t>());
            return true;
        }
        if (j.is_number_integer()) {
            const int64_t value = j.get<int64_t>();
            if (value < kMin || value > kMax) {
                return DoesNotFit(j, path);
            }
            out = static_cast<int32_t>(value);
            return true;
        }
        if (j.is_number_float()) {
            const double value = j.get<double>();
            // An integer too long for 64 bits arrives as a double, so a whole value out of range
            // is said not to fit. 1.5, and also 1.0, get "expected an integer" instead.
            if (std::isfinite(value) && value == std::floor(value) &&
                (value < static_cast<double>(kMin) || value > static_cast<double>(kMax))) {
                return DoesNotFit(j, path);
            }
            return Fail(path, "expected an integer, found " + j.dump());
        }
        return Fail(path, std::string("expected an integer, found ") + Describe(j));
    }

    // Returns false every time, so a check can report and leave in one statement. A later failure
    // does not replace the first.
    bool Fail(const std::string& path, const std::string& reason) {
        if (error_.empty()) {
            error_ = (path.empty() ? std::string("the document") : path) + ": " + reason;
        }
        return false;
    }

    static std::string Join(const std::string& path, const std::string& name) {
        return path.empty() ? name : path + "." + name;
    }

  private:
    bool DoesNotFit(const json& j, const std::string& path) {
        return Fail(path, j.dump() + " does not fit a signed 32-bit integer");
    }

    static std::string Describe(const json& j) {
        const std::string type = j.type_name();
        return (type == "array" || type == "object" ? "an " : "a ") + type;
    }

    std::string error_;
};

std::vector<std::string> Names(std::size_t count, std::string_view (*name)(std::size_t)) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        names.emplace_back(name(i));
    }
    return names;
}

// Fills one key from its object. On a failure the key may be partly filled; the caller then gives
// up the whole image.
bool ReadKey(Reader& reader, const json& j, int k, PresetKey& key) {
    const std::string path = "keys[" + std::to_string(k) + "]";
    if (!reader.Object(j, path, {"key", "part", "bpm", "msPerStep", "steps"})) {
        return false;
    }
    int32_t number = 0;
    if (!reader.Int(j["key"], path + ".key", number)) {
        return false;
    }
    // The number has to repeat the position in the array, so an entry that was moved, left out or
    // copied is noticed instead of landing on another key.
    if (number != k) {
        return reader.Fail(path + ".key", std::to_string(number) + " where key " +
                                              std::to_string(k) +
                                              " belongs: the keys are listed in order, 0 to 127");
    }
    if (!reader.Int(j["part"], path + ".part", key.part) ||
        !reader.Int(j["bpm"], path + ".bpm", key.bpm) ||
        !reader.Int(j["msPerStep"], path + ".msPerStep", key.msPerStep)) {
        return false;
    }
    const std::string stepsPath = path + ".steps";
    const json& steps = j["steps"];
    // The names must be proved present before the loop below looks them up in a const object,
    // where [] requires an existing member.
    if (!reader.Object(steps, stepsPath, Names(kStepParamCount, &StepParamName))) {
        return false;
    }
    for (int p = 0; p < kStepParamCount; ++p) {
        const std::string paramPath = stepsPath + "." + std::string(ParamName(p));
        const json& values = steps[std::string(ParamName(p))];
        if (!reader.Array(values, paramPath, kStepCount, "values, one per step")) {
            return false;
        }
        for (int s = 0; s < kStepCount; ++s) {
            // The path is built down to the element, for example "keys[3].steps.", the parameter's
            // name and "[5]", so a bad number can be found among thousands.
            if (!reader.Int(values[static_cast<std::size_t>(s)],
                            paramPath + "[" + std::to_string(s) + "]", key.steps[p][s])) {
                return false;
            }
        }
    }
    return true;
}

// Watches the document as it is parsed: notes the first name that appears twice in one
// object, which a JSON library would otherwise resolve silently in favour of one of them,
// and where the parser is ("keys[3].bpm"), for a failure inside a value.
class DocumentWatch {
  public:
    bool operator()(int, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
            case json::parse_event_t::array_start:
                // A level starts with no names and index 0, so the same name in two different
                // objects is no duplicate: each key can have its own "bpm".
                open_.push_back({event == json::parse_event_t::array_start, {}, {}, 0});
                break;
            case json::parse_event_t::object_end:
            case json::parse_event_t::array_end:
                if (!open_.empty()) {
                    open_.pop_back();
                }
                NextElement();  // the closed one was an element of its array
                break;
            case json::parse_event_t::key:
                if (!open_.empty()) {
                    Level& level = open_.back();
                    level.key = parsed.get<std::string>();
                    // insert reports false when the name is already in this object's set; the
                    // first such name in the document is kept.
                    if (!level.names.insert(level.key).second && duplicate_.empty()) {
                        duplicate_ = level.key;
                    }
                }
                break;
            case json::parse_event_t::value:
                NextElement();
                break;
        }
        // Returning true keeps the parsed value in the document; this callback watches and filters
        // nothing out.
        return true;
    }
    const std::string& duplicate() const { return duplicate_; }
    // The field being read, as a failure names it; empty at the document's top.
    std::string Path() const {
        std::string path;
        // Joins the open levels from the outside in. At the tempo of the fourth key they are an
        // object at "keys", an array at index 3 and an object at "bpm", which gives "keys[3].bpm".
        for (const Level& level : open_) {
            path += level.array ? "[" + std::to_string(level.index) + "]"
                                : (path.empty() ? "" : ".") + level.key;
        }
        return path;
    }

  private:
    struct Level {
        bool array;
        std::set<std::string> names;  // an object's
        std::string key;              // an object's, last read
        std::size_t index;            // an array's next element
    };
    void NextElement() {
        // In an object the last key read already marks the position, so arrays alone need
        // counting.
        if (!open_.empty() && open_.back().array) {
            ++open_.back().index;
        }
    }

    std::vector<Level> open_;
    std::string duplicate_;
};

// A token the parser quotes back in its message, cut to a line's length: a number of a
// million digits would make a million-byte message.
std::string CutQuoted(std::string message) {
    constexpr std::size_t kLongestToken = 24;
    const std::size_t open = message.find('\'');
    const std::size_t close = message.rfind('\'');
    // Also covers a message with a single quote mark, where open and close are the same position.
    // Up to 24 characters between the marks are left as they are.
    if (open == std::string::npos || close <= open + 1 + kLongestToken) {
        return message;
    }
    const std::size_t length = close - open - 1;
    // The tail starts at the closing mark, so the message keeps that mark and what follows it; the
    // length given is that of the uncut token.
    return message.substr(0, open + 1 + kLongestToken) + "... (" + WithThousands(length) +
           " characters)" + message.substr(close);
}

// The document, "keys", a key, its "steps" and a parameter's array.
constexpr int kPresetJsonDepth = 5;

// The line of the first bracket that opens a level deeper than a preset's JSON has, found
// before the document is built, since the parser needs memory for every level it enters.
// Counts only brackets outside strings. For text that is no JSON the depth found may be
// wrong, but never smaller than the parser would reach before it fails.
std::optional<std::size_t> LineTooDeep(std::string_view text) {
    int depth = 0;
    std::size_t line = 1;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (c == '\n') {
            ++line;
        }
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // The parameter arrays sit at depth 5, so the sixth bracket open at once is the first
            // one refused.
            if (++depth > kPresetJsonDepth) {
                return line;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string FormatPresetJson(const PresetImage& image) {
    std::string out;
    // Reserving a megabyte up front spares most of the copying as the text grows; it is no limit.
    out.reserve(std::size_t{1} << 20);
    out += "{\n";
    out += "  \"patternMode\": " + std::to_string(image.patternMode) + ",\n";
    out += "  \"startStep\": " + std::to_string(image.startStep) + ",\n";
    out += "  \"endStep\": " + std::to_string(image.endStep) + ",\n";
    out += "  \"sendFlags\": {\n";
    // The send flags use the first kSoundParamCount names of the step parameter table, so a flag
    // and its parameter share a name and an index.
    AppendMembers(out, "    ", kSoundParamCount, &StepParamName,
                  [&](std::size_t p) { out += std::to_string(image.sendFlags[p]); });
    out += "  },\n";
    out += "  \"triggerNote\": {\n";
    AppendMembers(out, "    ", kPartCount, &PartName,
                  [&](std::size_t row) { out += std::to_string(image.triggerNote[row]); });
    out += "  },\n";
    out += "  \"keys\": [\n";
    // The keys are written in index order with their number, which is the order ReadKey insists
    // on.
    for (int k = 0; k < kKeyCount; ++k) {
        const PresetKey& key = image.keys[k];
        out += "    {\n";
        out += "      \"key\": " + std::to_string(k) + ",\n";
        out += "      \"part\": " + std::to_string(key.part) + ",\n";
        out += "      \"bpm\": " + std::to_string(key.bpm) + ",\n";
        out += "      \"msPerStep\": " + std::to_string(key.msPerStep) + ",\n";
        out += "      \"steps\": {\n";
        AppendMembers(out, "        ", kStepParamCount, &StepParamName,
                      [&](std::size_t p) { AppendIntArray(out, key.steps[p]); });
        out += "      }\n";
        out += k + 1 < kKeyCount ? "    },\n" : "    }\n";
    }
    out += "  ]\n";
    out += "}\n";
    return out;
}

Result<std::unique_ptr<PresetImage>> ParsePresetJson(std::string_view text) {
    using R = Result<std::unique_ptr<PresetImage>>;
    // Must run before the parse, because it is the step that limits how deep the parser can go.
    if (const std::optional<std::size_t> line = LineTooDeep(text)) {
        return R::Failure("line " + std::to_string(*line) + ": arrays and objects nest deeper " +
                          "than the " + std::to_string(kPresetJsonDepth) + " levels of a preset");
    }
    DocumentWatch watch;
    json document;
    try {
        // std::ref keeps the parser working on this very watch. A copy would collect the
        // duplicates and the position, and the one read below would stay empty.
        document = json::parse(text.begin(), text.end(), std::ref(watch));
    } catch (const json::out_of_range& e) {
        // A number no double holds: "number overflow parsing '1e999'".
        std::string message = e.what();
        // The number is taken out of the library's message with its quote marks, shortened if it
        // is long, and stripped of the marks below. This handler stands before the one for
        // json::exception, its base class, which would otherwise catch the error first.
        const std::size_t quote = message.find('\'');
        const std::string number =
            quote == std::string::npos ? std::string() : CutQuoted(message.substr(quote));
        // The watch was declared outside the try block, so its open levels still show where the
        // parser stopped: 1e999 as the tempo of the fourth key is reported under "keys[3].bpm".
        const std::string path = watch.Path();
        return R::Failure(OneLine((path.empty() ? "" : path + ": ") +
                                  number.substr(1, number.size() - 2) +
                                  " does not fit a signed 32-bit integer"));
    } catch (const json::exception& e) {
        // "[json.exception.parse_error.101] parse error at line 2, column 7: ...".
        std::string message = e.what();
        // Drops the library's bracketed identifier, up to and including "] ", and leaves the part
        // that gives the line and column.
        if (const std::size_t cut = message.find("] "); cut != std::string::npos) {
            message.erase(0, cut + 2);
        }
        return R::Failure(OneLine(CutQuoted(message)));
    }
    // The parse runs to its end despite a repeated name, so the question is settled here, before a
    // value is taken from the document.
    if (!watch.duplicate().empty()) {
        return R::Failure("the field " + Quote(watch.duplicate()) + " appears twice in one object");
    }

    Reader reader;
    auto image = std::make_unique<PresetImage>();
    // An unknown field's name comes from the document and may hold a line break, so the checker's
    // message goes through OneLine as well.
    auto fail = [&] { return R::Failure(OneLine(reader.error())); };
    // The object check stands first in the chain: || then stops before a lookup in a document that
    // is no object or lacks one of these names.
    if (!reader.Object(
            document, "",
            {"patternMode", "startStep", "endStep", "sendFlags", "triggerNote", "keys"}) ||
        !reader.Int(document["patternMode"], "patternMode", image->patternMode) ||
        !reader.Int(document["startStep"], "startStep", image->startStep) ||
        !reader.Int(document["endStep"], "endStep", image->endStep)) {
        return fail();
    }
    const json& flags = document["sendFlags"];
    // The names are checked as a set first, so a flag that is missing or unknown is reported
    // before any value is read.
    if (!reader.Object(flags, "sendFlags", Names(kSoundParamCount, &StepParamName))) {
        return fail();
    }
    for (int p = 0; p < kSoundParamCount; ++p) {
        const std::string name(ParamName(p));
        if (!reader.Int(flags[name], "sendFlags." + name, image->sendFlags[p])) {
            return fail();
        }
    }
    const json& notes = document["triggerNote"];
    if (!reader.Object(notes, "triggerNote", Names(kPartCount, &PartName))) {
        return fail();
    }
    // The row is both the index into the part names and the slot in the image, as in
    // FormatPresetJson, so a note returns to the row it was written from.
    for (int row = 0; row < kPartCount; ++row) {
        const std::string name(kPartNames[static_cast<std::size_t>(row)]);
        if (!reader.Int(notes[name], "triggerNote." + name, image->triggerNote[row])) {
            return fail();
        }
    }
    const json& keys = document["keys"];
    // The exact count is settled before the loop indexes the array.
    if (!reader.Array(keys, "keys", kKeyCount, "keys")) {
        return fail();
    }
    for (int k = 0; k < kKeyCount; ++k) {
        if (!ReadKey(reader, keys[static_cast<std::size_t>(k)], k, image->keys[k])) {
            return fail();
        }
    }
    // The image is handed over once every field has been read; an earlier return frees it, so a
    // caller never sees one that is half filled.
    return R(std::move(image));
}

}  // namespace keytrig::io
