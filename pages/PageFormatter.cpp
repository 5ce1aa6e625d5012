#include "PageFormatter.h"

#include <cstring>

// Placeholder until the pages land: every page is empty.
void CPageFormatter::SetBlock(const uint8_t* block) { std::memcpy(block_, block, kBlockDataBytes); }
void CPageFormatter::FormatRawDump(std::string& page, bool) { page.clear(); }
void CPageFormatter::FormatMailbox(std::string& page, bool) { page.clear(); }
void CPageFormatter::FormatMainStatus(std::string& page, bool) { page.clear(); }
void CPageFormatter::FormatEventStatus(std::string& page, bool) { page.clear(); }
void CPageFormatter::FormatNavigation(std::string& page, bool) { page.clear(); }
void CPageFormatter::FormatTemperatures(std::string& page, bool) { page.clear(); }
void CPageFormatter::FormatPower(std::string& page, bool) { page.clear(); }
void CPageFormatter::FormatIfMatrix(std::string& page, bool) { page.clear(); }
