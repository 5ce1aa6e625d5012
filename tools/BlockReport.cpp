#include "BlockReport.h"

#include "LogFiles.h"
#include "PageCharacters.h"

#include <cstdio>
#include <unistd.h>

CBlockReport::CBlockReport() : notices_(QStringLiteral("telvar-decode: ")), document_(&notices_)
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
    QString path = QString::fromStdString(folder);
    if (!path.endsWith('/')) path += '/';
    document_.settings.TelemPath = path;
    document_.settings.Callsign = call;
    document_.settings.LogRaw = true;
    document_.settings.LogTlm = true;
    return true;
}

void CBlockReport::Take(const uint8_t* block, bool good)
{
    const TelvarSettings& s = document_.settings;
    if (!pages_ && !s.LogRaw && !s.LogTlm) return;
    document_.TakeBlock(block, good);
    if (!pages_ || (s.RequireGoodCrc && !good)) return;

    const char type = static_cast<char>(block[0] & ~CTelvarDoc::kBadCrcMarker);
    for (int tab = CTelvarDoc::kStatusTab; tab < CTelvarDoc::kTabCount; ++tab) {
        if (CTelvarDoc::BlockBuildsPage(type, tab)) PrintPage(tab);
    }
}

void CBlockReport::PrintPage(int tab)
{
    const std::string page = document_.GetPageText(tab);
    if (page.empty()) return; // not built, e.g. A blocks hidden
    // shown as the page window shows it: no received byte reaches the terminal as a control
    const std::string text = ShownPageUtf8(page, tab == CTelvarDoc::kMailboxTab);
    std::printf("---------------- %s ----------------\n%s", CTelvarDoc::kTabNames[tab], text.c_str());
    if (text.back() != '\n') std::printf("\n");
    std::printf("\n");
    std::fflush(stdout);
}
