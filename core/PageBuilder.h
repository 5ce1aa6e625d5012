/*
 * Declares the formatting interface that the document's intake drives. SetBlock hands over the
 * working block, and each Format call then writes one page text into the string it is given,
 * passing the good flag through. The document's BuildPages calls SetBlock first and the Format
 * calls after it. StandardPageBuilder forwards every call to the one CPageFormatter it owns, and
 * the document can swap in another builder through SetPageBuilder.
 */
#pragma once

#include "PageFormatter.h"

#include <cstdint>
#include <string>

// What the block intake asks of the page formatter. The document uses the real
// formatter through StandardPageBuilder; a test can put in one whose pages it can
// recognise.
class PageBuilder {
public:
    // Virtual because the document owns its builder through a unique_ptr<PageBuilder>, so a
    // replacement builder is destroyed through its real type.
    virtual ~PageBuilder() = default;
    // Called once per block, before the Format calls that describe that block.
    virtual void SetBlock(const uint8_t* block) = 0;
    virtual void FormatRawDump(std::string& page, bool good) = 0;
    virtual void FormatMailbox(std::string& page, bool good) = 0;
    virtual void FormatMainStatus(std::string& page, bool good) = 0;
    virtual void FormatEventStatus(std::string& page, bool good) = 0;
    virtual void FormatNavigation(std::string& page, bool good) = 0;
    virtual void FormatTemperatures(std::string& page, bool good) = 0;
    virtual void FormatPower(std::string& page, bool good) = 0;
    virtual void FormatIfMatrix(std::string& page, bool good) = 0;
};

class StandardPageBuilder : public PageBuilder {
public:
    void SetBlock(const uint8_t* block) override { formatter_.SetBlock(block); }
    void FormatRawDump(std::string& page, bool good) override { formatter_.FormatRawDump(page, good); }
    void FormatMailbox(std::string& page, bool good) override { formatter_.FormatMailbox(page, good); }
    void FormatMainStatus(std::string& page, bool good) override { formatter_.FormatMainStatus(page, good); }
    void FormatEventStatus(std::string& page, bool good) override { formatter_.FormatEventStatus(page, good); }
    void FormatNavigation(std::string& page, bool good) override { formatter_.FormatNavigation(page, good); }
    void FormatTemperatures(std::string& page, bool good) override { formatter_.FormatTemperatures(page, good); }
    void FormatPower(std::string& page, bool good) override { formatter_.FormatPower(page, good); }
    void FormatIfMatrix(std::string& page, bool good) override { formatter_.FormatIfMatrix(page, good); }

private:
    // Every forwarding call reaches this same formatter, so the block given to SetBlock is the one
    // the later Format calls see.
    CPageFormatter formatter_;
};
