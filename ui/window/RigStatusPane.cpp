/*
 * Polls the rig-control library each time Update is called and turns its state into a short
 * status-bar word. It hides itself when the state has no word. Any changed, non-empty status
 * sentence goes to the notices once and stays in the tool tip.
 */
#include "RigStatusPane.h"
#include "LibraryCalls.h"

#include "UserNotices.h"
#include "moravel.h"

CRigStatusPane::CRigStatusPane(UserNotices& notices, QWidget* parent) : QLabel(parent), notices_(notices)
{
    setObjectName(QStringLiteral("rigPane"));
    hide();
}

void CRigStatusPane::Update()
{
    long long radioHz = 0;
    char text[512] = {};
    const int state = Library().getRigStatus(&radioHz, nullptr, text, sizeof text);
    const QString sentence = QString::fromUtf8(text);
    if (sentence != lastSentence_) {
        lastSentence_ = sentence;
        if (!sentence.isEmpty()) notices_.ShowStatusNotice(sentence);
    }

    QString word;
    switch (state) {
    case MV_RIG_CONNECTING:
        word = QStringLiteral(" Rig: connecting ");
        break;
    case MV_RIG_CONNECTED:
        // Whole megahertz, then the remaining hertz padded to six digits: 145800000 Hz shows " Rig
        // 145.800000 MHz ".
        word = QStringLiteral(" Rig %1.%2 MHz ").arg(radioHz / 1000000).arg(radioHz % 1000000, 6, 10, QLatin1Char('0'));
        break;
    case MV_RIG_RETRYING:
        word = QStringLiteral(" Rig: no answer ");
        break;
    default:
        break;
    }
    setVisible(!word.isEmpty());
    setText(word);
    setToolTip(sentence);
}
