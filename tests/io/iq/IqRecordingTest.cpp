// Reading SDR recordings: the sample layouts, SigMF meta files (good ones and every
// way one can be unusable) and raw files.
#include "IqFileInput.h"
#include "IqSamples.h"
#include "SigmfRecording.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testsupport;

TEST(IqSamples, EachLayoutBecomesFloatsOfFullScaleOne)
{
    struct Case {
        IqFormat format;
        std::vector<uint8_t> bytes;
        IqSample expected;
    } cases[] = {
        {IqFormat::kCu8, {0, 255}, {-1.0f, 1.0f}},
        {IqFormat::kCu8, {127, 128}, {-0.5f / 127.5f, 0.5f / 127.5f}},
        {IqFormat::kCs8, {0x80, 0x7F}, {-1.0f, 127.0f / 128.0f}},
        {IqFormat::kCs8, {0x40, 0xC0}, {0.5f, -0.5f}},
        {IqFormat::kCs16, {0x00, 0x80, 0xFF, 0x7F}, {-1.0f, 32767.0f / 32768.0f}},
        {IqFormat::kCs16, {0x00, 0x40, 0x00, 0xC0}, {0.5f, -0.5f}},
        // 0.25 and -3.0 as little-endian floats
        {IqFormat::kCf32, {0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x40, 0xC0}, {0.25f, -3.0f}},
    };
    for (const Case& c : cases) {
        // Each case must be exactly one sample of its layout, since the conversion below is asked
        // for one sample only.
        ASSERT_EQ(c.bytes.size(), size_t(IqSampleBytes(c.format)));
        IqSample out;
        ConvertIqSamples(c.format, c.bytes.data(), 1, &out);
        EXPECT_FLOAT_EQ(out.real(), c.expected.real()) << IqFormatName(c.format);
        EXPECT_FLOAT_EQ(out.imag(), c.expected.imag()) << IqFormatName(c.format);
    }
    // Each option name parses to a layout whose name is that same text.
    for (const char* name : {"cu8", "cs8", "cs16", "cf32"}) {
        IqFormat format;
        ASSERT_TRUE(ParseIqFormatName(name, &format));
        EXPECT_STREQ(IqFormatName(format), name);
    }
    IqFormat format;
    EXPECT_FALSE(ParseIqFormatName("ci16_le", &format)) << "SigMF's names are the meta file's, not the options'";
}

TEST(SigmfMeta, ReadsTheLayoutRateFrequencyAndFirstSample)
{
    IqRecordingLayout layout;
    std::string reason;
    ASSERT_EQ(ParseSigmfMeta(R"({"global": {"core:datatype": "ci16_le", "core:sample_rate": 250000,
                                  "core:version": "1.0.0"},
                                 "captures": [{"core:sample_start": 1000, "core:frequency": 145.8e6},
                                              {"core:sample_start": 5000, "core:frequency": 146e6}],
                                 "annotations": []})",
                             &layout, &reason),
              0)
        << reason;
    // SigMF's ci16_le is read as the kCs16 layout.
    EXPECT_EQ(layout.format, IqFormat::kCs16);
    EXPECT_EQ(layout.sampleRateHz, 250000.0);
    // The centre frequency and the first sample come from the first capture in the list; the
    // second capture's values are ignored.
    EXPECT_EQ(layout.centreHz, 145.8e6) << "the first capture's";
    EXPECT_EQ(layout.firstSample, 1000);

    const struct {
        const char* datatype;
        IqFormat format;
    } readable[] = {{"cu8", IqFormat::kCu8}, {"ci8", IqFormat::kCs8}, {"cf32_le", IqFormat::kCf32}};
    // The same layout variable is reused, so the checks below show that a parse sets centreHz and
    // firstSample to 0 when no capture gives them, instead of keeping 145.8e6 and 1000.
    for (const auto& r : readable) {
        const std::string meta =
            std::string(R"({"global": {"core:datatype": ")") + r.datatype + R"(", "core:sample_rate": 2048000}})";
        ASSERT_EQ(ParseSigmfMeta(meta, &layout, &reason), 0) << r.datatype << ": " << reason;
        EXPECT_EQ(layout.format, r.format) << r.datatype;
        EXPECT_EQ(layout.centreHz, 0.0) << "no capture, no frequency";
        EXPECT_EQ(layout.firstSample, 0);
    }
}

