#include "BlockReport.h"

#include "LogFiles.h"

#include <cstdio>
#include <unistd.h>

std::string PrintablePage(const std::string& page)
{
    std::string out;
    out.reserve(page.size() + 16);
    for (unsigned char c : page) {
        if (c == '\n') {
            out += '\n';
        } else if (c < 0x20 || c == 0x7F) {
            out += '.';
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

CBlockReport::CBlockReport()
{
    document_.settings.LogRaw = false;
    document_.settings.LogTlm = false;
}

bool CBlockReport::EnableLogs(const std::string& folder, const std::string& callsign, std::string* error)
{
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        *error = "cannot write log files in " + folder;
        return false;
    }
    const QString call = QString::fromStdString(callsign);
    if (!LogFiles::IsUsableInFileName(call)) {
        *error = "the call sign " + callsign + " cannot be part of a file name";
        return false;
    }
    logFolder_ = folder;
    QString path = QString::fromStdString(folder);
    if (!path.endsWith('/')) path += '/';
    document_.settings.TelemPath = path;
    document_.settings.Callsign = call;
    document_.settings.LogRaw = true;
    document_.settings.LogTlm = true;
    logs_ = true;
    return true;
}

void CBlockReport::Take(const uint8_t* block, bool good)
{
    if (!logs_ && !pages_) return;
    if (document_.TakeBlock(block, good) != 0) {
        std::fprintf(stderr, "telvar-decode: cannot open or create the log files in %s; logging stopped\n",
                     logFolder_.c_str());
        document_.settings.LogRaw = false;
        document_.settings.LogTlm = false;
        logs_ = false;
    }
    if (!pages_ || (document_.settings.RequireGoodCrc && !good)) return;

    const char type = static_cast<char>(block[0] & ~CTelvarDoc::kBadCrcMarker);
    for (int tab = CTelvarDoc::kStatusTab; tab < CTelvarDoc::kTabCount; ++tab) {
        if (CTelvarDoc::BlockBuildsPage(type, tab)) PrintPage(tab);
    }
}

void CBlockReport::PrintPage(int tab)
{
    document_.settings.SelectedTab = tab;
    const std::string text = PrintablePage(document_.GetPageText());
    std::printf("---------------- %s ----------------\n%s", CTelvarDoc::kTabNames[tab], text.c_str());
    if (text.empty() || text.back() != '\n') std::printf("\n");
    std::printf("\n");
    std::fflush(stdout);
}
