/*
 * Drives CTelvarDoc::TakeBlock with blocks from MakeBlock and checks each effect. A bad verdict
 * sets bit 7 of byte 0 as a marker. Live blocks go to the day's .raw and .tlm logs and to the
 * block sink, and the tabbed pages are rebuilt. The Fixture installs NamingPageBuilder, whose page
 * text holds the operation, the good flag and byte 0, so the text shows which block built which
 * page. A fixed date of 2001-06-16 and a temporary folder make every log name predictable.
 */
#include "CoreTestSupport.h"
#include "TelvarDoc.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

using namespace coretest;
using testsupport::ReadFileBytes;
using testsupport::TempDir;

namespace {

// The pages of tabs 0 to 7.
std::map<int, std::string> AllPages(CTelvarDoc& doc)
{
    std::map<int, std::string> pages;
    for (int tab = 0; tab <= 7; ++tab) pages[tab] = doc.GetPageText(tab);
    return pages;
}

// Formats the text NamingPageBuilder is expected to leave, for example "MainStatus good=1
// byte0=41;". Several pages built together are simply joined.
std::string Page(const char* operation, bool good, uint8_t byte0)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s good=%d byte0=%02X;", operation, good ? 1 : 0, byte0);
    return text;
}

// The members are built in declaration order, so notices exists before doc takes its address, and
// the folder exists before its path is put in the settings.
struct Fixture {
    TempDir dir;
    RecordingNotices notices;
    RecordingSink sink;
    CTelvarDoc doc{&notices};

    Fixture()
    {
        doc.SetPageBuilder(std::make_unique<NamingPageBuilder>());
        doc.SetBlockSink(&sink);
        doc.SetDateSource([] { return QDate(2001, 6, 16); });
        // The path ends with '/' because the log name is appended directly to it.
        doc.Settings().TelemPath = QString::fromStdString(dir.Path()) + '/';
        doc.Settings().LogRaw = doc.Settings().LogTlm = true;
    }
    std::vector<uint8_t> Log(const char* ext) const
    {
        // A log that was never created reads as empty. The replay cases rely on this to show that
        // nothing was written.
        return ReadFileBytes(dir.File(std::string("T010616@CallNotSet") + ext));
    }
};

} // namespace