TEST(SigmfMeta, AnUnusableMetaFileIsRefusedWithItsReason)
{
    const struct {
        // Each case gives the meta text, the code it must be refused with, and a fragment its
        // reason must contain.
        const char* text;
        int code;
        const char* reason;
    } cases[] = {
        {"", kIqBadMetadata, "not JSON"},
        {"{\"global\": {", kIqBadMetadata, "not JSON"},
        {"[1, 2]", kIqBadMetadata, "no object"},
        {"{}", kIqBadMetadata, "no \"global\""},
        {R"({"global": {"core:sample_rate": 1e6}})", kIqBadMetadata, "no \"core:datatype\""},
        {R"({"global": {"core:datatype": 8, "core:sample_rate": 1e6}})", kIqBadMetadata, "no \"core:datatype\""},
        {R"({"global": {"core:datatype": "ri16_le", "core:sample_rate": 1e6}})", kIqUnknownFormat, "\"ri16_le\""},
        {R"({"global": {"core:datatype": "cf32_be", "core:sample_rate": 1e6}})", kIqUnknownFormat, "cu8, ci8"},
        {R"({"global": {"core:datatype": "cu16_le", "core:sample_rate": 1e6}})", kIqUnknownFormat, "cu16_le"},
        {R"({"global": {"core:datatype": "cu8", "core:num_channels": 2, "core:sample_rate": 1e6}})", kIqUnknownFormat,
         "channel"},
        {R"({"global": {"core:datatype": "cu8"}})", kIqBadMetadata, "core:sample_rate"},
        {R"({"global": {"core:datatype": "cu8", "core:sample_rate": -250000}})", kIqBadMetadata, "not a rate"},
        {R"({"global": {"core:datatype": "cu8", "core:sample_rate": "fast"}})", kIqBadMetadata, "core:sample_rate"},
        {R"({"global": {"core:datatype": "cu8", "core:sample_rate": 1e6}, "captures": {}})", kIqBadMetadata,
         "not a list"},
        {R"({"global": {"core:datatype": "cu8", "core:sample_rate": 1e6}, "captures": [{"core:frequency": "2m"}]})",
         kIqBadMetadata, "core:frequency"},
        {R"({"global": {"core:datatype": "cu8", "core:sample_rate": 1e6}, "captures": [{"core:sample_start": -5}]})",
         kIqBadMetadata, "core:sample_start"},
    };
    for (const auto& c : cases) {
        IqRecordingLayout layout;
        std::string reason;
        EXPECT_EQ(ParseSigmfMeta(c.text, &layout, &reason), c.code) << c.text;
        // Only a fragment is matched, so the rest of the reason's wording can change freely.
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.text << " gave: " << reason;
    }
}

TEST(SigmfMeta, EitherFileOfARecordingNamesIt)
{
    TempDir dir;
    const std::string meta = R"({"global": {"core:datatype": "cu8", "core:sample_rate": 1e6}})";
    // Only the meta file is written; reading the recording succeeds without the data file, whose
    // path is derived from the meta file's.
    WriteFileBytes(dir.File("pass.sigmf-meta"), std::vector<uint8_t>(meta.begin(), meta.end()));
    for (const char* named : {"pass.sigmf-meta", "pass.sigmf-data"}) {
        SigmfRecording recording;
        std::string reason;
        EXPECT_TRUE(IsSigmfPath(dir.File(named)));
        // Naming either the meta file or the data file leads to the same meta file and the same
        // data path.
        ASSERT_EQ(ReadSigmfRecording(dir.File(named), &recording, &reason), 0) << named << ": " << reason;
        EXPECT_EQ(recording.dataPath, dir.File("pass.sigmf-data"));
        EXPECT_EQ(recording.layout.sampleRateHz, 1e6);
    }
    EXPECT_FALSE(IsSigmfPath(dir.File("pass.cu8")));

    SigmfRecording recording;
    std::string reason;
    // With no meta file beside the data file the recording cannot be read, and the reason names
    // the meta file it looked for.
    EXPECT_EQ(ReadSigmfRecording(dir.File("other.sigmf-data"), &recording, &reason), kIqCannotRead);
    EXPECT_NE(reason.find("other.sigmf-meta"), std::string::npos) << "the missing meta file is named: " << reason;
}

TEST(IqFileInput, ReadsFromTheFirstSampleAndLeavesOutACutOffOne)
{
    TempDir dir;
    // eight cu8 samples and a lone byte of a ninth
    std::vector<uint8_t> bytes;
    // Sample i is (10 * i, 255 - 10 * i), so sample 3 starts with I = 30 and sample 7 has Q = 185.
    for (int i = 0; i < 8; ++i) {
        bytes.push_back(static_cast<uint8_t>(10 * i));
        bytes.push_back(static_cast<uint8_t>(255 - 10 * i));
    }
    bytes.push_back(77);
    WriteFileBytes(dir.File("pass.cu8"), bytes);

    IqRecordingLayout layout;
    layout.sampleRateHz = 1e6;
    // Skipping the first three samples leaves samples 3 to 7; the lone ninth byte is not counted,
    // so the length is 5.
    layout.firstSample = 3;
    CIqFileInput input(dir.File("pass.cu8"), layout);
    ASSERT_EQ(input.Open(), 0) << input.Reason();
    EXPECT_EQ(input.LengthSamples(), 5);
    IqSample samples[16];
    // Asking for 16 returns only the 5 that remain, with samples[0] being recorded sample 3 and
    // samples[4] sample 7.
    ASSERT_EQ(input.Read(samples, 16), 5);
    EXPECT_FLOAT_EQ(samples[0].real(), (30 - 127.5f) / 127.5f);
    EXPECT_FLOAT_EQ(samples[4].imag(), (255 - 70 - 127.5f) / 127.5f);
    EXPECT_EQ(input.Read(samples, 16), 0) << "the end";

    // A first sample at 8 lies past the last whole sample, so nothing is left to read and Open
    // fails.
    layout.firstSample = 8;
    CIqFileInput beyond(dir.File("pass.cu8"), layout);
    EXPECT_EQ(beyond.Open(), kIqCannotRead);
    EXPECT_EQ(beyond.Reason(), "the recording holds no samples");

    // A missing file fails with the same code and some reason.
    CIqFileInput missing(dir.File("none.cu8"), layout);
    EXPECT_EQ(missing.Open(), kIqCannotRead);
    EXPECT_FALSE(missing.Reason().empty());
}
