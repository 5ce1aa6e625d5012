#pragma once

#include "BlockSink.h"
#include "PageBuilder.h"
#include "UserNotices.h"

#include <QStringList>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace coretest {

using Block = std::array<uint8_t, 514>;

// A block of the given type whose content depends on `seed`; its CRC is right unless
// crcOk is false.
Block MakeBlock(uint8_t type, int seed, bool crcOk = true);

// Writes pages that name the formatter operation, the good flag and byte 0 of the
// block it was given, e.g. "MainStatus good=1 byte0=41;".
class NamingPageBuilder : public PageBuilder {
public:
    void SetBlock(const uint8_t* block) override { byte0_ = block[0]; }
    void FormatRawDump(std::string& page, bool good) override { Name(page, "RawDump", good); }
    void FormatMailbox(std::string& page, bool good) override { Name(page, "Mailbox", good); }
    void FormatMainStatus(std::string& page, bool good) override { Name(page, "MainStatus", good); }
    void FormatEventStatus(std::string& page, bool good) override { Name(page, "EventStatus", good); }
    void FormatNavigation(std::string& page, bool good) override { Name(page, "Navigation", good); }
    void FormatTemperatures(std::string& page, bool good) override { Name(page, "Temperatures", good); }
    void FormatPower(std::string& page, bool good) override { Name(page, "Power", good); }
    void FormatIfMatrix(std::string& page, bool good) override { Name(page, "IfMatrix", good); }

private:
    void Name(std::string& page, const char* what, bool good);
    uint8_t byte0_ = 0;
};

class RecordingNotices : public UserNotices {
public:
    void ShowError(const QString& text) override { errors << text; }
    void ShowStatusNotice(const QString& text) override { statusNotices << text; }
    void ShowNetNotice(const QString& text) override { netNotices << text; }
    QStringList errors;
    QStringList statusNotices;
    QStringList netNotices;
};

class RecordingSink : public BlockSink {
public:
    bool HasClient() const override { return connected; }
    void SendBlock(const uint8_t* block, int netFormat, bool crcGood) override
    {
        sent.emplace_back(block, block + 514);
        formats.push_back(netFormat);
        verdicts.push_back(crcGood);
    }
    bool connected = true;
    std::vector<std::vector<uint8_t>> sent;
    std::vector<int> formats;
    std::vector<bool> verdicts;
};

} // namespace coretest