TEST(Intake, CrcMarkerLogsClientAndPagesFollowTheVerdictAndTheFilters)
{
    enum Source { kLive, kReplay };
    struct Case {
        const char* name;
        uint8_t type;
        bool crcOk;
        bool supplierGood;
        Source source;
        bool requireGood;
        bool showA;
        uint8_t wantByte0;
        bool wantTlm;
        bool wantRawDump;         // the raw dump page is rebuilt
        const char* wantStatusOp; // the operation behind the status page, nullptr: unchanged
        // The verdict is good only when the CRC checks and the supplier agrees. In replay the
        // marker alone decides: "replayed with marker" stays bad despite its good flag, and
        // "replayed without marker" is good despite a failed CRC. A live block that arrives with
        // bit 7 set and checks out keeps 0xC1 and counts as good.
        bool wantGood;            // the good flag the pages get
    } cases[] = {
        {"good", 'A', true, true, kLive, true, true, 0x41, true, true, "MainStatus", true},
        {"bad crc", 'A', false, false, kLive, false, true, 0xC1, false, true, "MainStatus", false},
        {"supplier bad, crc good", 'A', true, false, kLive, false, true, 0xC1, false, true, "MainStatus", false},
        {"require good crc", 'A', false, false, kLive, true, true, 0xC1, false, false, nullptr, false},
        {"A blocks hidden", 'A', true, true, kLive, true, false, 0x41, true, true, nullptr, true},
        {"E block", 'E', true, true, kLive, true, true, 0x45, true, true, "EventStatus", true},
        {"type B", 'B', true, true, kLive, true, true, 0x42, true, true, nullptr, true},
        {"bit 7 set on arrival", 0xC1, true, true, kLive, true, true, 0xC1, true, true, "MainStatus", true},
        {"replayed with marker", 0xC1, false, true, kReplay, false, true, 0xC1, false, true, "MainStatus", false},
        {"replayed with marker, require good", 0xC1, true, true, kReplay, true, true, 0xC1, false, false, nullptr,
         false},
        {"replayed without marker", 'A', false, false, kReplay, true, true, 0x41, false, true, "MainStatus", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.doc.Settings().InputSource = c.source == kReplay ? TelvarSettings::kDataFile : TelvarSettings::kSoundCard;
        f.doc.Settings().RequireGoodCrc = c.requireGood;
        f.doc.Settings().ShowABlocks = c.showA;
        f.doc.Settings().ServerDataFormat = 1;
        const Block block = MakeBlock(c.type, 3, c.crcOk);

        // TakeBlock returns 0 here in every case, whatever the verdict. WorkingBlock shows byte 0
        // after any marking.
        EXPECT_EQ(f.doc.TakeBlock(block.data(), c.supplierGood), 0);
        EXPECT_EQ(f.doc.WorkingBlock()[0], c.wantByte0);

        const auto raw = f.Log(".raw");
        const auto tlm = f.Log(".tlm");
        if (c.source == kReplay) {
            EXPECT_TRUE(raw.empty() && tlm.empty()) << "a replayed record is not logged again";
            EXPECT_TRUE(f.sink.sent.empty()) << "nor served";
        } else {
            // The logs hold 512 bytes per record, so the CRC bytes after them are not written.
            ASSERT_EQ(raw.size(), 512u);
            EXPECT_EQ(raw[0], c.wantByte0);
            EXPECT_TRUE(std::equal(raw.begin() + 1, raw.end(), block.begin() + 1));
            // The .tlm log receives exactly the raw record only when the verdict is good.
            // Otherwise it is not written at all.
            EXPECT_EQ(tlm, c.wantTlm ? raw : std::vector<uint8_t>());
            ASSERT_EQ(f.sink.sent.size(), 1u);
            // The sink gets the block as it arrived, without the marker, together with
            // ServerDataFormat.
            EXPECT_TRUE(std::equal(block.begin(), block.end(), f.sink.sent[0].begin()))
                << "served as received, unmarked";
            EXPECT_EQ(f.sink.formats[0], 1);
        }

        const auto pages = AllPages(f.doc);
        EXPECT_EQ(pages.at(7), c.wantRawDump ? Page("RawDump", c.wantGood, c.wantByte0) : "");
        const std::pair<int, const char*> statusPages[] = {
            {1, c.wantStatusOp}, {2, "IfMatrix"}, {3, "Navigation"}, {4, "Power"}, {5, "Temperatures"}};
        // When a block type builds no status page, such as B, a hidden A, or a bad block under
        // RequireGoodCrc, all of tabs 1 to 5 stay empty. Only the raw dump may still change.
        for (const auto& [tab, op] : statusPages) {
            EXPECT_EQ(pages.at(tab), c.wantStatusOp ? Page(op, c.wantGood, c.wantByte0) : "") << "tab " << tab;
        }
        EXPECT_EQ(pages.at(6), "");
        EXPECT_EQ(pages.at(0), "");
    }
}

TEST(Intake, PagesKeepTheLastBlockThatBuiltThemAndMailboxesJoinInLetterOrder)
{
    Fixture f;
    f.doc.Settings().LogRaw = f.doc.Settings().LogTlm = false;
    f.doc.TakeBlock(MakeBlock('A', 1).data(), true);
    f.doc.TakeBlock(MakeBlock('M', 2).data(), true);
    f.doc.TakeBlock(MakeBlock('K', 3).data(), true);
    auto pages = AllPages(f.doc);
    // Tab 1 still shows the A block after M and K arrived, because mailbox blocks do not rebuild
    // it.
    EXPECT_EQ(pages.at(1), Page("MainStatus", true, 'A'));
    // The mailbox page joins one section per mailbox letter in letter order, not arrival order, so
    // K comes before M.
    EXPECT_EQ(pages.at(6), Page("Mailbox", true, 'K') + Page("Mailbox", true, 'M')) << "L and N are still empty";
    EXPECT_EQ(pages.at(7), Page("RawDump", true, 'K'));

    f.doc.TakeBlock(MakeBlock('E', 4).data(), true);
    f.doc.TakeBlock(MakeBlock('N', 5).data(), true);
    f.doc.TakeBlock(MakeBlock('L', 6).data(), true);
    f.doc.TakeBlock(MakeBlock('B', 7).data(), true);
    pages = AllPages(f.doc);
    EXPECT_EQ(pages.at(1), Page("EventStatus", true, 'E'));
    // The E block rebuilds tab 1 as EventStatus and also the temperature page.
    EXPECT_EQ(pages.at(5), Page("Temperatures", true, 'E'));
    EXPECT_EQ(pages.at(6), Page("Mailbox", true, 'K') + Page("Mailbox", true, 'L') + Page("Mailbox", true, 'M') +
                               Page("Mailbox", true, 'N'));
    EXPECT_EQ(pages.at(7), Page("RawDump", true, 'B'));

    // ClearPages empties every tab, 0 to 7.
    f.doc.ClearPages();
    for (const auto& [tab, text] : AllPages(f.doc)) EXPECT_EQ(text, "") << "tab " << tab;
}

TEST(Intake, BlockCrcCoversAll514BytesWithTheCrcHighByteFirst)
{
    Block block = MakeBlock('A', 9);
    // A block whose CRC sits in bytes 512 and 513 checks to 0 over all 514 bytes. Swapping the two
    // CRC bytes shows their order matters, and flipping one bit of byte 511 shows the data is
    // covered up to its end.
    EXPECT_EQ(CTelvarDoc::ComputeBlockCrc(block.data()), 0);
    std::swap(block[512], block[513]);
    EXPECT_NE(CTelvarDoc::ComputeBlockCrc(block.data()), 0);
    std::swap(block[512], block[513]);
    block[511] ^= 0x01;
    EXPECT_NE(CTelvarDoc::ComputeBlockCrc(block.data()), 0);
}

TEST(Intake, LogsThatCannotBeMadeSwitchLoggingOffWithANoticeAndTheBlockIsStillShown)
{
    struct Case {
        const char* name;
        const char* callsign;
        // Each callsign holds a character a file name cannot carry, or a control character. The
        // last case asks for a folder under a plain file, which cannot be created.
        const char* folder; // below the test folder; "file/..." lies below a plain file
    } cases[] = {
        {"slash", "G4/XYZ", ""},
        {"backslash", "..\\x", ""},
        {"colon", "A:B", ""},
        {"star", "A*", ""},
        {"question", "A?", ""},
        {"quote", "\"A\"", ""},
        {"angle", "<A>", ""},
        {"bar", "A|B", ""},
        {"tab", "A\tB", ""},
        {"delete", "A\x7f", ""},
        {"folder below a file", "CallNotSet", "file/logs/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        testsupport::WriteFileBytes(f.dir.File("file"), {});
        const QString folder = QString::fromStdString(f.dir.Path()) + '/' + c.folder;
        f.doc.Settings().TelemPath = folder;
        f.doc.Settings().Callsign = QString::fromLatin1(c.callsign);
        // TakeBlock returns 1 when a log cannot be made. It then turns both logs off, posts one
        // status notice per file and shows no error box. The pages are still built.
        EXPECT_EQ(f.doc.TakeBlock(MakeBlock('A', 1).data(), true), 1);
        EXPECT_FALSE(f.doc.Settings().LogRaw);
        EXPECT_FALSE(f.doc.Settings().LogTlm);
        // The shell test passes only if the temporary folder holds nothing but the plain file
        // written above.
        EXPECT_EQ(testsupport::RunCommand("test \"$(ls -A '" + f.dir.Path() + "')\" = file"), 0) << "nothing created";
        const QString file = folder + "T010616@" + f.doc.Settings().Callsign;
        EXPECT_EQ(f.notices.statusNotices, QStringList({"Logging switched off: cannot create " + file + ".raw",
                                                        "Logging switched off: cannot create " + file + ".tlm"}));
        EXPECT_TRUE(f.notices.errors.isEmpty()) << "no message box";
        EXPECT_EQ(AllPages(f.doc).at(1), Page("MainStatus", true, 'A')) << "the pages are still built";

        f.notices.statusNotices.clear();
        // With logging off, a later block returns 0 and posts no notice.
        EXPECT_EQ(f.doc.TakeBlock(MakeBlock('E', 2).data(), true), 0) << "logging is off now";
        EXPECT_TRUE(f.notices.statusNotices.isEmpty());
    }
}

TEST(Intake, AMissingLogFolderIsMadeAndAnyNameItCanHoldWorks)
{
    Fixture fresh; // a fresh account has no documents folder yet
    const std::string folder = fresh.dir.File("home/Documents");
    // The whole missing path, home/Documents, must be created before the first record is written.
    fresh.doc.Settings().TelemPath = QString::fromStdString(folder) + '/';
    EXPECT_EQ(fresh.doc.TakeBlock(MakeBlock('A', 1).data(), true), 0);
    EXPECT_EQ(ReadFileBytes(folder + "/T010616@CallNotSet.raw").size(), 512u);
    EXPECT_EQ(ReadFileBytes(folder + "/T010616@CallNotSet.tlm").size(), 512u);
    EXPECT_TRUE(fresh.doc.Settings().LogRaw && fresh.doc.Settings().LogTlm);
    EXPECT_TRUE(fresh.notices.statusNotices.isEmpty());

    Fixture freeFolder; // the folder is the user's choice: any name it can hold is fine
    const std::string odd = freeFolder.dir.File("my logs: *2001*");
    freeFolder.doc.Settings().TelemPath = QString::fromStdString(odd) + '/';
    // The folder may hold a colon and asterisks, and the callsign a space and a non-ASCII letter.
    // These are all characters a file name can hold, so both logs are written.
    freeFolder.doc.Settings().Callsign = "DL0ABC-1 ümlaut";
    EXPECT_EQ(freeFolder.doc.TakeBlock(MakeBlock('A', 1).data(), true), 0);
    EXPECT_EQ(ReadFileBytes(odd + "/T010616@DL0ABC-1 ümlaut.tlm").size(), 512u);
}
