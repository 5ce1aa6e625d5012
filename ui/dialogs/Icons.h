#pragma once

#include <QIcon>
#include <QPixmap>

// The program's pictures, drawn in code so they stay sharp at any size: the
// application icon, the two faces of the Start/Stop button and the tool bar buttons.
namespace Icons {

QIcon Application();
QPixmap Start(const QSize& size); // green triangle, START above F12
QPixmap Stop(const QSize& size);  // red square, STOP above F12

QIcon InputSource();
QIcon AdjustLevel();
QIcon ClearScreens();
QIcon OutputSettings();
QIcon RigControl();
QIcon HelpTopics();

} // namespace Icons
