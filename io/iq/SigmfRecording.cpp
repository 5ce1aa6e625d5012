/*
 * Derives the two file paths of a SigMF recording from either one, and reads the sample layout
 * from the meta file's JSON. ReadSigmfRecording builds both paths and reads the whole meta file
 * through ReadWholeFile, which caps its size. It then hands the text to ParseSigmfMeta, which
 * fills the layout's format, sample rate, centre frequency and first sample. A failure returns a
 * kIq code, with a sentence in *reason that Bad and JsonReason help build.
 */
#include "SigmfRecording.h"

#include "RegularFile.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const std::string kMetaExtension = ".sigmf-meta";
const std::string kDataExtension = ".sigmf-data";
// Meta files hold a few annotations at most; a larger one is not a meta file.
constexpr long kMaxMetaBytes = 16 * 1024 * 1024;

// The size test comes first, so the subtraction in compare can never wrap when text is shorter
// than end.
bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

struct Datatype {
    const char* name;
    IqFormat format;
};

// The names are compared exactly, so any name not listed here, such as "ci16_be", is refused as
// unknown.
const Datatype kReadable[] = {
    {"cu8", IqFormat::kCu8},
    {"ci8", IqFormat::kCs8},
    {"ci16_le", IqFormat::kCs16},
    {"cf32_le", IqFormat::kCf32},
};

// Stores the reason and gives the code, so each metadata check can fail in one return statement.
int Bad(std::string* reason, std::string what)
{
    *reason = std::move(what);
    return kIqBadMetadata;
}

// A JSON library's message without its own prefix ("[json.exception.parse_error.101] ").
std::string JsonReason(const char* what)
{
    // For "[json.exception.parse_error.101] parse error at ..." this keeps "parse error at ...". A
    // message with no "] " is kept whole.
    const char* closing = std::strchr(what, ']');
    return closing && closing[1] == ' ' ? closing + 2 : what;
}

bool ReadWholeFile(const std::string& path, std::string* text, std::string* reason)
{
    RegularFile opener;
    std::FILE* file = opener.Open(path.c_str(), RegularFile::Access::Read);
    if (!file) {
        *reason = opener.Reason();
        return false;
    }
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        text->append(chunk, got);
        // The loop stops once the text passes the cap, so at most one chunk beyond 16 MiB is held.
        // A file of exactly 16 MiB still passes, since the test is >.
        if (static_cast<long>(text->size()) > kMaxMetaBytes) break;
    }
    // The error flag is taken before fclose, because the stream cannot be asked after it is
    // closed.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        *reason = "read error";
        return false;
    }
    // The size is tested again because the loop ends the same way after the cap is reached and at
    // end of file.
    if (static_cast<long>(text->size()) > kMaxMetaBytes) {
        *reason = "larger than a meta file can be";
        return false;
    }
    return true;
}

} // namespace

bool IsSigmfPath(const std::string& path) { return EndsWith(path, kMetaExtension) || EndsWith(path, kDataExtension); }

// The checks run in order: JSON, object, "global", datatype, channel count, rate, then the first
// capture. Fields written before a failing check stay written in *layout. Returns 0 on success.
int ParseSigmfMeta(const std::string& text, IqRecordingLayout* layout, std::string* reason)
{
    nlohmann::json meta;
    try {
        meta = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        return Bad(reason, "not JSON: " + JsonReason(e.what()));
    }
    if (!meta.is_object()) return Bad(reason, "not a SigMF meta file (no object)");
    const auto global = meta.find("global");
    if (global == meta.end() || !global->is_object()) return Bad(reason, "no \"global\" object");

    const auto datatype = global->find("core:datatype");
    if (datatype == global->end() || !datatype->is_string()) return Bad(reason, "no \"core:datatype\"");
    const std::string name = datatype->get<std::string>();
    bool readable = false;
    for (const Datatype& d : kReadable) {
        if (name == d.name) {
            layout->format = d.format;
            readable = true;
        }
    }
    if (!readable) {
        *reason = "datatype \"" + name + "\" is not one this receiver reads (cu8, ci8, ci16_le, cf32_le)";
        return kIqUnknownFormat;
    }
    const auto channels = global->find("core:num_channels");
    // An absent "core:num_channels" counts as one channel. When it is present it must be the
    // unsigned integer 1, so 2, 0, 1.0 and "1" are all refused.
    if (channels != global->end() && !(channels->is_number_unsigned() && channels->get<unsigned long long>() == 1)) {
        *reason = "more than one channel";
        return kIqUnknownFormat;
    }

    const auto rate = global->find("core:sample_rate");
    if (rate == global->end() || !rate->is_number()) return Bad(reason, "no \"core:sample_rate\"");
    layout->sampleRateHz = rate->get<double>();
    // Integer and floating rates are both accepted, but zero or a negative rate is refused.
    if (!std::isfinite(layout->sampleRateHz) || layout->sampleRateHz <= 0.0) {
        return Bad(reason, "\"core:sample_rate\" is not a rate");
    }

    // These defaults are set before "captures" is looked at, so a meta file with no captures, or
    // an empty list, gives 0 Hz and sample 0.
    layout->centreHz = 0.0;
    layout->firstSample = 0;
    const auto captures = meta.find("captures");
    if (captures == meta.end()) return 0;
    if (!captures->is_array()) return Bad(reason, "\"captures\" is not a list");
    if (captures->empty()) return 0;
    // Only the first capture is read; any later captures are ignored.
    const nlohmann::json& first = captures->front();
    if (!first.is_object()) return Bad(reason, "a capture is not an object");
    const auto frequency = first.find("core:frequency");
    if (frequency != first.end()) {
        if (!frequency->is_number() || !std::isfinite(frequency->get<double>())) {
            return Bad(reason, "\"core:frequency\" is not a frequency");
        }
        layout->centreHz = frequency->get<double>();
    }
    const auto start = first.find("core:sample_start");
    if (start != first.end()) {
        // The start must be an unsigned integer no larger than 2^62, so the cast to long long
        // below stays positive.
        if (!start->is_number_unsigned() || start->get<unsigned long long>() > (1ULL << 62)) {
            return Bad(reason, "\"core:sample_start\" is not a sample number");
        }
        layout->firstSample = static_cast<long long>(start->get<unsigned long long>());
    }
    return 0;
}

int ReadSigmfRecording(const std::string& path, SigmfRecording* recording, std::string* reason)
{
    // For "rec.sigmf-data" the base is "rec", giving "rec.sigmf-meta" and "rec.sigmf-data". A path
    // with neither ending is taken as the base itself, so "rec" becomes "rec.sigmf-meta".
    const std::string& extension = EndsWith(path, kDataExtension) ? kDataExtension : kMetaExtension;
    const std::string base = path.substr(0, path.size() - (EndsWith(path, extension) ? extension.size() : 0));
    recording->metaPath = base + kMetaExtension;
    recording->dataPath = base + kDataExtension;
    std::string text;
    if (!ReadWholeFile(recording->metaPath, &text, reason)) {
        *reason = recording->metaPath + ": " + *reason;
        return kIqCannotRead;
    }
    return ParseSigmfMeta(text, &recording->layout, reason);
}
