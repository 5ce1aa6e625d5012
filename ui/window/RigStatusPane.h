#pragma once

#include <QLabel>
#include <QString>

class UserNotices;

// The status bar's word on rig control through Hamlib: the radio's frequency while
// it answers, "no answer" while the library tries again, hidden while no Hamlib rig
// is in use. Each change of state is told once as a status notice, in full, never
// as a message box.
class CRigStatusPane : public QLabel {
public:
    // The notices must outlive the pane.
    CRigStatusPane(UserNotices& notices, QWidget* parent = nullptr);

    // Asks the library how rig control stands; the status bar's timer calls it.
    void Update();

private:
    UserNotices& notices_;
    QString lastSentence_;
};
