#pragma once

#include "TabTitles.h"
#include "TelvarDoc.h"

// The view's tabs in their order: the Signal tab, then the document's pages, each
// caption with the key that selects it. SelectedTab holds one.
enum PageTab {
    kSignalTab = 0,
    kStatusTab = CTelvarDoc::kStatusPage,
    kIfMatrixTab = CTelvarDoc::kIfMatrixPage,
    kNavigationTab = CTelvarDoc::kNavigationPage,
    kPowerTab = CTelvarDoc::kPowerPage,
    kTemperatureTab = CTelvarDoc::kTemperaturePage,
    kMailboxTab = CTelvarDoc::kMailboxPage,
    kRawDataTab = CTelvarDoc::kRawDataPage,
    kTabCount
};

static_assert(kTabCount == kTabTitleCount, "a title for every tab");
