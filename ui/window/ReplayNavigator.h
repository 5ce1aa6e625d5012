#pragma once

#include <QObject>

#include <functional>

class CTelvarDoc;
class QLabel;
class QPushButton;
class UserNotices;

// Steps through the blocks of a .raw or .tlm data file with the form's " < <" and
// " > >" buttons and shows "Block n of m" in the block counter. A step loads the
// block into the document's pages and has the shown page refreshed; it needs a text
// page on screen, so on the Signal tab the buttons and keys leave the block alone.
class CReplayNavigator : public QObject {
    Q_OBJECT

public:
    struct Widgets {
        QPushButton* previous;
        QPushButton* next;
        QLabel* counter; // shared with the receive's block count
    };
    // What the navigator needs of the page area: whether a text page is shown, and
    // to show the page anew after a block was loaded.
    struct Pages {
        std::function<bool()> textPageShown;
        std::function<void()> refresh;
    };

    // The document and the notices must outlive the navigator; the widgets belong to the form.
    CReplayNavigator(CTelvarDoc& document, UserNotices& notices, const Widgets& widgets, Pages pages,
                     QObject* parent = nullptr);

    // Shows the position, or clears the counter unless a data file with blocks is the
    // input, and loads the block when a text page is shown. For the start and the
    // input dialog.
    void ShowPosition();
    void Previous();
    void Next();
    // The buttons are shown only while a data file is the input.
    void ShowButtons(bool shown);

private:
    void Step(int delta);

    CTelvarDoc& doc_;
    UserNotices& notices_;
    Widgets widgets_;
    Pages pages_;
};
